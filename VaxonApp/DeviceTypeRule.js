.pragma library

// The device type a page shows: the type chosen in the set-up, else the active
// device's, else the primary device's serial ("K…" the stick, "R…" the ring),
// else the ring. 4 is the stick; every other value gets the ring's variant.
function deviceType(pairController, app, primaryRing) {
    if (pairController && pairController.selectedXj > 0)
        return pairController.selectedXj
    const active = app && app.deviceManager ? app.deviceManager.activeDevice : null
    if (active && active.xjVersion !== 0)
        return active.xjVersion
    const serial = primaryRing && primaryRing.serialNumber ? String(primaryRing.serialNumber).toUpperCase() : ""
    if (serial.startsWith("K"))
        return 4
    return 3
}
