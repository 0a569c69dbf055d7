import QtQuick
import QtQuick.Layouts
import VaxonStyle as Style
import VaxonControls
import "DeviceTypeRule.js" as DeviceTypeRule

// Enrolment of the chosen finger: five stages, each with its instruction and
// picture, a ring for the share of images taken and a warning for a tap the
// device did not take. The controller drives the stages; the page displays.
Style.Page {
    id: page
    objectName: "fingerprintScanPage"

    readonly property int stageCount: 5

    property int deviceType: DeviceTypeRule.deviceType(ringPairController, app, ring)
    property int currentProgress: 1
    // The device alone decides when the enrolment ends; should it accept more
    // images than expected, the page stays on its last stage and a full ring.
    readonly property int shownStage: Math.max(1, Math.min(stageCount, currentProgress))
    property real visibleProgress: shownStage
    Behavior on visibleProgress { NumberAnimation { duration: 200; easing.type: Easing.OutQuad } }
    property string scannedFingerName: ""
    property string statusText: getStatusText(shownStage)
    property bool fingerprintWarningShow: false
    property real fingerScanProgress: 0.0
    property real fingerScanProgressInternal: Math.max(0, Math.min(1, fingerScanProgress))
    Behavior on fingerScanProgressInternal { NumberAnimation { duration: 200; easing.type: Easing.OutQuad } }

    function getStatusText(progress) {
        switch (progress) {
        case 1: return qsTr("Gently and slowly tap the tip of your finger on the sensor located inside the device. Repeat this action several times.")
        case 2: return qsTr("Lift your finger after each tap, then gently press the sensor again with a different part of your finger.")
        case 3: return qsTr("Between each tap, gently slide your finger slightly forward and backward.")
        case 4: return qsTr("After each tap, slightly rotate your finger to the left or right before tapping again.")
        case 5: return qsTr("Almost there, just a few more taps!")
        }
        return ""
    }

    function getPicForProgress(type, progress) {
        if (type === 4)
            return Qt.resolvedUrl("resources/app/QLN_Interactions.png")
        return Qt.resolvedUrl("resources/app/fp_xj3_%1.png".arg(progress))
    }

    function handleNextFinger() { fingerprintWarningShow = false }
    function handleFailedFinger() { fingerprintWarningShow = true }
    function goBack() {}

    // Runs from the moment the warning shows; further failed taps do not
    // lengthen it (the property does not change again), an accepted image
    // hides the warning and stops it.
    Timer {
        id: warningTimer
        objectName: "warningTimer"
        interval: 3000
        repeat: false
        running: page.fingerprintWarningShow
        onTriggered: page.fingerprintWarningShow = false
    }

    Component {
        id: helpSheet
        HelpPopupWithTwoTexts {
            objectName: "scanHelpSheet"
            titleText: qsTr("You can choose one of two paths for set-up:")
            bodyText: qsTr("<p>Touch the fingerprint sensor to advance the progress bar. Capture scans from all different parts of your finger tip and finger pad.</p><p>Ensure that you are fully lifting your finger off the sensor before placing it back down into the sensor.</p>")
            footerText: qsTr("If you experience difficulty, ensure that your fingers are not overly wet and the sensor surface is clean.")
        }
    }

    header: CommonToolbar {
        pageTitle: qsTr("Scanning fingerprint")
        bottomArea: Component {
            ToolBarProgress {
                objectName: "stageProgress"
                divisionSteps: page.stageCount
                from: 0
                to: page.stageCount
                value: page.visibleProgress
            }
        }
    }

    Flickable {
        id: body
        objectName: "body"
        anchors.fill: parent
        anchors.leftMargin: 20
        anchors.rightMargin: 20
        clip: true
        contentWidth: width
        contentHeight: column.implicitHeight
        flickableDirection: Flickable.VerticalFlick

        ColumnLayout {
            id: column
            width: body.width
            spacing: 0

            Item {
                Layout.preferredWidth: 196
                Layout.preferredHeight: 196
                Layout.topMargin: 48
                Layout.alignment: Qt.AlignHCenter
                Image {
                    objectName: "stagePicture"
                    anchors.centerIn: parent
                    source: page.getPicForProgress(page.deviceType, page.shownStage)
                }
                ProgressCircle {
                    objectName: "scanProgressCircle"
                    anchors.fill: parent
                    progress: page.fingerScanProgressInternal
                }
            }
            Item { Layout.preferredHeight: 48 }
            Style.MBodyMed {
                objectName: "statusText"
                text: page.statusText
                wrapMode: Text.WordWrap
                color: "#d9d9d9"
                Layout.fillWidth: true
            }
        }
    }

    footer: Style.ToolBar {
        ColumnLayout {
            anchors.left: parent.left
            anchors.right: parent.right
            spacing: 8

            Style.Pane {
                objectName: "fingerNamePane"
                clip: true
                horizontalPadding: 16
                verticalPadding: 16
                Layout.fillWidth: true
                RowLayout {
                    anchors.fill: parent
                    spacing: 8
                    Image {
                        source: Qt.resolvedUrl("resources/app/info.png")
                        Layout.alignment: Qt.AlignLeft | Qt.AlignVCenter
                    }
                    Style.SButtonMed {
                        objectName: "fingerNameText"
                        // The colour goes in first, so a name can never fill the colour slot.
                        text: qsTr("<font color=\"%2\">You've chosen to scan</font> %1")
                              .replace("%2", () => String(Style.VaxonStyleDefs.neutralWhiteT85))
                              .replace("%1", () => page.scannedFingerName)
                        textFormat: Text.RichText
                        wrapMode: Text.WordWrap
                        Layout.fillWidth: true
                    }
                    Item { Layout.fillWidth: false }
                }
            }
            WarningFrame {
                objectName: "scanWarning"
                text: qsTr("Fingerprint not scanned. Please tap again.")
                wrapMode: Text.WordWrap
                verticalPadding: 16
                visible: page.fingerprintWarningShow
                Layout.fillWidth: true
            }
            PrimaryBlackButton {
                objectName: "notWorkingButton"
                text: qsTr("Not working?")
                Layout.fillWidth: true
                onClicked: dialogManager.openSelfDestructingDialog(page, helpSheet)
            }
        }
    }
}
