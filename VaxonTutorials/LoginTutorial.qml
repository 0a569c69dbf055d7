import QtQuick
import QtQuick.Controls as QQC
import QtQuick.Layouts
import VaxonStyle as TS
import VaxonControls as TC

// The login tutorial: an introduction, seven numbered steps on eight pages
// and a closing page, on an inner stack. The flow keeps nothing but that
// stack and reports to its owner only by signals; a back request removes the
// page on top, or ends the tutorial on the introduction.
TS.Page {
    id: flow
    objectName: "loginTutorial"

    signal finished()
    signal goToSupport()

    readonly property int tutorialSteps: 7
    readonly property alias stackView: stackView

    function goBack() {
        if (stackView.depth > 1)
            stackView.pop()
        else
            finished()
    }

    TS.StackView {
        id: stackView
        objectName: "loginStack"
        anchors.fill: parent
        initialItem: loginIntro
    }

    Component {
        id: loginIntro
        LoginIntroTutorial {
            objectName: "loginIntro"
            onNext: stackView.push(authTutorial)
            onClose: flow.goBack()
        }
    }

    Component {
        id: authTutorial
        RingAuthTutorialPage {
            objectName: "authTutorial"
            background: Item {}
            divisionSteps: flow.tutorialSteps
            currentStep: 1
            onNext: stackView.push(connectDireZodi)
            onBack: flow.goBack()
            onClose: flow.finished()
            onGoToSupport: flow.goToSupport()
        }
    }

    Component {
        id: connectDireZodi
        RingConnectTutorialPage {
            objectName: "connectDireZodi"
            background: Item {}
            divisionSteps: flow.tutorialSteps
            currentStep: 2
            onNext: stackView.push(prepareForLogin)
            onBack: flow.goBack()
            onClose: flow.finished()
            onGoToSupport: flow.goToSupport()
        }
    }

    Component {
        id: prepareForLogin
        PrepareForLogin {
            objectName: "prepareForLogin"
            background: Item {}
            divisionSteps: flow.tutorialSteps
            currentStep: 3
            onNext: stackView.push(gotoLoginPage)
            onBack: flow.goBack()
            onClose: flow.finished()
        }
    }

    Component {
        id: gotoLoginPage
        TutorialSubPage1 {
            id: gotoLogin
            objectName: "gotoLoginPage"
            pageTitle: TutorialStrings.loginTutorial_gotoLoginPage_title.arg(gotoLogin.currentStep)
            divisionSteps: flow.tutorialSteps
            currentStep: 4
            imageUrl: Qt.resolvedUrl("resources/google_signin.png")
            bottomContent: TS.SBodyMed2 {
                objectName: "gotoLoginText"
                text: TutorialStrings.loginTutorial_gotoLoginPage_field1
                textFormat: Text.RichText
                color: TS.VaxonStyleDefs.neutralWhiteT85
                horizontalAlignment: Text.AlignLeft
                wrapMode: Text.WordWrap
            }
            onNext: stackView.push(enterUserNamePage)
            onBack: flow.goBack()
            onClose: flow.finished()
            onGoToSupport: flow.goToSupport()
        }
    }

    Component {
        id: enterUserNamePage
        TutorialSubPage1 {
            id: enterUserName
            objectName: "enterUserNamePage"
            pageTitle: TutorialStrings.loginTutorial_enterUserNamePage_title.arg(enterUserName.currentStep)
            divisionSteps: flow.tutorialSteps
            currentStep: 5
            imageUrl: Qt.resolvedUrl("resources/google_signin_2.png")
            bottomContent: TC.NumGrid {
                objectName: "steps"
                TC.NumGridCounter { objectName: "counter1"; index: 1 }
                TC.NumGridText { objectName: "step1"; text: TutorialStrings.loginTutorial_enterUserNamePage_field1 }
                TC.NumGridCounter { objectName: "counter2"; index: 2 }
                TC.NumGridText { objectName: "step2"; text: TutorialStrings.loginTutorial_enterUserNamePage_field2 }
            }
            onNext: stackView.push(logInPage)
            onBack: flow.goBack()
            onClose: flow.finished()
            onGoToSupport: flow.goToSupport()
        }
    }

    Component {
        id: logInPage
        TutorialSubPage2 {
            id: logIn
            objectName: "logInPage"
            pageTitle: TutorialStrings.loginTutorial_logInPage_pageTitle.arg(logIn.currentStep)
            divisionSteps: flow.tutorialSteps
            // The log-in page shows step 5 again: it belongs to the user-name step.
            currentStep: 5
            // Its sheet goes with it (a back press pops the page under an
            // open sheet).
            QQC.StackView.onDeactivating: helpPopupNotSureWhereToFindIt.close()
            helpText: TutorialStrings.loginTutorial_logInPage_helpText
            imageUrls: [Qt.resolvedUrl("resources/google_passkey.png"), Qt.resolvedUrl("resources/google_fp.png")]
            bottomContent: TC.NumGrid {
                objectName: "steps"
                TC.NumGridCounter { objectName: "counter1"; index: 1 }
                TC.NumGridText { objectName: "step1"; text: TutorialStrings.loginTutorial_logInPage_field1 }
                TC.NumGridCounter { objectName: "counter2"; index: 2 }
                TC.NumGridText { objectName: "step2"; text: TutorialStrings.loginTutorial_logInPage_field2 }
                TC.NumGridCounter { objectName: "counter3"; index: 3 }
                TC.NumGridText { objectName: "step3"; text: TutorialStrings.loginTutorial_logInPage_field3 }
            }
            onNext: stackView.push(enableNfc)
            onBack: flow.goBack()
            onClose: flow.finished()
            onGoToSupport: flow.goToSupport()
            onOpenHelp: helpPopupNotSureWhereToFindIt.open()
        }
    }

    Component {
        id: enableNfc
        EnableNfcPage {
            id: enableNfcStep
            objectName: "enableNfc"
            background: Item {}
            divisionSteps: flow.tutorialSteps
            currentStep: 6
            pageTitle: TutorialStrings.loginTutorial_enableNfc_pageTitle.arg(enableNfcStep.currentStep)
            onNext: stackView.push(confirmIdentity)
            onBack: flow.goBack()
            onClose: flow.finished()
            onGoToSupport: flow.goToSupport()
        }
    }

    Component {
        id: confirmIdentity
        ConfirmIdentityPage {
            objectName: "confirmIdentity"
            divisionSteps: flow.tutorialSteps
            currentStep: 7
            onNext: stackView.push(goodJob)
            onBack: flow.goBack()
            onClose: flow.finished()
            onGoToSupport: flow.goToSupport()
        }
    }

    Component {
        id: goodJob
        LoginGoodJob {
            objectName: "goodJob"
            background: Item {}
            onBack: flow.goBack()
            onClose: flow.finished()
        }
    }

    ServiceHelpSheet {
        id: helpPopupNotSureWhereToFindIt
        objectName: "helpPopupNotSureWhereToFindIt"
        helpTitle: TutorialStrings.loginTutorial_helpPopupNotSureWhereToFindIt_help_title
        paragraphs: [TutorialStrings.loginTutorial_helpPopupNotSureWhereToFindIt_help_field1,
                     TutorialStrings.loginTutorial_helpPopupNotSureWhereToFindIt_help_field2]
        onGoToSupportClicked: flow.goToSupport()
    }
}
