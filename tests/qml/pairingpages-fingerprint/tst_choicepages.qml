import QtQuick
import QtQuick.Controls
import QtTest
import VaxonStyle as Style
import VaxonApp

// The put-on, verification-complete and finger selection pages on their own.
// Stand-ins take the place of the root-context objects the pages read, so
// each row sets exactly the device type it needs.
TestCase {
    id: testCase
    name: "FingerChoicePages"
    when: windowShown
    // A test case is hidden by default; its items must be shown to take input.
    visible: true

    function cleanupTestCase() {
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

    Component { id: verificationComponent; RingVerificationCompleteFTS { width: testCase.width; height: testCase.height } }
    Component { id: putOnComponent; PutOnYourRingFTS { width: testCase.width; height: testCase.height } }
    Component { id: selectorComponent; FingerprintScanSelector { width: testCase.width; height: testCase.height } }

    function init() {
        ringPairController.selectedXj = 0
        ring.serialNumber = ""
        settings.gutterSize = 20
    }

    function make(component, properties) {
        const page = createTemporaryObject(component, testCase, properties || {})
        verify(page)
        waitForRendering(page)
        wait(50)
        waitForRendering(page)
        return page
    }

    function counter(page, signalName) {
        const count = { n: 0, args: [] }
        page[signalName].connect(function () { count.n += 1; count.args.push(Array.from(arguments)) })
        return count
    }

    // ---- verification-complete and put-on ----

    function test_resultPages_data() {
        return [
            { tag: "verification complete", component: verificationComponent,
              title: "Device verification complete!", titleAlign: Text.AlignHCenter,
              icon: "resources/app/Type-Success.png", bottom: "Time to scan and save your fingerprint",
              bottomAlign: Text.AlignHCenter, bottomColor: String(Style.VaxonStyleDefs.neutralWhiteT85),
              button: "Choose a finger to scan" },
            { tag: "put on", component: putOnComponent,
              title: "Put On Your Ring", titleAlign: Text.AlignLeft,
              icon: "resources/app/PutOnYourRing.png",
              bottom: "<font color=\"#fefefe\">Wear the ring</font> on the finger that feels comfortable. You can wear the ring for the remainder of the setup process.",
              bottomAlign: Text.AlignLeft, bottomColor: "#d9d9d9", button: "Next" },
        ]
    }

    function test_resultPages(data) {
        const page = make(data.component)
        const clicks = counter(page, "buttonClicked")
        compare(page.mainTitle, data.title)
        compare(page.mainTitleAlignment, data.titleAlign)
        compare(page.topReason, "")
        compare(findChild(page, "topReason").text, "")
        verify(String(page.middleIcon).endsWith(data.icon), String(page.middleIcon))
        verify(findChild(page, "middleIcon").status === Image.Ready, "picture loads")
        compare(page.bottomReason, data.bottom)
        compare(page.bottomAlignment, data.bottomAlign)
        compare(String(page.bottomColor), data.bottomColor)
        compare(findChild(page, "bottomReason").textFormat, Text.RichText)
        compare(findChild(page, "mainButton").text, data.button)
        verify(!findChild(page, "secondaryButton").visible)
        verify(!page.goBackVisible)
        // Not once-clickable: every click reaches the owner.
        mouseClick(findChild(page, "mainButton"))
        mouseClick(findChild(page, "mainButton"))
        compare(clicks.n, 2)
        verify(findChild(page, "mainButton").enabled)
        // Back does nothing and there is no back button.
        page.goBack()
        compare(page.mainTitle, data.title)
        compare(findChild(page.header, "leftButtonLoader").item, null)
    }

    // ---- finger selection ----

    function frame(page, kind, row) { return findChild(page, kind + "Frame" + row) }

    // Steps: "h<row>" a click on a hand frame, "f<row>" on a finger frame,
    // "scan" the scan button; then the bar, the checked frames, what was emitted
    // and whether the warning shows.
    function test_fingerChoices_data() {
        return [
            { tag: "nothing chosen", steps: ["scan"], progress: 0, hand: -1, finger: -1, emitted: [], warning: true },
            { tag: "hand alone", steps: ["h0", "scan"], progress: 1, hand: 0, finger: -1, emitted: [], warning: true },
            { tag: "finger alone", steps: ["f3", "scan"], progress: 1, hand: -1, finger: 3, emitted: [], warning: true },
            { tag: "finger then hand", steps: ["f3", "h0", "scan"], progress: 2, hand: 0, finger: 3, emitted: [[0, 3]], warning: false },
            { tag: "left and little", steps: ["h0", "f0", "scan"], progress: 2, hand: 0, finger: 0, emitted: [[0, 0]], warning: false },
            { tag: "right and thumb", steps: ["h1", "f4", "scan"], progress: 2, hand: 1, finger: 4, emitted: [[1, 4]], warning: false },
            { tag: "another hand keeps the finger", steps: ["h0", "f2", "h1", "scan"], progress: 2, hand: 1, finger: 2, emitted: [[1, 2]], warning: false },
            { tag: "checked frame clicked again", steps: ["h1", "h1", "f1", "f1", "scan"], progress: 2, hand: 1, finger: 1, emitted: [[1, 1]], warning: false },
            { tag: "two presses emit twice", steps: ["h0", "f3", "scan", "scan"], progress: 2, hand: 0, finger: 3, emitted: [[0, 3], [0, 3]], warning: false },
        ]
    }

    function test_fingerChoices(data) {
        const page = make(selectorComponent)
        const choices = counter(page, "choiceComplete")
        compare(page.progressIndex, 0)
        for (const step of data.steps) {
            if (step === "scan")
                mouseClick(findChild(page, "scanButton"))
            else
                mouseClick(frame(page, step[0] === "h" ? "hand" : "finger", Number(step.slice(1))))
        }
        compare(page.progressIndex, data.progress)
        tryCompare(findChild(page.header, "choiceProgress"), "value", data.progress)
        compare(findChild(page.header, "choiceProgress").to, 2)
        for (let row = 0; row < 2; ++row)
            compare(frame(page, "hand", row).checked, row === data.hand, "hand " + row)
        for (let row = 0; row < 5; ++row)
            compare(frame(page, "finger", row).checked, row === data.finger, "finger " + row)
        compare(choices.args, data.emitted)
        compare(findChild(page, "warningFrame").visible, data.warning)
        compare(findChild(page, "warningFrame").text, "Select an option to continue")
    }

    function test_fingerModels() {
        const page = make(selectorComponent)
        const hands = [["Left", "left_hand.png"], ["Right", "right_hand.png"]]
        const fingers = [["Little", "finger1.png", 92], ["Ring", "finger2.png", 71], ["Middle", "finger3.png", 79],
                         ["Index", "finger4.png", 68], ["Thumb", "finger5.png", 106]]
        hands.forEach(function (hand, row) {
            const item = frame(page, "hand", row)
            compare(findChild(item, "handLabel").text, hand[0])
            const picture = findChild(item, "handPicture")
            verify(String(picture.source).endsWith("resources/app/" + hand[1]), String(picture.source))
            compare(picture.status, Image.Ready)
            compare(picture.sourceSize.width, 121)
            compare(picture.sourceSize.height, 139)
            compare(item.width, 164)
            compare(item.height, 163)
        })
        fingers.forEach(function (finger, row) {
            const item = frame(page, "finger", row)
            compare(findChild(item, "fingerLabel").text, finger[0])
            const picture = findChild(item, "fingerPicture")
            verify(String(picture.source).endsWith("resources/app/" + finger[1]), String(picture.source))
            compare(picture.status, Image.Ready)
            // Drawn at its own size, standing on the frame's bottom edge.
            compare(picture.height, finger[2])
            compare(picture.width, row === 4 ? 60 : 61)
            compare(picture.mapToItem(item, 0, picture.height).y, item.height)
            compare(item.width, 61)
            compare(item.height, 105)
        })
    }

    function test_fingerWarningTimes() {
        const page = make(selectorComponent)
        const warning = findChild(page, "warningFrame")
        const timer = findChild(warning, "hideTimer")
        mouseClick(frame(page, "hand", 0))
        mouseClick(findChild(page, "scanButton"))
        verify(warning.visible)
        compare(timer.interval, 3000)
        verify(timer.running)
        // The second choice hides it at once.
        mouseClick(frame(page, "finger", 1))
        verify(!warning.visible)
        verify(!timer.running)
    }

    function test_fingerWarningExpires() {
        const page = make(selectorComponent)
        const warning = findChild(page, "warningFrame")
        mouseClick(findChild(page, "scanButton"))
        verify(warning.visible)
        findChild(warning, "hideTimer").triggered()
        verify(!warning.visible)
    }

    // Device type by the shared rule: the chosen type, else the serial.
    function test_fingerTexts_data() {
        const ringIntro = "<font style=\"font-weight: 600\">Select the fingerprint</font> <font style=\"font-weight: 700\">you want to enroll.</font> This should not be the finger on which you wear the ring."
        const stickIntro = "<font style=\"font-weight: 600\">Select the fingerprint</font> <font style=\"font-weight: 700\">you want to enroll.</font>"
        const ringHelp = "<p>Choose the finger you want to enroll. This will be the finger you use to scan when using your ring.</p><p>Note: This should not be the finger on which you intend to wear the ring.</p>"
        const stickHelp = "<p>Choose the finger you want to enroll. This will be the finger you use to scan when using your Orvalet.</p>"
        return [
            { tag: "ring chosen", xj: 3, serial: "", intro: ringIntro, help: ringHelp },
            { tag: "stick chosen", xj: 4, serial: "", intro: stickIntro, help: stickHelp },
            { tag: "type 2", xj: 2, serial: "", intro: ringIntro, help: ringHelp },
            { tag: "stick by serial", xj: 0, serial: "k1234", intro: stickIntro, help: stickHelp },
            { tag: "nothing known", xj: 0, serial: "", intro: ringIntro, help: ringHelp },
        ]
    }

    function test_fingerTexts(data) {
        ringPairController.selectedXj = data.xj
        ring.serialNumber = data.serial
        const page = make(selectorComponent)
        const intro = findChild(page, "introduction")
        compare(intro.text, data.intro)
        compare(intro.textFormat, Text.RichText)
        compare(page.header.pageTitle, "Which finger do you want to scan?")
        compare(findChild(page, "scanButton").text, "Scan your fingerprint")
        compare(findChild(page, "learnMoreButton").text, "Learn more")
        dialogManager.dialogOwner = testCase
        mouseClick(findChild(page, "learnMoreButton"))
        let sheet = null
        tryVerify(() => (sheet = findChild(testCase, "fingerHelpSheet")) && sheet.opened, 3000, "help sheet opens")
        compare(sheet.titleText, "Choose the finger you want to scan:")
        compare(sheet.bodyText, data.help)
        compare(sheet.footerText, "This selection is stored locally within the app in case you need a reminder of which finger was enrolled.")
        compare(sheet.firstButtonText, "Got it")
        compare(sheet.secondButtonText, "")
        sheet.close()
        tryVerify(() => !findChild(testCase, "fingerHelpSheet"), 3000, "help sheet closed and gone")
        dialogManager.dialogOwner = null
    }

    function test_fingerBack() {
        const page = make(selectorComponent)
        const back = counter(page, "goBackClicked")
        mouseClick(frame(page, "hand", 1))
        mouseClick(frame(page, "finger", 2))
        const backButton = findChild(page.header, "leftButtonLoader").item
        verify(backButton, "back button in the header")
        mouseClick(backButton)
        page.goBack()
        compare(back.n, 2)
        compare(page.selectedHand, 1)
        compare(page.selectedFinger, 2)
    }

    function test_fingerRowsNarrowerThanContent() {
        settings.gutterSize = 20
        const page = make(selectorComponent)
        page.width = 260
        waitForRendering(page)
        const fingers = findChild(page, "fingerRow")
        const body = findChild(page, "body")
        compare(fingers.width, body.width)
        verify(fingers.contentWidth > fingers.width, "the row can be dragged sideways")
        compare(findChild(page, "handRow").width, body.width)
    }

    // The French catalogue reaches the pages' own texts, and English returns.
    function test_french() {
        verify(pageTranslations.setLanguage("fr_CA"))
        const selector = make(selectorComponent)
        compare(selector.header.pageTitle, "Quel doigt voulez-vous numériser?")
        compare(findChild(selector, "scanButton").text, "Numériser votre empreinte")
        compare(findChild(frame(selector, "finger", 4), "fingerLabel").text, "Pouce")
        const putOn = make(putOnComponent)
        compare(putOn.mainTitle, "Mettez votre bague")
        verify(pageTranslations.setLanguage("en"))
        const again = make(selectorComponent)
        compare(again.header.pageTitle, "Which finger do you want to scan?")
    }
}
