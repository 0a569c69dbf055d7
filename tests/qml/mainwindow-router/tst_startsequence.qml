import QtQuick
import QtTest
import "../mainwindow"

// The start sequence of the real root window, from the splash page to the home
// page, for each first-run state. Each step acts on the page on top; the row
// lists the stack (bottom first) after every step.
MainWindowCase {
    name: "StartSequence"

    function act(step) {
        switch (step) {
        case "timer": fireSplashTimer(); break
        case "start": clickButton(topPage(), "letsGetStartedButton"); break
        case "continue": clickButton(topPage(), "continueButton"); break
        case "accept":
            tickBox(topPage(), "licenceBox")
            tickBox(topPage(), "privacyBox")
            clickButton(topPage(), "continueButton")
            break
        case "pairingComplete": fakes.ringPairController.pairingComplete(); break
        case "finished": clickButton(topPage(), "mainButton"); break
        case "factoryReset": topPage().factoryResetClicked(); break
        case "bluetoothOn": fakes.bluetoothStateManager.bluetoothState = 4; break
        default: fail("unknown step " + step)
        }
    }

    function test_sequence_data() {
        return [
            { tag: "first start", world: {},
              steps: [["timer", ["splashScreen"]],
                      ["start", ["splashScreen", "languageOnboarding"]],
                      ["continue", ["splashScreen", "languageOnboarding", "eulaPage"]],
                      ["accept", ["splashScreen", "languageOnboarding", "eulaPage", "pairDeviceFlow"]],
                      ["pairingComplete", ["splashScreen", "languageOnboarding", "eulaPage", "allDonePage"]],
                      ["finished", ["homePage"]]] },
            { tag: "paired and onboarded", world: { paired: true, onboarded: true, eulaAccepted: true },
              steps: [["timer", ["homePage"]]] },
            { tag: "paired, not onboarded", world: { paired: true, eulaAccepted: true },
              steps: [["timer", ["splashScreen", "languageOnboarding"]],
                      ["continue", ["splashScreen", "languageOnboarding", "pairDeviceFlow"]]] },
            { tag: "licence accepted, not onboarded", world: { eulaAccepted: true, tosAccepted: true },
              steps: [["timer", ["splashScreen"]],
                      ["start", ["splashScreen", "languageOnboarding"]],
                      ["continue", ["splashScreen", "languageOnboarding", "pairDeviceFlow"]]] },
            { tag: "bluetooth off, factory reset", world: { paired: true, onboarded: true, bluetoothOff: true },
              steps: [["timer", ["homePage"]],
                      ["factoryReset", ["bluetoothAccessScreen"]],
                      ["bluetoothOn", ["factoryResetFlow"]]] },
            { tag: "update pending after pairing",
              world: { onboarded: true, eulaAccepted: true, bluetoothOff: true, pendingUpdate: true },
              steps: [["start", ["splashScreen", "pairDeviceFlow"]],
                      ["pairingComplete", ["splashScreen", "allDonePage"]],
                      ["finished", ["bluetoothAccessScreen"]],
                      ["bluetoothOn", ["otaFlow"]]] },
        ]
    }

    function test_sequence(data) {
        createWindow(data.world)
        expectStack(["splashScreen"], "start")
        for (const [step, expected] of data.steps) {
            act(step)
            expectStack(expected, step)
        }
    }

    function test_onboardingIsStored() {
        createWindow({ eulaAccepted: true })
        act("start")
        expectStack(["splashScreen", "languageOnboarding"])
        verify(!settings.languageOnboardingCompleted)
        act("continue")
        tryVerify(() => settings.languageOnboardingCompleted)
    }

    function test_pendingUpdateConsumedOnce() {
        createWindow({ paired: true, onboarded: true, pendingUpdate: true })
        act("timer")
        expectStack(["otaFlow"])
        compare(fakes.ringPairController.calls, ["consumePendingUnifiedUpdateAfterPair"])
    }

    function test_pairingFlowDrivesController() {
        createWindow({ onboarded: true, eulaAccepted: true })
        act("start")
        expectStack(["splashScreen", "pairDeviceFlow"])
        compare(fakes.ringPairController.calls, ["beginFlow"])
        act("pairingComplete")
        expectStack(["splashScreen", "allDonePage"])
        compare(fakes.ringPairController.calls, ["beginFlow", "terminateFlow"])
    }
}
