import QtQuick
import QtQuick.Layouts
import VaxonStyle as Style
import VaxonControls
import "DeviceTypeRule.js" as DeviceTypeRule

// The choice of the hand and the finger whose fingerprint the device enrols.
// Reports the completed choice as rows of its two models (counted from 0);
// the flow turns them into the device's hand and finger values.
Style.Page {
    id: page
    objectName: "fingerprintScanSelector"

    property int selectedHand: -1
    property int selectedFinger: -1
    property int progressIndex: (selectedHand >= 0 ? 1 : 0) + (selectedFinger >= 0 ? 1 : 0)
    property int deviceType: DeviceTypeRule.deviceType(ringPairController, app, ring)
    property bool isOrvalet: deviceType === 4

    signal choiceComplete(int hand, int finger)
    signal goBackClicked()

    function goBack() { goBackClicked() }

    function handleNext() {
        if (progressIndex !== 2) {
            warningFrame.open()
            return
        }
        choiceComplete(selectedHand, selectedFinger)
    }

    function openHelpDialog() {
        dialogManager.openSelfDestructingDialog(page, helpSheet)
    }

    ListModel {
        id: handModel
        objectName: "handModel"
        Component.onCompleted: {
            append({ handText: qsTr("Left"), handImageS: Qt.resolvedUrl("resources/app/left_hand.png").toString() })
            append({ handText: qsTr("Right"), handImageS: Qt.resolvedUrl("resources/app/right_hand.png").toString() })
        }
    }

    ListModel {
        id: fingerModel
        objectName: "fingerModel"
        function addFinger(name, pic) {
            append({ fingerText: name, fingerImage: Qt.resolvedUrl(pic).toString() })
        }
        Component.onCompleted: {
            addFinger(qsTr("Little"), "resources/app/finger1.png")
            addFinger(qsTr("Ring"), "resources/app/finger2.png")
            addFinger(qsTr("Middle"), "resources/app/finger3.png")
            addFinger(qsTr("Index"), "resources/app/finger4.png")
            addFinger(qsTr("Thumb"), "resources/app/finger5.png")
        }
    }

    Component {
        id: helpSheet
        HelpPopupWithTwoTexts {
            objectName: "fingerHelpSheet"
            titleText: qsTr("Choose the finger you want to scan:")
            // Created in the context the page was created in, where the
            // page's own ids are unknown: the rule is evaluated again here.
            bodyText: DeviceTypeRule.deviceType(ringPairController, app, ring) === 4
                      ? qsTr("<p>Choose the finger you want to enroll. This will be the finger you use to scan when using your Orvalet.</p>")
                      : qsTr("<p>Choose the finger you want to enroll. This will be the finger you use to scan when using your ring.</p><p>Note: This should not be the finger on which you intend to wear the ring.</p>")
            footerText: qsTr("This selection is stored locally within the app in case you need a reminder of which finger was enrolled.")
        }
    }

    header: CommonToolbar {
        id: toolbar
        pageTitle: qsTr("Which finger do you want to scan?")
        leftButton: toolbar.backButtonComponent
        onBackButtonClicked: page.goBack()
        bottomArea: Component {
            ToolBarProgress {
                objectName: "choiceProgress"
                from: 0
                to: 2
                divisionSteps: 2
                value: page.progressIndex
                Behavior on value { NumberAnimation { duration: 200; easing.type: Easing.OutQuad } }
            }
        }
    }

    Flickable {
        id: body
        objectName: "body"
        anchors.fill: parent
        anchors.leftMargin: settings.gutterSize
        anchors.rightMargin: settings.gutterSize
        clip: true
        contentWidth: width
        contentHeight: column.height
        flickableDirection: Flickable.VerticalFlick

        ColumnLayout {
            id: column
            width: body.width
            height: Math.max(implicitHeight, body.height)
            spacing: 0

            Style.MBodyMed {
                objectName: "introduction"
                text: page.isOrvalet
                      ? qsTr("<font style=\"font-weight: 600\">Select the fingerprint</font> <font style=\"font-weight: 700\">you want to enroll.</font>")
                      : qsTr("<font style=\"font-weight: 600\">Select the fingerprint</font> <font style=\"font-weight: 700\">you want to enroll.</font> This should not be the finger on which you wear the ring.")
                textFormat: Text.RichText
                wrapMode: Text.WordWrap
                color: "#fefefe"
                Layout.topMargin: 28
                Layout.fillWidth: true
            }
            Item { Layout.fillHeight: true; Layout.minimumHeight: 16; Layout.maximumHeight: 40 }
            WarningFrameWithTrigger {
                id: warningFrame
                objectName: "warningFrame"
                text: qsTr("Select an option to continue")
                shouldWarn: page.progressIndex < 2
                Layout.fillWidth: true
                Layout.bottomMargin: visible ? 16 : 0
            }
            ListView {
                id: handRow
                objectName: "handRow"
                orientation: ListView.Horizontal
                model: handModel
                spacing: 8
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                Layout.preferredWidth: Math.min(column.width, 336)
                Layout.preferredHeight: 163
                Layout.alignment: Qt.AlignHCenter
                delegate: MessageFrameButton {
                    id: handFrame
                    required property int index
                    required property string handText
                    required property string handImageS
                    objectName: "handFrame" + index
                    width: 164
                    height: 163
                    padding: 0
                    horizontalPadding: 0
                    verticalPadding: 0
                    checked: page.selectedHand === index
                    onClicked: page.selectedHand = index
                    contentItem: Item {
                        Style.MButtonMed {
                            id: handLabel
                            objectName: "handLabel"
                            text: handFrame.handText
                            anchors.top: parent.top
                            anchors.topMargin: 15
                            anchors.horizontalCenter: parent.horizontalCenter
                        }
                        Image {
                            objectName: "handPicture"
                            source: handFrame.handImageS
                            anchors.top: handLabel.bottom
                            anchors.bottom: parent.bottom
                            anchors.left: parent.left
                            anchors.right: parent.right
                            anchors.leftMargin: 10
                            anchors.rightMargin: 10
                            fillMode: Image.PreserveAspectFit
                            horizontalAlignment: Image.AlignHCenter
                            verticalAlignment: Image.AlignTop
                        }
                    }
                }
            }
            Item { Layout.fillHeight: true; Layout.minimumHeight: 16; Layout.maximumHeight: 24 }
            ListView {
                id: fingerRow
                objectName: "fingerRow"
                orientation: ListView.Horizontal
                model: fingerModel
                spacing: 8
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                Layout.preferredWidth: Math.min(column.width, 337)
                Layout.preferredHeight: 105
                Layout.alignment: Qt.AlignHCenter
                delegate: MessageFrameButton {
                    id: fingerFrame
                    required property int index
                    required property string fingerText
                    required property string fingerImage
                    objectName: "fingerFrame" + index
                    width: 61
                    height: 105
                    padding: 0
                    horizontalPadding: 0
                    verticalPadding: 0
                    font.family: Style.Urbanist.light.font.family
                    font.styleName: Style.Urbanist.light.font.styleName
                    font.pixelSize: 14
                    icon.name: fingerImage
                    checked: page.selectedFinger === index
                    onClicked: page.selectedFinger = index
                    contentItem: Item {
                        Image {
                            objectName: "fingerPicture"
                            source: fingerFrame.fingerImage
                            anchors.bottom: parent.bottom
                            anchors.horizontalCenter: parent.horizontalCenter
                        }
                        // Drawn above the picture, at the frame's top edge: the
                        // thumb, the tallest picture, reaches up to 17 px below
                        // the top, and its name must stay clear of it.
                        Style.XXSBodyMed {
                            objectName: "fingerLabel"
                            text: fingerFrame.fingerText
                            font: fingerFrame.font
                            color: "#ffffff"
                            anchors.top: parent.top
                            anchors.topMargin: 0
                            anchors.horizontalCenter: parent.horizontalCenter
                            horizontalAlignment: Text.AlignHCenter
                            verticalAlignment: Text.AlignTop
                        }
                    }
                }
            }
            Item { Layout.fillHeight: true }
        }
    }

    footer: Style.ToolBar {
        largerPadding: true
        ColumnLayout {
            anchors.left: parent.left
            anchors.right: parent.right
            spacing: 8
            Style.Button {
                objectName: "scanButton"
                text: qsTr("Scan your fingerprint")
                Layout.fillWidth: true
                onClicked: page.handleNext()
            }
            PrimaryBlackButton {
                objectName: "learnMoreButton"
                text: qsTr("Learn more")
                Layout.fillWidth: true
                onClicked: page.openHelpDialog()
            }
        }
    }
}
