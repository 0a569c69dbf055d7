import QtQuick
import QtQuick.Controls as QQC
import QtQuick.Layouts
import VaxonStyle as Style
import VaxonControls
import brain

// The organisation sign-in dialog. It only presents the login controller:
// it opens and closes when the controller asks, mirrors the controller's
// three values in its fields, calls one slot per button and announces each
// change of the signed-in state with the window's login toast.
VaxonDialog {
    id: popup
    objectName: "loginPopup"

    // The shell's "loginController"; absent only in worlds without one.
    property LoginController controller: typeof loginController !== "undefined" ? loginController : null

    component LoginFormText: Style.TextBodyMed1 {
        Layout.fillWidth: true
        Layout.preferredWidth: popup.width
        Layout.maximumWidth: popup.width
        Layout.bottomMargin: settings.gutterSize
        Layout.leftMargin: 5
        horizontalAlignment: Text.AlignLeft
        verticalAlignment: Text.AlignTop
        topPadding: 0
        bottomPadding: 0
        wrapMode: Text.WordWrap
        textFormat: Text.StyledText
    }

    component LoginFormField: Style.TextField {
        Layout.fillWidth: true
        Layout.preferredWidth: popup.width - 10
        Layout.maximumWidth: popup.width - 10
        Layout.leftMargin: 5
        Layout.rightMargin: 5
        padding: 5
        topInset: 0
        bottomInset: 0
        leftInset: 0
        rightInset: 0
        color: ColorId.Black
        selectionColor: ColorId.PrimaryBlue
        selectedTextColor: ColorId.White
        placeholderTextColor: ColorId.Ash
        background: Rectangle {
            color: "white"
            border.width: 1
            border.color: ColorId.LightPurple
        }
    }

    // The window's login toast tells the signed-in state.
    function announceLoginState() {
        const toast = main.madePopup(loginToastLoader)
        toast.text = popup.controller.userLoggedIn ? qsTr("User logged in") : qsTr("User logged out")
        toast.openView()
    }

    modal: true
    focus: true
    closePolicy: QQC.Popup.NoAutoClose
    width: maximumDlgWidth
    height: maximumDlgHeight
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? parent.height - height - settings.gutterSize : 0
    leftPadding: 0
    rightPadding: 0

    header: VaxonDialogHeader {
        objectName: "loginPopupTitle"
        text: qsTr("Login to organization")
    }

    Flickable {
        id: formArea
        objectName: "loginForm"
        anchors.fill: parent
        clip: true
        flickableDirection: Flickable.VerticalFlick
        contentWidth: width
        contentHeight: form.implicitHeight

        ColumnLayout {
            id: form
            width: formArea.width
            spacing: 0

            LoginFormText { text: qsTr("Organization name:") }
            LoginFormField {
                id: orgNameField
                objectName: "orgNameField"
                text: popup.controller ? popup.controller.orgName : ""
                inputMethodHints: Qt.ImhNoPredictiveText | Qt.ImhPreferLatin | Qt.ImhSensitiveData
                onTextEdited: popup.controller.orgName = text
            }

            LoginFormText { text: qsTr("Login:") }
            LoginFormField {
                id: userNameField
                objectName: "userNameField"
                text: popup.controller ? popup.controller.userName : ""
                inputMethodHints: Qt.ImhNoPredictiveText | Qt.ImhEmailCharactersOnly | Qt.ImhSensitiveData
                onTextEdited: popup.controller.userName = text
            }

            LoginFormText { text: qsTr("Password:") }
            LoginFormField {
                id: passwordField
                objectName: "passwordField"
                text: popup.controller ? popup.controller.password : ""
                echoMode: TextInput.Password
                inputMethodHints: Qt.ImhSensitiveData | Qt.ImhHiddenText
                onTextEdited: popup.controller.password = text
            }
        }
    }

    footer: ColumnLayout {
        spacing: 0

        Style.Button {
            objectName: "loginButton"
            text: qsTr("Login")
            Layout.fillWidth: true
            enabled: popup.controller && popup.controller.userName !== "" && popup.controller.password !== ""
                     && popup.controller.orgName !== "" && popup.controller.flowState === LoginController.DisplayingDialog
            onClicked: popup.controller.proceedLogin()
        }
        PrimaryBlackButton {
            objectName: "cancelButton"
            text: qsTr("Cancel")
            Layout.fillWidth: true
            onClicked: popup.controller.cancelLogin()
        }
    }

    Connections {
        target: popup.controller
        function onRequestLoginPopup() { popup.open() }
        function onDimissLoginPopup() { popup.close() }
        function onUserLoggedInChanged() { popup.announceLoginState() }
    }
}
