import QtQuick
import QtQuick.Layouts
import VaxonStyle as Style
import VaxonControls

// The total progress of an update: the arc over its track with the percentage,
// the line under the circle, the patience text, the hint and the info frame.
// The update page shows its progress line; the secure-element page a fixed
// warning instead (secureElementPage).
Flickable {
    id: view
    objectName: "firmwareUpdateInProgressView"
    required property Item updatePage
    property bool secureElementPage: false

    clip: true
    contentWidth: width
    contentHeight: column.height
    boundsBehavior: Flickable.StopAtBounds
    flickableDirection: Flickable.VerticalFlick

    ColumnLayout {
        id: column
        width: view.width
        height: Math.max(implicitHeight, view.height)
        spacing: 0

        Item { Layout.fillHeight: true }
        ColumnLayout {
            id: progressBlock
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            spacing: 5

            Item {
                objectName: "progressCircle"
                Layout.preferredWidth: 176
                Layout.preferredHeight: 176
                Layout.topMargin: 16
                Layout.bottomMargin: 23
                Layout.alignment: Qt.AlignHCenter
                ProgressCircle {
                    objectName: "progressTrack"
                    anchors.fill: parent
                    progress: 1
                    lineWidth: 8
                    linecolor: Style.VaxonStyleDefs.neutralWhiteT20
                }
                ProgressCircle {
                    objectName: "progressArc"
                    anchors.fill: parent
                    progress: view.updatePage.updateProgressForAnimation / 100
                    lineWidth: 8
                    linecolor: Style.VaxonStyleDefs.primary100
                }
                ColumnLayout {
                    anchors.centerIn: parent
                    spacing: 4
                    Style.Header2SemiM {
                        objectName: "percentage"
                        Layout.alignment: Qt.AlignHCenter
                        textFormat: Text.PlainText
                        text: view.updatePage.updateProgress + "%"
                    }
                    Style.XSBodyMed {
                        Layout.alignment: Qt.AlignHCenter
                        horizontalAlignment: Text.AlignHCenter
                        color: Style.VaxonStyleDefs.neutralWhiteT85
                        text: qsTr("Total progress")
                    }
                }
            }
            Style.MBodyMed {
                objectName: "progressLine"
                Layout.fillWidth: true
                visible: !view.secureElementPage && text.length > 0
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                text: view.secureElementPage ? "" : view.updatePage.progressLineText
            }
            Style.SButtonMed {
                objectName: "doNotLeaveLine"
                visible: view.secureElementPage
                Layout.topMargin: 16
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: progressBlock.width * 0.8
                Layout.maximumWidth: progressBlock.width * 0.8
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                color: Style.VaxonStyleDefs.neutralWhiteT85
                text: qsTr("Please do not close or leave the app while the update is in progress")
            }
            Style.SButtonMed {
                objectName: "patienceLine"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                color: Style.VaxonStyleDefs.neutralWhiteT85
                text: qsTr("This may take a few minutes.<br/>Thanks for your patience.")
            }
        }
        Item { Layout.fillHeight: true }
        UpdateUserHintFrame {
            updatePage: view.updatePage
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignBottom
        }
        UpdateInfoFrame { Layout.fillWidth: true }
        Item {
            Layout.fillHeight: true
            Layout.maximumHeight: Math.max(0, 120 - (view.updatePage.footer ? view.updatePage.footer.height : 0))
        }
    }
}
