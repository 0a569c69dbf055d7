import QtQuick
import QtQuick.Layouts
import VaxonStyle as Style
import VaxonControls

// The last screen before the secure-element update: the device on its
// charger, how to prepare it, the channel chooser of internal builds and the
// credential warning at the bottom.
Flickable {
    id: view
    objectName: "timeToUpdateView"
    required property Item updatePage

    readonly property bool stick: updatePage.deviceType === 4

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

        Item { Layout.preferredHeight: 16 }
        Item { Layout.fillHeight: true; Layout.minimumHeight: 16; Layout.maximumHeight: 32 }
        CentralScalableImage {
            objectName: "devicePicture"
            source: view.stick ? Qt.resolvedUrl("resources/app/orvalet-charging.svg")
                               : Qt.resolvedUrl("resources/app/connect-charger.png")
        }
        Item { Layout.fillHeight: true; Layout.minimumHeight: 16; Layout.maximumHeight: 32 }
        NumGrid {
            objectName: "steps"
            Layout.fillWidth: true
            NumGridCounter { index: 1 }
            NumGridText {
                objectName: "step1"
                text: view.stick ? qsTr("Connect your device to a USB port.")
                                 : qsTr("Connect your device to its charging cable.")
            }
            NumGridCounter { index: 2 }
            NumGridText {
                objectName: "step2"
                visible: !view.stick
                text: qsTr("Connect the cable to a USB power supply.")
            }
            NumGridCounter { index: 3; visible: !view.stick }
            NumGridText {
                objectName: "step3"
                text: qsTr("Ensure Bluetooth and internet connectivity.")
            }
        }
        Style.ComboBox {
            id: secureelementComboBox
            objectName: "secureelementComboBox"
            visible: !EXTERNAL_RELEASE
            Layout.fillWidth: true
            Layout.topMargin: 16
            model: view.updatePage.secureElementChannels
            textRole: "channelDisplayName"
            enabled: view.updatePage.secureElementChannels ? !view.updatePage.secureElementChannels.refreshingModel : false
            currentIndex: view.updatePage.secureElementChannels ? view.updatePage.secureElementChannels.selectedChannelIndex : -1
            onActivated: index => {
                view.updatePage.secureElementChannels.selectedChannelIndex = index
                currentIndex = Qt.binding(function () {
                    return view.updatePage.secureElementChannels ? view.updatePage.secureElementChannels.selectedChannelIndex : -1
                })
            }
        }
        Item { Layout.fillHeight: true }
        Style.SButtonMed {
            objectName: "credentialWarning"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            color: Style.VaxonStyleDefs.redColor
            text: qsTr("This action will permanently remove any credentials from your device.")
        }
        Item { Layout.preferredHeight: 16 }
    }
}
