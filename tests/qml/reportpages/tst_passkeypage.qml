import QtQuick
import QtQuick.Controls
import QtTest
import VaxonStyle as Style
import VaxonApp
import "../shared/picturecheck.js" as Picture

// The passkey page on a scripted passkey manager: stage texts, what each
// section shows for the manager's flags, the page's own counter copies, the
// watchdog, the grouping with its fold state, and the deletion sheet.
TestCase {
    id: testCase
    name: "PasskeyPage"
    when: windowShown
    visible: true
    width: 393
    height: 852

    Style.VaxonAppBackground { anchors.fill: parent }

    // The manager as the page sees it; `calls` records what the page asked.
    Component {
        id: fakeManagerComponent
        QtObject {
            id: fake
            property bool admin: true
            property bool busy: false
            property string errorMessage: ""
            readonly property bool hasError: errorMessage.length > 0
            property int state: 0
            property int totalRPCount: -1
            property int discoveredRPCount: -1
            property int currentRPIndex: -1
            property int totalRPCredCount: -1
            property int currentRPCredIndex: -1
            property var calls: []
            property QtObject model: QtObject {
                property var rows: []
                property int count: 0
                property bool loading: false
                function get(i) { return i >= 0 && i < rows.length ? rows[i] : ({}) }
                function getCredentialIdHex(i) { return i >= 0 && i < rows.length ? (rows[i].credentialIdHex || "") : "" }
                // A reset of the rows: countChanged comes whether or not the number changed.
                function reset(newRows) {
                    rows = newRows
                    if (count === newRows.length)
                        countChanged()
                    else
                        count = newRows.length
                }
            }
            signal credentialsEnumerated()
            signal credentialDeleted()
            signal operationFailed(string error)
            signal shorePowerRequired()
            signal seVersionRequired()

            function record(call) { calls = calls.concat([call]) }
            function checkPermissions() { record("checkPermissions") }
            function enumerateCredentials() { record("enumerateCredentials") }
            function clearError() { record("clearError"); errorMessage = "" }
            function requestAdminPermissions() { record("requestAdminPermissions") }
            function clearIdentityStore() { record("clearIdentityStore") }
            function deleteCredential(index) { record("deleteCredential " + index) }
            function disconnect() {
                record("disconnect")
                model.loading = false
                busy = false
                state = 0
            }
            function cancel() {
                record("cancel")
                if (!busy)
                    return
                model.loading = false
                busy = false
                state = 0
                errorMessage = ""
            }
            // A listing as the manager starts one: busy, then its model
            // loads and is emptied.
            function startListing() {
                busy = true
                model.loading = true
                model.reset([])
                state = 1
            }
            function finishListing(rows) {
                model.reset(rows)
                model.loading = false
                busy = false
                state = 0
                credentialsEnumerated()
            }
        }
    }

    Component {
        id: pageComponent
        PasskeyManagement { width: testCase.width; height: testCase.height }
    }

    property QtObject manager: null

    function row(rpId, userName, displayName, idHex) {
        return { rpId: rpId, userName: userName, displayName: displayName, credentialIdHex: idHex }
    }

    property Item currentPage: null

    // The page goes before the manager it reads, as in the app.
    function makePage(prepare) {
        manager = fakeManagerComponent.createObject(testCase)
        if (prepare)
            prepare(manager)
        pageContext.set("credentialManager", manager)
        currentPage = pageComponent.createObject(testCase)
        verify(currentPage)
        return currentPage
    }

    function cleanup() {
        if (currentPage)
            currentPage.destroy()
        currentPage = null
        wait(0)
        if (manager)
            manager.destroy()
        wait(0)
    }

    function shown(page, name) {
        const item = findChild(page, name)
        verify(item, name)
        return item.visible
    }

    function test_openingGroupsThenChecksPermissions() {
        const page = makePage(m => m.model.reset([row("a.example", "ann", "ann", "aa")]))
        compare(manager.calls, ["checkPermissions"])
        compare(page.rpIds, ["a.example"])
    }

    function test_stageTexts_data() {
        return [
            { tag: "0", state: 0, stage: "Please Wait", instruction: "Keep device on charger" },
            { tag: "1", state: 1, stage: "Searching for Device", instruction: "Place device on charger" },
            { tag: "2", state: 2, stage: "Communicating with Device", instruction: "Keep device on charger" },
            { tag: "3", state: 3, stage: "Communicating with Device", instruction: "Keep device on charger" },
            { tag: "4", state: 4, stage: "Authenticating", instruction: "Place finger on device to authenticate" },
            { tag: "5", state: 5, stage: "Authenticating", instruction: "Place finger on device to authenticate" },
            { tag: "6", state: 6, stage: "Retrieving Passkeys", instruction: "Keep device on charger" },
            { tag: "7", state: 7, stage: "Deleting Passkey", instruction: "Keep device on charger" },
            { tag: "8", state: 8, stage: "Disconnecting from Device", instruction: "Keep device on charger" },
            { tag: "42", state: 42, stage: "Please Wait", instruction: "Keep device on charger" },
        ]
    }

    function test_stageTexts(data) {
        const page = makePage(m => { m.busy = true; m.state = data.state })
        verify(shown(page, "waitingPane"))
        compare(findChild(page, "stageText").text, data.stage)
        compare(findChild(page, "instructionText").text, data.instruction)
        compare(shown(page, "progressSeparator"), data.state === 6)
    }

    // admin × busy × hasError × count × loading; "listed" says a listing completed on this page.
    function test_sections_data() {
        return [
            { tag: "no admin, idle", admin: false, busy: false, error: "", rows: 0, loading: false, listed: false,
              header: false, waiting: false, errorPane: false, nonAdmin: true, empty: false, request: true, requestEnabled: true },
            { tag: "no admin, busy", admin: false, busy: true, error: "", rows: 0, loading: false, listed: false,
              header: false, waiting: true, errorPane: false, nonAdmin: true, empty: false, request: true, requestEnabled: false },
            { tag: "no admin, old error", admin: false, busy: false, error: "Device is not paired", rows: 0, loading: false, listed: false,
              header: false, waiting: false, errorPane: true, nonAdmin: true, empty: false, request: true, requestEnabled: true },
            { tag: "admin, listed nothing", admin: true, busy: false, error: "", rows: 0, loading: false, listed: true,
              header: true, waiting: false, errorPane: false, nonAdmin: false, empty: true, request: false, requestEnabled: true },
            { tag: "admin, nothing listed yet", admin: true, busy: false, error: "", rows: 0, loading: false, listed: false,
              header: true, waiting: false, errorPane: false, nonAdmin: false, empty: false, request: false, requestEnabled: true },
            { tag: "admin, listing", admin: true, busy: true, error: "", rows: 0, loading: true, listed: true,
              header: false, waiting: true, errorPane: false, nonAdmin: false, empty: false, request: false, requestEnabled: false },
            { tag: "admin, error, no rows", admin: true, busy: false, error: "Operation timeout", rows: 0, loading: false, listed: true,
              header: true, waiting: false, errorPane: true, nonAdmin: false, empty: false, request: false, requestEnabled: true },
            { tag: "admin, two rows", admin: true, busy: false, error: "", rows: 2, loading: false, listed: true,
              header: true, waiting: false, errorPane: false, nonAdmin: false, empty: false, request: false, requestEnabled: true },
            { tag: "admin, deleting", admin: true, busy: true, error: "", rows: 2, loading: false, listed: true,
              header: false, waiting: true, errorPane: false, nonAdmin: false, empty: false, request: false, requestEnabled: false },
        ]
    }

    function test_sections(data) {
        const page = makePage(m => m.admin = data.admin)
        if (data.listed)
            manager.finishListing([])
        const rows = []
        for (let i = 0; i < data.rows; ++i)
            rows.push(row("rp.example", "user" + i, "", "0" + i))
        manager.model.reset(rows)
        manager.errorMessage = data.error
        manager.model.loading = data.loading
        manager.busy = data.busy
        compare(shown(page, "headerSection"), data.header, "header section")
        compare(shown(page, "waitingPane"), data.waiting, "waiting pane")
        compare(shown(page, "errorPane"), data.errorPane, "error pane")
        compare(shown(page, "nonAdminBlock"), data.nonAdmin, "non-admin block")
        compare(shown(page, "emptyStateBlock"), data.empty, "empty state")
        const request = findChild(page, "requestAdminButton")
        compare(request.visible, data.request, "request button")
        compare(request.enabled, data.requestEnabled, "request button enabled")
        if (data.errorPane)
            compare(findChild(page, "errorText").text, data.error)
        if (data.header)
            compare(findChild(page, "countText").text,
                    data.rows > 0 ? data.rows + " passkey(s) stored on your device" : "No passkeys stored on your device")
    }

    function test_countersStayUntilNotified() {
        const page = makePage(m => {
            m.totalRPCount = 5; m.discoveredRPCount = 5; m.currentRPIndex = 5
            m.totalRPCredCount = 5; m.currentRPCredIndex = 5
        })
        compare([page.totalRPCount, page.discoveredRPCount, page.currentRPIndex, page.totalRPCredCount,
                 page.currentRPCredIndex], [-1, -1, -1, -1, -1])
        manager.totalRPCountChanged()
        compare(page.totalRPCount, 5)
        compare(page.currentRPIndex, -1)
    }

    function test_progressLines_data() {
        return [
            { tag: "no total", total: -1, discovered: 0, current: 0, creds: -1, cred: 0,
              rpLine: "", credLine: "" },
            { tag: "zero relying parties", total: 0, discovered: 0, current: 0, creds: -1, cred: 0,
              rpLine: "", credLine: "Discovering Entity Passkeys" },
            { tag: "discovering", total: 3, discovered: 1, current: 0, creds: -1, cred: 0,
              rpLine: "Discovering Entities: 1 of 3", credLine: "" },
            { tag: "processing first", total: 3, discovered: 3, current: 0, creds: -1, cred: 0,
              rpLine: "Processing Entity 1 of 3", credLine: "Discovering Entity Passkeys" },
            { tag: "retrieving", total: 3, discovered: 3, current: 1, creds: 2, cred: 0,
              rpLine: "Processing Entity 2 of 3", credLine: "Retrieving Entity Passkey 0 of 2" },
        ]
    }

    function test_progressLines(data) {
        const page = makePage(m => { m.busy = true; m.state = 6; m.model.loading = true })
        manager.totalRPCount = data.total
        manager.discoveredRPCount = data.discovered
        manager.currentRPIndex = data.current
        manager.totalRPCredCount = data.creds
        manager.currentRPCredIndex = data.cred
        // The copies follow change signals only; notify each, as the manager does.
        manager.totalRPCountChanged(); manager.discoveredRPCountChanged(); manager.currentRPIndexChanged()
        manager.totalRPCredCountChanged(); manager.currentRPCredIndexChanged()
        const rpText = findChild(page, "rpProgressText")
        const credText = findChild(page, "credProgressText")
        compare(rpText.visible ? rpText.text : "", data.rpLine)
        compare(credText.visible ? credText.text : "", data.credLine)
        compare(findChild(page, "rp_progress").visible, data.rpLine !== "")
        if (data.rpLine !== "")
            compare(findChild(page, "rp_progress").indeterminate, data.discovered !== data.total)
        if (data.credLine !== "")
            compare(findChild(page, "rp_credprogress").indeterminate, data.creds <= 0)
    }

    // The watchdog restarts on every counter change and, after silence, cancels
    // and says so; the empty state never stands for a listing that did not end.
    function test_watchdog() {
        const page = makePage()
        page.enumerationTimeoutSeconds = 1
        const timer = findChild(page, "autoTimeoutTimer")
        compare(timer.interval, 1000)
        manager.startListing()
        verify(timer.running)
        timer.stop()
        manager.discoveredRPCount = 1
        verify(timer.running, "a counter change restarts the watchdog")
        timer.stop()
        manager.currentRPCredIndex = 2
        verify(timer.running)
        tryVerify(() => !manager.busy, 5000)
        verify(manager.calls.indexOf("cancel") >= 0)
        verify(shown(page, "errorPane"))
        compare(findChild(page, "errorText").text,
                "The device did not answer in time. Keep it on the charger and press Refresh.")
        verify(!shown(page, "emptyStateBlock"), "a cancelled listing is not an empty result")
        // Refresh clears the watchdog's text with the manager's error and lists again.
        findChild(page, "refreshButton").clicked()
        verify(!shown(page, "errorPane"))
        tryVerify(() => manager.calls[manager.calls.length - 1] === "enumerateCredentials")
        manager.startListing()
        manager.finishListing([])
        verify(shown(page, "emptyStateBlock"))
    }

    // A listing that fails after an earlier one completed: the count line
    // goes with the earlier result, and the failure shows alone.
    function test_failedListingAfterACompletedOne() {
        const page = makePage()
        manager.startListing()
        manager.finishListing([row("rp.example", "user", "", "01")])
        compare(findChild(page, "countText").text, "1 passkey(s) stored on your device")
        manager.startListing()
        manager.errorMessage = "Device disconnected"
        manager.model.loading = false
        manager.busy = false
        verify(shown(page, "errorPane"))
        verify(!shown(page, "countText"), findChild(page, "countText").text)
        verify(!shown(page, "emptyStateBlock"))
    }

    function test_deletionBusyWithoutLoadingStartsTheWatchdog() {
        const page = makePage()
        const timer = findChild(page, "autoTimeoutTimer")
        manager.busy = true
        manager.state = 7
        verify(timer.running)
        manager.busy = false
        verify(!timer.running)
    }

    function test_refreshCancelsARunningOperationFirst() {
        const page = makePage()
        manager.calls = []
        manager.busy = true
        page.refresh()
        compare(manager.calls, ["cancel", "clearError"])
        tryCompare(manager, "calls", ["cancel", "clearError", "enumerateCredentials"])
    }

    function test_goBackDisconnectsThenLeaves() {
        const page = makePage()
        const left = signalSpy.createObject(testCase, { target: page, signalName: "backButtonClicked" })
        manager.calls = []
        manager.busy = true
        findChild(page, "passkeyToolbar").closeButtonClicked()
        compare(manager.calls, ["disconnect"])
        compare(left.count, 1)
        verify(!manager.busy)
        left.destroy()
    }

    Component { id: signalSpy; SignalSpy {} }

    function test_dialogs_data() {
        return [
            { tag: "power", signal: "shorePowerRequired", dialog: "shorePowerRequiredDialog", title: "Device Must Be On Power" },
            { tag: "applet", signal: "seVersionRequired", dialog: "seVersionRequiredDialog", title: "Firmware Update Required" },
        ]
    }

    function test_dialogs(data) {
        const page = makePage()
        manager[data.signal]()
        const dialog = findChild(page, data.dialog)
        tryVerify(() => dialog.opened)
        compare(dialog.title, data.title)
        dialog.close()
        tryVerify(() => !dialog.visible)
    }

    function test_grouping() {
        const page = makePage()
        manager.model.reset([row("A", "a1", "a1", "01"), row("B", "b1", "b1", "02"), row("A", "a2", "a2", "03"),
                             row("", "", "", "")])
        compare(page.rpIds, ["A", "B", ""])
        compare(page.groupedCredentials.get("A").map(e => e.index), [0, 2])
        compare(findChild(findChild(page, "group_A"), "groupCount").text, "2 passkeys")
        compare(findChild(findChild(page, "group_B"), "groupCount").text, "1 passkey")
        compare(findChild(findChild(page, "group_"), "groupTitle").text, "")
        // Every group starts folded.
        compare(Array.from(page.expandedRPs.entries()), [["A", false], ["B", false], ["", false]])
        tryCompare(findChild(findChild(page, "group_A"), "passkeyArea"), "height", 0)
        findChild(findChild(page, "group_A"), "groupHeader").clicked(null)
        verify(page.isExpanded("A"))
        tryCompare(findChild(findChild(page, "group_A"), "foldIndicator"), "rotation", 90)
        tryVerify(() => findChild(findChild(page, "group_A"), "passkeyArea").height > 0)
        // A regrouping keeps the states; A vanishes and comes back unfolded.
        manager.model.reset([row("B", "b1", "b1", "02")])
        compare(page.rpIds, ["B"])
        compare(page.expandedRPs.get("A"), true)
        manager.model.reset([row("A", "a1", "a1", "01"), row("B", "b1", "b1", "02")])
        verify(page.isExpanded("A"))
        verify(!page.isExpanded("B"))
        // Unknown relying parties count as unfolded; toggling one stores true.
        verify(page.isExpanded("never.seen"))
        page.toggleRP("never.seen")
        compare(page.expandedRPs.get("never.seen"), true)
        // An empty model: no groups, states kept.
        manager.model.reset([])
        compare(page.rpIds, [])
        compare(page.groupedCredentials.size, 0)
        compare(page.expandedRPs.get("A"), true)
    }

    // Relying-party ids come from the device: names that a plain object
    // would treat as its own members still make groups of their own.
    function test_idsNamedLikeObjectMembers() {
        const page = makePage()
        manager.model.reset([row("hasOwnProperty", "h1", "h1", "01"), row("__proto__", "p1", "p1", "02"),
                             row("constructor", "c1", "c1", "03"), row("__proto__", "p2", "p2", "04"),
                             row("toString", "t1", "t1", "05")])
        compare(page.rpIds, ["hasOwnProperty", "__proto__", "constructor", "toString"])
        compare(page.groupedCredentials.get("__proto__").map(e => e.index), [1, 3])
        compare(page.groupedCredentials.get("hasOwnProperty").length, 1)
        compare(findChild(findChild(page, "group___proto__"), "groupCount").text, "2 passkeys")
        compare(findChild(findChild(page, "group_hasOwnProperty"), "groupCount").text, "1 passkey")
        compare(findChild(findChild(page, "group_constructor"), "groupCount").text, "1 passkey")
        verify(!page.isExpanded("__proto__"))
        page.toggleRP("__proto__")
        verify(page.isExpanded("__proto__"))
        verify(!page.isExpanded("toString"))
    }

    function test_passkeyTexts() {
        const longId = "00112233445566778899aabbccddeeff0011223344556677"
        const page = makePage()
        manager.model.reset([row("<b>x</b>.example", "<i>ann</i>", "Ann D", longId), row("z", "", "", ""),
                             row("z", "same", "same", "0011")])
        page.toggleRP("<b>x</b>.example")
        page.toggleRP("z")
        const first = findChild(page, "passkey_" + longId)
        compare(findChild(first, "primaryName").text, "<i>ann</i>")
        compare(findChild(first, "primaryName").textFormat, Text.PlainText)
        verify(findChild(first, "secondaryName").visible)
        compare(findChild(first, "secondaryName").text, "Ann D")
        compare(findChild(first, "credentialIdValue").text, "00112233445566778899aabbccddeeff...")
        compare(findChild(findChild(page, "group_<b>x</b>.example"), "groupTitle").textFormat, Text.PlainText)
        const nameless = findChild(page, "passkey_")
        compare(findChild(nameless, "primaryName").text, "(no name)")
        compare(findChild(nameless, "userNameValue").text, "(none)")
        compare(findChild(nameless, "credentialIdValue").text, "...")
        verify(!findChild(findChild(page, "passkey_0011"), "secondaryName").visible)
    }

    // The sheet deletes the passkey it shows, wherever its row is by then.
    function test_deleteAfterRowsMoved() {
        const page = makePage()
        manager.model.reset([row("A", "a1", "a1", "01"), row("B", "b1", "b1", "02"), row("B", "b2", "b2", "03")])
        page.toggleRP("B")
        findChild(findChild(page, "passkey_03"), "deletePasskeyButton").clicked()
        const sheet = findChild(page, "deleteConfirmDialog")
        tryVerify(() => sheet.opened)
        compare(sheet.credentialIndex, 2)
        compare(findChild(sheet, "sheetEntity").text, "Entity: B")
        compare(findChild(sheet, "sheetUser").text, "User: b2")
        // Another deletion ends meanwhile: row 0 goes, the rows behind move up.
        manager.model.reset([row("B", "b1", "b1", "02"), row("B", "b2", "b2", "03")])
        manager.calls = []
        findChild(sheet, "confirmDeleteButton").clicked()
        compare(manager.calls, ["deleteCredential 1"])
        // Gone altogether: nothing is deleted.
        findChild(findChild(page, "passkey_03"), "deletePasskeyButton").clicked()
        manager.model.reset([row("B", "b1", "b1", "02")])
        manager.calls = []
        findChild(sheet, "confirmDeleteButton").clicked()
        compare(manager.calls, [])
        // Cancel calls nothing; Delete is disabled while an operation runs.
        findChild(findChild(page, "passkey_02"), "deletePasskeyButton").clicked()
        findChild(sheet, "cancelDeleteButton").clicked()
        compare(manager.calls, [])
        manager.busy = true
        verify(!findChild(sheet, "confirmDeleteButton").enabled)
    }

    function test_identityStoreActionsStayHiddenOnTheDesktop() {
        const page = makePage()
        verify(!page.showIdentityStoreActions)
        verify(!shown(page, "identityStoreColumn"))
        verify(shown(page, "refreshButton"))
    }

    // Pictures of the page's states, for a person to look at.
    function test_pictures_data() {
        return [
            { tag: "no-admin", prepare: m => { m.admin = false } },
            { tag: "searching", prepare: m => { m.busy = true; m.state = 1; m.model.loading = true } },
            { tag: "retrieving", prepare: m => { m.busy = true; m.state = 6; m.model.loading = true
                                                 m.totalRPCount = 3; m.discoveredRPCount = 3; m.currentRPIndex = 1
                                                 m.totalRPCredCount = 2; m.currentRPCredIndex = 1 } },
            { tag: "error", prepare: m => { m.errorMessage = "Device must be connected to power to manage passkeys." } },
            { tag: "empty", listed: [] },
            { tag: "list", listed: [row("example.com", "user0@example.com", "User 0", "a1b2c3d4e5f60718293a4b5c6d7e8f90a1b2"),
                                    row("example.com", "user1@example.com", "", "ffeeddccbbaa99887766554433221100"),
                                    row("example.org", "carol", "Carol", "0102")], unfold: "example.com" },
        ]
    }

    function test_pictures(data) {
        const page = makePage(data.prepare)
        if (data.prepare) {
            manager.totalRPCountChanged(); manager.discoveredRPCountChanged(); manager.currentRPIndexChanged()
            manager.totalRPCredCountChanged(); manager.currentRPCredIndexChanged()
        }
        if (data.listed)
            manager.finishListing(data.listed)
        if (data.unfold)
            page.toggleRP(data.unfold)
        wait(300)
        waitForRendering(page)
        checkPicture("passkeys-" + data.tag)
    }

    function test_pictureOfTheDeleteSheet() {
        const page = makePage()
        manager.finishListing([row("example.com", "user0@example.com", "User 0", "a1b2")])
        page.toggleRP("example.com")
        findChild(findChild(page, "passkey_a1b2"), "deletePasskeyButton").clicked()
        tryVerify(() => findChild(page, "deleteConfirmDialog").opened)
        wait(300)
        checkPicture("passkeys-delete-sheet")
    }

    // Checks the window's picture and layout (with the open sheet), and
    // saves the picture when the run names a screenshot folder.
    function checkPicture(name) {
        const image = grabImage(testCase)
        // A credential id's first 32 digits and "..." are elided at the
        // right where the row is too narrow for them.
        const wrong = Picture.pageProblem(image, testCase, { overlay: Overlay.overlay, ink: pictureInk,
                                                             elides: ["credentialIdValue"] })
        verify(wrong === "", name + ": " + wrong)
        if (screenshotDir !== "")
            image.save(screenshotDir + "/" + name + ".png")
    }
}
