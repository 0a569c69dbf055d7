import QtQuick
import QtQuick.Controls
import QtTest
import VaxonStyle as Style
import VaxonApp

// The light-pattern screen, the fingerprint scan page and the storing page on
// their own. Their countdown and fills run on the test clock (animationClock),
// so a 30 s step is reached without waiting for it.
TestCase {
    id: testCase
    name: "EnrolmentPages"
    when: windowShown
    // A test case is hidden by default; its items must be shown to take input.
    visible: true

    function cleanupTestCase() {
        animationClock.thaw()
        controlsTestWindow.releaseResources(testCase)
        waitForRendering(testCase)
    }
    width: 393
    height: 852

    QtObject {
        id: settings
        property bool isDesktopApp: true
        property int gutterSize: 20
    }
    QtObject {
        id: ringPairController
        property int selectedXj: 0
    }
    QtObject {
        id: ring
        property string serialNumber: ""
    }
    QtObject {
        id: app
        property QtObject deviceManager: QtObject { property QtObject activeDevice: null }
    }

    Component { id: patternComponent; PatternScreen { width: testCase.width; height: testCase.height } }
    Component { id: scanComponent; FingerprintScanPage { width: testCase.width; height: testCase.height } }
    Component { id: storingComponent; StoringToSecureElement { width: testCase.width; height: testCase.height } }

    function init() {
        ringPairController.selectedXj = 0
        ring.serialNumber = ""
    }

    function cleanup() {
        animationClock.thaw()
    }

    function make(component, properties) {
        const page = createTemporaryObject(component, testCase, properties || {})
        verify(page)
        waitForRendering(page)
        return page
    }

    function counter(page, signalName) {
        const count = { n: 0, args: [] }
        page[signalName].connect(function () { count.n += 1; count.args.push(Array.from(arguments)) })
        return count
    }

    // ---- light pattern ----

    function option(page, index) { return findChild(page, "patternOption" + index) }

    function test_patternAnswers() {
        animationClock.freeze()
        const page = make(patternComponent)
        const answers = counter(page, "nextClicked")
        const timeouts = counter(page, "timedOut")
        const countdown = findChild(page, "countdown")
        compare(page.header.pageTitle, "What pattern is your ring displaying right now?")
        compare([0, 1, 2].map(i => findChild(option(page, i), "patternTitle").text),
                ["Solid Red", "Pulsing Blue", "Blue-Red Cycle"])
        for (let step = 1; step <= 3; ++step) {
            compare(page.currentStep, step)
            verify(page.selectionEnabled)
            animationClock.step(10000)
            compare(Math.round(page.currentTimeout), 20)
            mouseClick(option(page, step - 1))
            verify(option(page, step - 1).checked)
            mouseClick(findChild(page, "nextButton"))
            compare(answers.args[step - 1], [step, step === 3])
            compare(page.currentSelection, -1)
            verify(!page.selectionEnabled)
            verify(!findChild(page, "nextButton").enabled)
            verify(!option(page, 0).enabled)
            if (step < 3) {
                // The next step's 30 seconds start with the answer.
                compare(page.currentStep, step + 1)
                verify(countdown.running)
                animationClock.step(1)
                verify(page.currentTimeout > 29.9, String(page.currentTimeout))
                page.selectionEnabled = true
            }
        }
        // The third answer stops the countdown: no time-out follows it.
        compare(page.currentStep, 3)
        verify(!countdown.running)
        animationClock.step(40000)
        compare(timeouts.n, 0)
        compare(answers.n, 3)
        tryCompare(findChild(page.header, "stepProgress"), "value", 3)
    }

    function test_patternTimeOut_data() {
        return [
            { tag: "while choosing", answerFirst: false },
            { tag: "while waiting for the next step", answerFirst: true },
        ]
    }

    function test_patternTimeOut(data) {
        animationClock.freeze()
        const page = make(patternComponent)
        const timeouts = counter(page, "timedOut")
        if (data.answerFirst) {
            mouseClick(option(page, 1))
            mouseClick(findChild(page, "nextButton"))
        }
        animationClock.step(29000)
        compare(timeouts.n, 0)
        animationClock.step(1500)
        compare(timeouts.n, 1)
        compare(page.currentTimeout, 0)
        animationClock.step(60000)
        compare(timeouts.n, 1)
        // Nothing else changes: usable while choosing, disabled while waiting.
        compare(page.selectionEnabled, !data.answerFirst)
        compare(findChild(page, "nextButton").enabled, !data.answerFirst)
    }

    function test_patternNoChoiceAndReclick() {
        animationClock.freeze()
        const page = make(patternComponent)
        const answers = counter(page, "nextClicked")
        const warning = findChild(page, "selectWarning")
        verify(!warning.visible)
        mouseClick(findChild(page, "nextButton"))
        verify(warning.visible)
        compare(warning.text, "Select an option to continue")
        compare(answers.n, 0)
        verify(findChild(page, "countdown").running)
        compare(page.currentStep, 1)
        // The chosen option keeps its mark when clicked again; another moves it.
        mouseClick(option(page, 1))
        verify(!warning.visible)
        mouseClick(option(page, 1))
        compare(page.currentSelection, 1)
        verify(option(page, 1).checked)
        mouseClick(option(page, 2))
        verify(!option(page, 1).checked)
        verify(option(page, 2).checked)
        mouseClick(option(page, 2))
        verify(option(page, 2).checked)
        mouseClick(findChild(page, "nextButton"))
        compare(answers.args, [[3, false]])
        verify(!warning.visible)
        verify(!option(page, 2).checked)
        page.goBack()
        compare(page.currentStep, 2)
    }

    function test_patternCountdownColour() {
        animationClock.freeze()
        const page = make(patternComponent)
        const label = findChild(page, "secondsLeftLabel")
        compare(label.text, "Seconds left!")
        compare(String(label.color), String(Style.VaxonStyleDefs.neutralWhite))
        animationClock.step(25000)
        compare(String(label.color), String(Style.VaxonStyleDefs.redColor))
        mouseClick(option(page, 0))
        mouseClick(findChild(page, "nextButton"))
        animationClock.step(1)
        compare(String(label.color), String(Style.VaxonStyleDefs.neutralWhite))
    }

    // ---- fingerprint scan ----

    function test_scanStages_data() {
        const texts = [
            "Gently and slowly tap the tip of your finger on the sensor located inside the device. Repeat this action several times.",
            "Lift your finger after each tap, then gently press the sensor again with a different part of your finger.",
            "Between each tap, gently slide your finger slightly forward and backward.",
            "After each tap, slightly rotate your finger to the left or right before tapping again.",
            "Almost there, just a few more taps!",
        ]
        const rows = []
        for (let stage = 1; stage <= 5; ++stage)
            rows.push({ tag: "ring stage " + stage, xj: 3, stage: stage, shown: stage, text: texts[stage - 1],
                        picture: "resources/app/fp_xj3_" + stage + ".png" })
        rows.push({ tag: "type 2 stage 2", xj: 2, stage: 2, shown: 2, text: texts[1], picture: "resources/app/fp_xj3_2.png" })
        rows.push({ tag: "stick stage 1", xj: 4, stage: 1, shown: 1, text: texts[0], picture: "resources/app/QLN_Interactions.png" })
        rows.push({ tag: "stick stage 4", xj: 4, stage: 4, shown: 4, text: texts[3], picture: "resources/app/QLN_Interactions.png" })
        // More images than expected: the page stays on its last stage.
        rows.push({ tag: "beyond the last stage", xj: 3, stage: 7, shown: 5, text: texts[4], picture: "resources/app/fp_xj3_5.png" })
        return rows
    }

    function test_scanStages(data) {
        ringPairController.selectedXj = data.xj
        const page = make(scanComponent)
        compare(page.currentProgress, 1)
        page.currentProgress = data.stage
        compare(findChild(page, "statusText").text, data.text)
        const picture = findChild(page, "stagePicture")
        verify(String(picture.source).endsWith(data.picture), String(picture.source))
        tryCompare(picture, "status", Image.Ready)
        const bar = findChild(page.header, "stageProgress")
        compare(bar.to, 5)
        tryCompare(bar, "value", data.shown)
    }

    function test_scanRingFollowsProgress_data() {
        return [
            { tag: "empty", fraction: 0, shown: 0 },
            { tag: "sixth of 25", fraction: 6 / 25, shown: 6 / 25 },
            { tag: "full", fraction: 1, shown: 1 },
            { tag: "more than full", fraction: 27 / 25, shown: 1 },
        ]
    }

    function test_scanRingFollowsProgress(data) {
        const page = make(scanComponent)
        compare(findChild(page, "scanProgressCircle").progress, 0)
        page.fingerScanProgress = data.fraction
        tryCompare(findChild(page, "scanProgressCircle"), "progress", data.shown)
    }

    function test_scanWarning() {
        const page = make(scanComponent)
        const warning = findChild(page, "scanWarning")
        const timer = findChild(page, "warningTimer")
        compare(warning.text, "Fingerprint not scanned. Please tap again.")
        verify(!warning.visible)
        let starts = 0
        timer.runningChanged.connect(() => { if (timer.running) starts += 1 })
        page.handleFailedFinger()
        verify(warning.visible)
        compare(timer.interval, 3000)
        verify(timer.running)
        // Further failures do not restart the 3000 ms.
        page.handleFailedFinger()
        page.handleFailedFinger()
        compare(starts, 1)
        timer.triggered()
        verify(!warning.visible)
        // An accepted image hides it at once and stops its timer.
        page.handleFailedFinger()
        verify(warning.visible)
        page.handleNextFinger()
        verify(!warning.visible)
        verify(!timer.running)
        compare(starts, 2)
    }

    function test_scanFooterAndHelp() {
        const page = make(scanComponent, { scannedFingerName: "left hand index finger" })
        const footer = findChild(page, "fingerNameText")
        compare(footer.text, "<font color=\"" + Style.VaxonStyleDefs.neutralWhiteT85 + "\">You've chosen to scan</font> left hand index finger")
        compare(footer.textFormat, Text.RichText)
        compare(page.header.pageTitle, "Scanning fingerprint")
        compare(findChild(page, "notWorkingButton").text, "Not working?")
        page.goBack()
        compare(page.currentProgress, 1)
        dialogManager.dialogOwner = testCase
        mouseClick(findChild(page, "notWorkingButton"))
        let sheet = null
        tryVerify(() => (sheet = findChild(testCase, "scanHelpSheet")) && sheet.opened, 3000, "help sheet opens")
        compare(sheet.titleText, "You can choose one of two paths for set-up:")
        compare(sheet.bodyText, "<p>Touch the fingerprint sensor to advance the progress bar. Capture scans from all different parts of your finger tip and finger pad.</p><p>Ensure that you are fully lifting your finger off the sensor before placing it back down into the sensor.</p>")
        compare(sheet.footerText, "If you experience difficulty, ensure that your fingers are not overly wet and the sensor surface is clean.")
        compare(sheet.secondButtonText, "")
        sheet.close()
        tryVerify(() => !findChild(testCase, "scanHelpSheet"), 3000, "help sheet closed and gone")
        dialogManager.dialogOwner = null
    }

    // ---- storing ----

    function test_storingConfirmation_data() {
        return [
            { tag: "early", before: 3000 },
            { tag: "late", before: 31000 },
        ]
    }

    function test_storingConfirmation(data) {
        animationClock.freeze()
        const page = make(storingComponent)
        const first = findChild(page, "progressAnimation")
        const second = findChild(page, "progressAnimation2")
        verify(first.running)
        verify(!second.running)
        animationClock.step(data.before)
        const reached = page.storeProgressInternal
        verify(reached > 0 && reached <= 1, String(reached))
        let lowest = 2
        page.storeProgressInternalChanged.connect(() => lowest = Math.min(lowest, page.storeProgressInternal))
        page.commitComplete()
        compare(second.from, reached)
        verify(second.running)
        compare(second.duration, 2000)
        animationClock.step(1000)
        animationClock.step(1100)
        compare(page.storeProgressInternal, 1)
        verify(!second.running)
        // The completion never goes back.
        verify(lowest >= reached, lowest + " < " + reached)
        compare(findChild(page, "storeProgressCircle").progress, 1)
    }

    function test_storingPage() {
        const page = make(storingComponent)
        compare(page.header.pageTitle, "Saving fingerprint")
        const text = findChild(page, "statusText")
        compare(text.text, "<font color=\"" + Style.VaxonStyleDefs.neutralWhiteT85 + "\">Your fingerprint is being securely stored in the device.</font><br/><br/>")
        compare(text.horizontalAlignment, Text.AlignHCenter)
        compare(text.textFormat, Text.RichText)
        compare(findChild(page.header, "stageProgress").value, 1)
        compare(findChild(page.header, "stageProgress").to, 5)
        compare(page.footer, null)
        const picture = findChild(page, "fingerprintPicture")
        compare(picture.status, Image.Ready)
        const circle = findChild(page, "storeProgressCircle")
        compare(circle.width, picture.width - 30)
        page.goBack()
        compare(page.currentProgress, 1)
    }
}
