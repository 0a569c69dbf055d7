// Home-screen entry and the tutorial chain after the first set-up. Evaluated in
// the window's scope: main, applicationStackView and the page components are
// reached by id.
.import QtQuick.Controls as QQC

function schedulePendingUnifiedUpdateLaunch() {
    Qt.callLater(function () {
        if (typeof main !== "undefined" && main
                && typeof main.maybeLaunchPendingUnifiedUpdateAfterPair === "function")
            main.maybeLaunchPendingUnifiedUpdateAfterPair()
    })
}

function doEnterHomeScreenWithTransition(transition) {
    console.info("Enter home")
    applicationStackView.replace(applicationStackView.get(0), homePage, {}, transition)
    schedulePendingUnifiedUpdateLaunch()
}

function doEnterHomeScreen() {
    doEnterHomeScreenWithTransition(QQC.StackView.PushTransition)
}

function doEnterAllSetPage(backVisible) {
    console.info("All set")
    const page = applicationStackView.push(allSetPage, { "backButtonVisible": backVisible })
    page.finished.connect(doEnterHomeScreen)
    page.wentBack.connect(function () { applicationStackView.pop() })
}

function connectStep(page, onNext) {
    page.closed.connect(function () { doEnterAllSetPage(false) })
    page.wentBack.connect(function () { applicationStackView.pop() })
    page.wentNext.connect(onNext)
}

function doOpenBatteryTutorial() {
    connectStep(applicationStackView.push(checkBatteryLevel), doOpenFpTutorial)
}

function doOpenFpTutorial() {
    connectStep(applicationStackView.push(fingerprintVerificationTutorial), doStartFidoTutorial)
}

function doStartFidoTutorial() {
    console.info("Open FIDO after FTS")
    connectStep(applicationStackView.push(fidoAuthenticatorTutorial), function () { doEnterAllSetPage(true) })
}

function doOpenTutorialAfterFts() {
    doOpenBatteryTutorial()
}
