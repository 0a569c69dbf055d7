import QtQuick
import QtQuick.Controls
import QtTest
import VaxonStyle as TS
import VaxonTutorials
import "../shared/picturecheck.js" as Picture

// The help sheets of the how-tos, open over their pages and grabbed (saved
// to the screenshot folder when one is given). A sheet's list text is a whole
// HTML document: it must be shown as rich text, or its style sheet prints.
TestCase {
    id: testCase
    name: "HowToHelpSheets"
    when: windowShown
    visible: true
    width: 393
    height: 800

    function cleanupTestCase() {
        controlsTestWindow.releaseResources(testCase)
        waitForRendering(testCase)
    }

    Rectangle { anchors.fill: parent; color: TS.VaxonStyleDefs.appBgColor }

    Component { id: bluetoothPage; TurnOnBluetoothTutorial { width: testCase.width; height: testCase.height } }
    Component { id: authPage; AuthTutorial { width: testCase.width; height: testCase.height } }
    Component { id: chargePage; ChargeTutorial { width: testCase.width; height: testCase.height } }
    Component { id: nfcPage; NfcTutorial { width: testCase.width; height: testCase.height } }

    function save(name) {
        waitForRendering(testCase)
        const image = grabImage(testCase)
        const wrong = Picture.pageProblem(image, testCase, { overlay: Overlay.overlay, ink: pictureInk })
        verify(wrong === "", name + ": " + wrong)
        if (screenshotDir)
            image.save(screenshotDir + "/gettingstarted-" + name + ".png")
    }

    function test_helpSheets_data() {
        return [
            { tag: "auth", component: authPage },
            { tag: "charge", component: chargePage },
            { tag: "nfc", component: nfcPage },
            { tag: "bluetooth", component: bluetoothPage },
        ]
    }

    function test_helpSheets(data) {
        const page = createTemporaryObject(data.component, testCase)
        let sheet
        if (data.tag === "bluetooth") {
            mouseClick(findChild(page.stackView.currentItem, "yesButton"))
            tryVerify(() => !page.stackView.busy)
            sheet = findChild(page, "ringAlreadySetUpHelp")
            sheet.open()
        } else {
            sheet = page.helpPopup
            sheet.open()
        }
        tryCompare(sheet, "opened", true)
        // The sheet scales and fades in as it opens.
        // The easing can stop a hair off 1 (1.00000000000097 seen).
        tryVerify(() => Math.abs(sheet.opacity - 1) < 1e-6 && Math.abs(sheet.scale - 1) < 1e-6, 20000,
                  "opacity " + sheet.opacity + ", scale " + sheet.scale)
        for (const name of ["helpText", "helpBody"]) {
            const text = findChild(sheet.contentItem, name)
            if (text) {
                compare(text.textFormat, Text.RichText, name)
                verify(text.text.indexOf("<style>") >= 0)
                verify(text.text.indexOf("<li>") >= 0)
            }
        }
        save("help-" + data.tag)
        sheet.close()
        tryCompare(sheet, "visible", false)
    }
}
