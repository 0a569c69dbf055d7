import QtQuick
import QtQuick.Templates as T

// A row of dots, one per page; the current one is bright and glows.
T.PageIndicator {
    id: control

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding)

    padding: 8
    spacing: 8

    delegate: Image {
        required property int index

        source: index === control.currentIndex ? Qt.resolvedUrl("resources/controls/page_indicator_active.png")
                                               : Qt.resolvedUrl("resources/controls/page_indicator_inactive.png")
        opacity: control.enabled ? 1.0 : 0.5

        Behavior on opacity {
            OpacityAnimator { duration: 100 }
        }

        Image {
            objectName: "glow"
            source: Qt.resolvedUrl("resources/controls/page_indicator_active_shadow.png")
            anchors.centerIn: parent
            visible: parent.index === control.currentIndex
        }
    }

    contentItem: Row {
        spacing: control.spacing

        Repeater {
            model: control.count
            delegate: control.delegate
        }
    }
}
