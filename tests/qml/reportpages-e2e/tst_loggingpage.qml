import QtQuick
import QtQuick.Controls
import QtTest
import VaxonStyle as Style
import VaxonApp
import "../shared/picturecheck.js" as Picture

// The device logging page with its own controller on the paired virtual
// ring and the local translation and log services; the live log goes to a
// netcat listener; the address is kept in the persistent store.
TestCase {
    id: testCase
    name: "LoggingPageEndToEnd"
    when: windowShown
    visible: true
    width: 393
    height: 852

    Style.VaxonAppBackground { anchors.fill: parent }

    Component {
        id: pageComponent
        ZoraRiraru { width: testCase.width; height: testCase.height }
    }

    function shoot(page, name) {
        wait(100)
        const window = testCase.Window.window.contentItem
        const image = grabImage(window)
        const wrong = Picture.pageProblem(image, window, { overlay: Overlay.overlay, ink: pictureInk })
        verify(wrong === "", name + ": " + wrong)
        if (screenshotDir !== "")
            image.save(screenshotDir + "/logging-" + name + ".png")
    }

    function test_invalidAddresses_data() {
        return [ { tag: "host", address: "host" }, { tag: "a:b:c", address: "a:b:c" } ]
    }

    function test_invalidAddresses(data) {
        const page = createTemporaryObject(pageComponent, testCase)
        findChild(page, "addressField").text = data.address
        findChild(page, "connectButton").clicked()
        const notifier = findChild(page, "miniNotifier")
        tryVerify(() => notifier.opened)
        compare(notifier.text, "Invalid address")
        verify(findChild(page, "addressField").enabled)
        verify(findChild(page, "includeAppLogsCheckBox").enabled)
        compare(findChild(page, "connectButton").text, "Connect")
        shoot(page, "invalid-address")
    }

    // Without a paired device the run asks for a device; with none near, the
    // page gives up after its device-search time (300 ms here).
    function test_deviceSearchGivesUp() {
        settings.ringDiscoveryTimeout = 300
        e2eWorld.setPaired(false)
        e2eWorld.setAdvertising(false)
        const page = createTemporaryObject(pageComponent, testCase)
        const layout = findChild(page, "stackLayout")
        const timer = findChild(page, "deviceLookupTimer")
        findChild(page, "startButton").clicked()
        tryCompare(layout, "currentIndex", 1, 10000)
        verify(timer.running)
        compare(timer.interval, 300)
        shoot(page, "device-search")
        tryCompare(layout, "currentIndex", 0, 5000)
        const controller = page.controller
        tryVerify(() => findChild(page, "startButton").enabled)
        compare(findChild(page, "statusText").text, "Status: <b>Searching for ring</b>", "the last status stays")
        e2eWorld.setAdvertising(true)
        e2eWorld.setPaired(true)
        settings.ringDiscoveryTimeout = 30000
    }

    // "Start" walks the status texts to the end while the listener reads the run.
    function test_runStreamedToTheListener() {
        e2eWorld.setPaired(true)
        e2eWorld.setOnCharger(true)
        e2eWorld.fillLog(2)
        const port = e2eWorld.startListener()
        verify(port > 0)
        const page = createTemporaryObject(pageComponent, testCase)
        const status = findChild(page, "statusText")
        compare(status.text, "Status: <b>Disconnected</b>")
        shoot(page, "first-run")
        const address = "127.0.0.1:" + port
        findChild(page, "addressField").text = address
        findChild(page, "connectButton").clicked()
        const controller = page.controller
        tryVerify(() => controller.loggerConnected, 10000)
        compare(page.loggerAddress, address)
        verify(!findChild(page, "addressField").enabled)
        verify(!findChild(page, "includeAppLogsCheckBox").enabled)
        compare(findChild(page, "connectButton").text, "Disconnect")
        tryVerify(() => e2eWorld.listenerText().indexOf("Logger connected") >= 0, 10000)

        const seen = []
        const start = findChild(page, "startButton")
        const record = () => { if (seen[seen.length - 1] !== status.text) seen.push(status.text) }
        status.textChanged.connect(record)
        start.clicked()
        verify(!start.enabled, "a second run cannot start")
        shoot(page, "running")
        tryVerify(() => status.text === "Status: <b>Log upload finished</b>", 60000, status.text)
        status.textChanged.disconnect(record)
        verify(start.enabled)
        const expected = ["Status: <b>Searching for ring</b>", "Status: <b>Downloading ...</b>",
                          "Status: <b>Uploading log ...</b>", "Status: <b>Log upload finished</b>"]
        let at = 0
        for (const text of seen) {
            if (text === expected[at])
                ++at
        }
        compare(at, expected.length, seen.join(" | "))
        verify(seen.some(t => t.startsWith("Status: <b>Connecting to: ")), seen.join(" | "))
        compare(findChild(page, "serialText").text, "Device serial: <b>VX0001</b>")
        shoot(page, "finished")
        tryVerify(() => e2eWorld.listenerText().indexOf("Upload finished") >= 0, 10000, e2eWorld.listenerText())
        const heard = e2eWorld.listenerText()
        verify(heard.indexOf("Downloading logs...") >= 0, heard)
        verify(heard.indexOf("Serial number: VX0001") >= 0, heard)

        findChild(page, "connectButton").clicked()
        verify(!controller.loggerConnected)
        verify(findChild(page, "addressField").enabled)
        e2eWorld.stopListener()

        // The address outlives the page: in the store file, and in a new page.
        page.destroy()
        wait(0)
        const stored = e2eWorld.storedPreferenceHex("qmlprefs.zoraRiraru.loggerAddress")
        verify(stored.length > 0, "the sqlite3 shell finds the row")
        let utf16 = ""
        for (const ch of address)
            utf16 += "00" + ch.charCodeAt(0).toString(16).toUpperCase()
        verify(stored.indexOf(utf16) >= 0, stored)
        const again = createTemporaryObject(pageComponent, testCase)
        compare(findChild(again, "addressField").text, address)
    }
}
