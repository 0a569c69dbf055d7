import QtQuick
import QtQuick.Controls
import QtTest
import VaxonStyle as Style
import VaxonApp
import "../shared/picturecheck.js" as Picture

// The passkey page on the real passkey manager and the virtual ring with
// 3 × 2 passkeys that python3-fido2 registered: the listing (the user's
// finger on the ring) ends grouped; a deletion removes the passkey from the
// page and from the ring; the two preconditions open their dialogs.
TestCase {
    id: testCase
    name: "PasskeysEndToEnd"
    when: windowShown
    visible: true
    width: 393
    height: 852

    Style.VaxonAppBackground { anchors.fill: parent }

    Component {
        id: pageComponent
        PasskeyManagement { width: testCase.width; height: testCase.height }
    }

    function initTestCase() {
        verify(e2eWorld.makePasskeys(3, 2), "python3-fido2 registered the passkeys")
        compare(e2eWorld.passkeysOnTheRing().length, 6)
    }

    function cleanup() {
        e2eWorld.setOnCharger(true)
        e2eWorld.setSeAppletVersion(0x29)
        credentialManager.disconnect()
        credentialManager.clearError()
        // Gives the manager's links to the ring time to go down before the
        // next visit (after a power failure its state query may stay linked:
        // that row runs last).
        for (let i = 0; i < 50 && e2eWorld.ringLinked(); ++i)
            wait(100)
    }

    // Runs one operation to its end with the user's finger. The manager's
    // link set-up has fixed waits that a loaded machine can overrun
    // ("Timeout waiting for GATT services"); the user then asks again, at
    // most twice.
    function withTheFinger(start, whileAsked) {
        for (let attempt = 0; attempt < 3; ++attempt) {
            start()
            tryVerify(() => credentialManager.busy, 5000, "the operation starts")
            tryVerify(() => e2eWorld.ringAwaitsTheUser() || !credentialManager.busy, 60000)
            if (credentialManager.busy) {
                if (whileAsked)
                    whileAsked()
                e2eWorld.touchTheSensor()
                tryVerify(() => !credentialManager.busy, 60000)
            }
            if (credentialManager.errorMessage.indexOf("Timeout waiting for GATT") < 0)
                return
            console.warn("Retrying after: " + credentialManager.errorMessage)
            credentialManager.clearError()
            for (let i = 0; i < 50 && e2eWorld.ringLinked(); ++i)
                wait(100)
        }
    }

    function test_listingThenDeletion() {
        let page = null
        let opened = false
        withTheFinger(() => {
            // The opening starts the listing; a retry is the user's Refresh.
            if (!opened) {
                page = createTemporaryObject(pageComponent, testCase)
                opened = true
            } else {
                findChild(page, "refreshButton").clicked()
            }
        }, () => compare(findChild(page, "instructionText").text, "Place finger on device to authenticate"))
        compare(credentialManager.errorMessage, "")
        compare(page.rpIds.length, 3)
        for (const rpId of page.rpIds) {
            compare(page.groupedCredentials.get(rpId).length, 2, rpId)
            compare(findChild(findChild(page, "group_" + rpId), "groupCount").text, "2 passkeys")
            verify(!page.isExpanded(rpId), "new groups start folded")
        }
        verify(findChild(page, "headerSection").visible)
        compare(findChild(page, "countText").text, "6 passkey(s) stored on your device")

        // Delete the second passkey of the second group.
        const rpId = page.rpIds[1]
        const victim = page.groupedCredentials.get(rpId)[1]
        page.toggleRP(rpId)
        findChild(findChild(page, "passkey_" + victim.credentialIdHex), "deletePasskeyButton").clicked()
        const sheet = findChild(page, "deleteConfirmDialog")
        tryVerify(() => sheet.opened)
        withTheFinger(() => findChild(sheet, "confirmDeleteButton").clicked())
        compare(credentialManager.errorMessage, "")
        tryCompare(credentialManager.model, "count", 5)
        verify(!findChild(page, "passkey_" + victim.credentialIdHex), "the passkey's pane is gone")
        compare(page.groupedCredentials.get(rpId).length, 1)
        verify(page.isExpanded(rpId), "its group stays unfolded")
        const onTheRing = e2eWorld.passkeysOnTheRing()
        compare(onTheRing.length, 5)
        verify(onTheRing.every(line => line.indexOf(victim.credentialIdHex) < 0), "the ring no longer holds it")
    }

    // The ring goes away once its relying parties are read: the page shows
    // the disconnection, never that the device stores no passkeys.
    function test_listingCutByADisconnection() {
        e2eWorld.dropLinkMidListing()
        let page = null
        withTheFinger(() => {
            if (!page)
                page = createTemporaryObject(pageComponent, testCase)
            else
                findChild(page, "refreshButton").clicked()
        })
        // The cut shows as the link's loss: the page's disconnection, or the
        // write the drop cut short, whichever layer sees the drop first.
        const cut = ["Device disconnected", "INIT packet write failed"]
        verify(cut.indexOf(credentialManager.errorMessage) >= 0,
               "the listing ends with the link's loss, not: " + credentialManager.errorMessage)
        compare(credentialManager.model.count, 0)
        verify(findChild(page, "headerSection").visible)
        verify(findChild(page, "errorPane").visible)
        compare(findChild(page, "errorText").text, credentialManager.errorMessage)
        verify(!findChild(page, "countText").visible, "no count for a listing that did not complete")
        verify(!findChild(page, "emptyStateBlock").visible)
        const window = testCase.Window.window.contentItem
        const image = grabImage(window)
        const wrong = Picture.pageProblem(image, window, { overlay: Overlay.overlay, ink: pictureInk })
        verify(wrong === "", "cut listing: " + wrong)
        if (screenshotDir !== "")
            image.save(screenshotDir + "/passkeys-e2e-cut-listing.png")

        // The user's Refresh with the ring back lists them, with their count.
        withTheFinger(() => findChild(page, "refreshButton").clicked())
        compare(credentialManager.errorMessage, "")
        verify(credentialManager.model.count > 0)
        verify(findChild(page, "countText").visible)
        compare(findChild(page, "countText").text,
                credentialManager.model.count + " passkey(s) stored on your device")
    }

    // A listing completes; the user's Refresh is then cut the same way: the
    // page shows the disconnection, neither "no passkeys" nor the earlier
    // listing's count.
    function test_refreshCutByADisconnectionAfterAListing() {
        let page = null
        withTheFinger(() => {
            if (!page)
                page = createTemporaryObject(pageComponent, testCase)
            else
                findChild(page, "refreshButton").clicked()
        })
        compare(credentialManager.errorMessage, "")
        verify(credentialManager.model.count > 0)
        verify(findChild(page, "countText").visible)

        e2eWorld.dropLinkMidListing()
        withTheFinger(() => findChild(page, "refreshButton").clicked())
        const cut = ["Device disconnected", "INIT packet write failed"]
        verify(cut.indexOf(credentialManager.errorMessage) >= 0,
               "the refresh ends with the link's loss, not: " + credentialManager.errorMessage)
        compare(credentialManager.model.count, 0)
        compare(page.rpIds.length, 0)
        verify(findChild(page, "headerSection").visible)
        verify(findChild(page, "errorPane").visible)
        compare(findChild(page, "errorText").text, credentialManager.errorMessage)
        verify(!findChild(page, "countText").visible,
               "no count for a refresh that did not complete, not: " + findChild(page, "countText").text)
        verify(!findChild(page, "emptyStateBlock").visible)
        const window = testCase.Window.window.contentItem
        const image = grabImage(window)
        const wrong = Picture.pageProblem(image, window, { overlay: Overlay.overlay, ink: pictureInk })
        verify(wrong === "", "cut refresh: " + wrong)
        if (screenshotDir !== "")
            image.save(screenshotDir + "/passkeys-e2e-cut-refresh.png")
    }

    function test_preconditions_data() {
        return [
            { tag: "applet 0x28", prepare: () => e2eWorld.setSeAppletVersion(0x28), fireTimer: false,
              dialog: "seVersionRequiredDialog", title: "Firmware Update Required" },
            { tag: "off the charger", prepare: () => e2eWorld.setOnCharger(false), fireTimer: true,
              dialog: "shorePowerRequiredDialog", title: "Device Must Be On Power" },
        ]
    }

    function test_preconditions(data) {
        data.prepare()
        const page = createTemporaryObject(pageComponent, testCase)
        // The search for a ring on power gives up after its own 20 s timer: fired now.
        if (data.fireTimer)
            tryVerify(() => e2eWorld.fireConnectionTimer(), 10000)
        const dialog = findChild(page, data.dialog)
        tryVerify(() => dialog.opened, 30000)
        compare(dialog.title, data.title)
        verify(findChild(page, "errorPane").visible)
        verify(!findChild(page, "emptyStateBlock").visible)
        const window = testCase.Window.window.contentItem
        const image = grabImage(window)
        const wrong = Picture.pageProblem(image, window, { overlay: Overlay.overlay, ink: pictureInk })
        verify(wrong === "", data.dialog + ": " + wrong)
        if (screenshotDir !== "")
            image.save(screenshotDir + "/passkeys-e2e-" + data.dialog + ".png")
        dialog.close()
    }
}
