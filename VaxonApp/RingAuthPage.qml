import QtQuick
import QtQuick.Layouts
import VaxonStyle as Style
import VaxonControls

// Prepares a device that already holds a fingerprint for pairing, in two
// steps: authenticate to it, then put it into Bluetooth mode. It talks only to
// its owner (backClicked, nextClicked) and opens its help sheets through the
// dialog manager.
Style.Page {
    id: page
    objectName: "ringAuthPage"

    // The device-type rule: the chosen type, else the active device's, else
    // the primary device's serial ("K…" stick, "R…" ring), else the ring.
    property int deviceType: {
        const controller = typeof ringPairController !== "undefined" ? ringPairController : null
        if (controller && controller.selectedXj > 0)
            return controller.selectedXj
        const active = typeof app !== "undefined" && app && app.deviceManager ? app.deviceManager.activeDevice : null
        if (active && active.xjVersion !== 0)
            return active.xjVersion
        const primary = typeof ring !== "undefined" ? ring : null
        const serial = primary && primary.serialNumber ? primary.serialNumber.toUpperCase() : ""
        if (serial.startsWith("K"))
            return 4
        return 3
    }
    property int currentProgress: 1
    readonly property int progressLimit: 2
    readonly property string highlight: Style.VaxonStyleDefs.neutralWhite.toString()

    signal backClicked()
    signal nextClicked()

    function goBack() {
        if (currentProgress > 1)
            --currentProgress
        else
            backClicked()
    }

    function goNext() {
        if (currentProgress === progressLimit)
            nextClicked()
        else
            ++currentProgress
    }

    function indexToTitle(index) {
        switch (index) {
        case 1: return qsTr("Authenticate to your device")
        case 2: return qsTr("Put your device into Bluetooth mode")
        default: return ""
        }
    }

    function openHelp1() { dialogManager.openSelfDestructingDialog(page, helpPopup1) }
    function openHelp2() { dialogManager.openSelfDestructingDialog(page, helpPopup2) }

    function openHelp() {
        if (currentProgress === 1)
            openHelp1()
        else if (currentProgress === 2)
            openHelp2()
    }

    Component {
        id: helpPopup1
        HelpPopupWithTwoTexts {
            objectName: "authHelpSheet1"
            titleText: qsTr("If you experience difficulty:")
            bodyText: Style.HtmlWrapper.wrapText(qsTr("<ul><li>Vary the speed of your double tap<li><li>Ensure that you lift your finger from the sensor after the double tap until you see the white light</li><li>When the white light appears, press your finger to the sensor, making sure to place part of your finger that you enrolled during first-time setup.</li></ul>"))
            footerText: qsTr("If your fingerprint scan is not a match, meaning that you see two red blinks, tap the fingerprint sensor twice and attempt again.")
        }
    }

    Component {
        id: helpPopup2
        HelpPopupWithTwoTexts {
            objectName: "authHelpSheet2"
            titleText: qsTr("Put your device into BLE mode to continue setup.")
            bodyText: qsTr("<p>After successfully authenticating, your device will enter NFC or BLE mode, depending on what was used last.</p><p>You can toggle back and forth until you begin a FIDO authentication ceremony, or until the authenticated state expires. (The LEDs will turn off when the state expires.)</p>")
            footerText: qsTr("Ensure you are in BLE mode before hitting continue.")
        }
    }

    header: CommonToolbar {
        id: toolbar
        appMargins: 9
        pageTitle: page.indexToTitle(page.currentProgress)
        leftButton: toolbar.backButtonComponent
        onBackButtonClicked: page.goBack()
        bottomArea: Component {
            ToolBarProgress {
                objectName: "stepBar"
                from: 0
                to: page.progressLimit
                divisionSteps: page.progressLimit
                value: page.currentProgress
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
        contentHeight: steps.implicitHeight
        flickableDirection: Flickable.VerticalFlick

        StackLayout {
            id: steps
            objectName: "steps"
            width: body.width
            currentIndex: page.currentProgress

            Item {}

            ColumnLayout {
                objectName: "step1"
                spacing: 0
                Layout.fillWidth: true
                Layout.minimumHeight: body.height

                Item { Layout.preferredHeight: 11 }
                CentralScalableImage {
                    objectName: "step1Picture"
                    source: page.deviceType === 4 ? Qt.resolvedUrl("resources/app/QLN_Interactions.png")
                                                  : Qt.resolvedUrl("resources/app/XJ3_Interactions.png")
                    Layout.maximumWidth: Math.min(180, sourceSize.width)
                    Layout.maximumHeight: Math.min(180, sourceSize.height)
                    Layout.preferredHeight: Math.min(180, sourceSize.height)
                }
                Item { Layout.preferredHeight: 11 }
                NumGrid {
                    objectName: "step1Grid"
                    rowSpacing: 20
                    Layout.fillWidth: true
                    NumGridCounter { index: 1 }
                    NumGridTextWithRightImage {
                        objectName: "step1Row1"
                        text: qsTr("<font color=\"%1\">Tap the fingerprint sensor twice</font> to wake the device for authentication.").arg(page.highlight)
                        rightComponent: Image { objectName: "tapTwice"; source: Qt.resolvedUrl("resources/app/TapTwiceIcon.png") }
                    }
                    NumGridCounter { index: 2 }
                    NumGridTextWithRightImage {
                        objectName: "step1Row2"
                        text: qsTr("When you see the solid white light, <font color=\"%1\">touch the fingerprint sensor.</font>").arg(page.highlight)
                        rightComponent: RingCircles.whiteRing
                    }
                    NumGridCounter { index: 3 }
                    NumGridTextWithRightImage {
                        objectName: "step1Row3"
                        text: qsTr("When the device <font color=\"%1\">blinks green twice,</font> hit the <font color=\"%1\">Next button.</font>").arg(page.highlight)
                        rightComponent: RowLayout {
                            objectName: "greenTimesTwo"
                            spacing: 0
                            Loader { sourceComponent: RingCircles.greenRingPulsing; Layout.alignment: Qt.AlignVCenter }
                            Item { Layout.minimumWidth: 10; Layout.maximumWidth: 20; Layout.preferredWidth: 10 }
                            Image { objectName: "timesSign"; source: Qt.resolvedUrl("resources/app/x-frame.png"); Layout.alignment: Qt.AlignVCenter }
                            Item { Layout.minimumWidth: 10; Layout.maximumWidth: 20; Layout.preferredWidth: 10 }
                            Image { objectName: "countTwo"; source: Qt.resolvedUrl("resources/app/Action-times-2.png"); Layout.alignment: Qt.AlignVCenter }
                        }
                    }
                }
                Item { Layout.fillHeight: true }
            }

            ColumnLayout {
                objectName: "step2"
                spacing: 0
                Layout.fillWidth: true
                Layout.minimumHeight: body.height

                Item { Layout.preferredHeight: 11 }
                CentralScalableImage {
                    objectName: "step2Picture"
                    source: page.deviceType === 4 ? Qt.resolvedUrl("resources/app/QLN_Interactions.png")
                                                  : Qt.resolvedUrl("resources/app/XJ3_Interactions_on_hand.png")
                    Layout.maximumWidth: Math.min(180, sourceSize.width)
                    Layout.maximumHeight: Math.min(180, sourceSize.height)
                    Layout.preferredHeight: Math.min(180, sourceSize.height)
                }
                Item { Layout.preferredHeight: 11 }
                NumGrid {
                    objectName: "step2Grid"
                    rowSpacing: 20
                    Layout.fillWidth: true
                    NumGridCounter { index: 1 }
                    NumGridTextWithRightImage {
                        objectName: "step2Row1"
                        text: qsTr("If the LEDs begin showing <font color=\"%1\">purple</font>, toggle the device into BLE mode by <font color=\"%1\">tapping</font> the fingerprint sensor <font color=\"%1\">once.</font>").arg(page.highlight)
                        rightComponent: Image { objectName: "tapOnce"; source: Qt.resolvedUrl("resources/app/TapOnceIcon.png") }
                    }
                    NumGridCounter { index: 2 }
                    NumGridTextWithRightImage {
                        objectName: "step2Row2"
                        text: qsTr("When the LEDs are <font color=\"%1\">pulsing Blue,</font> select the <font color=\"%1\">Next</font> button.").arg(page.highlight)
                        rightComponent: RingCircles.blueRingPulsing
                    }
                }
                Item { Layout.fillHeight: true }
            }
        }
    }

    footer: Style.ToolBar {
        ColumnLayout {
            anchors.left: parent.left
            anchors.right: parent.right
            spacing: 8
            Style.Button {
                objectName: "nextButton"
                text: qsTr("Next")
                Layout.fillWidth: true
                onClicked: page.goNext()
            }
            PrimaryBlackButton {
                objectName: "troubleButton"
                text: qsTr("Having trouble?")
                Layout.fillWidth: true
                onClicked: page.openHelp()
            }
        }
    }
}
