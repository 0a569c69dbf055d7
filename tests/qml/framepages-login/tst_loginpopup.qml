import QtQuick
import QtQuick.Controls
import QtTest
import brain
import "../mainwindow"

// The login popup of the real window over the real login controller, the
// real account store and the local account service (its demo organisation
// signs in for real).
MainWindowCase {
    id: loginCase
    name: "LoginPopup"

    // Made by the window the first time the controller asks for them.
    readonly property var popup: window ? window.loginPopup : null
    readonly property var toast: window ? window.loginToast : null

    function init() {
        loginService.setServiceSilent(false)
        createWindow({ onboarded: true })
        verify(!popup && !toast, "not made for the first frame")
    }

    function cleanup() {
        loginService.setServiceSilent(false)
        loginController.cancelLogin()
        if (loginController.userLoggedIn)
            signOut()
        if (toast) {
            toast.close()
            tryVerify(() => !toast.visible, 5000, "toast gone")
        }
        if (window) {
            window.close()
            window.destroy()
            window = null
        }
    }

    function field(name) {
        const item = findChild(popup, name)
        verify(item, name)
        return item
    }

    function typeInto(name, text) {
        const item = field(name)
        mouseClick(item)
        for (const ch of text)
            keyClick(ch)
    }

    function openDialog() {
        loginController.openLoginDialog()
        tryVerify(() => popup.opened, 5000, "popup open")
    }

    // A real sign-in with the demo organisation through the popup.
    function signIn() {
        openDialog()
        typeInto("orgNameField", "Pendravale Demo")
        typeInto("userNameField", "demo@example.com")
        typeInto("passwordField", "demo-password")
        mouseClick(field("loginButton"))
        tryVerify(() => loginController.userLoggedIn, 10000, "signed in")
        tryVerify(() => !popup.visible, 5000, "popup closed")
    }

    function signOut() {
        loginController.openLoginDialog()
        loginController.cancelLogin()
        tryVerify(() => !loginController.userLoggedIn, 5000, "signed out")
    }

    function test_opensOnlyOnTheControllersRequest() {
        let requests = 0
        loginController.requestLoginPopup.connect(() => requests += 1)
        openDialog()
        compare(requests, 1)
        compare(popup.closePolicy, Popup.NoAutoClose)
        verify(popup.modal)
        compare(loginController.flowState, LoginController.DisplayingDialog)
        compare(findChild(popup, "loginPopupTitle").text, "Login to organization")
        // Placed at the foot of its parent, centred.
        compare(popup.width, popup.maximumDlgWidth)
        compare(popup.height, popup.maximumDlgHeight)
        compare(popup.x, (popup.parent.width - popup.width) / 2)
        compare(popup.y, popup.parent.height - popup.height - 20)
        compare(popup.leftPadding, 0)
        compare(popup.rightPadding, 0)
    }

    function test_fieldsHintsAndMaskedPassword() {
        openDialog()
        compare(field("orgNameField").inputMethodHints,
                Qt.ImhNoPredictiveText | Qt.ImhPreferLatin | Qt.ImhSensitiveData)
        compare(field("userNameField").inputMethodHints,
                Qt.ImhNoPredictiveText | Qt.ImhEmailCharactersOnly | Qt.ImhSensitiveData)
        compare(field("passwordField").inputMethodHints, Qt.ImhSensitiveData | Qt.ImhHiddenText)
        compare(field("passwordField").echoMode, TextInput.Password)
        // The controller's values show in the fields.
        loginController.orgName = "Org"
        loginController.userName = "user"
        compare(field("orgNameField").text, "Org")
        compare(field("userNameField").text, "user")
        compare(field("passwordField").text, "", "no password shown on opening")
    }

    // "Login" follows the three values as they are typed, without leaving the field.
    function test_loginEnabledRule_data() {
        return [
            { tag: "all empty", org: "", user: "", password: "", enabled: false },
            { tag: "no organisation", org: "", user: "a", password: "p", enabled: false },
            { tag: "no login", org: "o", user: "", password: "p", enabled: false },
            { tag: "no password", org: "o", user: "a", password: "", enabled: false },
            { tag: "all three", org: "o", user: "a", password: "p", enabled: true },
        ]
    }

    function test_loginEnabledRule(data) {
        openDialog()
        typeInto("orgNameField", data.org)
        compare(loginController.orgName, data.org)
        typeInto("userNameField", data.user)
        compare(loginController.userName, data.user)
        typeInto("passwordField", data.password)
        compare(loginController.password, data.password, "updated at once")
        compare(field("loginButton").enabled, data.enabled)
    }

    function test_loginDisabledWhileLookingUp() {
        loginService.setServiceSilent(true)
        openDialog()
        typeInto("orgNameField", "Pendravale Demo")
        typeInto("userNameField", "demo@example.com")
        typeInto("passwordField", "x")
        verify(field("loginButton").enabled)
        mouseClick(field("loginButton"))
        compare(loginController.flowState, LoginController.LookingUpOrg)
        verify(!field("loginButton").enabled)
        verify(popup.visible, "still open while waiting")
        // The fields stay editable.
        typeInto("passwordField", "y")
        compare(loginController.password, "xy")
        verify(!field("loginButton").enabled)
    }

    function test_escapeAndClickOutsideLeaveItOpen() {
        openDialog()
        keyClick(Qt.Key_Escape)
        mouseClick(window.contentItem, 5, 5)
        wait(50)
        verify(popup.opened)
        compare(loginController.flowState, LoginController.DisplayingDialog)
    }

    function test_cancel_data() {
        return [
            { tag: "user logged in", loggedIn: true, toast: "User logged out" },
            { tag: "no user", loggedIn: false, toast: "" },
        ]
    }

    function test_cancel(data) {
        if (data.loggedIn) {
            signIn()
            compare(toast.text, "User logged in")
            toast.close()
            tryVerify(() => !toast.visible, 5000, "first toast gone")
        }
        openDialog()
        typeInto("passwordField", "typed-secret")
        compare(loginController.password, "typed-secret")
        let toasts = 0
        const opened = () => toasts += 1
        const shownToast = toast
        if (shownToast)
            shownToast.aboutToShow.connect(opened)
        mouseClick(field("cancelButton"))
        tryVerify(() => !popup.visible, 5000, "closed")
        compare(loginController.flowState, LoginController.Nothing)
        verify(!loginController.userLoggedIn)
        if (data.toast !== "") {
            compare(toasts, 1)
            compare(toast.text, data.toast)
        } else {
            wait(50)
            compare(toasts, 0, "no toast")
            verify(!toast, "no toast made")
        }
        if (shownToast)
            shownToast.aboutToShow.disconnect(opened)
        // The typed password is gone, also from the field when it opens next.
        compare(loginController.password, "")
        openDialog()
        compare(field("passwordField").text, "")
    }

    function test_secondChangeWithinTheToastRestartsIt() {
        signIn()
        verify(toast.visible)
        compare(toast.text, "User logged in")
        const closeTimer = findChild(toast, "closeTimer")
        // Time passes on the first toast: its timer is held still here.
        closeTimer.stop()
        signOut()
        compare(toast.text, "User logged out")
        verify(toast.visible)
        verify(closeTimer.running, "display time started again")
    }

    function test_successfulLoginClosesAndEmptiesThePassword() {
        signIn()
        compare(loginController.flowState, LoginController.Nothing)
        compare(loginController.password, "")
        compare(toast.text, "User logged in")
        openDialog()
        compare(field("passwordField").text, "")
        compare(field("userNameField").text, "demo@example.com", "stored login filled in")
        compare(field("orgNameField").text, "Pendravale Demo")
    }

    // A change of the signed-in state in a window whose dialog was never
    // made (a session that ends by itself) still brings the toast.
    function test_toastBeforeTheDialogWasMade() {
        signIn()
        window.close()
        window.destroy()
        createWindow({ onboarded: true })
        verify(!popup && !toast)
        loginController.logoutUser()
        tryVerify(() => !loginController.userLoggedIn, 5000, "signed out")
        verify(toast, "made with the change")
        tryVerify(() => toast.visible, 5000, "toast shows")
        compare(toast.text, "User logged out")
    }

    function test_frenchTexts() {
        verify(pageTranslations.setLanguage("fr_CA"))
        openDialog()
        compare(findChild(popup, "loginPopupTitle").text, "Connexion à l’organisation")
        compare(field("loginButton").text, "Connexion")
        compare(field("cancelButton").text, "Annuler")
        verify(pageTranslations.setLanguage(""))
    }
}
