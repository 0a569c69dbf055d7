import QtQuick
import QtQuick.Layouts
import VaxonStyle as TS

// One full-width row of a recent-searches list: a magnifier and one line of
// text, lit in purple while hovered (desktop only) or pressed.
Item {
    id: element

    property alias text: label.text
    property bool hovered: settings.isDesktopApp && clickArea.containsMouse

    signal clicked()

    implicitHeight: content.implicitHeight + 32

    Rectangle {
        objectName: "elementBackground"
        anchors.fill: parent
        color: TS.VaxonStyleDefs.primaryMain
        opacity: clickArea.pressed ? 0.5 : element.hovered ? 0.8 : 0

        Behavior on opacity {
            NumberAnimation { duration: 100; easing.type: Easing.Linear }
        }
    }

    RowLayout {
        id: content
        width: parent.width
        anchors.verticalCenter: parent.verticalCenter
        spacing: 18

        Image {
            objectName: "magnifier"
            source: Qt.resolvedUrl("resources/buttons/search.png")
            Layout.alignment: Qt.AlignLeft | Qt.AlignVCenter
        }

        TS.LabelButtonMed {
            id: label
            objectName: "elementLabel"
            // A search the user typed: shown as typed, never read as markup.
            textFormat: Text.PlainText
            elide: Text.ElideRight
            opacity: element.hovered ? 1.0 : 0.85
            color: element.hovered ? "white" : TS.VaxonStyleDefs.neutralWhite
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignLeft | Qt.AlignVCenter
        }
    }

    MouseArea {
        id: clickArea
        anchors.fill: parent
        hoverEnabled: settings.isDesktopApp
        onClicked: element.clicked()
    }
}
