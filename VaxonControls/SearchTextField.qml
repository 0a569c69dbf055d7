import QtQuick
import VaxonStyle as TS

// A pill-shaped search field with a clear button at its right end. Enter is
// reported (accepted) only for a text that holds something besides blanks;
// the text is passed on as typed.
TS.TextField {
    id: control

    signal clearClicked()

    textFieldRadius: 40
    leftPadding: 18
    topPadding: 16
    bottomPadding: 16
    rightPadding: clearButton.width + 8
    // Blank or empty text is incomplete rather than invalid: typing is never
    // refused, but Enter does nothing until a real character is there.
    validator: RegularExpressionValidator { regularExpression: /.*\S.*/ }
    EnterKey.type: Qt.EnterKeySearch

    ToolBarBackButton {
        id: clearButton
        objectName: "clearButton"
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.right: parent.right
        width: iconWidth + 18 * 2
        source: Qt.resolvedUrl("resources/buttons/ClearText.png")
        iconWidth: 14
        iconHeight: 14
        onClicked: {
            control.clear()
            control.clearClicked()
        }
    }
}
