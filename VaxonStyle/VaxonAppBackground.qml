import QtQuick

// The window background: the near-black background colour with a faint glow
// at the top-right corner and a purple cloud in the middle. Both pictures keep
// their own logical size whatever the window's size. They are faint (at most
// 101 of 255 opaque) but decode to about 2 MiB: the app's first frame shows
// the colour alone, and the pictures follow on the next (the root-context
// "firstFrameGate" of the app's start-up; without it they load at once).
Rectangle {
    id: root
    objectName: "appBackground"

    readonly property bool firstFrameDrawn: typeof firstFrameGate === "undefined" || !firstFrameGate
                                            || firstFrameGate.open

    color: VaxonStyleDefs.appBgColor

    Image {
        id: ellipse
        x: root.width - 126
        y: 126 - height
        source: root.firstFrameDrawn ? "resources/background/bg_ellipse.png" : ""
    }

    Image {
        id: glow
        anchors.centerIn: parent
        fillMode: Image.PreserveAspectCrop
        smooth: true
        source: root.firstFrameDrawn ? "resources/background/background_gradient.png" : ""
    }
}
