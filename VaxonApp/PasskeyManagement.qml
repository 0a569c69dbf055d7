import QtQuick
import QtQuick.Layouts
import QtQuick.Shapes
import VaxonStyle as TS
import VaxonControls as TC

// The passkeys stored on the active device, grouped by relying party, with
// their deletion. The work is the passkey manager's ("credentialManager"):
// the page shows its stage and progress, guards a stalled operation with a
// watchdog and offers the two precondition dialogs.
//
// Everything the device or a relying party chose (ids, user and display
// names, the manager's error text) is shown as plain text.
TS.Page {
    id: page
    objectName: "passkeyManagement"

    property int enumerationTimeoutSeconds: 30
    property int totalRPCount: -1
    property int discoveredRPCount: -1
    property int currentRPIndex: -1
    property int totalRPCredCount: -1
    property int currentRPCredIndex: -1
    property bool showIdentityStoreActions: settings.isIOS

    // Keyed by relying-party id. Maps, not plain objects: an id is whatever
    // the device stores ("__proto__", "hasOwnProperty", ...).
    property var groupedCredentials: new Map()
    property var rpIds: []
    property var expandedRPs: new Map()

    // A listing has ended with its result on this page: only then does an
    // empty model mean "no passkeys" rather than "not read".
    property bool listingCompleted: false
    // The watchdog cancelled the last operation; the manager's cancel clears
    // its error text, so the page keeps this failure itself.
    property bool watchdogCancelled: false
    readonly property string watchdogMessage:
        qsTr("The device did not answer in time. Keep it on the charger and press Refresh.")

    // The pictograms are drawn in colour from the emoji font, whatever the
    // text font would pick for them.
    readonly property string pictogramFont: "Noto Color Emoji"

    signal backButtonClicked()

    function goBack() {
        credentialManager.disconnect()
        backButtonClicked()
    }

    function refresh() {
        if (credentialManager.busy)
            credentialManager.cancel()
        credentialManager.clearError()
        page.watchdogCancelled = false
        // A closure of its own per click: each click queues its own call.
        Qt.callLater(function() { credentialManager.enumerateCredentials() })
    }

    function stageText(state) {
        switch (state) {
        case 1: return qsTr("Searching for Device")
        case 2:
        case 3: return qsTr("Communicating with Device")
        case 4:
        case 5: return qsTr("Authenticating")
        case 6: return qsTr("Retrieving Passkeys")
        case 7: return qsTr("Deleting Passkey")
        case 8: return qsTr("Disconnecting from Device")
        default: return qsTr("Please Wait")
        }
    }

    function instructionText(state) {
        switch (state) {
        case 1: return qsTr("Place device on charger")
        case 4:
        case 5: return qsTr("Place finger on device to authenticate")
        default: return qsTr("Keep device on charger")
        }
    }

    function updateGroupedCredentials() {
        const model = credentialManager.model
        const groups = new Map()
        const ids = []
        for (let i = 0; i < model.count; ++i) {
            const row = model.get(i)
            const rpId = row.rpId ? String(row.rpId) : ""
            const userName = row.userName ? String(row.userName) : ""
            const displayName = row.displayName ? String(row.displayName) : userName
            const idHex = model.getCredentialIdHex(i)
            if (!groups.has(rpId)) {
                groups.set(rpId, [])
                ids.push(rpId)
            }
            groups.get(rpId).push({ index: i, rpId: rpId, userName: userName, displayName: displayName,
                                    credentialIdHex: idHex ? String(idHex) : "" })
        }
        groupedCredentials = groups
        // Rebuilds the group list now; new headers record their folded state.
        rpIds = ids
        const expanded = new Map(expandedRPs)
        for (const id of ids) {
            if (!expanded.has(id))
                expanded.set(id, true)
        }
        expandedRPs = expanded
    }

    function toggleRP(rpId) {
        const expanded = new Map(expandedRPs)
        expanded.set(rpId, !expanded.get(rpId))
        expandedRPs = expanded
    }

    function isExpanded(rpId) {
        return expandedRPs.get(rpId) !== false
    }

    // The model row that still holds the passkey the sheet shows, or -1.
    function rowOfCredential(credentialIdHex, rpId) {
        const model = credentialManager.model
        for (let i = 0; i < model.count; ++i) {
            if (model.getCredentialIdHex(i) === credentialIdHex && (model.get(i).rpId || "") === rpId)
                return i
        }
        return -1
    }

    background: Item {}

    header: TC.CommonToolbar {
        id: toolbar
        objectName: "passkeyToolbar"
        pageTitle: qsTr("Passkeys")
        leftButton: toolbar.backButtonComponent
        rightButton: toolbar.closeButtonComponent
        onBackButtonClicked: page.goBack()
        onCloseButtonClicked: page.goBack()
    }

    Timer {
        id: autoTimeoutTimer
        objectName: "autoTimeoutTimer"
        interval: page.enumerationTimeoutSeconds * 1000
        repeat: false
        running: credentialManager.busy && credentialManager.model.loading
        onTriggered: {
            if (credentialManager.busy)
                page.watchdogCancelled = true
            credentialManager.cancel()
        }
    }

    Connections {
        target: credentialManager
        function onBusyChanged() {
            if (credentialManager.busy) {
                page.watchdogCancelled = false
                autoTimeoutTimer.restart()
            } else {
                autoTimeoutTimer.stop()
            }
        }
        function onTotalRPCountChanged() {
            page.totalRPCount = credentialManager.totalRPCount
            autoTimeoutTimer.restart()
        }
        function onDiscoveredRPCountChanged() {
            page.discoveredRPCount = credentialManager.discoveredRPCount
            autoTimeoutTimer.restart()
        }
        function onCurrentRPIndexChanged() {
            page.currentRPIndex = credentialManager.currentRPIndex
            autoTimeoutTimer.restart()
        }
        function onTotalRPCredCountChanged() {
            page.totalRPCredCount = credentialManager.totalRPCredCount
            autoTimeoutTimer.restart()
        }
        function onCurrentRPCredIndexChanged() {
            page.currentRPCredIndex = credentialManager.currentRPCredIndex
            autoTimeoutTimer.restart()
        }
    }

    TC.MessageDlg {
        id: shorePowerRequiredDialog
        objectName: "shorePowerRequiredDialog"
        title: qsTr("Device Must Be On Power")
        description: qsTr("Passkey management requires your device to be connected to power. Please connect/reconnect your device to its charging cable and try again.")
        buttons: [qsTr("OK")]
    }

    TC.MessageDlg {
        id: seVersionRequiredDialog
        objectName: "seVersionRequiredDialog"
        title: qsTr("Firmware Update Required")
        description: qsTr("Passkey management requires SE applet version 2.9 or higher. Please update your device firmware and try again.")
        buttons: [qsTr("OK")]
    }

    Component.onCompleted: {
        updateGroupedCredentials()
        credentialManager.checkPermissions()
    }

    Connections {
        target: credentialManager
        function onCredentialDeleted() {
            console.debug("Passkey deleted successfully")
            page.updateGroupedCredentials()
        }
        function onOperationFailed(error) {
            console.error("Passkey operation failed: " + error)
        }
        function onCredentialsEnumerated() {
            page.listingCompleted = true
            page.updateGroupedCredentials()
        }
        function onShorePowerRequired() { shorePowerRequiredDialog.open() }
        function onSeVersionRequired() { seVersionRequiredDialog.open() }
    }

    Connections {
        target: credentialManager.model
        function onCountChanged() { page.updateGroupedCredentials() }
        // A new listing empties the model: until it completes, that empty
        // model is "not read", whatever an earlier listing found. (The
        // manager turns busy before its model starts loading.)
        function onLoadingChanged() {
            if (credentialManager.model.loading)
                page.listingCompleted = false
        }
    }

    Flickable {
        id: flick
        objectName: "passkeyFlickable"
        anchors.fill: parent
        anchors.leftMargin: 20
        anchors.rightMargin: 20
        clip: true
        contentWidth: width
        contentHeight: mainColumn.implicitHeight
        flickableDirection: Flickable.VerticalFlick
        boundsBehavior: Flickable.StopAtBounds

        ColumnLayout {
            id: mainColumn
            width: flick.width
            spacing: 16

            // Header section: the count and Refresh.
            Item {
                id: headerSection
                objectName: "headerSection"
                visible: credentialManager.admin && !credentialManager.busy
                Layout.fillWidth: true
                Layout.topMargin: 20
                implicitHeight: headerColumn.implicitHeight

                ColumnLayout {
                    id: headerColumn
                    width: parent.width
                    spacing: 4

                    TS.ButtonSemiLabel {
                        text: qsTr("Stored Passkeys")
                        color: TS.VaxonStyleDefs.neutralWhiteT85
                        Layout.fillWidth: true
                    }
                    RowLayout {
                        spacing: 12
                        Layout.fillWidth: true
                        // No rows say "none stored" only after a listing
                        // that completed; a cut one shows its failure instead.
                        Text {
                            objectName: "countText"
                            visible: credentialManager.model.count > 0 || page.listingCompleted
                            text: credentialManager.model.count > 0
                                  ? qsTr("%1 passkey(s) stored on your device").arg(credentialManager.model.count)
                                  : qsTr("No passkeys stored on your device")
                            font.pixelSize: 14
                            color: TS.VaxonStyleDefs.neutralWhiteT65
                            wrapMode: Text.WordWrap
                            Layout.fillWidth: true
                        }
                        TC.PrimaryBlackButton {
                            objectName: "refreshButton"
                            text: qsTr("Refresh")
                            enabled: !credentialManager.busy
                            visible: credentialManager.admin && !page.showIdentityStoreActions
                            Layout.preferredWidth: 110
                            Layout.preferredHeight: 32
                            onClicked: page.refresh()
                        }
                        ColumnLayout {
                            objectName: "identityStoreColumn"
                            visible: credentialManager.admin && page.showIdentityStoreActions
                            spacing: 8
                            Layout.preferredWidth: 170
                            TC.PrimaryBlackButton {
                                objectName: "refreshArrowButton"
                                text: qsTr("Refresh ↻")
                                enabled: !credentialManager.busy
                                Layout.preferredHeight: 32
                                Layout.fillWidth: true
                                onClicked: page.refresh()
                            }
                            TC.PrimaryBlackButton {
                                objectName: "clearIdentityStoreButton"
                                text: qsTr("Clear Identity Store")
                                enabled: !credentialManager.busy
                                Layout.preferredHeight: 32
                                Layout.fillWidth: true
                                onClicked: clearIdentityStoreDialog.open()
                            }
                        }
                    }
                }
            }

            // Waiting pane: stage, instruction and progress of the running operation.
            TS.Pane {
                id: waitingPane
                objectName: "waitingPane"
                visible: credentialManager.busy
                interiorColor: TS.VaxonStyleDefs.neutralWhite
                interiorOpacity: 0.05
                borderColor: TS.VaxonStyleDefs.neutralWhite
                borderOpacity: 0.10
                Layout.fillWidth: true
                Layout.topMargin: 8

                ColumnLayout {
                    id: waitingColumn
                    width: waitingPane.availableWidth
                    spacing: 16

                    Text {
                        objectName: "stageText"
                        text: page.stageText(credentialManager.state)
                        font.pixelSize: 18
                        font.bold: true
                        color: TS.VaxonStyleDefs.neutralWhiteT85
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.WordWrap
                        Layout.fillWidth: true
                        Layout.topMargin: 8
                    }
                    TC.BusyIndicator {
                        running: waitingPane.visible
                        Layout.preferredWidth: 48
                        Layout.preferredHeight: 48
                        Layout.alignment: Qt.AlignHCenter
                    }
                    Text {
                        objectName: "instructionText"
                        text: page.instructionText(credentialManager.state)
                        font.pixelSize: 16
                        color: TS.VaxonStyleDefs.neutralWhiteT65
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.WordWrap
                        Layout.fillWidth: true
                    }
                    Rectangle {
                        objectName: "progressSeparator"
                        visible: credentialManager.state === 6
                        color: TS.VaxonStyleDefs.neutralWhiteT10
                        Layout.preferredHeight: 2
                        Layout.fillWidth: true
                    }
                    Text {
                        objectName: "rpProgressText"
                        visible: credentialManager.state === 6 && page.totalRPCount > 0
                        text: page.discoveredRPCount != page.totalRPCount
                              ? qsTr("Discovering Entities: %1 of %2").arg(page.discoveredRPCount).arg(page.totalRPCount)
                              : qsTr("Processing Entity %1 of %2").arg(page.currentRPIndex + 1).arg(page.totalRPCount)
                        font.pixelSize: 14
                        color: TS.VaxonStyleDefs.neutralWhiteT65
                        horizontalAlignment: Text.AlignHCenter
                        Layout.fillWidth: true
                    }
                    TS.ProgressBar {
                        id: rp_progress
                        objectName: "rp_progress"
                        visible: credentialManager.state === 6 && page.totalRPCount > 0
                        indeterminate: page.discoveredRPCount != page.totalRPCount
                        from: 0
                        to: Math.max(page.totalRPCount, 0)
                        value: page.currentRPIndex
                        Layout.preferredWidth: waitingColumn.width - 8
                        Layout.maximumWidth: waitingColumn.width - 8
                        Layout.alignment: Qt.AlignHCenter
                    }
                    Text {
                        objectName: "credProgressText"
                        visible: credentialManager.state === 6 && page.discoveredRPCount == page.totalRPCount
                        text: page.totalRPCredCount <= 0
                              ? qsTr("Discovering Entity Passkeys")
                              : qsTr("Retrieving Entity Passkey %1 of %2").arg(page.currentRPCredIndex).arg(page.totalRPCredCount)
                        font.pixelSize: 14
                        color: TS.VaxonStyleDefs.neutralWhiteT65
                        horizontalAlignment: Text.AlignHCenter
                        Layout.fillWidth: true
                    }
                    TS.ProgressBar {
                        id: rp_credprogress
                        objectName: "rp_credprogress"
                        visible: credentialManager.state === 6 && page.discoveredRPCount == page.totalRPCount
                        indeterminate: page.totalRPCredCount <= 0
                        from: 0
                        to: Math.max(page.totalRPCredCount, 0)
                        value: page.currentRPCredIndex
                        Layout.preferredWidth: waitingColumn.width - 8
                        Layout.maximumWidth: waitingColumn.width - 8
                        Layout.alignment: Qt.AlignHCenter
                    }
                    TC.PrimaryColorButton {
                        objectName: "cancelButton"
                        text: qsTr("Cancel")
                        tintColor: TS.VaxonStyleDefs.redColor
                        textColor: TS.VaxonStyleDefs.redColor
                        primaryButtonReleasedOpacity: 0.08
                        Layout.preferredWidth: waitingColumn.width / 2
                        Layout.preferredHeight: 44
                        Layout.alignment: Qt.AlignHCenter
                        Layout.topMargin: 8
                        Layout.bottomMargin: 8
                        onClicked: credentialManager.cancel()
                    }
                }
            }

            // Error pane: the manager's failure text, or the watchdog's.
            TS.Pane {
                id: errorPane
                objectName: "errorPane"
                visible: credentialManager.hasError || page.watchdogCancelled
                interiorColor: TS.VaxonStyleDefs.redColor
                interiorOpacity: 0.10
                borderColor: TS.VaxonStyleDefs.redColor
                borderOpacity: 0.20
                Layout.fillWidth: true

                Text {
                    id: errorText
                    objectName: "errorText"
                    width: errorPane.availableWidth
                    text: credentialManager.hasError ? credentialManager.errorMessage : page.watchdogMessage
                    textFormat: Text.PlainText
                    color: TS.VaxonStyleDefs.redColor
                    font.pixelSize: 14
                    wrapMode: Text.WordWrap
                }
            }

            // The passkeys, one foldable group per relying party.
            Repeater {
                id: groupRepeater
                objectName: "groupRepeater"
                model: page.rpIds

                delegate: TS.Pane {
                    id: groupPane
                    required property var modelData
                    readonly property string groupRpId: modelData
                    readonly property var entries: page.groupedCredentials.get(groupRpId) || []
                    readonly property bool expanded: page.isExpanded(groupRpId)
                    // Only the user's fold and unfold animate: a new group shows
                    // in its recorded state at once.
                    property bool animateFolding: false

                    objectName: "group_" + groupRpId
                    interiorColor: TS.VaxonStyleDefs.neutralWhite
                    interiorOpacity: 0.05
                    borderColor: TS.VaxonStyleDefs.neutralWhite
                    borderOpacity: 0.10
                    leftPadding: 0
                    rightPadding: 0
                    topPadding: 0
                    bottomPadding: 0
                    Layout.fillWidth: true
                    Layout.bottomMargin: 16

                    ColumnLayout {
                        width: groupPane.availableWidth
                        spacing: 0

                        MouseArea {
                            id: groupHeader
                            objectName: "groupHeader"
                            Layout.fillWidth: true
                            Layout.preferredHeight: 60
                            cursorShape: Qt.PointingHandCursor
                            onClicked: {
                                groupPane.animateFolding = true
                                page.toggleRP(groupPane.groupRpId)
                            }
                            Component.onCompleted: {
                                if (!page.expandedRPs.has(groupPane.groupRpId)) {
                                    const expanded = new Map(page.expandedRPs)
                                    expanded.set(groupPane.groupRpId, false)
                                    page.expandedRPs = expanded
                                }
                            }

                            RowLayout {
                                anchors.fill: parent
                                anchors.leftMargin: 20
                                anchors.rightMargin: 20
                                spacing: 12

                                Rectangle {
                                    Layout.preferredWidth: 40
                                    Layout.preferredHeight: 40
                                    radius: 20
                                    color: TS.VaxonStyleDefs.neutralWhiteT10
                                    Text {
                                        anchors.centerIn: parent
                                        text: "🌐"
                                        font.family: page.pictogramFont
                                        font.pixelSize: 20
                                    }
                                }
                                ColumnLayout {
                                    spacing: 2
                                    Layout.fillWidth: true
                                    Text {
                                        objectName: "groupTitle"
                                        text: groupPane.groupRpId
                                        textFormat: Text.PlainText
                                        font.pixelSize: 16
                                        font.bold: true
                                        color: TS.VaxonStyleDefs.neutralWhite
                                        elide: Text.ElideRight
                                        Layout.fillWidth: true
                                    }
                                    Text {
                                        objectName: "groupCount"
                                        text: groupPane.entries.length === 1 ? qsTr("1 passkey")
                                                                              : qsTr("%1 passkeys").arg(groupPane.entries.length)
                                        font.pixelSize: 14
                                        color: TS.VaxonStyleDefs.neutralWhiteT65
                                        elide: Text.ElideRight
                                        Layout.fillWidth: true
                                    }
                                }
                                Item {
                                    objectName: "foldIndicator"
                                    Layout.preferredWidth: 18
                                    Layout.preferredHeight: 18
                                    rotation: groupPane.expanded ? 90 : 0
                                    Behavior on rotation {
                                        enabled: groupPane.animateFolding
                                        NumberAnimation { duration: 200; easing.type: Easing.Linear }
                                    }
                                    Shape {
                                        anchors.centerIn: parent
                                        width: 10
                                        height: 10
                                        antialiasing: true
                                        layer.enabled: true
                                        layer.samples: 4
                                        ShapePath {
                                            strokeWidth: 0
                                            strokeColor: "transparent"
                                            fillColor: TS.VaxonStyleDefs.neutralWhiteT65
                                            startX: 2; startY: 1
                                            PathLine { x: 8; y: 5 }
                                            PathLine { x: 2; y: 9 }
                                            PathLine { x: 2; y: 1 }
                                        }
                                    }
                                }
                            }
                        }

                        Item {
                            id: passkeyArea
                            objectName: "passkeyArea"
                            clip: true
                            Layout.fillWidth: true
                            Layout.preferredHeight: groupPane.expanded ? passkeyColumn.implicitHeight : 0
                            Behavior on Layout.preferredHeight {
                                enabled: groupPane.animateFolding
                                NumberAnimation { duration: 200; easing.type: Easing.OutQuad }
                            }

                            ColumnLayout {
                                id: passkeyColumn
                                width: parent.width
                                spacing: 12

                                Repeater {
                                    model: groupPane.entries
                                    delegate: TS.Pane {
                                        id: passkeyPane
                                        required property var modelData
                                        readonly property var entry: modelData
                                        readonly property string primaryName: entry.userName !== "" ? entry.userName
                                                                              : entry.displayName !== "" ? entry.displayName
                                                                              : qsTr("(no name)")
                                        objectName: "passkey_" + entry.credentialIdHex
                                        interiorColor: TS.VaxonStyleDefs.neutralWhite
                                        interiorOpacity: 0.03
                                        borderColor: TS.VaxonStyleDefs.neutralWhite
                                        borderOpacity: 0.08
                                        padding: 20
                                        Layout.fillWidth: true
                                        Layout.leftMargin: 20
                                        Layout.rightMargin: 20
                                        Layout.bottomMargin: 12

                                        ColumnLayout {
                                            width: passkeyPane.availableWidth
                                            spacing: 8

                                            RowLayout {
                                                spacing: 12
                                                Layout.fillWidth: true
                                                Rectangle {
                                                    Layout.preferredWidth: 40
                                                    Layout.preferredHeight: 40
                                                    radius: 20
                                                    color: TS.VaxonStyleDefs.neutralWhiteT10
                                                    Text {
                                                        anchors.centerIn: parent
                                                        text: "🔑"
                                                        font.family: page.pictogramFont
                                                        font.pixelSize: 20
                                                    }
                                                }
                                                ColumnLayout {
                                                    spacing: 2
                                                    Layout.fillWidth: true
                                                    Text {
                                                        objectName: "primaryName"
                                                        text: passkeyPane.primaryName
                                                        textFormat: Text.PlainText
                                                        font.pixelSize: 16
                                                        font.bold: true
                                                        color: TS.VaxonStyleDefs.neutralWhite
                                                        elide: Text.ElideRight
                                                        Layout.fillWidth: true
                                                    }
                                                    Text {
                                                        objectName: "secondaryName"
                                                        visible: passkeyPane.entry.userName !== "" && passkeyPane.entry.displayName !== ""
                                                                 && passkeyPane.entry.userName !== passkeyPane.entry.displayName
                                                        text: passkeyPane.entry.displayName
                                                        textFormat: Text.PlainText
                                                        font.pixelSize: 14
                                                        color: TS.VaxonStyleDefs.neutralWhiteT85
                                                        elide: Text.ElideRight
                                                        Layout.fillWidth: true
                                                    }
                                                }
                                            }
                                            RowLayout {
                                                spacing: 8
                                                Layout.fillWidth: true
                                                Text {
                                                    text: qsTr("User Name:")
                                                    font.pixelSize: 12
                                                    font.bold: true
                                                    color: TS.VaxonStyleDefs.neutralWhiteT65
                                                }
                                                Text {
                                                    objectName: "userNameValue"
                                                    text: passkeyPane.entry.userName !== "" ? passkeyPane.entry.userName : qsTr("(none)")
                                                    textFormat: Text.PlainText
                                                    font.pixelSize: 13
                                                    color: TS.VaxonStyleDefs.neutralWhiteT85
                                                    elide: Text.ElideRight
                                                    Layout.fillWidth: true
                                                }
                                            }
                                            RowLayout {
                                                spacing: 8
                                                Layout.fillWidth: true
                                                Text {
                                                    text: qsTr("Credential ID:")
                                                    font.pixelSize: 12
                                                    font.bold: true
                                                    color: TS.VaxonStyleDefs.neutralWhiteT65
                                                }
                                                Text {
                                                    objectName: "credentialIdValue"
                                                    text: passkeyPane.entry.credentialIdHex.substring(0, 32) + "..."
                                                    textFormat: Text.PlainText
                                                    font.pixelSize: 11
                                                    font.family: "monospace"
                                                    color: TS.VaxonStyleDefs.neutralWhiteT85
                                                    elide: Text.ElideRight
                                                    Layout.fillWidth: true
                                                }
                                            }
                                            TC.PrimaryColorButton {
                                                objectName: "deletePasskeyButton"
                                                text: qsTr("Delete Passkey")
                                                tintColor: TS.VaxonStyleDefs.redColor
                                                textColor: TS.VaxonStyleDefs.redColor
                                                primaryButtonReleasedOpacity: 0.08
                                                Layout.fillWidth: true
                                                Layout.preferredHeight: 44
                                                Layout.topMargin: 6
                                                onClicked: {
                                                    deleteConfirmDialog.credentialIndex = passkeyPane.entry.index
                                                    deleteConfirmDialog.rpId = passkeyPane.entry.rpId
                                                    deleteConfirmDialog.userName = passkeyPane.entry.userName
                                                    deleteConfirmDialog.credentialIdHex = passkeyPane.entry.credentialIdHex
                                                    deleteConfirmDialog.open()
                                                }
                                            }
                                        }
                                    }
                                }
                            }
                        }
                    }
                }
            }

            // No administrator rights.
            Item {
                objectName: "nonAdminBlock"
                visible: !credentialManager.admin
                Layout.fillWidth: true
                Layout.preferredHeight: 200
                ColumnLayout {
                    anchors.centerIn: parent
                    width: parent.width - 40
                    spacing: 16
                    Text {
                        text: "ℹ️"
                        font.family: page.pictogramFont
                        font.pixelSize: 48
                        Layout.alignment: Qt.AlignHCenter
                    }
                    Text {
                        text: qsTr("Administrator Permissions Required")
                        font.pixelSize: 18
                        font.bold: true
                        color: TS.VaxonStyleDefs.neutralWhiteT85
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.WordWrap
                        Layout.fillWidth: true
                    }
                    Text {
                        text: qsTr("Passkey management requires elevated permissions. Permissions may be requested below.")
                        font.pixelSize: 14
                        color: TS.VaxonStyleDefs.neutralWhiteT65
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.WordWrap
                        Layout.fillWidth: true
                    }
                }
            }

            // A completed listing found nothing.
            Item {
                objectName: "emptyStateBlock"
                visible: credentialManager.admin && credentialManager.model.count === 0
                         && !credentialManager.model.loading && !credentialManager.hasError
                         && page.listingCompleted && !page.watchdogCancelled
                Layout.fillWidth: true
                Layout.preferredHeight: 200
                ColumnLayout {
                    anchors.centerIn: parent
                    width: parent.width - 40
                    spacing: 16
                    Text {
                        text: "🔐"
                        font.family: page.pictogramFont
                        font.pixelSize: 48
                        Layout.alignment: Qt.AlignHCenter
                    }
                    Text {
                        text: qsTr("No Passkeys Found")
                        font.pixelSize: 18
                        font.bold: true
                        color: TS.VaxonStyleDefs.neutralWhiteT85
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.WordWrap
                        Layout.fillWidth: true
                    }
                    Text {
                        text: qsTr("Passkeys you register with entities will appear here.")
                        font.pixelSize: 14
                        color: TS.VaxonStyleDefs.neutralWhiteT65
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.WordWrap
                        Layout.fillWidth: true
                    }
                }
            }

            TC.PrimaryBlackButton {
                objectName: "requestAdminButton"
                text: qsTr("Request Administrator Permissions")
                enabled: !credentialManager.busy
                visible: !credentialManager.admin
                Layout.fillWidth: true
                Layout.preferredHeight: 48
                Layout.topMargin: 20
                Layout.bottomMargin: 40
                onClicked: credentialManager.requestAdminPermissions()
            }
        }
    }

    TC.BaseDragPopup {
        id: deleteConfirmDialog
        objectName: "deleteConfirmDialog"
        property int credentialIndex: -1
        property string rpId: ""
        property string userName: ""
        // The passkey the sheet shows: rows may move while it is open.
        property string credentialIdHex: ""
        width: parent ? parent.width : 0

        popupBodyComponent: ColumnLayout {
            spacing: 16
            TS.Header3Semi {
                text: qsTr("Delete Passkey?")
                color: TS.VaxonStyleDefs.neutralWhiteT85
                Layout.fillWidth: true
            }
            Text {
                text: qsTr("Are you sure you want to delete this passkey?")
                font.pixelSize: 14
                color: TS.VaxonStyleDefs.neutralWhiteT85
                wrapMode: Text.WordWrap
                Layout.fillWidth: true
            }
            Rectangle {
                radius: 8
                color: "white"
                Layout.fillWidth: true
                Layout.preferredHeight: detailsColumn.implicitHeight + 20
                ColumnLayout {
                    id: detailsColumn
                    anchors.fill: parent
                    anchors.margins: 10
                    spacing: 4
                    Text {
                        objectName: "sheetEntity"
                        text: qsTr("Entity: %1").arg(deleteConfirmDialog.rpId)
                        textFormat: Text.PlainText
                        font.pixelSize: 13
                        font.bold: true
                        color: TS.VaxonStyleDefs.blackNeutral
                        elide: Text.ElideRight
                        Layout.fillWidth: true
                    }
                    Text {
                        objectName: "sheetUser"
                        text: qsTr("User: %1").arg(deleteConfirmDialog.userName)
                        textFormat: Text.PlainText
                        font.pixelSize: 12
                        color: TS.VaxonStyleDefs.blackNeutral
                        elide: Text.ElideRight
                        Layout.fillWidth: true
                    }
                }
            }
            Text {
                text: qsTr("This action cannot be undone.")
                font.pixelSize: 12
                font.italic: true
                color: TS.VaxonStyleDefs.redColor
                wrapMode: Text.WordWrap
                Layout.fillWidth: true
            }
            RowLayout {
                spacing: 12
                Layout.topMargin: 8
                Layout.fillWidth: true
                TC.PrimaryColorButton {
                    objectName: "confirmDeleteButton"
                    text: qsTr("Delete")
                    tintColor: TS.VaxonStyleDefs.redColor
                    primaryButtonReleasedOpacity: 0.05
                    // A second deletion while one runs would be dropped by the manager.
                    enabled: !credentialManager.busy
                    Layout.fillWidth: true
                    onClicked: {
                        deleteConfirmDialog.close()
                        if (deleteConfirmDialog.credentialIndex < 0)
                            return
                        const row = page.rowOfCredential(deleteConfirmDialog.credentialIdHex, deleteConfirmDialog.rpId)
                        if (row < 0) {
                            console.warn("Passkey to delete is no longer listed; nothing deleted")
                            return
                        }
                        deleteConfirmDialog.credentialIndex = row
                        credentialManager.deleteCredential(row)
                    }
                }
                TC.PrimaryBlackButton {
                    objectName: "cancelDeleteButton"
                    text: qsTr("Cancel")
                    Layout.fillWidth: true
                    onClicked: deleteConfirmDialog.close()
                }
            }
        }
    }

    TC.BaseDragPopup {
        id: clearIdentityStoreDialog
        objectName: "clearIdentityStoreDialog"
        width: parent ? parent.width : 0

        popupBodyComponent: ColumnLayout {
            spacing: 16
            TS.Header3Semi {
                text: qsTr("Clear Identity Store?")
                color: TS.VaxonStyleDefs.neutralWhiteT85
                Layout.fillWidth: true
            }
            Text {
                text: qsTr("This removes identity-store entries that are not currently saved on your device.")
                font.pixelSize: 14
                color: TS.VaxonStyleDefs.neutralWhiteT85
                wrapMode: Text.WordWrap
                Layout.fillWidth: true
            }
            Text {
                text: qsTr("Refresh passkeys first if you recently added or removed one.")
                font.pixelSize: 12
                color: TS.VaxonStyleDefs.neutralWhiteT65
                wrapMode: Text.WordWrap
                Layout.fillWidth: true
            }
            RowLayout {
                spacing: 12
                Layout.topMargin: 8
                Layout.fillWidth: true
                TC.PrimaryColorButton {
                    objectName: "confirmClearButton"
                    text: qsTr("Clear")
                    tintColor: TS.VaxonStyleDefs.redColor
                    primaryButtonReleasedOpacity: 0.05
                    Layout.fillWidth: true
                    onClicked: {
                        clearIdentityStoreDialog.close()
                        credentialManager.clearIdentityStore()
                    }
                }
                TC.PrimaryBlackButton {
                    objectName: "cancelClearButton"
                    text: qsTr("Cancel")
                    Layout.fillWidth: true
                    onClicked: clearIdentityStoreDialog.close()
                }
            }
        }
    }
}
