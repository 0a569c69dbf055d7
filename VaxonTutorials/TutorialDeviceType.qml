import QtQml

// Which device a tutorial draws: 4 for the Orvalet stick, 3 for the ring.
// The active device's own type wins; without one, the serial number of the
// ring being paired tells ("K…" stick, "R…" ring, either case); otherwise the
// ring. A missing root-context object just skips its step. The value is a
// live binding: the device's xjVersion has no change signal, so it is read
// through its bindable property, which a QML binding follows.
QtObject {
    readonly property int value: {
        const registry = typeof app !== "undefined" && app ? app.deviceManager : null
        const active = registry ? registry.activeDevice : null
        if (active && active.xjVersion !== 0)
            return active.xjVersion
        const pairing = typeof ringPairController !== "undefined" && ringPairController
            ? ringPairController.selectedRing : null
        const serial = pairing && pairing.serialNumber ? pairing.serialNumber : ""
        const first = serial.charAt(0).toUpperCase()
        if (first === "K")
            return 4
        return 3
    }
}
