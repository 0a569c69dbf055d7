import QtQuick
import QtTest
import VaxonStyle as TS
import VaxonTutorials

// The three step flows as the user drives them: after every Next, Back or
// Close (the page's own buttons) the step shown, the one signal emitted or
// none, the header's title and the filled segments of the step bar.
TestCase {
    id: testCase
    name: "StepFlows"
    when: windowShown
    visible: true
    width: 393
    height: 800

    function cleanupTestCase() {
        controlsTestWindow.releaseResources(testCase)
        waitForRendering(testCase)
    }

    Rectangle { anchors.fill: parent; color: TS.VaxonStyleDefs.appBgColor }

    Component { id: batteryPage; BatteryCheckTutorial { width: testCase.width; height: testCase.height } }
    Component { id: fingerprintPage; FingerprintVerificationTutorial { width: testCase.width; height: testCase.height } }
    Component { id: fidoPage; FidoAuthenticatorTutorial { width: testCase.width; height: testCase.height } }

    readonly property var flows: ({
        battery: { component: batteryPage, titles: ["Check Device Battery", "Charge Levels", "Battery level while charging"] },
        fingerprint: { component: fingerprintPage, titles: ["1. Authenticate to your device", "2. Fingerprint match",
                                                            "3. Connection Modes", "4. Authenticated State"] },
        // The catalogue numbers the FIDO texts 2, 1, 3; they show as 1, 2, 3.
        fido: { component: fidoPage, titles: ["1. Using the device via Bluetooth", "2. Using the device via NFC",
                                              "3. Add the device as an authenticator for MFA"] },
    })

    // Each action: [button, step after it, signal it emits or ""].
    function test_steps_data() {
        return [
            { tag: "battery: back on step 1", flow: "battery", actions: [["back", 1, "wentBack"], ["back", 1, "wentBack"]] },
            { tag: "battery: through and past the end", flow: "battery",
              actions: [["next", 2, ""], ["next", 3, ""], ["next", 3, "wentNext"], ["next", 3, "wentNext"]] },
            { tag: "battery: back from step 3", flow: "battery",
              actions: [["next", 2, ""], ["next", 3, ""], ["back", 2, ""], ["back", 1, ""], ["back", 1, "wentBack"]] },
            { tag: "battery: close on each step", flow: "battery",
              actions: [["close", 1, "closed"], ["next", 2, ""], ["close", 2, "closed"], ["next", 3, ""], ["close", 3, "closed"]] },
            { tag: "fingerprint: through and past the end", flow: "fingerprint",
              actions: [["next", 2, ""], ["next", 3, ""], ["next", 4, ""], ["next", 4, "wentNext"], ["next", 4, "wentNext"]] },
            { tag: "fingerprint: back never below 1", flow: "fingerprint",
              actions: [["next", 2, ""], ["next", 3, ""], ["next", 4, ""], ["back", 3, ""], ["back", 2, ""], ["back", 1, ""],
                        ["back", 1, "wentBack"]] },
            { tag: "fingerprint: close on each step", flow: "fingerprint",
              actions: [["close", 1, "closed"], ["next", 2, ""], ["close", 2, "closed"], ["next", 3, ""], ["close", 3, "closed"],
                        ["next", 4, ""], ["close", 4, "closed"]] },
            { tag: "fido: through and past the end", flow: "fido",
              actions: [["next", 2, ""], ["next", 3, ""], ["next", 3, "wentNext"], ["next", 3, "wentNext"]] },
            { tag: "fido: back never below 1", flow: "fido",
              actions: [["next", 2, ""], ["back", 1, ""], ["back", 1, "wentBack"], ["next", 2, ""], ["next", 3, ""], ["back", 2, ""]] },
            { tag: "fido: close on each step", flow: "fido",
              actions: [["close", 1, "closed"], ["next", 2, ""], ["close", 2, "closed"], ["next", 3, ""], ["close", 3, "closed"]] },
        ]
    }

    function filledSegments(page) {
        const bar = findChild(page, "toolBarProgressBar")
        let filled = 0
        for (let i = 0; i < bar.divisionSteps; ++i) {
            const segment = findChild(bar, "segment" + i)
            const fill = findChild(segment, "fill")
            if (fill.visible && fill.width >= segment.width - 0.5)
                ++filled
        }
        return filled
    }

    function test_steps(data) {
        const flow = flows[data.flow]
        const page = createTemporaryObject(flow.component, testCase)
        waitForRendering(page)
        const emitted = []
        for (const name of ["wentBack", "closed", "wentNext"])
            page[name].connect(() => emitted.push(name))
        const toolbar = findChild(page, "stepToolbar")
        compare(page.stepIndex, 1)
        compare(page.tutorialStepCount, flow.titles.length)
        compare(findChild(page, "toolBarProgressBar").divisionSteps, flow.titles.length)
        compare(toolbar.pageTitle, flow.titles[0])

        for (const [button, step, signal] of data.actions) {
            emitted.length = 0
            const target = button === "next" ? findChild(page, "nextButton")
                         : findChild(toolbar, button === "back" ? "leftButtonLoader" : "rightButtonLoader").item
            verify(target && target.visible, button + " button shown")
            mouseClick(target)
            const what = button + " to step " + step
            compare(page.stepIndex, step, what)
            compare(emitted, signal ? [signal] : [], what)
            compare(toolbar.pageTitle, flow.titles[step - 1], what)
            compare(findChild(page, "primaryStack").currentIndex, step, what)
            // The bar runs on to its new value in its own short animation.
            tryVerify(() => filledSegments(page) === step, 2000, what + ": " + filledSegments(page) + " segments filled")
        }
    }

    function test_titleForIndex_data() {
        return [
            { tag: "battery", flow: "battery" },
            { tag: "fingerprint", flow: "fingerprint" },
            { tag: "fido", flow: "fido" },
        ]
    }

    // Titles by index: the step's own, empty outside the steps; a "%1"
    // stands for the step number the header fills in.
    function test_titleForIndex(data) {
        const flow = flows[data.flow]
        const page = createTemporaryObject(flow.component, testCase)
        for (let i = 1; i <= flow.titles.length; ++i)
            compare(page.pageTitleForIndex(i).replace("%1", i), flow.titles[i - 1])
        for (const outside of [0, -1, flow.titles.length + 1, 99])
            compare(page.pageTitleForIndex(outside), "", "index " + outside)
    }

    function test_fingerprintFirstBackButton() {
        const page = createTemporaryObject(fingerprintPage, testCase, { firstBackButtonVisible: false })
        const toolbar = findChild(page, "stepToolbar")
        verify(!findChild(toolbar, "leftButtonLoader").item, "no back button on step 1")
        page.goNext()
        verify(findChild(toolbar, "leftButtonLoader").item, "back button on step 2")
    }

    // The link button hands the maker's integrations page to the desktop's
    // URL handler (recorded here, no browser) on every press; the page stays.
    function test_integrationsLink() {
        const page = createTemporaryObject(fidoPage, testCase)
        page.goNext()
        page.goNext()
        gettingStartedWorld.clearOpenedUrls()
        const button = findChild(page, "integrationsButton")
        waitForRendering(page)
        compare(button.text, "<b>See full list of FIDO supported services</b>")
        mouseClick(button)
        mouseClick(button)
        const address = gettingStartedWorld.webSite + "/integrations"
        verify(address.startsWith("http://127.0.0.1:"), address)
        tryCompare(gettingStartedWorld, "openedUrls", [address, address])
        compare(page.stepIndex, 3)
    }
}
