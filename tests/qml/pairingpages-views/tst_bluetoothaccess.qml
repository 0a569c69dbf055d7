import QtQuick
import QtQuick.Controls
import QtTest
import brain
import VaxonApp

// The Bluetooth access screen on the real Bluetooth state manager over the
// simulated adapter and access answer ("pairingWorld").
TestCase {
    id: testCase
    name: "BluetoothAccessScreen"
    when: windowShown
    // A test case is hidden by default; its items must be shown to take input.
    visible: true

    // Frees the pictures drawn here while the window still exists.
    function cleanupTestCase() {
        controlsTestWindow.releaseResources(testCase)
        waitForRendering(testCase)
    }
    width: 400
    height: 800

    Component {
        id: screenComponent
        BluetoothAccessScreen {
            width: testCase.width
            height: testCase.height
        }
    }

    property var page: null
    property int quits: 0
    property int goodToGo: 0
    property int aborts: 0

    function init() {
        quits = 0
        goodToGo = 0
        aborts = 0
        pairingWorld.setPowerOnRefused(false)
        pairingWorld.setAdapterOn(true)
        if (bluetoothStateManager.bluetoothState < BluetoothStateManager.PoweredOff)
            pairingWorld.restartBluetoothState("granted")
        tryCompare(bluetoothStateManager, "bluetoothState", BluetoothStateManager.PoweredOn)
    }

    function cleanup() {
        if (page)
            page.destroy()
        page = null
        pairingWorld.setPowerOnRefused(false)
        pairingWorld.setAdapterOn(true)
        wait(0)
    }

    function create(properties) {
        page = createTemporaryObject(screenComponent, testCase, Object.assign({
            quitApplication: function () { testCase.quits += 1 } }, properties || {}))
        verify(page)
        page.bluetoothGoodToGo.connect(() => testCase.goodToGo += 1)
        page.bluetoothAbort.connect(() => testCase.aborts += 1)
        waitForRendering(page)
        return page
    }

    function button() { return findChild(page, "actionButton") }
    function text(name) { return findChild(page, name).text }

    // The adapter off, then the state manager's view of it.
    function adapterOff() {
        pairingWorld.setAdapterOn(false)
        tryCompare(bluetoothStateManager, "bluetoothState", BluetoothStateManager.PoweredOff)
    }

    function clickWhenEnabled() {
        tryVerify(() => button().enabled, 1000, "the button is enabled")
        mouseClick(button())
    }

    function test_viewPerState_data() {
        return [
            { tag: "not asked", access: "undecided", state: BluetoothStateManager.NotDetermined,
              view: "AllowBluetooth", title: "Allow Bluetooth access", button: "Got it",
              description: "To enable communication with your device, please grant Bluetooth permission.\n\nVaxon does not use this permission for any other purpose",
              image: "Type-Bluetooth-Active.png" },
            { tag: "off", access: "granted", adapterOff: true, state: BluetoothStateManager.PoweredOff,
              view: "BluetoothOff", title: "Turn on Bluetooth on your phone", button: "Turn Bluetooth on",
              description: "Please turn Bluetooth on to connect with your Vaxon device and proceed.",
              image: "Type-Bluetooth-Notification.png" },
        ]
    }

    function test_viewPerState(data) {
        if (data.adapterOff)
            pairingWorld.setAdapterOn(false)
        pairingWorld.restartBluetoothState(data.access)
        tryCompare(bluetoothStateManager, "bluetoothState", data.state)
        create()
        compare(page.state, data.view)
        compare(text("title"), data.title)
        compare(text("description"), data.description)
        compare(button().text, data.button)
        verify(String(findChild(page, "viewImage").source).endsWith(data.image))
        verify(!findChild(page, "closeAppButton").visible)
    }

    function test_deniedAndPowerOnDeniedViews() {
        // A refused access question.
        pairingWorld.restartBluetoothState("undecided", false)
        create()
        compare(page.state, "AllowBluetooth")
        clickWhenEnabled()
        tryCompare(bluetoothStateManager, "bluetoothState", BluetoothStateManager.Denied)
        compare(page.state, "BluetoothDenied")
        compare(text("title"), "Allow Bluetooth access")
        compare(text("description"), "The app needs permission to discover and communicate with your Vaxon device.")
        compare(button().text, "Go to settings")
        verify(String(findChild(page, "viewImage").source).endsWith("Type-Bluetooth-Inactive.png"))
        compare(goodToGo, 0)
        page.destroy()
        page = null
        pairingWorld.restartBluetoothState("granted")
        tryCompare(bluetoothStateManager, "bluetoothState", BluetoothStateManager.PoweredOn)
    }

    function test_grantWhenAskedGoesOn() {
        pairingWorld.restartBluetoothState("undecided", true)
        const requests = pairingWorld.accessRequests()
        create()
        clickWhenEnabled()
        tryCompare(testCase, "goodToGo", 1)
        compare(pairingWorld.accessRequests(), requests + 1)
        // The view stays until the owner replaces the page.
        compare(page.state, "AllowBluetooth")
    }

    function test_buttonWaits100msAfterCreationAndEachClick() {
        adapterOff()
        create()
        const timer = findChild(page, "enableTimer")
        compare(timer.interval, 100)
        verify(!button().enabled)
        verify(timer.running)
        mouseClick(button())
        compare(bluetoothStateManager.bluetoothState, BluetoothStateManager.PoweredOff)
        // The timer's own expiry enables it.
        timer.stop()
        timer.triggered()
        verify(button().enabled)
        pairingWorld.setPowerOnRefused(true)
        mouseClick(button())
        verify(!button().enabled)
        verify(timer.running)
        mouseClick(button())
        tryCompare(bluetoothStateManager, "bluetoothState", BluetoothStateManager.PowerOnDenied)
        timer.stop()
        timer.triggered()
        verify(button().enabled)
    }

    function test_turnOnThenAdapterOn() {
        adapterOff()
        pairingWorld.setPowerOnRefused(true)
        create()
        clickWhenEnabled()
        // The adapter refuses: the state manager waits in PowerOnDenied.
        tryCompare(page, "state", "BluetoothOnDenied")
        compare(bluetoothStateManager.bluetoothState, BluetoothStateManager.PowerOnDenied)
        compare(text("title"), "Turn on Bluetooth on your phone")
        compare(text("description"), "Please enable Bluetooth in Settings or the Command Center to connect with your Vaxon device and proceed.")
        compare(button().text, "Go to settings")
        compare(goodToGo, 0)
        // "Go to settings" opens the desktop's settings, on the next turn.
        const opened = pairingWorld.settingsOpenCount
        clickWhenEnabled()
        compare(pairingWorld.settingsOpenCount, opened)
        tryCompare(pairingWorld, "settingsOpenCount", opened + 1)
        // The user switches the adapter on there.
        pairingWorld.setAdapterOn(true)
        tryCompare(testCase, "goodToGo", 1)
        compare(page.state, "BluetoothOnDenied")
        compare(text("title"), "Turn on Bluetooth on your phone")
        wait(50)
        compare(goodToGo, 1)
        compare(aborts, 0)
    }

    function test_turnOnAcceptedByTheAdapter() {
        adapterOff()
        create()
        clickWhenEnabled()
        tryCompare(testCase, "goodToGo", 1)
        verify(pairingWorld.adapterOn())
        compare(page.state, "BluetoothOnDenied")
    }

    function test_bluetoothOffVariant() {
        adapterOff()
        create({
            bluetoothOffTitle: "Oops, it looks like Bluetooth is off",
            bluetoothOffDescription: "To continue and connect to your device, please turn Bluetooth on in your phone Settings.",
            bluetoothOffButton: "Enable Bluetooth",
            bluetoothOffIcon: Qt.resolvedUrl("qrc:/qt/qml/VaxonApp/resources/app/Type-Bluetooth-Inactive.png"),
            closeAppButtonVisible: true
        })
        compare(text("title"), "Oops, it looks like Bluetooth is off")
        compare(button().text, "Enable Bluetooth")
        verify(String(findChild(page, "viewImage").source).endsWith("Type-Bluetooth-Inactive.png"))
        const close = findChild(page, "closeAppButton")
        verify(close.visible)
        compare(close.text, "Close the app")
        mouseClick(close)
        // The quit comes on the next turn, once.
        compare(quits, 0)
        tryCompare(testCase, "quits", 1)
    }

    function test_backAbortsInEveryView() {
        adapterOff()
        create()
        findChild(page, "goBackButton").clicked()
        page.goBack()
        compare(aborts, 2)
        compare(goodToGo, 0)
    }

    function test_otherStatesOnlyChangeTheView() {
        create()
        // Created while on: the base view, nothing emitted.
        compare(page.state, "")
        compare(goodToGo, 0)
        adapterOff()
        compare(page.state, "BluetoothOff")
        compare(goodToGo, 0)
        pairingWorld.setAdapterOn(true)
        tryCompare(testCase, "goodToGo", 1)
        compare(page.state, "BluetoothOff")
    }
}
