import QtQuick
import QtQuick.Controls
import QtTest
import VaxonStyle as Style
import VaxonApp
import "../shared/picturecheck.js" as Picture

// Every stage, step and state of the verification and fingerprint pages, for
// the ring and the stick, on the app's background: each grab must show the
// page; with VAXON_SCREENSHOT_DIR set the pictures are kept to be looked at.
TestCase {
    id: testCase
    name: "FingerprintGallery"
    when: windowShown
    visible: true

    function cleanupTestCase() {
        animationClock.thaw()
        controlsTestWindow.releaseResources(testCase)
        waitForRendering(testCase)
    }
    width: 393
    height: 852

    Style.VaxonAppBackground { anchors.fill: parent }

    QtObject {
        id: settings
        property bool isDesktopApp: true
        property int gutterSize: 20
    }
    QtObject {
        id: ringPairController
        property int selectedXj: 3
    }
    QtObject {
        id: ring
        property string serialNumber: ""
    }
    QtObject {
        id: app
        property QtObject deviceManager: QtObject { property QtObject activeDevice: null }
    }

    Component { id: verificationComponent; RingVerificationCompleteFTS {} }
    Component { id: putOnComponent; PutOnYourRingFTS {} }
    Component { id: selectorComponent; FingerprintScanSelector {} }
    Component { id: patternComponent; PatternScreen {} }
    Component { id: scanComponent; FingerprintScanPage {} }
    Component { id: storingComponent; StoringToSecureElement {} }

    function shoot(component, fileName, xj, prepare, finish) {
        ringPairController.selectedXj = xj
        const page = createTemporaryObject(component, testCase, { width: testCase.width, height: testCase.height })
        verify(page, fileName)
        waitForRendering(page)
        if (prepare)
            prepare(page)
        animationClock.step(400)
        waitForRendering(page)
        const image = grabImage(testCase)
        const wrong = Picture.pageProblem(image, testCase, { overlay: Overlay.overlay, ink: pictureInk })
        verify(wrong === "", fileName + ": " + wrong)
        if (screenshotDir !== "")
            image.save(screenshotDir + "/fingerprintpages-" + fileName + ".png")
        if (finish)
            finish(page)
        page.destroy()
        wait(0)
    }

    // Help sheets run on the real clock: a popup's transitions must finish.
    function openHelp(page, button, name) {
        animationClock.thaw()
        dialogManager.dialogOwner = testCase
        mouseClick(findChild(page, button))
        let sheet = null
        tryVerify(() => (sheet = findChild(testCase, name)) && sheet.opened, 3000, name + " opens")
        wait(300)
    }

    function closeHelp(name) {
        animationClock.thaw()
        const sheet = findChild(testCase, name)
        if (sheet)
            sheet.close()
        tryVerify(() => !findChild(testCase, name), 3000, name + " closed and gone")
        dialogManager.dialogOwner = null
        animationClock.freeze()
    }

    function test_gallery() {
        animationClock.freeze()
        shoot(verificationComponent, "verification-complete", 3)
        shoot(putOnComponent, "put-on", 3)

        for (const device of [{ xj: 3, name: "ring" }, { xj: 4, name: "stick" }]) {
            shoot(selectorComponent, "selector-" + device.name + "-none", device.xj)
            shoot(selectorComponent, "selector-" + device.name + "-warning", device.xj, page => {
                mouseClick(findChild(page, "handFrame0"))
                mouseClick(findChild(page, "scanButton"))
            })
            shoot(selectorComponent, "selector-" + device.name + "-chosen", device.xj, page => {
                mouseClick(findChild(page, "handFrame1"))
                mouseClick(findChild(page, "fingerFrame3"))
            })
            shoot(selectorComponent, "selector-" + device.name + "-help", device.xj, page => openHelp(page, "learnMoreButton", "fingerHelpSheet"),
                  page => closeHelp("fingerHelpSheet"))
        }

        for (let stage = 1; stage <= 5; ++stage) {
            shoot(scanComponent, "scan-ring-stage" + stage, 3, page => {
                page.scannedFingerName = "left hand index finger"
                page.currentProgress = stage
                page.fingerScanProgress = (stage * 5 - 2) / 25
            })
        }
        shoot(scanComponent, "scan-stick-stage3", 4, page => {
            page.scannedFingerName = "right hand thumb finger"
            page.currentProgress = 3
            page.fingerScanProgress = 12 / 25
        })
        shoot(scanComponent, "scan-ring-warning", 3, page => {
            page.scannedFingerName = "left hand index finger"
            page.currentProgress = 2
            page.fingerScanProgress = 7 / 25
            page.handleFailedFinger()
        })
        shoot(scanComponent, "scan-help", 3, page => openHelp(page, "notWorkingButton", "scanHelpSheet"),
              page => closeHelp("scanHelpSheet"))

        shoot(storingComponent, "storing-filling", 3, page => animationClock.step(4000))
        shoot(storingComponent, "storing-complete", 3, page => {
            animationClock.step(3000)
            page.commitComplete()
            animationClock.step(2100)
        })

        shoot(patternComponent, "pattern-step1", 3)
        shoot(patternComponent, "pattern-step1-warning", 3, page => mouseClick(findChild(page, "nextButton")))
        shoot(patternComponent, "pattern-step2-chosen", 3, page => {
            mouseClick(findChild(page, "patternOption0"))
            mouseClick(findChild(page, "nextButton"))
            page.selectionEnabled = true
            mouseClick(findChild(page, "patternOption2"))
            animationClock.step(12000)
        })
        shoot(patternComponent, "pattern-step3-waiting-low", 3, page => {
            mouseClick(findChild(page, "patternOption0"))
            mouseClick(findChild(page, "nextButton"))
            page.selectionEnabled = true
            mouseClick(findChild(page, "patternOption1"))
            mouseClick(findChild(page, "nextButton"))
            animationClock.step(26000)
        })
    }
}
