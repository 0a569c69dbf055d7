import QtQuick
import QtTest
import VaxonPlatform as TP

// Every type of the style, controls and platform modules, made once on the
// root context that start-up builds: a page that reaches for a root-context
// object or property the real one lacks warns here.
TestCase {
    id: testCase
    name: "RealRootContext"
    when: windowShown
    width: 420
    height: 800

    Item {
        id: host
        anchors.fill: parent
    }

    function init() {
        qmlWarnings.clear()
    }

    function makeEach(module) {
        const names = moduleTypes.typesOf(module, false)
        verify(names.length > 0, module + " lists no types")
        for (let i = 0; i < names.length; ++i) {
            const source = "import QtQuick; import QtQuick.Controls; import " + module + "; " + names[i] + " {}"
            let object = null
            try {
                object = Qt.createQmlObject(source, host, module + "/" + names[i])
            } catch (error) {
                fail(module + "." + names[i] + ": " + error.message)
            }
            verify(object, module + "." + names[i])
            wait(0)
            object.destroy()
        }
        const singletons = moduleTypes.typesOf(module, true)
        for (let j = 0; j < singletons.length; ++j) {
            const holder = Qt.createQmlObject("import QtQuick; import " + module + "; QtObject { property var s: "
                                              + singletons[j] + " }", host, module + "/" + singletons[j])
            verify(holder.s, module + "." + singletons[j])
            holder.destroy()
        }
        wait(0)
        compare(qmlWarnings.lines(), [], module)
    }

    function test_rootContextObjects() {
        verify(settings.isDesktopApp)
        verify(ColorId.LightBlue === ColorId.PrimaryBlue)
        verify(ring)
        verify(sysTrayController)
        verify(sysNotificationManager.notificationPermissionAsked)
        compare(EXTERNAL_RELEASE, true)
        verify(vaxonAppImpl)
    }

    // The registration toast and the sign-in dialog's state reach the
    // controllers start-up made.
    function test_webServiceControllers() {
        compare(loginController.flowState, 0)
        verify(!loginController.userLoggedIn)
        verify(!registrationController.registrationInProgress)
        const item = Qt.createQmlObject("import VaxonControls; AppRegistrationUi {}", host, "registration")
        registrationController.registrationFinished()
        const notifier = findChild(item, "registrationNotifier")
        verify(notifier)
        tryCompare(notifier, "opened", true, 1000)
        compare(notifier.text, "Configuration updated")
        item.destroy()
    }

    function test_styleTypes() { makeEach("VaxonStyle") }
    function test_controlsTypes() { makeEach("VaxonControls") }
    function test_platformTypes() {
        makeEach("VaxonPlatform")
        verify(TP.InputMethodHelper.devicePixelRatio === 1.0)
        const item = Qt.createQmlObject("import QtQuick; import VaxonPlatform; Item { ImHelper.applyPlatformFixes: true;"
                                        + " property bool fixes: ImHelper.applyPlatformFixes }", host, "imhelper")
        verify(item.fixes)
        item.destroy()
    }
}
