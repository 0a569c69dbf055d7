import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import VaxonStyle as TS

// A short toast near the top of the window: the application icon and one
// message. It closes itself 3 s after it opened; openView() on a showing
// toast keeps it and starts the 3 s again.
T.Popup {
    id: control

    property alias text: label.text

    // A toast that is already fading out counts as gone: it opens again
    // rather than fading away with the new message unseen.
    function openView() {
        if (!visible || internal.closing)
            open()
        closeTimer.restart()
    }

    QtObject {
        id: internal
        property bool closing: false
    }

    onAboutToShow: internal.closing = false
    onAboutToHide: internal.closing = true

    parent: T.Overlay.overlay
    x: parent ? (parent.width - width) / 2 : 0
    y: 100
    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            contentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             contentHeight + topPadding + bottomPadding)
    modal: false
    focus: false
    closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutsideParent
    padding: 5

    enter: Transition {
        NumberAnimation { property: "scale"; from: 1.5; to: 1.0; easing.type: Easing.OutQuint; duration: 220 }
        NumberAnimation { property: "opacity"; from: 0.0; to: 0.9; easing.type: Easing.OutCubic; duration: 150 }
    }

    exit: Transition {
        NumberAnimation { property: "opacity"; from: 0.9; to: 0.0; easing.type: Easing.OutCubic; duration: 150 }
    }

    background: Rectangle {
        implicitHeight: 40
        radius: height / 2
        color: "#222222"
    }

    contentItem: RowLayout {
        spacing: 0

        Image {
            // Decoded when the toast shows: most toasts never do.
            source: control.visible ? Qt.resolvedUrl("resources/app_icon_29.png") : ""
            Layout.preferredWidth: 29
            Layout.preferredHeight: 29
            Layout.leftMargin: 10
            Layout.rightMargin: 10
            Layout.alignment: Qt.AlignLeft | Qt.AlignVCenter
            clip: true
        }

        TS.Header3Semi {
            id: label
            objectName: "notifierText"
            textFormat: Text.StyledText
            wrapMode: Text.WordWrap
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            Layout.fillWidth: true
            Layout.rightMargin: 10
        }
    }

    Timer {
        id: closeTimer
        objectName: "closeTimer"
        interval: 3000
        repeat: false
        running: control.visible
        onTriggered: control.close()
    }
}
