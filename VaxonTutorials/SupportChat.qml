import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import VaxonStyle as TS
import VaxonControls as TC
import VaxonPlatform
import VaxonTutorials

// The support chat: the stored conversation as bubbles, a "typing" row while
// the canned reply is pending, and a field with a send button. The page owns
// its controller, so each opening reads the store afresh. Its only outcome is
// closeChat.
TS.Page {
    id: page
    objectName: "supportChat"

    signal closeChat()

    function goBack() { closeChat() }

    readonly property alias controller: chatController
    // What the user typed stays in the field until the store has taken it.
    function sendTyped(text) {
        if (chatController.busyTyping || !chatController.storeAvailable)
            return
        if (chatController.sendMessage(text))
            chatInput.clear()
    }

    SupportChatController { id: chatController }

    Connections {
        target: chatController
        function onMessageAdded() { listView.positionViewAtEnd() }
    }

    T.StackView.onActivated: chatController.chatActivated()
    T.StackView.onDeactivating: Qt.inputMethod.hide()

    component ChatBotIcon: Image {
        source: Qt.resolvedUrl("resources/Icon_chat_bot.png")
    }

    component AnimationDots: Row {
        spacing: 6
        Repeater {
            model: 3
            Item {
                required property int index
                width: 8
                height: 8 + 4
                Rectangle {
                    objectName: "typingDot"
                    width: 8
                    height: 8
                    radius: 4
                    color: TS.VaxonStyleDefs.primary100
                    // The middle dot moves against the outer two.
                    SequentialAnimation on y {
                        loops: Animation.Infinite
                        NumberAnimation {
                            from: index === 1 ? 4 : 0; to: index === 1 ? 0 : 4
                            duration: 300; easing.type: Easing.InOutQuad
                        }
                        NumberAnimation {
                            from: index === 1 ? 0 : 4; to: index === 1 ? 4 : 0
                            duration: 300; easing.type: Easing.InOutQuad
                        }
                    }
                }
            }
        }
    }

    header: TS.ToolBar {
        RowLayout {
            width: parent.width
            Item { Layout.fillWidth: true; Layout.minimumHeight: 24 }
            TC.CloseButtonComponent {
                objectName: "closeChatButton"
                Layout.alignment: Qt.AlignRight | Qt.AlignVCenter
                Layout.fillHeight: true
                onClicked: page.closeChat()
            }
        }
    }

    ListView {
        id: listView
        objectName: "chatList"
        anchors.fill: parent
        anchors.leftMargin: settings.gutterSize
        anchors.rightMargin: settings.gutterSize
        spacing: 20
        clip: true
        visible: chatController.storeAvailable
        model: chatController.model
        ImHelper.onUpdateUiScroll: positionViewAtEnd()
        Component.onCompleted: positionViewAtEnd()

        delegate: RowLayout {
            id: chatRow
            required property int message_type
            required property string message
            width: listView.width
            spacing: 17

            Item {
                Layout.preferredWidth: 56
                Layout.preferredHeight: 56
                Layout.alignment: Qt.AlignLeft | Qt.AlignTop
                ChatBotIcon {
                    objectName: "chatAvatar"
                    visible: chatRow.message_type !== SupportChatController.MsgFromUser
                }
            }
            TS.Pane {
                objectName: "chatBubble"
                leftPadding: 16
                rightPadding: 16
                topPadding: 24
                bottomPadding: 24
                Layout.fillWidth: false
                Layout.alignment: Qt.AlignLeft | Qt.AlignTop
                Layout.maximumWidth: chatRow.width - 73
                contentWidth: bubbleText.implicitWidth
                contentHeight: bubbleText.implicitHeight
                background: TS.RectangleWithCustomBorder {
                    borderColor: TS.VaxonStyleDefs.neutralWhite
                    borderWidth: 1
                    borderRadius: 16
                    borderOpacity: 0.10
                    interiorColor: chatRow.message_type === SupportChatController.MsgFromUser
                                   ? TS.VaxonStyleDefs.primary600 : TS.VaxonStyleDefs.neutralWhite
                    interiorOpacity: chatRow.message_type === SupportChatController.MsgFromUser ? 1.0 : 0.05
                }
                TS.SButtonSemi {
                    id: bubbleText
                    objectName: "chatBubbleText"
                    anchors.fill: parent
                    // The user's own words: never read as markup.
                    textFormat: Text.PlainText
                    text: chatRow.message
                    // A word longer than the bubble breaks where it must.
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignLeft
                    verticalAlignment: Text.AlignTop
                }
            }
            Item { Layout.fillWidth: true; Layout.preferredHeight: 1 }
        }

        footer: Loader {
            objectName: "typingLoader"
            width: listView.width
            active: chatController.busyTyping
            sourceComponent: RowLayout {
                objectName: "typingRow"
                spacing: 17
                width: listView.width
                ChatBotIcon { Layout.alignment: Qt.AlignLeft | Qt.AlignTop }
                AnimationDots { Layout.alignment: Qt.AlignLeft | Qt.AlignBottom }
                Item { Layout.fillWidth: true; Layout.preferredHeight: 1 }
            }
        }

        MouseArea {
            // Below the rows' own (text-free) content: a click into the list
            // puts the on-screen keyboard away.
            parent: listView.contentItem
            width: listView.contentItem.width
            height: Math.max(listView.contentItem.height, listView.height)
            z: -1
            onClicked: Qt.inputMethod.hide()
        }
    }

    ColumnLayout {
        objectName: "chatStoreError"
        visible: !chatController.storeAvailable
        anchors.centerIn: parent
        width: parent.width - 2 * settings.gutterSize
        spacing: 16
        ChatBotIcon { Layout.alignment: Qt.AlignHCenter }
        TS.Header3Semi {
            objectName: "chatStoreErrorText"
            text: qsTr("The chat history could not be opened.")
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            horizontalAlignment: Text.AlignHCenter
            Layout.fillWidth: true
        }
    }

    footer: TS.ToolBar {
        topPadding: 16
        bottomPadding: Qt.inputMethod.visible ? 16 : settings.bottomSpacing
        RowLayout {
            width: parent.width
            spacing: 8
            TS.TextField {
                id: chatInput
                objectName: "chatInput"
                Layout.fillWidth: true
                Layout.preferredHeight: 56
                textFieldRadius: 28
                topPadding: 13
                bottomPadding: 13
                enabled: chatController.storeAvailable
                validator: RegularExpressionValidator { regularExpression: /.*\S.*/ }
                EnterKey.type: Qt.EnterKeyReturn
                ImHelper.applyPlatformFixes: true
                onAccepted: page.sendTyped(text)
            }
            T.Button {
                id: sendbutton
                objectName: "sendButton"
                Layout.alignment: Qt.AlignRight | Qt.AlignVCenter
                Layout.preferredWidth: 48
                Layout.preferredHeight: 48
                Layout.fillWidth: false
                focusPolicy: Qt.NoFocus
                enabled: chatController.storeAvailable
                contentItem: Image {
                    opacity: sendbutton.enabled ? 1.0 : 0.5
                    source: Qt.resolvedUrl("resources/send-chat.png")
                    sourceSize.width: 48
                    sourceSize.height: 48
                    fillMode: Image.PreserveAspectFit
                }
                onClicked: {
                    if (chatController.busyTyping)
                        return
                    enabled = false
                    Qt.inputMethod.commit()
                    Qt.callLater(function () {
                        page.sendTyped(chatInput.text)
                        sendbutton.enabled = Qt.binding(function () { return chatController.storeAvailable })
                    })
                }
            }
        }
    }
}
