import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import VaxonStyle as TS

// A pill-shaped bar with a spinner and a one-line label, centred as a group.
T.Button {
    id: control

    property bool animationEnabled: false

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding)

    verticalPadding: 24
    horizontalPadding: 18
    hoverEnabled: false
    spacing: 0

    contentItem: RowLayout {
        spacing: 16

        Item {
            Layout.fillWidth: true
            Layout.preferredHeight: 1
        }

        BusyIndicator {
            objectName: "barSpinner"
            running: control.animationEnabled
            Layout.alignment: Qt.AlignVCenter
        }

        TS.ButtonSemiLabel {
            objectName: "barLabel"
            text: control.text
            elide: Text.ElideRight
            Layout.alignment: Qt.AlignVCenter
            Layout.maximumWidth: implicitWidth
            Layout.fillWidth: true
        }

        Item {
            Layout.fillWidth: true
            Layout.preferredHeight: 1
        }
    }

    background: TS.RectangleWithCustomBorder {
        implicitWidth: 335
        implicitHeight: 80
        borderRadius: 40
        borderColor: TS.VaxonStyleDefs.neutralWhiteT10
        interiorColor: TS.VaxonStyleDefs.neutralWhiteT5
    }
}
