import QtQuick
import VaxonStyle as TS
import VaxonApp as TA

// The getting-started tutorial: an overview, then the battery, fingerprint
// and FIDO tutorials one after the other on a stack of its own, and the
// "All set!" page. It touches no core object; its owner removes it on
// finished. goToSupport and loginTutorial are there for the owners'
// connections and never emitted here.
TS.Page {
    id: page
    objectName: "registrationTutorial"

    signal finished()
    signal goToSupport()
    signal loginTutorial()

    // A back request of the window removes the whole top page, whatever
    // internal step it shows; on the overview it ends the tutorial.
    function goBack() {
        if (stackView.depth > 1)
            stackView.pop()
        else
            finished()
    }

    background: Item {}

    TS.StackView {
        id: stackView
        objectName: "registrationStack"
        anchors.fill: parent
        initialItem: howToStart
    }

    Component {
        id: howToStart
        TutorialRegistrationPage {
            onNext: stackView.push(checkBatteryLevel)
            onClose: page.finished()
        }
    }
    Component {
        id: checkBatteryLevel
        BatteryCheckTutorial {
            onWentNext: stackView.push(fingerprintVerificationTutorial)
            onWentBack: stackView.pop()
            onClosed: page.finished()
        }
    }
    Component {
        id: fingerprintVerificationTutorial
        FingerprintVerificationTutorial {
            onWentNext: stackView.push(fidoAuthenticatorTutorial)
            onWentBack: stackView.pop()
            onClosed: page.finished()
        }
    }
    Component {
        id: fidoAuthenticatorTutorial
        FidoAuthenticatorTutorial {
            onWentNext: stackView.push(allSetPage)
            onWentBack: stackView.pop()
            onClosed: page.finished()
        }
    }
    Component {
        id: allSetPage
        TA.AllSetPage {
            onWentBack: stackView.pop()
            onFinished: page.finished()
        }
    }
}
