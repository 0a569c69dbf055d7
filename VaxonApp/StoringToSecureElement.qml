import QtQuick
import QtQuick.Layouts
import VaxonStyle as Style
import VaxonControls

// Shown while the enrolled fingerprint is committed to the device's secure
// element: the ring fills slowly while the device works and completes in two
// seconds once the device confirms. No buttons, no way back.
Style.Page {
    id: page
    objectName: "storingToSecureElement"

    property int currentProgress: 1
    property real visibleProgress: currentProgress
    Behavior on visibleProgress { NumberAnimation { duration: 200; easing.type: Easing.OutQuad } }
    property string statusText: qsTr("<font color=\"%1\">Your fingerprint is being securely stored in the device.</font><br/><br/>")
                                .arg(Style.VaxonStyleDefs.neutralWhiteT85)
    property real storeProgress: 0.0
    property real storeProgressInternal: storeProgress

    function commitComplete() {
        console.info("Commit complete")
        if (progressAnimation.running)
            progressAnimation.pause()
        // The completion starts where the slow fill stands, never going back.
        progressAnimation2.from = storeProgressInternal
        progressAnimation2.start()
    }

    function goBack() {}

    NumberAnimation {
        id: progressAnimation
        objectName: "progressAnimation"
        target: page
        property: "storeProgressInternal"
        from: 0
        to: 1
        duration: 30000
        easing.type: Easing.OutQuad
        loops: 1
        running: true
    }

    NumberAnimation {
        id: progressAnimation2
        objectName: "progressAnimation2"
        target: page
        property: "storeProgressInternal"
        to: 1
        duration: 2000
        easing.type: Easing.OutQuad
        loops: 1
    }

    header: CommonToolbar {
        pageTitle: qsTr("Saving fingerprint")
        bottomArea: Component {
            ToolBarProgress {
                objectName: "stageProgress"
                divisionSteps: 5
                from: 0
                to: 5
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

            Item { Layout.preferredHeight: 48 }
            Item {
                Layout.preferredWidth: picture.implicitWidth
                Layout.preferredHeight: picture.implicitHeight
                Layout.alignment: Qt.AlignHCenter
                Image {
                    id: picture
                    objectName: "fingerprintPicture"
                    anchors.centerIn: parent
                    source: Qt.resolvedUrl("resources/app/Type-Fingerprint.png")
                }
                ProgressCircle {
                    objectName: "storeProgressCircle"
                    anchors.fill: parent
                    anchors.margins: 15
                    progress: page.storeProgressInternal
                }
            }
            Item { Layout.preferredHeight: 48 }
            Style.MBodyMed {
                objectName: "statusText"
                text: page.statusText
                textFormat: Text.RichText
                wrapMode: Text.WordWrap
                horizontalAlignment: Text.AlignHCenter
                Layout.fillWidth: true
            }
        }
    }
}
