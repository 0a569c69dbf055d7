import QtQuick
import QtQuick.Layouts
import VaxonStyle as TS
import VaxonControls

// A key/value line whose value stays masked until the eye icon is pressed,
// and masks itself again 5 s after it was shown. Row clicks are reported only
// while the value is shown.
RowLayout {
    id: row

    property string itemKey: ""
    property string itemValue: ""
    property bool dataVisible: false

    signal textClicked(var mouse)

    spacing: 0

    Timer {
        objectName: "maskTimer"
        interval: 5000
        repeat: false
        running: row.dataVisible
        onTriggered: row.dataVisible = false
    }

    // A cell without width (the row has no spacing) that carries the click
    // area, which reaches from the row's left edge to the eye's left edge.
    Item {
        Layout.preferredWidth: 0
        Layout.maximumWidth: 0
        Layout.fillHeight: true

        MouseArea {
            objectName: "rowClickArea"
            width: eye.x
            height: parent.height
            enabled: row.dataVisible
            onClicked: (mouse) => row.textClicked(mouse)
        }
    }

    TS.SButtonSemi {
        objectName: "keyLabel"
        text: row.itemKey
        elide: Text.ElideRight
        Layout.fillWidth: true
        Layout.alignment: Qt.AlignLeft | Qt.AlignVCenter
    }

    Item {
        Layout.fillWidth: true
        Layout.fillHeight: true
        Layout.minimumWidth: 8
    }

    TS.XXSBodyMed {
        objectName: "valueLabel"
        text: row.dataVisible ? row.itemValue : ControlHelpers.passwordHide(row.itemValue)
        color: TS.VaxonStyleDefs.neutralWhiteT85
        font.pixelSize: 14
        elide: Text.ElideRight
        horizontalAlignment: Text.AlignRight
        Layout.fillWidth: true
        Layout.alignment: Qt.AlignRight | Qt.AlignVCenter
    }

    Image {
        id: eye
        objectName: "eyeIcon"
        source: row.dataVisible ? Qt.resolvedUrl("resources/buttons/Icon_Password_Invisible.png")
                                : Qt.resolvedUrl("resources/buttons/Icon_Password_Visability.png")
        opacity: eyeArea.containsMouse ? 0.8 : 1.0
        Layout.leftMargin: 8
        Layout.alignment: Qt.AlignRight | Qt.AlignVCenter

        MouseArea {
            id: eyeArea
            objectName: "eyeArea"
            anchors.fill: parent
            hoverEnabled: settings.isDesktopApp
            onPressed: row.dataVisible = !row.dataVisible
        }
    }
}
