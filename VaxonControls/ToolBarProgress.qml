import QtQuick

// A step bar for the bottom area of the page header: a 16 px gap above the
// bar, 9 px side margins, and value changes that run on over 250 ms.
Item {
    id: root

    property alias from: bar.from
    property alias to: bar.to
    property alias value: bar.value
    property alias divisionSteps: bar.divisionSteps

    implicitWidth: parent ? parent.width : 0
    implicitHeight: 16 + bar.implicitHeight

    ProgressBarWithSteps {
        id: bar
        objectName: "toolBarProgressBar"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.leftMargin: 9
        anchors.rightMargin: 9

        Behavior on value {
            NumberAnimation { }
        }
    }
}
