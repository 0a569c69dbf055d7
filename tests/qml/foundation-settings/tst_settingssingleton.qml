import QtQuick
import QtTest
import brain 1.0

TestCase {
    name: "SettingsSingleton"

    SignalSpy {
        id: languageSpy
        target: Settings
        signalName: "currentLanguageChanged"
    }

    Item {
        id: page
        property int margin: 8
        // A page that keeps the bottom spacing free, as the style pages do.
        property int bottomSpace: Settings.bottomSpacing + margin
    }

    function test_constantsForPages() {
        compare(Settings.gutterSize, 20)
        compare(Settings.isDesktopApp, true)
        compare(Settings.isWindows, true)
        compare(Settings.isAndroid, false)
        compare(Settings.ringDiscoveryTimeout, 30000)
        compare(Settings.androidSdkVersion, -1)
        compare(Settings.internetConnectTimeout, 3000)
        compare(Settings.isIOS, false)
        compare(Settings.isMacOS, false)
        compare(Settings.isAndroidLegacyBluetooth, false)
        compare(Settings.keepAliveInterval, 5000)
        // https, or the loopback address the test environment points the release service at.
        verify(/^(https:\/\/|http:\/\/127\.0\.0\.1[:\/])/.test(Settings.serverEndpoint), Settings.serverEndpoint)
    }

    function test_languageWrittenFromQml() {
        const other = Settings.currentLanguage === "fr_CA" ? "en" : "fr_CA"
        languageSpy.clear()
        Settings.currentLanguage = other
        compare(Settings.currentLanguage, other)
        compare(languageSpy.count, 1)
        Settings.currentLanguage = other
        compare(languageSpy.count, 1)
    }

    function test_bottomSpacingReachesBindings() {
        compare(page.bottomSpace, Settings.bottomSpacing + 8)
        const before = Settings.bottomSpacing
        Settings.bottomSpacing = before + 10
        compare(page.bottomSpace, before + 18)
        Settings.bottomSpacing = before
    }

    function test_devEndpointCannotBeSwitchedOn() {
        Settings.useDevPopsEndpoint = true
        compare(Settings.useDevPopsEndpoint, false)
    }
}
