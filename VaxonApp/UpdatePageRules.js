.pragma library

// Rules the two update pages share: which device the page is about, how an
// error reads, and how outside text is made safe for rich text.

// A pairing flow runs when the pairing controller exists and is not idle.
function pairingFlowActive(pairController) {
    return !!pairController && pairController.flowState !== 0
}

// The serial of the device being updated: none while a device is being set up
// (its serial is not settled yet and the active device's would be stale), else
// the active device's, else the primary device's, else none.
function deviceSerial(pairingActive, app, primaryRing) {
    if (pairingActive)
        return ""
    const active = app && app.deviceManager ? app.deviceManager.activeDevice : null
    if (active && active.serialNumber)
        return String(active.serialNumber)
    if (primaryRing && primaryRing.serialNumber)
        return String(primaryRing.serialNumber)
    return ""
}

// 4 is the stick, every other value a ring. A device being set up has the type
// chosen for it, so it does not inherit the active device's.
function deviceType(pairingActive, pairController, app, serial) {
    if (pairingActive && pairController.selectedXj > 0)
        return pairController.selectedXj
    const active = app && app.deviceManager ? app.deviceManager.activeDevice : null
    if (active && active.xjVersion !== 0)
        return active.xjVersion
    if (String(serial).toUpperCase().startsWith("K"))
        return 4
    return 3
}

function deviceModelName(type) {
    return type === 4 ? qsTr("Vaxon Orvalet") : qsTr("Vaxon Ring")
}

// Text from outside the program (a server's version, a device's reason) shown
// inside rich text: every mark-up character becomes an entity, so it reads as
// written and fetches nothing.
function escapeHtml(text) {
    return String(text === undefined || text === null ? "" : text)
        .replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;")
        .replace(/"/g, "&quot;").replace(/'/g, "&#39;")
}

// The failure text for an error value, by its code; an empty error gets the
// checklist. white and secondary are the palette's two text colours.
function translateFailureText(err, white, secondary) {
    const code = err && err.errorCode !== undefined ? Number(err.errorCode) : 0
    if (code === 13) {
        return qsTr("<font color=\"%1\">\n                        Could not pair with device. Please make sure you\n                        entered correct PIN. If problem persists, make\n                        sure device was unpaired in system Bluetooth Preferences.\n                        </font>").arg(secondary)
    }
    if (code === 18) {
        return qsTr("<font color=\"%1\">The update could not be saved on this computer. Please make sure its disk has free space and the app may write to its cache folder, then try again.</font>").arg(secondary)
    }
    if (code === 17) {
        return qsTr("<font color=\"%1\">\n                        Please unpair the device from system Bluetooth Preferences\n                        and try again.\n                        </font>").arg(secondary)
    }
    return qsTr("<font color=\"%1\">Make sure your device is:</font><font color=\"%2\">\n                        <ul><li>Connected to a power source</li>\n                        <li>Near your phone</li>\n                        </ul></font>").arg(white).arg(secondary)
}

function connectionLostText(secondary) {
    return qsTr("<div align=\"center\"><font color=\"%1\">It seems there is a problem with your connection. Please check your network and try again later.</font></div>").arg(secondary)
}

// The application-too-old text: the error's own (escaped, it may carry a
// server's version), else the fixed one.
function appOutOfDateText(err) {
    const text = err && err.text ? String(err.text) : ""
    return text !== "" ? escapeHtml(text)
                       : qsTr("Please update your application before installing this firmware update.")
}
