import QtQuick
import QtQuick.Controls as QQC
import QtQuick.Layouts
import VaxonStyle as TS
import VaxonControls as TC
import brain as Brain

// How to get the device's Bluetooth on: first asks whether the device is set
// up, then shows the steps for a set-up device or for a new (or reset) one.
// It leads on to the authentication and charging how-tos, and to the
// device's state, by signals only; its owner pushes them above it.
TS.Page {
    id: page
    objectName: "turnOnBluetoothTutorial"

    signal close()
    signal ringSetupTutorial()
    signal authTutorial()
    signal ringChargeTutorial()

    // Whether the owner can show the device's state ("Check if the device is
    // set up"); without it the question screen offers "Close" alone.
    property bool deviceCheckAvailable: true
    readonly property int deviceType: deviceTypeSource.value
    readonly property alias stackView: stackView

    // The text as the tutorial text index files it under this how-to.
    function indexed(text) { return Brain.TutorialIndex.str("ENABLE_BT", text) }

    function goBack() {
        if (!stackView.busy && stackView.currentItem)
            stackView.currentItem.goBack()
    }

    TutorialDeviceType { id: deviceTypeSource }

    background: Item {}

    TS.StackView {
        id: stackView
        objectName: "bluetoothStack"
        anchors.fill: parent
        initialItem: introPage
    }

    component SelButton: TC.MessageFrame {
        id: sel0
        property string primaryLabel
        property string secondaryLabel
        horizontalPadding: 16
        verticalPadding: 24
        Layout.fillWidth: true
        contentItem: ColumnLayout {
            spacing: 8
            TS.MButtonSemi {
                text: sel0.primaryLabel
                wrapMode: Text.WordWrap
                Layout.fillWidth: true
            }
            TS.MButtonSemi {
                text: sel0.secondaryLabel
                color: TS.VaxonStyleDefs.neutralWhiteT85
                wrapMode: Text.WordWrap
                Layout.fillWidth: true
            }
        }
    }

    // A screen of the how-to: its header, a scrolling column, and a footer
    // with "Close" over a second button that each screen gives.
    component Screen: TS.Page {
        id: screen
        property string pageTitle
        property bool hasBackButton: true
        property string secondButtonText
        default property alias content: screenColumn.data
        signal secondButtonClicked()

        function goBack() {
            if (hasBackButton)
                stackView.pop()
            else
                page.close()
        }

        background: Item {}
        header: TC.CommonToolbar {
            objectName: "screenToolbar"
            pageTitle: screen.pageTitle
            leftButton: screen.hasBackButton ? backButtonComponent : null
            rightButton: closeButtonComponent
            onBackButtonClicked: stackView.pop()
            onCloseButtonClicked: page.close()
        }
        footer: TS.ToolBar {
            ColumnLayout {
                anchors.left: parent.left
                anchors.right: parent.right
                spacing: 8
                TS.Button {
                    objectName: "closeButton"
                    text: qsTr("Close")
                    Layout.fillWidth: true
                    onClicked: page.close()
                }
                TC.PrimaryBlackButton {
                    objectName: "secondButton"
                    visible: screen.secondButtonText !== ""
                    text: screen.secondButtonText
                    Layout.fillWidth: true
                    onClicked: screen.secondButtonClicked()
                }
            }
        }
        contentData: [
            Flickable {
                id: screenFlickable
                objectName: "flickable"
                anchors.fill: parent
                anchors.leftMargin: 20
                anchors.rightMargin: 20
                bottomMargin: settings.bottomSpacing
                clip: true
                contentWidth: width
                contentHeight: screenColumn.implicitHeight
                flickableDirection: Flickable.VerticalFlick
                boundsBehavior: Flickable.StopAtBounds
                ColumnLayout {
                    id: screenColumn
                    width: screenFlickable.width
                    spacing: 0
                }
            }
        ]
    }

    component StepText: TS.SBodyMed {
        color: TS.VaxonStyleDefs.neutralWhiteT85
        wrapMode: Text.WordWrap
        Layout.fillWidth: true
        Layout.alignment: Qt.AlignTop
    }
    component StepNumber: TS.SBodyMed {
        Layout.alignment: Qt.AlignTop
    }
    // Three numbered steps, an explanation under the third without a number,
    // and the fast blue light.
    component StepGrid: GridLayout {
        id: grid
        signal linkActivated(string link)
        property string step1
        property string step2
        property string step3
        property string explanation
        columns: 2
        rowSpacing: 8
        columnSpacing: 20
        Layout.fillWidth: true
        StepNumber { text: "1" }
        StepText {
            objectName: "step1Text"
            text: step1
            linkColor: TS.VaxonStyleDefs.primary100
            onLinkActivated: (link) => grid.linkActivated(link)
        }
        StepNumber { text: "2" }
        StepText { text: step2 }
        StepNumber { text: "3" }
        StepText { text: step3 }
        Item { Layout.row: 3; Layout.column: 0 }
        StepText { objectName: "explanation"; text: explanation; Layout.row: 3; Layout.column: 1 }
        Loader {
            objectName: "blueLight"
            sourceComponent: TC.RingCircles.blueRingFast
            Layout.row: 4
            Layout.column: 1
            Layout.topMargin: 8
        }
    }

    Component {
        id: introPage
        Screen {
            objectName: "introScreen"
            pageTitle: page.indexed(qsTr("How to enable Bluetooth on my device?"))
            hasBackButton: false
            secondButtonText: page.deviceCheckAvailable ? qsTr("Check if the device is set up") : ""
            onSecondButtonClicked: page.ringSetupTutorial()

            TS.MButtonSemi {
                text: page.indexed(qsTr("Is your device already set-up?"))
                wrapMode: Text.WordWrap
                Layout.fillWidth: true
                Layout.topMargin: 48
                Layout.bottomMargin: 24
            }
            ColumnLayout {
                Layout.fillWidth: true
                SelButton {
                    objectName: "yesButton"
                    primaryLabel: qsTr("Yes")
                    secondaryLabel: page.indexed(qsTr("It has my fingerprints saved"))
                    onClicked: stackView.push(ringAlreadySetUp)
                }
                SelButton {
                    objectName: "noButton"
                    primaryLabel: qsTr("No")
                    secondaryLabel: page.indexed(qsTr("It is new or after factory reset"))
                    onClicked: stackView.push(ringNotSetUp)
                }
            }
        }
    }

    Component {
        id: ringAlreadySetUp
        Screen {
            objectName: "setUpScreen"
            pageTitle: page.indexed(qsTr("How to enable Bluetooth on my device?"))
            secondButtonText: qsTr("Not working?")
            onSecondButtonClicked: ringAlreadySetUpHelp.open()
            // Its sheet goes with it (a back press pops the screen under an
            // open sheet).
            QQC.StackView.onDeactivating: ringAlreadySetUpHelp.close()

            ColumnLayout {
                spacing: 24
                Layout.fillWidth: true
                // A column is no wider than its widest child allows; this
                // one spans the page so that the picture centres in it.
                Layout.maximumWidth: Number.POSITIVE_INFINITY
                Layout.topMargin: 48
                Layout.bottomMargin: 48
                TC.CentralScalableImage {
                    objectName: "screenPicture"
                    source: page.deviceType === 4 ? "resources/orvalet-charging.svg" : "resources/ring-on-hand.png"
                    sourceSize: page.deviceType === 4 ? Qt.size(196, 196) : undefined
                }
            }
            ColumnLayout {
                spacing: 16
                Layout.fillWidth: true
                StepText {
                    color: TS.VaxonStyleDefs.neutralWhiteT85
                    text: page.indexed(qsTr("When your device <font color=\"%1\">is already set up:</font>")
                                       .arg(TS.VaxonStyleDefs.neutralWhite))
                }
                StepGrid {
                    step1: page.indexed(qsTr("<font color=\"%1\">Authenticate</font> to your device and wear it.<br/><a href=\"tutorial\">Learn how</a>")
                                        .arg(TS.VaxonStyleDefs.neutralWhite))
                    step2: page.indexed(qsTr("With your device on and authenticated, <font color=\"%1\">tap once</font> if not pulsing blue.")
                                        .arg(TS.VaxonStyleDefs.neutralWhite))
                    step3: page.indexed(qsTr("Once successful, the ring will display a <font color=\"%1\">pulsing blue</font> light.")
                                        .arg(TS.VaxonStyleDefs.neutralWhite))
                    explanation: page.indexed(qsTr("This means the Bluetooth is turned on and the ring is trying to connect to the app."))
                    onLinkActivated: {
                        console.log("Auth tutorial")
                        page.authTutorial()
                    }
                }
            }
        }
    }

    Component {
        id: ringNotSetUp
        Screen {
            objectName: "notSetUpScreen"
            pageTitle: page.indexed(qsTr("How to enable Bluetooth on my ring?"))
            secondButtonText: page.indexed(qsTr("How to charge my ring?"))
            onSecondButtonClicked: page.ringChargeTutorial()

            TC.CentralScalableImage {
                objectName: "screenPicture"
                source: "resources/ring-on-hand.png"
                Layout.topMargin: 48
                Layout.bottomMargin: 48
            }
            ColumnLayout {
                spacing: 16
                Layout.fillWidth: true
                StepText { text: page.indexed(qsTr("If your ring is not set up yet:")) }
                StepGrid {
                    step1: page.indexed(qsTr("<font color=\"%1\">Wake up your ring</font> by placing it on its charger.")
                                        .arg(TS.VaxonStyleDefs.neutralWhite))
                    step2: page.indexed(qsTr("<font color=\"%1\">Wear</font> the ring on your finger.")
                                        .arg(TS.VaxonStyleDefs.neutralWhite))
                    step3: page.indexed(qsTr("Once successful, the ring will display a <font color=\"%1\">pulsing blue</font> light.")
                                        .arg(TS.VaxonStyleDefs.neutralWhite))
                    explanation: page.indexed(qsTr("It means the Bluetooth is turned on and the ring is trying to connect to the app."))
                }
                StepText { text: page.indexed(qsTr("If the ring is not responding, make sure it’s charged.")) }
            }
        }
    }

    TC.HelpPopupWithTwoTexts {
        id: ringAlreadySetUpHelp
        objectName: "ringAlreadySetUpHelp"
        titleText: qsTr("If the device is not responding, make sure:")
        bodyText: TS.HtmlWrapper.wrapText(qsTr("<ul><li>The device battery is not too low.</li>
                           <li>You authenticated correctly.</li></ul>"))
        footerText: qsTr("If the problem persist, charge your device and try again or go to Support.")
        secondButtonText: qsTr("How to charge my device?")
        onGoToSupportClicked: {
            ringAlreadySetUpHelp.close()
            page.ringChargeTutorial()
        }
    }
}
