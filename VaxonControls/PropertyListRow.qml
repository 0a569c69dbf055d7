import QtQuick
import QtQuick.Layouts
import VaxonStyle as TS

// One key/value line: the key at the left, the value at the right. A click
// anywhere on the row is reported with positions measured from the row's
// top-left corner, so the page can open the copy popup there.
RowLayout {
    id: row

    property string itemKey: ""
    property string itemValue: ""

    signal textClicked(var mouse)

    spacing: 0

    // A cell without width (the row has no spacing) that carries the row's
    // click area, so the area spans the whole row without taking a cell's room.
    Item {
        Layout.preferredWidth: 0
        Layout.maximumWidth: 0
        Layout.fillHeight: true

        MouseArea {
            objectName: "rowClickArea"
            width: row.width
            height: parent.height
            onClicked: (mouse) => row.textClicked(mouse)
        }
    }

    TS.SButtonSemi {
        objectName: "keyLabel"
        text: row.itemKey
        textFormat: Text.PlainText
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
        text: row.itemValue
        // Values often come from a device or a server: never read as markup.
        textFormat: Text.PlainText
        color: TS.VaxonStyleDefs.neutralWhiteT85
        font.pixelSize: 14
        elide: Text.ElideRight
        horizontalAlignment: Text.AlignRight
        Layout.fillWidth: true
        Layout.alignment: Qt.AlignRight | Qt.AlignVCenter
    }
}
