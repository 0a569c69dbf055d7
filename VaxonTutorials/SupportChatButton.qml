import QtQuick
import VaxonStyle as TS

// The support tab's way to the support web page: the assistant's head and
// "Hey! Need help?" on a filled pill. Its users handle `clicked`.
TS.Button {
    objectName: "supportChatButton"
    icon.source: Qt.resolvedUrl("resources/head_chat_bot.png")
    icon.width: 56
    icon.height: 56
    text: qsTr("Hey! Need help?")
    leftPadding: 8
    rightPadding: 24
    topPadding: 8
    bottomPadding: 8
}
