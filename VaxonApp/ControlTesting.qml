import QtQuick
import QtQuick.Controls as QQC
import QtQuick.Dialogs
import QtQuick.Layouts
import VaxonStyle as Style
import VaxonControls
import VaxonPlatform
import brain

// A developer page that puts the styled controls, popups and dialogs side by
// side to try them by hand. Only "Add" changes something outside the page: it
// stores a recent search.
Style.Page {
    id: page
    objectName: "controlTesting"

    // A developer leaves the page with the Back key or the mouse's back button.
    function goBack() {
        if (QQC.StackView.view)
            QQC.StackView.view.pop()
    }

    RecentSearchesModel {
        id: searchesModel
    }

    VaxonMessageDialog {
        id: testMsg
        objectName: "testMsg"
        buttons: MessageDialog.Ok | MessageDialog.Retry
        title: "Test dialog"
        text: "Test dialog text"
    }

    MiniNotifier {
        id: miniNoti
        objectName: "miniNoti"
        text: "Test noti"
        parent: QQC.Overlay.overlay
    }

    MessageDlg {
        id: msgDlg
        objectName: "msgDlg"
        parent: QQC.Overlay.overlay
        title: "Pattern mismatch!"
        description: "Your answer does not match the connected Ring’s LED. Please try again."
        buttons: [qsTr("Allow"), qsTr("Deny")]
    }

    HelpPopupWithTwoTexts {
        id: msgDlg2
        objectName: "msgDlg2"
        titleText: "Test dlg"
        bodyText: "Test dlg2"
        // Hands the screen over to msgDlg3 a second after it opened.
        onOpened: tmr2.start()

        Timer {
            id: tmr2
            objectName: "tmr2"
            interval: 1000
            repeat: false
            onTriggered: msgDlg3.doOpen()
        }
    }

    MessageDlg {
        id: msgDlg3
        objectName: "msgDlg3"
        parent: QQC.Overlay.overlay
        title: "Test dlg"
        description: "Test dlg3"
        buttons: [qsTr("OK")]

        function doOpen() {
            DialogManager.closeCurrentDialog()
            open()
        }
    }

    Style.Popup {
        id: somePopup
        objectName: "somePopup"
        modal: true
        width: page.width

        ColumnLayout {
            anchors.left: parent.left
            anchors.right: parent.right
            Style.CheckBox { text: "Some checkbox" }
            Style.Button { text: "Got it" }
            Style.Button { text: "Check if the ring is set up" }
            Style.Switch { text: "Test toggle" }
        }
    }

    HelpPopup {
        id: helpPopup
        objectName: "helpPopup"
        helpComponent: Column {
            spacing: 40
            Text {
                objectName: "helpPopupText"
                width: parent.width
                text: qsTr("When choosing a finger")
                font.family: Style.VaxonStyleDefs.urbanistFont.font.family
                font.styleName: Style.VaxonStyleDefs.urbanistFont.name
                font.weight: 600
                font.pixelSize: 24
                color: Style.VaxonStyleDefs.neutralWhite
                wrapMode: Text.WordWrap
            }
        }
    }

    Flickable {
        id: flickable
        objectName: "controlTestingFlickable"
        anchors.fill: parent
        anchors.bottomMargin: 100
        flickableDirection: Flickable.VerticalFlick
        contentWidth: width
        contentHeight: column.implicitHeight
        clip: true

        ColumnLayout {
            id: column
            width: flickable.width
            spacing: 8

            Style.Button { objectName: "somePopupButton"; text: "somePopup"; onClicked: somePopup.open() }
            Style.Button { objectName: "testMsgButton"; text: "testMsg"; onClicked: testMsg.open() }
            Style.Button { objectName: "miniNotiButton"; text: "miniNoti"; onClicked: miniNoti.openView() }
            Style.Button { objectName: "msgDlgButton"; text: "Message Dlg"; onClicked: msgDlg.open() }
            Style.Button { objectName: "msgDlg2Button"; text: "Message Dlg2"; onClicked: msgDlg2.open() }

            PulsingRingCircleWithLetter {
                text: "B"
                color: "#6C8BFA"
            }

            MessageFrame {
                id: buttonFrame
                objectName: "buttonFrame"
                Layout.preferredWidth: column.width
                Layout.maximumWidth: column.width
                contentItem: Column {
                    Style.Button {
                        text: "Got it"
                        width: buttonFrame.availableWidth
                        primaryButtonOpacity: 0.10
                        primaryButtonPressedOpacity: 0.05
                    }
                    Style.Button { text: "Got it" }
                }
            }

            BusyIndicator {}

            Style.Button { objectName: "drawerButton"; text: "Drawer"; onClicked: helpPopup.open() }

            Style.TextField {
                placeholderText: "Type something"
                Layout.preferredWidth: column.width
                Layout.maximumWidth: column.width
            }

            Style.TextArea {
                placeholderText: "Type something 2"
                Layout.preferredWidth: column.width
                Layout.maximumWidth: column.width
            }

            Style.GroupBox {
                id: syncBox
                objectName: "syncBox"
                Layout.preferredWidth: column.width
                Layout.maximumWidth: column.width
                label: Style.CheckBox {
                    id: synchronizeBox
                    objectName: "synchronizeBox"
                    x: syncBox.leftPadding
                    checked: true
                    text: qsTr("Synchronize")
                }

                ColumnLayout {
                    objectName: "syncChoices"
                    anchors.fill: parent
                    enabled: synchronizeBox.checked
                    Style.CheckBox { objectName: "emailBox"; text: qsTr("E-mail") }
                    Style.CheckBox { objectName: "calendarBox"; text: qsTr("Calendar") }
                    Style.CheckBox { objectName: "contactsBox"; text: qsTr("Contacts") }
                }
            }

            RowLayout {
                Layout.preferredWidth: column.width
                Layout.maximumWidth: column.width
                Style.ToolSeparator {}
                Style.ToolSeparator {}
                Style.ToolSeparator {}
                Style.ToolSeparator {}
            }

            Style.ToolSeparator { orientation: Qt.Horizontal }

            Item {
                Layout.fillWidth: true
                Layout.preferredHeight: 64
            }

            ItemSearchList {
                id: searchList
                objectName: "searchList"
                supportModel: searchesModel
                interactive: false
                Layout.preferredWidth: column.width
                Layout.maximumWidth: column.width
                Layout.preferredHeight: contentHeight + 64
                // The entries are the user's own recent searches: only their length is logged.
                onSearchItemClicked: value => console.log("C = (" + String(value).length + " chars)")
            }

            Style.Button { objectName: "addButton"; text: "Add"; onClicked: searchesModel.add(Date.now()) }

            Style.ProgressBar {
                objectName: "indeterminateBar"
                indeterminate: true
                Layout.fillWidth: true
            }

            Style.ProgressBar {
                id: pbar
                objectName: "pbar"
                from: 0
                to: 100
                Layout.fillWidth: true

                NumberAnimation on value {
                    from: 0
                    to: 100
                    duration: 1000
                    loops: Animation.Infinite
                    running: true
                }
            }
        }
    }

    footer: Style.TabBar {
        objectName: "controlTestingTabBar"
        width: page.width

        TabBarButton { text: qsTr("Ring"); icon.source: Qt.resolvedUrl("resources/app/Type-Ring.png") }
        TabBarButton { text: qsTr("Support"); icon.source: Qt.resolvedUrl("resources/app/Type-Support.png") }
        TabBarButton { text: qsTr("About"); icon.source: Qt.resolvedUrl("resources/app/Type-Info.png") }
    }
}
