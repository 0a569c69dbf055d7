import QtQuick
import QtQuick.Controls as QQC
import QtQuick.Layouts
import VaxonStyle as TS
import VaxonControls as TC
import VaxonPlatform as TP

// The issue report: description and e-mail, the device's logs (fetched on
// the spot or skipped), the user's files, the upload and its ticket id. The
// report itself lives in "bugReportController"; the pages only show it and
// call its slots. The flow never closes itself: it emits pageClosed.
//
// Texts from outside the program (file names, the server's ticket id and
// error reason) are shown as plain text, or escaped where a page's own
// literal carries markup.
TS.Page {
    id: flow
    objectName: "reportIssueFlow"

    property bool attachmentsSupported: true
    // 4 for the Orvalet stick, 3 for the ring; chooses the prepare page's
    // text and picture.
    property int deviceType: {
        const active = app && app.deviceManager ? app.deviceManager.activeDevice : null
        if (active && active.xjVersion !== 0)
            return active.xjVersion
        if (ringPairController && ringPairController.selectedXj !== 0)
            return ringPairController.selectedXj
        const serial = ring && ring.serialNumber ? String(ring.serialNumber) : ""
        if (serial.length > 0) {
            const first = serial.charAt(0).toUpperCase()
            if (first === "K")
                return 4
            if (first === "R")
                return 3
        }
        return 3
    }

    signal pageClosed()

    function goBack() {
        const current = stackView.currentItem
        if (current && typeof current.goBack === "function")
            current.goBack()
    }

    function replaceCurrent(newItem, properties) {
        stackView.replace(stackView.currentItem, newItem, properties || {})
    }

    // The progress as a whole percentage, rounded up; a float's noise just
    // above a whole number (0.07 stored as 0.0700000003) does not count.
    function percentText(progress) {
        const percent = Math.round(progress * 100 * 10000) / 10000
        return Math.ceil(percent) + "%"
    }

    function escapeHtml(text) {
        return String(text).replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;")
                           .replace(/"/g, "&quot;")
    }

    background: Item {}

    Component.onCompleted: bugReportController.beginBugReport()
    Component.onDestruction: bugReportController.closeBugReport()

    TS.StackView {
        id: stackView
        objectName: "reportStack"
        anchors.fill: parent
        initialItem: descriptionPage
    }

    TP.VaxonImagePicker {
        id: imageChooser
        objectName: "imageChooser"
        onAccepted: bugReportController.appendUrl(file)
    }

    // ---- Description ------------------------------------------------------

    Component {
        id: descriptionPage

        TS.Page {
            id: describePage
            objectName: "descriptionPage"
            property bool describeWarningVisible: false
            background: Item {}

            function describeIssueContinue() {
                let warned = false
                if (emailField.length > 0 && !emailField.acceptableInput) {
                    emailWarning.open()
                    warned = true
                }
                if (bugReportController.issueDescription.length === 0) {
                    describeWarningVisible = true
                    warned = true
                }
                if (!warned) {
                    bugReportController.commitIssueDescription()
                    stackView.push(uploadLogsQuestionComponent)
                }
            }

            Component.onDestruction: Qt.inputMethod.hide()

            Timer {
                objectName: "describeWarningTimer"
                interval: 2000
                running: describePage.describeWarningVisible
                onTriggered: describePage.describeWarningVisible = false
            }

            header: TC.CommonToolbar {
                id: describeToolbar
                pageTitle: qsTr("Report issue")
                rightButton: describeToolbar.closeButtonComponent
                visible: !TP.InputMethodHelper.shouldHideHeader
                onCloseButtonClicked: flow.pageClosed()
            }

            Flickable {
                id: describeFlick
                anchors.fill: parent
                anchors.leftMargin: 20
                anchors.rightMargin: 20
                clip: true
                contentWidth: width
                contentHeight: describeColumn.implicitHeight + 100
                flickableDirection: Flickable.VerticalFlick

                ColumnLayout {
                    id: describeColumn
                    width: describeFlick.width
                    spacing: 8

                    TS.MBodyMed {
                        text: qsTr("Please describe the issue and click Continue.")
                        wrapMode: Text.WordWrap
                        Layout.fillWidth: true
                        Layout.topMargin: 40
                        Layout.bottomMargin: 16
                    }
                    TS.SButtonMed {
                        text: qsTr("Issue description")
                        wrapMode: Text.WordWrap
                        elide: Text.ElideRight
                        Layout.fillWidth: true
                    }
                    TC.WarningFrame {
                        objectName: "describeWarning"
                        text: qsTr("Describe your issue")
                        visible: describePage.describeWarningVisible
                        Layout.fillWidth: true
                    }
                    Flickable {
                        Layout.fillWidth: true
                        Layout.preferredHeight: 187
                        clip: true
                        contentWidth: width
                        contentHeight: descriptionEditor.implicitHeight
                        TS.TextArea {
                            id: descriptionEditor
                            objectName: "descriptionEditor"
                            width: parent.width
                            placeholderText: qsTr("Describe the issue")
                            wrapMode: TextEdit.Wrap
                            text: bugReportController.issueDescription
                            KeyNavigation.down: emailField
                            KeyNavigation.tab: emailField
                            EnterKey.type: Qt.EnterKeyNext
                            onTextChanged: Qt.callLater(describePage.writeDescription)
                        }
                    }
                    TS.SButtonMed {
                        text: qsTr("Your email (optional)")
                        Layout.fillWidth: true
                    }
                    TC.WarningFrameWithTrigger {
                        id: emailWarning
                        objectName: "emailWarning"
                        text: qsTr("Enter valid email address")
                        shouldWarn: !emailField.acceptableInput
                        Layout.fillWidth: true
                    }
                    TS.TextField {
                        id: emailField
                        objectName: "emailField"
                        placeholderText: qsTr("Type your email")
                        text: bugReportController.email
                        validator: RegularExpressionValidator { regularExpression: /^\S+@\S+\.\S+$/ }
                        KeyNavigation.up: descriptionEditor
                        KeyNavigation.backtab: descriptionEditor
                        EnterKey.type: Qt.EnterKeyDone
                        onTextChanged: Qt.callLater(describePage.writeEmail)
                        Layout.fillWidth: true
                    }
                }
            }

            function writeDescription() {
                if (bugReportController.issueDescription !== descriptionEditor.text)
                    bugReportController.issueDescription = descriptionEditor.text
            }
            function writeEmail() {
                if (bugReportController.email !== emailField.text)
                    bugReportController.email = emailField.text
            }

            footer: TS.ToolBar {
                visible: !TP.InputMethodHelper.shouldHideFooter
                TS.Button {
                    objectName: "continueButton"
                    text: qsTr("Continue")
                    width: parent.width
                    onClicked: describePage.describeIssueContinue()
                }
            }
        }
    }

    // ---- Upload ring logs? ------------------------------------------------

    Component {
        id: uploadLogsQuestionComponent

        TS.Page {
            id: questionPage
            objectName: "uploadLogsQuestionPage"
            background: Item {}
            function goBack() { stackView.pop() }

            header: TC.CommonToolbar {
                id: questionToolbar
                pageTitle: qsTr("Report issue")
                leftButton: questionToolbar.backButtonComponent
                rightButton: questionToolbar.closeButtonComponent
                onBackButtonClicked: questionPage.goBack()
                onCloseButtonClicked: flow.pageClosed()
            }

            Flickable {
                id: questionFlick
                anchors.fill: parent
                anchors.leftMargin: 20
                anchors.rightMargin: 20
                clip: true
                contentWidth: width
                contentHeight: questionColumn.implicitHeight + 100
                ColumnLayout {
                    id: questionColumn
                    width: questionFlick.width
                    spacing: 24
                    TS.MBodyMed {
                        text: qsTr("Would you like to upload ring logs?")
                        wrapMode: Text.WordWrap
                        Layout.fillWidth: true
                        Layout.topMargin: 16
                    }
                    TS.SBodyMed2 {
                        text: qsTr("If you are able to connect to your ring, uploading logs will help diagnose the issues.\n\nIf not, then skip this step.")
                        color: TS.VaxonStyleDefs.neutralWhiteT85
                        wrapMode: Text.WordWrap
                        Layout.fillWidth: true
                    }
                }
            }

            footer: TS.ToolBar {
                ColumnLayout {
                    width: parent.width
                    spacing: 8
                    TS.Button {
                        objectName: "uploadRingLogsButton"
                        text: qsTr("Upload ring logs")
                        Layout.fillWidth: true
                        onClicked: stackView.push(prepareYourRingComponent)
                    }
                    TC.PrimaryBlackButton {
                        objectName: "skipButton"
                        text: qsTr("Skip")
                        Layout.fillWidth: true
                        onClicked: flow.replaceCurrent(reportIssueAttachmentListComponent)
                    }
                }
            }
        }
    }

    // ---- Prepare your device ----------------------------------------------

    Component {
        id: prepareYourRingComponent

        TS.Page {
            id: preparePage
            objectName: "prepareYourRingPage"
            background: Item {}
            function goBack() { stackView.pop() }

            header: TC.CommonToolbar {
                id: prepareToolbar
                pageTitle: qsTr("Prepare your ring")
                pageTitleAlignment: Text.AlignLeft
                leftButton: prepareToolbar.backButtonComponent
                rightButton: prepareToolbar.closeButtonComponent
                onBackButtonClicked: preparePage.goBack()
                onCloseButtonClicked: flow.pageClosed()
            }

            Flickable {
                id: prepareFlick
                anchors.fill: parent
                anchors.leftMargin: 20
                anchors.rightMargin: 20
                clip: true
                contentWidth: width
                contentHeight: prepareColumn.implicitHeight + 100
                ColumnLayout {
                    id: prepareColumn
                    width: prepareFlick.width
                    spacing: 0
                    TS.TextBodyMed {
                        objectName: "prepareText"
                        text: flow.deviceType === 4
                              ? qsTr("Please connect your device to a USB port to upload ring logs.")
                              : qsTr("Please connect ring to a charge cable to upload ring logs.")
                        wrapMode: Text.WordWrap
                        Layout.fillWidth: true
                        Layout.topMargin: 48
                    }
                    TC.CentralScalableImage {
                        objectName: "prepareImage"
                        source: flow.deviceType === 4 ? "resources/app/orvalet-charging.svg"
                                                      : "resources/app/connect-charger.png"
                        Layout.topMargin: 32
                    }
                }
            }

            footer: TS.ToolBar {
                TS.Button {
                    objectName: "prepareContinueButton"
                    text: qsTr("Continue")
                    width: parent.width
                    onClicked: flow.replaceCurrent(logDownloadPage)
                }
            }
        }
    }

    // ---- Attachments ------------------------------------------------------

    Component {
        id: reportIssueAttachmentListComponent

        TS.Page {
            id: attachmentPage
            objectName: "attachmentListPage"
            background: Item {}
            function goBack() {}

            header: TC.CommonToolbar {
                id: attachToolbar
                pageTitle: qsTr("Report issue")
                rightButton: attachToolbar.closeButtonComponent
                onCloseButtonClicked: flow.pageClosed()
            }

            ListView {
                id: attachmentList
                objectName: "attachmentList"
                anchors.fill: parent
                anchors.leftMargin: 20
                anchors.rightMargin: 20
                clip: true
                spacing: 8
                model: bugReportController.reportAttachments

                header: ColumnLayout {
                    width: attachmentList.width
                    TS.MBodyMed {
                        text: qsTr("The following data will be attached to your issue report.")
                        wrapMode: Text.WordWrap
                        Layout.fillWidth: true
                        Layout.topMargin: 40
                        Layout.bottomMargin: 40
                    }
                }

                footer: ColumnLayout {
                    width: attachmentList.width
                    visible: flow.attachmentsSupported
                    height: visible ? implicitHeight : 0
                    spacing: 0
                    TS.MBodyMed {
                        text: qsTr("Upload a file (optional)")
                        wrapMode: Text.WordWrap
                        Layout.fillWidth: true
                        Layout.topMargin: 24
                    }
                    TC.MessageFrameButton {
                        objectName: "chooseFileButton"
                        text: qsTr("Choose file to upload")
                        icon.source: Qt.resolvedUrl("resources/app/upload_icon.png")
                        Layout.fillWidth: true
                        Layout.topMargin: 16
                        onClicked: imageChooser.open()
                    }
                }

                delegate: Loader {
                    id: rowLoader
                    required property var modelData
                    width: ListView.view.width
                    sourceComponent: !modelData ? null : modelData.isUser ? reportIssueAttachUser : reportIssueAttachFixed
                    onLoaded: item.attachment = rowLoader.modelData
                }
            }

            footer: TS.ToolBar {
                TS.Button {
                    objectName: "sendReportButton"
                    text: qsTr("Send report")
                    width: parent.width
                    onClicked: {
                        bugReportController.commitToUpload()
                        stackView.replace(stackView.currentItem, issueUploadScreen, {}, QQC.StackView.PushTransition)
                    }
                }
            }
        }
    }

    Component {
        id: reportIssueAttachFixed

        ColumnLayout {
            id: fixedRow
            property var attachment: null
            objectName: "fixedRow"
            spacing: 0
            TS.MBodyMed {
                objectName: "fixedRowText"
                textFormat: Text.StyledText
                text: fixedRow.attachment ? flow.escapeHtml(fixedRow.attachment.name) + ": <font color=\"#B5A1F4\">"
                                           + fixedRow.attachment.contentSize + "</font>" : ""
                elide: Text.ElideRight
                Layout.fillWidth: true
                Layout.topMargin: 16
                Layout.bottomMargin: 24
            }
            Rectangle {
                color: TS.VaxonStyleDefs.neutralWhiteT20
                Layout.fillWidth: true
                Layout.preferredHeight: 1
            }
        }
    }

    Component {
        id: reportIssueAttachUser

        TS.Pane {
            id: userRow
            property var attachment: null
            objectName: "userRow"
            topPadding: 24
            bottomPadding: 24
            leftPadding: 16
            rightPadding: 16
            RowLayout {
                anchors.fill: parent
                TS.SButtonMed {
                    objectName: "userRowName"
                    text: userRow.attachment ? userRow.attachment.displayName : ""
                    textFormat: Text.PlainText
                    elide: Text.ElideLeft
                    horizontalAlignment: Text.AlignLeft
                    Layout.alignment: Qt.AlignLeft | Qt.AlignVCenter
                    Layout.fillWidth: true
                }
                Item { Layout.fillWidth: true; Layout.maximumWidth: 16 }
                TS.Button {
                    id: removeButton
                    objectName: "removeButton"
                    background: Item {}
                    icon.source: Qt.resolvedUrl("resources/app/trash_icon.png")
                    hoverEnabled: settings.isDesktopApp
                    opacity: hovered || pressed ? 0.5 : 1.0
                    Layout.alignment: Qt.AlignRight | Qt.AlignVCenter
                    onClicked: bugReportController.removeUrl(userRow.attachment.url)
                }
            }
        }
    }

    // ---- Device logs ------------------------------------------------------

    Component {
        id: logDownloadPage

        TS.Page {
            id: logPage
            objectName: "logDownloadPage"
            background: Item {}
            function goBack() {}

            // Where the page goes once it shows, when the download ended
            // while the page was still being made (a failure reported as the
            // download starts): the first outcome counts whenever it comes.
            property var pendingLeave: null
            property bool shown: false

            // Acts only while this page is the one showing: a signal that
            // arrives while it leaves changes nothing.
            function leaveFor(component, properties, transition) {
                if (!shown) {
                    if (!pendingLeave)
                        pendingLeave = { component: component, properties: properties, transition: transition }
                    return
                }
                if (stackView.currentItem !== logPage)
                    return
                stackView.replace(logPage, component, properties || {},
                                  transition === undefined ? QQC.StackView.ReplaceTransition : transition)
            }

            QQC.StackView.onActivated: {
                if (shown)
                    return
                shown = true
                const pending = pendingLeave
                pendingLeave = null
                if (pending)
                    leaveFor(pending.component, pending.properties, pending.transition)
            }

            TS.StackView {
                id: logDownloaderStackView
                objectName: "logDownloaderStackView"
                anchors.fill: parent
            }

            Component.onCompleted: {
                logDownloaderStackView.push(app.isPaired ? logDownloadProcessComponent
                                                         : logDownloadDeviceSelectionComponent,
                                            {}, QQC.StackView.Immediate)
                bugReportController.startLogDownload()
            }
            Component.onDestruction: bugReportController.stopLogDownload()

            Connections {
                target: bugReportController
                function onLogDownloadFailed(reason) {
                    logPage.leaveFor(logDownloadFailedComponent, { failureReason: reason })
                }
                function onLogDownloadFinished() {
                    logPage.leaveFor(reportIssueAttachmentListComponent)
                }
            }

            Component {
                id: logDownloadDeviceSelectionComponent

                TS.Page {
                    id: logDownloadDeviceSelectionPage
                    objectName: "logDownloadDeviceSelectionPage"
                    background: Item {}

                    Timer {
                        id: anyDeviceLookupTimer
                        objectName: "anyDeviceLookupTimer"
                        interval: settings.ringDiscoveryTimeout
                        running: true
                        onTriggered: logPage.leaveFor(logDownloadFailedComponent,
                                                      { failureReason: qsTr("Ring not detected") })
                    }
                    Connections {
                        target: bugReportController.loggingConnector.discoveryModel
                        function onFirstElementAdded() { anyDeviceLookupTimer.stop() }
                    }

                    DeviceConnectPage {
                        id: deviceConnect
                        objectName: "reportDeviceConnectPage"
                        anchors.fill: parent
                        connectorReference: bugReportController.loggingConnector
                        topBarVisible: true
                        pageTitleDevicesFound: qsTr("Report issue")
                        selectDeviceString: qsTr("Select device to download logs")
                        connectButtonString: qsTr("Connect")
                        cancelButtonString: qsTr("Skip")
                        onDeviceItemChosen: function(name) {
                            bugReportController.ringLogDeviceChosen(name)
                            logDownloaderStackView.replace(logDownloadDeviceSelectionPage, logDownloadProcessComponent,
                                                           {}, QQC.StackView.Immediate)
                        }
                        onCancelClicked: logPage.leaveFor(reportIssueAttachmentListComponent, {},
                                                          QQC.StackView.PushTransition)
                        onBackClicked: {
                            if (stackView.currentItem === logPage)
                                stackView.pop()
                        }
                        onCloseClicked: flow.pageClosed()
                    }
                }
            }

            Component {
                id: logDownloadProcessComponent

                TS.Page {
                    id: logDownloadProcessPage
                    objectName: "logDownloadProcessPage"
                    background: Item {}

                    Timer {
                        id: pairedDeviceLookupTimer
                        objectName: "pairedDeviceLookupTimer"
                        interval: settings.ringDiscoveryTimeout
                        running: false
                        onTriggered: logPage.leaveFor(logDownloadFailedComponent,
                                                      { failureReason: qsTr("Ring not detected") })
                    }
                    Component.onCompleted: {
                        if (app.isPaired)
                            pairedDeviceLookupTimer.start()
                    }
                    Connections {
                        target: bugReportController.loggingConnector
                        function onConnectingToDevice(deviceName) { pairedDeviceLookupTimer.stop() }
                    }

                    header: TC.CommonToolbar {
                        id: processToolbar
                        pageTitle: qsTr("Download in progress")
                        pageTitleAlignment: Text.AlignHCenter
                        rightButton: processToolbar.closeButtonComponent
                        onCloseButtonClicked: flow.pageClosed()
                    }

                    Flickable {
                        id: processFlick
                        anchors.fill: parent
                        anchors.leftMargin: 20
                        anchors.rightMargin: 20
                        clip: true
                        contentWidth: width
                        contentHeight: processColumn.implicitHeight
                        ColumnLayout {
                            id: processColumn
                            width: processFlick.width
                            spacing: 20
                            TC.CentralScalableImage {
                                source: "resources/app/connect-charger.png"
                                Layout.topMargin: 32
                            }
                            TS.Header2SemiM {
                                objectName: "downloadPercent"
                                text: flow.percentText(bugReportController.downloadProgress)
                                horizontalAlignment: Text.AlignHCenter
                                Layout.fillWidth: true
                            }
                            TS.ProgressBar {
                                objectName: "downloadProgressBar"
                                from: 0.0
                                to: 1.0
                                value: bugReportController.downloadProgress
                                indeterminate: bugReportController.connectionInProgress
                                Layout.preferredWidth: processColumn.width * 0.65
                                Layout.maximumWidth: processColumn.width * 0.65
                                Layout.alignment: Qt.AlignHCenter
                            }
                            TS.SButtonMed {
                                objectName: "connectorHint"
                                text: bugReportController.loggingConnector.connectorHint
                                textFormat: Text.PlainText
                                visible: text.length > 0
                                horizontalAlignment: Text.AlignHCenter
                                wrapMode: Text.WordWrap
                                Layout.fillWidth: true
                            }
                            TS.SButtonMed {
                                text: qsTr("This may take a few minutes.\nThanks for your patience.")
                                color: TS.VaxonStyleDefs.neutralWhiteT85
                                horizontalAlignment: Text.AlignHCenter
                                wrapMode: Text.WordWrap
                                Layout.fillWidth: true
                            }
                        }
                    }

                    footer: TS.ToolBar {
                        TC.PrimaryBlackButton {
                            objectName: "downloadCancelButton"
                            text: qsTr("Cancel")
                            width: parent.width
                            onClicked: {
                                if (stackView.currentItem === logPage)
                                    stackView.pop()
                            }
                        }
                    }
                }
            }
        }
    }

    Component {
        id: logDownloadFailedComponent

        TS.Page {
            id: logDownloadFailedPage
            objectName: "logDownloadFailedPage"
            property string failureReason: qsTr("Log download failed")
            background: Item {}

            header: TC.CommonToolbar {
                id: failedToolbar
                pageTitle: logDownloadFailedPage.failureReason
                pageTitleAlignment: Text.AlignHCenter
                rightButton: failedToolbar.closeButtonComponent
                onCloseButtonClicked: flow.pageClosed()
            }

            Flickable {
                id: failedFlick
                anchors.fill: parent
                anchors.leftMargin: 20
                anchors.rightMargin: 20
                clip: true
                contentWidth: width
                contentHeight: failedColumn.implicitHeight
                ColumnLayout {
                    id: failedColumn
                    width: failedFlick.width
                    spacing: 20
                    Image {
                        source: "resources/app/UploadFailed.png"
                        fillMode: Image.PreserveAspectFit
                        Layout.topMargin: 48
                        Layout.alignment: Qt.AlignHCenter | Qt.AlignTop
                        Layout.preferredWidth: Math.min(failedColumn.width, sourceSize.width)
                        Layout.preferredHeight: sourceSize.width > 0
                                                ? sourceSize.height * Layout.preferredWidth / sourceSize.width : 0
                    }
                }
            }

            footer: TS.ToolBar {
                ColumnLayout {
                    width: parent.width
                    spacing: 8
                    TS.Button {
                        objectName: "sendWithoutLogsButton"
                        text: qsTr("Send report without ring logs")
                        Layout.fillWidth: true
                        onClicked: flow.replaceCurrent(reportIssueAttachmentListComponent)
                    }
                    TC.PrimaryBlackButton {
                        objectName: "downloadTryAgainButton"
                        text: qsTr("Try again")
                        Layout.fillWidth: true
                        onClicked: flow.replaceCurrent(logDownloadPage)
                    }
                }
            }
        }
    }

    // ---- Upload and outcome -------------------------------------------------

    Component {
        id: issueUploadScreen

        TS.Page {
            id: uploadPage
            objectName: "issueUploadScreen"
            background: Item {}

            QQC.StackView.onActivated: bugReportController.startLogUpload()

            Connections {
                target: bugReportController
                function onIssueReportFailed() {
                    if (stackView.currentItem === uploadPage)
                        flow.replaceCurrent(issueUploadFailedComponent)
                }
                function onIssueReportFinished() {
                    if (stackView.currentItem === uploadPage)
                        flow.replaceCurrent(issueUploadSuccessComponent)
                }
            }

            header: TC.CommonToolbar {
                id: uploadToolbar
                pageTitle: qsTr("Upload in progress")
                pageTitleAlignment: Text.AlignHCenter
                rightButton: uploadToolbar.closeButtonComponent
                onCloseButtonClicked: flow.pageClosed()
            }

            Flickable {
                id: uploadFlick
                anchors.fill: parent
                anchors.leftMargin: 20
                anchors.rightMargin: 20
                clip: true
                contentWidth: width
                contentHeight: uploadColumn.implicitHeight
                ColumnLayout {
                    id: uploadColumn
                    width: uploadFlick.width
                    spacing: 20
                    TC.CentralScalableImage {
                        source: "resources/app/connect-charger.png"
                        Layout.topMargin: 32
                    }
                    TS.Header2SemiM {
                        objectName: "uploadPercent"
                        text: flow.percentText(bugReportController.uploadProgress)
                        horizontalAlignment: Text.AlignHCenter
                        Layout.fillWidth: true
                    }
                    TS.ProgressBar {
                        objectName: "uploadProgressBar"
                        from: 0.0
                        to: 1.0
                        value: bugReportController.uploadProgress
                        indeterminate: false
                        Layout.preferredWidth: uploadColumn.width * 0.65
                        Layout.maximumWidth: uploadColumn.width * 0.65
                        Layout.alignment: Qt.AlignHCenter
                    }
                    TS.ButtonSemiLabel {
                        text: qsTr("This may take a few minutes.\nThanks for your patience.")
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.WordWrap
                        Layout.fillWidth: true
                    }
                }
            }

            footer: TS.ToolBar {
                TC.PrimaryBlackButton {
                    objectName: "uploadCancelButton"
                    text: qsTr("Cancel")
                    width: parent.width
                    onClicked: flow.pageClosed()
                }
            }
        }
    }

    Component {
        id: issueUploadFailedComponent

        TS.Page {
            id: issueUploadFailedPage
            objectName: "issueUploadFailedPage"
            property string failureReason: qsTr("Log upload failed")
            background: Item {}

            header: TC.CommonToolbar {
                id: uploadFailedToolbar
                pageTitle: issueUploadFailedPage.failureReason
                pageTitleAlignment: Text.AlignHCenter
                rightButton: uploadFailedToolbar.closeButtonComponent
                onCloseButtonClicked: flow.pageClosed()
            }

            Flickable {
                id: uploadFailedFlick
                anchors.fill: parent
                anchors.leftMargin: 20
                anchors.rightMargin: 20
                clip: true
                contentWidth: width
                contentHeight: uploadFailedColumn.implicitHeight
                ColumnLayout {
                    id: uploadFailedColumn
                    width: uploadFailedFlick.width
                    spacing: 20
                    Image {
                        source: "resources/app/UploadFailed.png"
                        fillMode: Image.PreserveAspectFit
                        Layout.topMargin: 48
                        Layout.alignment: Qt.AlignHCenter | Qt.AlignTop
                        Layout.preferredWidth: Math.min(uploadFailedColumn.width, sourceSize.width)
                        Layout.preferredHeight: sourceSize.width > 0
                                                ? sourceSize.height * Layout.preferredWidth / sourceSize.width : 0
                    }
                    Item { visible: bugReportController.issueId.length > 0 }
                    TS.Header3Semi {
                        objectName: "failedTicketText"
                        visible: bugReportController.issueId.length > 0
                        text: qsTr("Your Ticket ID is\n%1").arg(bugReportController.issueId)
                        textFormat: Text.PlainText
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.WordWrap
                        Layout.fillWidth: true
                    }
                    Item {}
                    TS.Header4Semi {
                        objectName: "errorReasonText"
                        text: bugReportController.errorReason
                        textFormat: Text.PlainText
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.WordWrap
                        Layout.fillWidth: true
                    }
                }
            }

            footer: TS.ToolBar {
                ColumnLayout {
                    width: parent.width
                    spacing: 8
                    TS.Button {
                        objectName: "uploadSkipButton"
                        text: bugReportController.issueId.length > 0 ? qsTr("Skip") : qsTr("Cancel")
                        Layout.fillWidth: true
                        onClicked: flow.pageClosed()
                    }
                    TC.PrimaryBlackButton {
                        objectName: "uploadTryAgainButton"
                        text: qsTr("Try again")
                        Layout.fillWidth: true
                        onClicked: flow.replaceCurrent(issueUploadScreen)
                    }
                }
            }
        }
    }

    Component {
        id: issueUploadSuccessComponent

        TS.Page {
            id: issueUploadSuccessPage
            objectName: "issueUploadSuccessPage"
            background: Item {}

            header: TC.CommonToolbar {
                id: successToolbar
                pageTitle: qsTr("Report sent")
                pageTitleAlignment: Text.AlignHCenter
                rightButton: successToolbar.closeButtonComponent
                onCloseButtonClicked: flow.pageClosed()
            }

            Flickable {
                id: successFlick
                anchors.fill: parent
                anchors.leftMargin: 20
                anchors.rightMargin: 20
                clip: true
                contentWidth: width
                contentHeight: successColumn.implicitHeight
                ColumnLayout {
                    id: successColumn
                    width: successFlick.width
                    spacing: 20
                    Image {
                        source: "resources/app/Type-Success.png"
                        fillMode: Image.PreserveAspectFit
                        Layout.topMargin: 48
                        Layout.alignment: Qt.AlignHCenter | Qt.AlignTop
                        Layout.preferredWidth: Math.min(successColumn.width, sourceSize.width)
                        Layout.preferredHeight: sourceSize.width > 0
                                                ? sourceSize.height * Layout.preferredWidth / sourceSize.width : 0
                    }
                    Item {}
                    TS.Header3Semi {
                        objectName: "successTicketText"
                        text: qsTr("Your Ticket ID is\n%1").arg(bugReportController.issueId)
                        textFormat: Text.PlainText
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.WordWrap
                        Layout.fillWidth: true
                    }
                }
            }

            footer: TS.ToolBar {
                TS.Button {
                    objectName: "gotItButton"
                    text: qsTr("Got it")
                    width: parent.width
                    onClicked: flow.pageClosed()
                }
            }
        }
    }
}
