import QtQuick
import QtQuick.Layouts
import VaxonStyle as TS
import VaxonControls as TC

// How to authenticate with a fingerprint, in four steps: wake and scan, the
// green or red answer, the NFC and Bluetooth modes, and the authenticated
// state. Only the pictures of steps 1 to 3 depend on the device.
StepFlowTutorial {
    id: page
    objectName: "fingerprintVerificationTutorial"

    readonly property bool isStick: deviceType === 4

    stepTitles: [TutorialStrings.fingerprintVerificationTutorial_pageTitle1,
                 TutorialStrings.fingerprintVerificationTutorial_pageTitle2,
                 TutorialStrings.fingerprintVerificationTutorial_pageTitle3,
                 TutorialStrings.fingerprintVerificationTutorial_pageTitle4]

    component IconCell: Item {
        property alias source: icon.source
        Layout.preferredWidth: 64
        Layout.preferredHeight: 64
        Layout.alignment: Qt.AlignTop | Qt.AlignLeft
        // The 97 px icon is drawn into the cell, centred.
        Image {
            id: icon
            anchors.centerIn: parent
            width: Math.min(parent.width, implicitWidth)
            height: Math.min(parent.height, implicitHeight)
            fillMode: Image.PreserveAspectFit
        }
    }
    component Mark: TS.SButtonMed {
        Layout.alignment: Qt.AlignTop | Qt.AlignLeft
        Layout.preferredWidth: 36
    }
    component TopLoader: Loader {
        Layout.alignment: Qt.AlignTop | Qt.AlignRight
    }
    component Spacer: Item {
        property int least
        property int most
        Layout.fillHeight: true
        Layout.minimumHeight: least
        Layout.maximumHeight: most
    }

    ColumnLayout {
        objectName: "step1"
        spacing: 0

        TC.CentralScalableImage {
            objectName: "step1Picture"
            source: page.isStick ? "resources/QLN_Interactions.png" : "resources/XJ3_Interactions.png"
            Layout.topMargin: 14
            Layout.bottomMargin: 14
        }
        TC.NumGrid {
            rowSpacing: 27
            Layout.fillWidth: true
            TC.NumGridCounter { index: 1 }
            TC.NumGridTextWithRightImage {
                text: TutorialStrings.fingerprintVerificationTutorial_page1_line1
                rightComponent: TC.ActionIcons.actionTap2Times
            }
            TC.NumGridCounter { index: 2 }
            TC.NumGridTextWithRightImage {
                text: TutorialStrings.fingerprintVerificationTutorial_page1_line2
                rightComponent: Component {
                    Row {
                        spacing: 22
                        Loader { sourceComponent: TC.RingCircles.whiteRing; anchors.verticalCenter: parent.verticalCenter }
                        Loader { sourceComponent: TC.ActionIcons.actionTap; anchors.verticalCenter: parent.verticalCenter }
                    }
                }
            }
        }
        Item { Layout.fillHeight: true }
    }

    ColumnLayout {
        objectName: "step2"
        spacing: 0

        TC.CentralScalableImage {
            objectName: "step2Picture"
            source: page.isStick ? "resources/QLN-Home-Logo.png" : "resources/XJ3-Home-Logo.png"
            Layout.topMargin: 14
            Layout.bottomMargin: 14
            Layout.maximumWidth: Math.min(196, sourceSize.width)
            Layout.maximumHeight: Math.min(196, sourceSize.height)
        }
        GridLayout {
            columns: 3
            columnSpacing: 8
            rowSpacing: 27
            Layout.fillWidth: true
            Layout.fillHeight: false
            Layout.leftMargin: 3
            Layout.rightMargin: 3
            Mark { text: "✅" }
            TC.NumGridText {
                text: TutorialStrings.fingerprintVerificationTutorial_page2_line1
                Layout.alignment: Qt.AlignTop | Qt.AlignLeft
            }
            TopLoader { sourceComponent: TC.ActionIcons.greenPulsedTwice }
            Mark { text: "❌" }
            TC.NumGridText {
                text: TutorialStrings.fingerprintVerificationTutorial_page2_line2
                Layout.alignment: Qt.AlignTop | Qt.AlignLeft
            }
            TopLoader { sourceComponent: TC.ActionIcons.redBlinkedTwice }
        }
        Item { Layout.fillHeight: true }
    }

    ColumnLayout {
        objectName: "step3"
        spacing: 0

        TC.CentralScalableImage {
            objectName: "step3Picture"
            source: page.isStick ? "resources/QLN_Interactions.png" : "resources/connect-charger.png"
            Layout.topMargin: 15
            Layout.bottomMargin: 15
        }
        TC.NumGridTextWithRightImage {
            text: TutorialStrings.fingerprintVerificationTutorial_page3_line1
            rightComponent: TC.ActionIcons.actionTap1Time
        }
        Spacer { least: 16; most: 36 }
        GridLayout {
            columns: 3
            columnSpacing: 16
            rowSpacing: 19
            Layout.fillWidth: true
            Layout.fillHeight: false
            IconCell { objectName: "nfcIcon"; source: "resources/nfc-icon.png" }
            TC.NumGridText {
                text: TutorialStrings.fingerprintVerificationTutorial_page3_line2
                Layout.alignment: Qt.AlignTop | Qt.AlignLeft
            }
            TopLoader { sourceComponent: TC.RingCircles.purpleRingPulsing }
            IconCell { objectName: "bleIcon"; source: "resources/ble-icon.png" }
            TC.NumGridText {
                text: TutorialStrings.fingerprintVerificationTutorial_page3_line3
                Layout.alignment: Qt.AlignTop | Qt.AlignLeft
            }
            TopLoader { sourceComponent: TC.RingCircles.blueRingPulsing }
        }
        Item { Layout.fillHeight: true }
    }

    ColumnLayout {
        objectName: "step4"
        spacing: 0

        Spacer { least: 30; most: 55 }
        TC.CentralScalableImage {
            objectName: "step4Picture"
            source: "resources/Action30s.png"
        }
        Spacer { least: 20; most: 37 }
        TC.NumGridText { text: TutorialStrings.fingerprintVerificationTutorial_page4_line1 }
        Spacer { least: 16; most: 30 }
        TC.NumGridText { text: TutorialStrings.fingerprintVerificationTutorial_page4_line2 }
        Spacer { least: 16; most: 30 }
        TC.NumGridText { text: TutorialStrings.fingerprintVerificationTutorial_page4_line3 }
        Spacer { least: 16; most: 30 }
        TC.NumGridText { text: TutorialStrings.fingerprintVerificationTutorial_page4_line4 }
        Item { Layout.fillHeight: true }
    }
}
