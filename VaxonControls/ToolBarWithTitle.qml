import QtQuick
import QtQuick.Layouts

// A header column: the back/support row above a centred page title.
ColumnLayout {
    id: root

    property alias goBackVisible: buttons.goBackVisible
    property alias needHelpVisible: buttons.needHelpVisible
    property alias title: titleText.text

    signal goBackClicked()
    signal needHelpClicked()

    spacing: 16
    Layout.topMargin: 16
    Layout.leftMargin: 20
    Layout.rightMargin: 20

    ToolBarButtons {
        id: buttons
        Layout.preferredWidth: root.parent ? root.parent.width : 0
        Layout.maximumWidth: root.parent ? root.parent.width : 0
        onGoBackClicked: root.goBackClicked()
        onNeedHelpClicked: root.needHelpClicked()
    }

    ViewTileText {
        id: titleText
        Layout.preferredWidth: root.width
        Layout.maximumWidth: root.width
    }
}
