import QtQuick
import QtTest

// The security-key tutorial shown by a host the way a flow would: the host
// numbers the steps along the chosen path, branches on the device choice,
// and gets back, close, the login tutorial and the integrations address.
ServiceTestCase {
    id: testCase
    name: "ServiceTutorialHost"

    Component { id: hostComponent; ServiceTutorialsHost { width: testCase.width; height: testCase.height } }

    function cleanup() { openedAddresses.clear() }
    function cleanupTestCase() { releasePictures() }

    function shown(host) { return host.stack.currentItem }

    function makeHost() {
        const host = createTemporaryObject(hostComponent, testCase)
        const spies = spyOn(host, ["exited", "loginTutorialAsked", "supportAsked"])
        waitForRendering(host)
        return { host: host, spies: spies }
    }

    function choose(host, path) {
        const page = shown(host)
        waitForItemPolished(findChild(page, "mainColumnWrap"))
        mouseClick(findChild(page, path + "Choice"))
        compare(page.selectedPath, path)
    }

    function pressNext(host) {
        const page = shown(host)
        waitForItemPolished(findChild(page, "nextButton").parent)
        mouseClick(findChild(page, "nextButton"))
    }

    // Each row: the path, then every page with (currentStep, divisionSteps).
    function test_walk_data() {
        return [
            { tag: "phone", path: "mobile", pages: [
                ["checkService", 1, 5], ["selectDevice", 2, 5], ["addYourDevicePhone", 3, 5],
                ["addAuthPhone", 4, 5], ["confirmAuthPhone", 5, 5]] },
            { tag: "desktop", path: "desktop", pages: [
                ["checkService", 1, 7], ["selectDevice", 2, 7], ["pluginNfcReader", 3, 7],
                ["downloadDesktopApp", 4, 7], ["addAuthDesktop", 5, 7], ["addDeviceDesktop", 6, 7],
                ["confirmAuthDesktop", 7, 7]] },
        ]
    }

    // To the success page and back again to the start; the choice is still
    // marked when the user comes back to it.
    function test_walk(data) {
        const world = makeHost(), host = world.host
        compare(shown(host).objectName, "checkService")

        // Integrations address: recorded, never opened.
        mouseClick(findChild(shown(host), "secondButton"))
        compare(openedAddresses.urls, [openedAddresses.webSite + "/integrations"])

        pressNext(host)
        compare(shown(host).objectName, "selectDevice")
        pressNext(host)
        compare(shown(host).objectName, "selectDevice", "no choice: stays")
        choose(host, data.path)
        pressNext(host)

        for (let i = 2; i < data.pages.length; ++i) {
            compare(shown(host).objectName, data.pages[i][0])
            pressNext(host)
        }
        compare(shown(host).objectName, "success")
        // Every page on the stack carries its number along the chosen path.
        compare(host.stack.depth, data.pages.length + 1)
        for (let i = 0; i < data.pages.length; ++i) {
            const page = host.stack.get(i)
            compare(JSON.stringify([page.objectName, page.currentStep, page.divisionSteps]),
                    JSON.stringify(data.pages[i]))
            compare(filledSegments(page), { segments: data.pages[i][2], filled: data.pages[i][1] })
        }

        // And back again: from the success page to the last step, then step
        // by step to the first.
        mouseClick(findChild(shown(host).header, "leftButtonLoader").item)
        for (let i = data.pages.length - 1; i > 0; --i) {
            const page = shown(host)
            compare(page.objectName, data.pages[i][0])
            if (page.objectName === "selectDevice")
                compare(page.selectedPath, data.path, "the choice is kept")
            waitForItemPolished(page.header)
            mouseClick(backButton(page))
        }
        compare(shown(host).objectName, "checkService")
        compare(world.spies.exited.count, 0)
        mouseClick(backButton(shown(host)))
        compare(world.spies.exited.count, 1)
        compare(world.spies.exited.signalArguments[0][0], "back")
    }

    // Choosing the other path on the way back renumbers every step.
    function test_otherPathRenumbers() {
        const host = makeHost().host
        pressNext(host)
        choose(host, "mobile")
        pressNext(host)
        compare(shown(host).objectName, "addYourDevicePhone")
        compare(host.stack.get(0).divisionSteps, 5)
        mouseClick(backButton(shown(host)))
        choose(host, "desktop")
        pressNext(host)
        compare(shown(host).objectName, "pluginNfcReader")
        compare([shown(host).currentStep, shown(host).divisionSteps], [3, 7])
        compare(host.stack.get(0).divisionSteps, 7)
        compare(filledSegments(host.stack.get(1)), { segments: 7, filled: 2 })
    }

    // Close from any step, Close and the login tutorial from the success page
    // reach the host.
    function test_leaving() {
        const world = makeHost(), host = world.host
        pressNext(host)
        mouseClick(closeButton(shown(host)))
        compare(world.spies.exited.count, 1)
        compare(world.spies.exited.signalArguments[0][0], "close")

        choose(host, "desktop")
        for (let i = 0; i < 6; ++i)
            pressNext(host)
        compare(shown(host).objectName, "success")
        mouseClick(findChild(shown(host), "loginTutorialButton"))
        compare(world.spies.loginTutorialAsked.count, 1)
        mouseClick(findChild(shown(host), "closeButton"))
        compare(world.spies.exited.count, 2)
        compare(world.spies.exited.signalArguments[1][0], "close")
        compare(world.spies.supportAsked.count, 0)
    }
}
