import QtQuick
import QtQuick.Templates as T

// The purple footer bar of tab buttons, with a light strip along its top.
T.TabBar {
    id: control

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            contentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             contentHeight + topPadding + bottomPadding)

    spacing: 1
    topPadding: 11
    bottomPadding: 21

    // The highlight settings only steer scrolling: the current tab is kept
    // 48 pixels inside either end. The tab buttons draw their own selection.
    contentItem: ListView {
        model: control.contentModel
        currentIndex: control.currentIndex
        spacing: control.spacing
        orientation: ListView.Horizontal
        boundsBehavior: Flickable.StopAtBounds
        flickableDirection: Flickable.AutoFlickIfNeeded
        snapMode: ListView.SnapToItem
        highlightMoveDuration: 250
        highlightResizeDuration: 0
        highlightFollowsCurrentItem: true
        highlightRangeMode: ListView.ApplyRange
        preferredHighlightBegin: 48
        preferredHighlightEnd: width - 48
    }

    background: Rectangle {
        gradient: Gradient {
            orientation: Gradient.Vertical
            GradientStop { position: 0.0; color: "#8b47e2" }
            GradientStop { position: 1.0; color: "#6c47e2" }
        }

        Rectangle {
            objectName: "topStrip"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            height: 8
            opacity: 0.5
            gradient: Gradient {
                orientation: Gradient.Vertical
                GradientStop { position: 0.0; color: Qt.alpha("#ffffff", 0.47) }
                GradientStop { position: 1.0; color: "#6d47e2" }
            }
        }
    }
}
