import QtQuick
import QtQuick.Layouts
import VaxonStyle as Style
import VaxonControls
import brain

// The devices the controller's scan found, one row each; a click on a device
// that can take the update hands it to the controller.
Item {
    id: view
    objectName: "ringSelectionScreenView"
    required property Item updatePage
    readonly property alias list: ringListView

    ListView {
        id: ringListView
        objectName: "ringListView"

        anchors.fill: parent
        anchors.leftMargin: 20
        anchors.rightMargin: 20
        anchors.topMargin: 16
        clip: true
        spacing: 8
        model: view.updatePage.ringConnector ? view.updatePage.ringConnector.discoveryModel : null

        function rowClicked(ringName, ringConnectable, deviceInfo) {
            console.info("device clicked:", ringName, "Connectable:", ringConnectable)
            console.info("Device info:", DeviceInfoJson.toJson(deviceInfo))
            if (!ringConnectable) {
                console.info("device not connectable, ignoring click")
                return
            }
            console.info("Starting update for device:", ringName)
            bundleUpdateController.selectRingForUpdate(ringName, deviceInfo)
        }

        delegate: MessageFrameButton {
            id: mfButton
            objectName: "mfButton"
            required property string ringName
            required property bool ringConnectable
            required property var deviceInfo
            width: ringListView.width
            topPadding: 24
            bottomPadding: 24
            leftPadding: 16
            rightPadding: 16
            contentItem: Style.MButtonMed {
                objectName: "rowName"
                text: mfButton.ringName
                textFormat: Text.PlainText
                elide: Text.ElideRight
                horizontalAlignment: Text.AlignHCenter
                color: mfButton.ringConnectable ? Style.VaxonStyleDefs.neutralWhite : Style.VaxonStyleDefs.neutralWhiteT85
            }
            onClicked: ringListView.rowClicked(ringName, ringConnectable, deviceInfo)
        }
    }
}
