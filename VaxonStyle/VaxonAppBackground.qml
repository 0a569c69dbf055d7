import QtQuick

// The window background: the near-black background colour with a faint glow
// at the top-right corner and a purple cloud in the middle. Both pictures keep
// their own logical size whatever the window's size.
Rectangle {
    id: root
    objectName: "appBackground"

    color: VaxonStyleDefs.appBgColor

    Image {
        id: ellipse
        x: root.width - 126
        y: 126 - height
        source: "resources/background/bg_ellipse.png"
    }

    Image {
        id: glow
        anchors.centerIn: parent
        fillMode: Image.PreserveAspectCrop
        smooth: true
        source: "resources/background/background_gradient.png"
    }
}
