import QtQuick
import VaxonStyle as TS

// The secondary action: a white label on the page background; a faint pill
// shows only while the button is held.
TS.Button {
    id: control

    horizontalPadding: 5

    background: Rectangle {
        implicitWidth: 109
        implicitHeight: 58
        radius: 40
        // The colour drops at once on release, so the pill disappears in the
        // same frame while its opacity runs back to 0.
        color: control.down ? TS.VaxonStyleDefs.primaryMain : "transparent"
        opacity: control.pressed ? control.primaryButtonPressedOpacity : 0.0

        Behavior on opacity {
            NumberAnimation { duration: 100; easing.type: Easing.Linear }
        }
    }

    contentItem: TS.Header3Semi {
        text: control.text
        color: TS.VaxonStyleDefs.neutralWhite
        opacity: control.enabled && !control.hovered && !control.down ? 1.0 : 0.7
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        // A label wider than the button is drawn smaller instead of wrapped.
        fontSizeMode: Text.HorizontalFit

        Behavior on opacity {
            NumberAnimation { duration: 100; easing.type: Easing.Linear }
        }
    }
}
