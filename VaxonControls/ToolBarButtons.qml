import QtQuick
import QtQuick.Layouts

// A header row with a back button at the left and the support link at the
// right; with both hidden it still reserves its row.
RowLayout {
    id: root

    property bool goBackVisible: false
    property bool needHelpVisible: false

    signal goBackClicked()
    signal needHelpClicked()

    Layout.fillWidth: true
    Layout.minimumHeight: 24
    Layout.topMargin: 16

    ToolBarBackButton {
        objectName: "goBackButton"
        iconWidth: 24
        iconHeight: 24
        mouseXMargin: -10
        mouseYMargin: -10
        Layout.alignment: Qt.AlignLeft
        visible: root.goBackVisible
        onClicked: root.goBackClicked()
    }

    // Takes the free width, so the support link sits at the right end even
    // while the back button is hidden (a right alignment alone only acts
    // within the link's own cell).
    Item {
        Layout.fillWidth: true
    }

    ToolBarBackButton {
        objectName: "needHelpButton"
        source: Qt.resolvedUrl("resources/buttons/SupportLink.png")
        iconWidth: 92
        iconHeight: 24
        Layout.alignment: Qt.AlignRight
        visible: root.needHelpVisible
        onClicked: root.needHelpClicked()
    }
}
