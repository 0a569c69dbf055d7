import QtQuick
import QtQuick.Controls as QQC
import VaxonTutorials

// Shows the security-key tutorial as a flow would: the service check, the
// device choice, then the phone or the desktop steps, then the success page.
// It numbers the steps along the chosen path (5 on the phone, 7 on the
// desktop, 7 while nothing is chosen) and answers every page signal.
Item {
    id: host

    // How the user left the tutorial: "close", or "back" from its first page.
    signal exited(string how)
    signal loginTutorialAsked()
    signal supportAsked()

    // The path the device choice reported with its last "Next".
    property string path: ""
    readonly property var phoneSteps: [addYourDevicePhone, addAuthPhone, confirmAuthPhone]
    readonly property var desktopSteps: [pluginNfcReader, downloadDesktopApp, addAuthDesktop, addDeviceDesktop,
                                         confirmAuthDesktop]
    readonly property var pathSteps: path === "mobile" ? phoneSteps : desktopSteps
    // The two shared steps come first.
    readonly property int stepCount: 2 + pathSteps.length
    readonly property alias stack: stack

    function goBack() {
        if (stack.depth > 1)
            stack.pop()
        else
            host.exited("back")
    }

    // The page of step `step` (counted from 1) raised "Next".
    function goForward(step, page) {
        if (step === 1) {
            stack.push(selectDevice, { currentStep: 2 })
            return
        }
        if (step === 2)
            host.path = page.selectedPath
        const index = step - 2
        if (index < pathSteps.length)
            stack.push(pathSteps[index], { currentStep: step + 1 })
        else
            stack.push(success)
    }

    QQC.StackView {
        id: stack
        objectName: "tutorialStack"
        anchors.fill: parent
        // Pages change at once: the tests look at the page that shows.
        pushEnter: null
        pushExit: null
        popEnter: null
        popExit: null
        initialItem: checkService
    }

    // Every numbered step answers its signals the same way.
    component Step: Connections {
        required property Item page
        target: page
        function onBack() { host.goBack() }
        function onClose() { host.exited("close") }
        function onNext() { host.goForward(page.currentStep, page) }
    }

    Component {
        id: checkService
        CheckServicePage {
            id: stepPage
            objectName: "checkService"
            currentStep: 1
            divisionSteps: host.stepCount
            Step { page: stepPage }
        }
    }
    Component {
        id: selectDevice
        SelectDevicePage {
            id: stepPage
            objectName: "selectDevice"
            divisionSteps: host.stepCount
            Step { page: stepPage }
            onGoToSupport: host.supportAsked()
        }
    }
    Component {
        id: addYourDevicePhone
        AddYourDireZodi {
            id: stepPage
            objectName: "addYourDevicePhone"
            divisionSteps: host.stepCount
            Step { page: stepPage }
        }
    }
    Component {
        id: addAuthPhone
        AddAuthMobilePage {
            id: stepPage
            objectName: "addAuthPhone"
            divisionSteps: host.stepCount
            Step { page: stepPage }
            onGoToSupport: host.supportAsked()
        }
    }
    Component {
        id: confirmAuthPhone
        ConfirmAuthPage {
            id: stepPage
            objectName: "confirmAuthPhone"
            divisionSteps: host.stepCount
            Step { page: stepPage }
            onGoToSupport: host.supportAsked()
        }
    }
    Component {
        id: pluginNfcReader
        PluginNfcReader {
            id: stepPage
            objectName: "pluginNfcReader"
            divisionSteps: host.stepCount
            Step { page: stepPage }
            onGoToSupport: host.supportAsked()
        }
    }
    Component {
        id: downloadDesktopApp
        DownloadDesktopApp {
            id: stepPage
            objectName: "downloadDesktopApp"
            divisionSteps: host.stepCount
            Step { page: stepPage }
        }
    }
    Component {
        id: addAuthDesktop
        AddNewAuthMethod {
            id: stepPage
            objectName: "addAuthDesktop"
            divisionSteps: host.stepCount
            Step { page: stepPage }
            onGoToSupport: host.supportAsked()
        }
    }
    Component {
        id: addDeviceDesktop
        AddRingDesktop {
            id: stepPage
            objectName: "addDeviceDesktop"
            divisionSteps: host.stepCount
            Step { page: stepPage }
        }
    }
    Component {
        id: confirmAuthDesktop
        ConfirmAuthMethodDesktop {
            id: stepPage
            objectName: "confirmAuthDesktop"
            divisionSteps: host.stepCount
            Step { page: stepPage }
            onGoToSupport: host.supportAsked()
        }
    }
    Component {
        id: success
        SuccessPage {
            objectName: "success"
            onBack: host.goBack()
            onClose: host.exited("close")
            onLoginTutorial: host.loginTutorialAsked()
        }
    }
}
