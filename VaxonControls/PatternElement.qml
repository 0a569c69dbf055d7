import QtQuick
import QtQuick.Layouts
import VaxonStyle as TS

// One checkable light-pattern choice: the pattern's picture, a thin divider
// and its name, in a message frame that lights up when chosen or hovered.
MessageFrameButton {
    id: control

    property string title: ""
    property Component iconComponent: null

    horizontalPadding: 24
    verticalPadding: 16
    implicitHeight: 88
    checkable: true
    // Qt reports hover on disabled controls too; a disabled option keeps its look.
    hoverEnabled: settings.isDesktopApp && enabled

    contentItem: RowLayout {
        spacing: 24

        // Always 68 wide, so titles of all options line up whatever the picture.
        Loader {
            objectName: "patternIcon"
            sourceComponent: control.iconComponent
            Layout.alignment: Qt.AlignLeft | Qt.AlignVCenter
            Layout.preferredHeight: 40
            Layout.minimumWidth: 68
            Layout.maximumWidth: 68
            Layout.fillWidth: true
        }

        Rectangle {
            objectName: "patternDivider"
            implicitWidth: 1
            implicitHeight: 40
            color: TS.VaxonStyleDefs.neutralWhiteT20
            Layout.alignment: Qt.AlignLeft | Qt.AlignVCenter
        }

        TS.MButtonSemi {
            objectName: "patternTitle"
            text: control.title
            horizontalAlignment: Text.AlignLeft
            verticalAlignment: Text.AlignVCenter
            wrapMode: Text.WordWrap
            elide: Text.ElideRight
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.alignment: Qt.AlignLeft | Qt.AlignVCenter
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
        }
    }
}
