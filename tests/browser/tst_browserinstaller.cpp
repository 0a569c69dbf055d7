/*
 * Tests registering the proxy program with each browser's native-messaging folder under the home
 * folder. `init` clears the browser folders and any leftover manifest copies. It then builds fresh
 * settings and a fresh installer, and records every failure notification in `m_notified`. Each
 * test switches browsers on and off through the installer. It checks the registration file with
 * jq, checks the manifest copy kept for each browser, and checks that switching off removes both
 * files. Firefox and Tor share one registration file, so that file lives until both are off.
 * Further tests cover a custom location, an unusable location, a vaxon.ini beside the program, and
 * extension identifiers taken from environment variables.
 */
#include "browser/browserhelperinstaller.h"
#include "browser/browsersettings.h"
#include "browsertestsupport.h"
#include "constants.h"
#include "persistentappstatestorage.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QtTest>

namespace {

// jq judges a file: true when the filter's result is true.
bool jqHolds(const QString &file, const QString &filter, QByteArray *output = nullptr)
{
    // With -e, jq exits with 0 only when the filter's last output is neither false nor null. A
    // missing file, a parse error or a false result therefore all give a non-zero code.
    QProcess jq;
    jq.start(QStringLiteral("jq"), {QStringLiteral("-e"), filter, file});
    // A jq that cannot start, or does not end within 30 seconds, counts as a failed check, and
    // `output` is left untouched.
    if (!jq.waitForFinished(30000))
        return false;
    if (output)
        *output = jq.readAllStandardOutput() + jq.readAllStandardError();
    return jq.exitStatus() == QProcess::NormalExit && jq.exitCode() == 0;
}

// A missing or unreadable file reads as an empty array, so two missing files compare equal.
QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

const QString originsFilter = QStringLiteral(
    "(keys == [\"allowed_origins\",\"description\",\"name\",\"path\",\"type\"]) and "
    "(.allowed_origins | length == 2 and all(startswith(\"chrome-extension://\") and endswith(\"/\")))");
// The Firefox-style manifest has the same shape but carries `allowed_extensions`, and that list
// must hold exactly this one identifier.
const QString extensionsFilter = QStringLiteral(
    "(keys == [\"allowed_extensions\",\"description\",\"name\",\"path\",\"type\"]) and "
    "(.allowed_extensions == [\"browser-bridge@vaxonring.com\"])");
// These fields must hold for every browser. Each test joins this filter with " and " to one of the
// two shape filters above.
const QString commonFilter = QStringLiteral(
    ".name == \"com.vaxonring.app_browser\" and .type == \"stdio\" and "
    ".description == \"Vaxon companion app browser integration\" and "
    "(.path | endswith(\"/vaxon-app-browser-proxy\"))");

} // namespace

// Registration of the proxy program with each browser over a temporary home.
class TestBrowserInstaller : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { useAppIdentity(); }
    void init();
    void eachBrowser_data();
    void eachBrowser();
    void firefoxAndTorShareOneRegistration();
    void customBrowser_data();
    void customBrowser();
    void unwritableFolderLeavesNothing();
    void iniFileKeepsManifestsBesideTheApp();
    void extensionIdentifiersAreADeploymentSetting_data();
    void extensionIdentifiersAreADeploymentSetting();

private:
    // The result of `setBrowserEnabled` is dropped here. Tests that need to see a refusal call the
    // installer directly.
    void enable(int browser, bool on = true);

    // The test keeps its own handle to the settings, so it can change the custom location and type
    // after the installer was built.
    std::shared_ptr<BrowserSettings> m_settings;
    std::unique_ptr<BrowserHelperInstaller> m_installer;
    // Each failure adds one "title / text" entry.
    QStringList m_notified;
};

void TestBrowserInstaller::init()
{
    // Both browser folder trees under the home folder are removed, so every test starts with no
    // registration present.
    QDir(QDir::homePath() + QStringLiteral("/.config")).removeRecursively();
    QDir(QDir::homePath() + QStringLiteral("/.mozilla")).removeRecursively();
    // Only manifest copies matching the installer's naming pattern are deleted. Other files in
    // that folder stay.
    QDir manifests(BrowserHelperInstaller::manifestDirectory());
    for (const QString &name : manifests.entryList({QStringLiteral("com.vaxonring.app_browser_*.json")}))
        manifests.remove(name);
    m_settings = std::make_shared<BrowserSettings>(PersistentAppStateStorage::instance());
    // The settings come from the persistent storage instance, so a custom location or type set by
    // an earlier test would otherwise carry over.
    m_settings->setCustomBrowserLocation(QString());
    m_settings->setCustomBrowserType(BrowserSettings::CUSTOM);
    m_installer = std::make_unique<BrowserHelperInstaller>(m_settings);
    m_notified.clear();
    m_installer->setFailureNotifier(
        [this](const QString &title, const QString &text) { m_notified << title + QStringLiteral(" / ") + text; });
}

void TestBrowserInstaller::enable(int browser, bool on)
{
    m_installer->setBrowserEnabled(browser, on);
}

void TestBrowserInstaller::eachBrowser_data()
{
    QTest::addColumn<int>("browser");
    // The folder is relative to the home folder. Extensions chooses which of the two manifest
    // shapes the registration must have.
    QTest::addColumn<QString>("folder"); // under the home folder
    QTest::addColumn<bool>("extensions");

    QTest::newRow("Brave") << int(BrowserSettings::BRAVE) << ".config/BraveSoftware/Brave-Browser/NativeMessagingHosts" << false;
    QTest::newRow("Chrome") << int(BrowserSettings::CHROME) << ".config/google-chrome/NativeMessagingHosts" << false;
    QTest::newRow("Chromium") << int(BrowserSettings::CHROMIUM) << ".config/chromium/NativeMessagingHosts" << false;
    QTest::newRow("Edge") << int(BrowserSettings::EDGE) << ".config/microsoft-edge/NativeMessagingHosts" << false;
    // Firefox and Tor name the same folder, so they share one registration file.
    QTest::newRow("Firefox") << int(BrowserSettings::FIREFOX) << ".mozilla/native-messaging-hosts" << true;
    QTest::newRow("Tor") << int(BrowserSettings::TOR_BROWSER) << ".mozilla/native-messaging-hosts" << true;
    QTest::newRow("Vivaldi") << int(BrowserSettings::VIVALDI) << ".config/vivaldi/NativeMessagingHosts" << false;
}

void TestBrowserInstaller::eachBrowser()
{
    QFETCH(int, browser);
    QFETCH(QString, folder);
    QFETCH(bool, extensions);

    // For example, Chrome gives
    // <home>/.config/google-chrome/NativeMessagingHosts/com.vaxonring.app_browser.json.
    const QString registration = QDir::homePath() + QLatin1Char('/') + folder + QStringLiteral("/com.vaxonring.app_browser.json");
    // The copy is named after the browser, for example com.vaxonring.app_browser_Chrome.json in
    // the application data location.
    const QString manifest = QStringLiteral("%1/com.vaxonring.app_browser_%2.json")
                                 .arg(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation),
                                      m_installer->browserName(browser));
    // `init` removed every registration, so the browser must start as off.
    QVERIFY(!m_installer->isBrowserEnabled(browser));
    enable(browser);
    QVERIFY(m_notified.isEmpty());
    QVERIFY(m_installer->isBrowserEnabled(browser));
    QCOMPARE(m_installer->registrationFilePath(browser), registration);
    QCOMPARE(m_installer->nativeMessageFilePath(browser), manifest);
    QByteArray jqSays;
    // If the check fails, jq's own output becomes the failure message.
    QVERIFY2(jqHolds(registration, commonFilter + QStringLiteral(" and ") + (extensions ? extensionsFilter : originsFilter),
                     &jqSays),
             jqSays.constData());
    // The path must be exactly the proxy program in the application's own folder.
    QVERIFY2(jqHolds(registration, QStringLiteral(".path == \"%1/vaxon-app-browser-proxy\"")
                                       .arg(QCoreApplication::applicationDirPath())),
             "path is the program beside the app, without an extension");
    // The registration and its copy must be byte for byte the same. The loop below skips any
    // browser with the same registration path: Firefox and Tor share a file, so the other one
    // would read as enabled.
    QCOMPARE(contentOf(registration), contentOf(manifest));
    // No other browser's folder was touched.
    for (int other = BrowserSettings::FIRST_SUPPORTED; other < BrowserSettings::CUSTOM; ++other)
        if (m_installer->registrationFilePath(other) != registration)
            QVERIFY(!m_installer->isBrowserEnabled(other));

    enable(browser, false);
    QVERIFY(!m_installer->isBrowserEnabled(browser));
    // Switching off deletes both files, while the containing folder is kept.
    QVERIFY(!QFile::exists(registration));
    QVERIFY(!QFile::exists(manifest));
    QVERIFY(QDir(QDir::homePath() + QLatin1Char('/') + folder).exists()); // the folder stays
}

void TestBrowserInstaller::firefoxAndTorShareOneRegistration()
{
    // Firefox and Tor must resolve to the same registration path before the sharing can be tested.
    const QString shared = m_installer->registrationFilePath(BrowserSettings::FIREFOX);
    QCOMPARE(m_installer->registrationFilePath(BrowserSettings::TOR_BROWSER), shared);

    enable(BrowserSettings::FIREFOX);
    enable(BrowserSettings::TOR_BROWSER);
    // Firefox's own manifest copy goes, but the shared registration stays because Tor is still on.
    enable(BrowserSettings::FIREFOX, false);
    QVERIFY(QFile::exists(shared)); // Tor still reads it
    QVERIFY(m_installer->isBrowserEnabled(BrowserSettings::TOR_BROWSER));
    QVERIFY(!QFile::exists(m_installer->nativeMessageFilePath(BrowserSettings::FIREFOX)));
    enable(BrowserSettings::TOR_BROWSER, false);
    // With the last of the two off, the shared file is removed.
    QVERIFY(!QFile::exists(shared));

    // The other order, and a Chromium-family browser in between changes nothing.
    enable(BrowserSettings::TOR_BROWSER);
    enable(BrowserSettings::FIREFOX);
    // Chrome writes to its own folder, so turning it on and off has no effect on whether the
    // shared file stays.
    enable(BrowserSettings::CHROME);
    enable(BrowserSettings::TOR_BROWSER, false);
    QVERIFY(QFile::exists(shared));
    enable(BrowserSettings::CHROME, false);
    QVERIFY(QFile::exists(shared));
    enable(BrowserSettings::FIREFOX, false);
    QVERIFY(!QFile::exists(shared));
}

void TestBrowserInstaller::customBrowser_data()
{
    // For a custom browser, the type picks the manifest shape. In these rows only the Firefox type
    // gets the extensions form; Tor, Chromium and the custom type get origins.
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("extensions");
    QTest::newRow("of type Firefox") << int(BrowserSettings::FIREFOX) << true;
    QTest::newRow("of type Tor") << int(BrowserSettings::TOR_BROWSER) << false;
    QTest::newRow("of another type") << int(BrowserSettings::CHROMIUM) << false;
    QTest::newRow("custom") << int(BrowserSettings::CUSTOM) << false;
}

void TestBrowserInstaller::customBrowser()
{
    QFETCH(int, type);
    QFETCH(bool, extensions);
    QTemporaryDir profile;
    // Neither the folder with a space in its name nor the folder below it exists yet. Enabling
    // must create both without a failure notice.
    const QString hosts = profile.filePath(QStringLiteral("my browser/NativeMessagingHosts"));
    m_settings->setCustomBrowserLocation(hosts);
    m_settings->setCustomBrowserType(type);

    enable(BrowserSettings::CUSTOM);
    QVERIFY(m_notified.isEmpty());
    const QString registration = hosts + QStringLiteral("/com.vaxonring.app_browser.json");
    QCOMPARE(m_installer->registrationFilePath(BrowserSettings::CUSTOM), registration);
    // The copy for the custom browser is named with "custom", not with a browser name.
    QVERIFY(m_installer->nativeMessageFilePath(BrowserSettings::CUSTOM).endsWith(QStringLiteral("/com.vaxonring.app_browser_custom.json")));
    QByteArray jqSays;
    QVERIFY2(jqHolds(registration, commonFilter + QStringLiteral(" and ") + (extensions ? extensionsFilter : originsFilter),
                     &jqSays),
             jqSays.constData());
    enable(BrowserSettings::CUSTOM, false);
    QVERIFY(!QFile::exists(registration));
}

void TestBrowserInstaller::unwritableFolderLeavesNothing()
{
    // A folder below a plain file cannot be made, whoever runs the test.
    QTemporaryDir dir;
    // An empty plain file is created, so the location below it cannot be made into a folder.
    QFile blocker(dir.filePath(QStringLiteral("a-file")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    m_settings->setCustomBrowserLocation(blocker.fileName() + QStringLiteral("/NativeMessagingHosts"));

    QVERIFY(!m_installer->setBrowserEnabled(BrowserSettings::CUSTOM, true));
    // The exact notice is checked once, with "custom" as the browser name in the text.
    QCOMPARE(m_notified, QStringList{QStringLiteral("Failed to setup browser / Unable to save browser settings for: custom")});
    QVERIFY(!m_installer->isBrowserEnabled(BrowserSettings::CUSTOM));
    QVERIFY(!QFile::exists(m_installer->nativeMessageFilePath(BrowserSettings::CUSTOM)));
    // Nothing besides the blocking file may be left behind in the temporary folder.
    QCOMPARE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{QStringLiteral("a-file")});

    // An empty custom location is refused the same way.
    m_notified.clear();
    m_settings->setCustomBrowserLocation(QString());
    // An empty location must fail with exactly one notice and leave no copy.
    QVERIFY(!m_installer->setBrowserEnabled(BrowserSettings::CUSTOM, true));
    QCOMPARE(m_notified.size(), 1);
    QVERIFY(!QFile::exists(m_installer->nativeMessageFilePath(BrowserSettings::CUSTOM)));
}

void TestBrowserInstaller::iniFileKeepsManifestsBesideTheApp()
{
    // An empty vaxon.ini beside the program makes the installer keep manifest copies in the
    // application's folder rather than in the application data location.
    QFile ini(QCoreApplication::applicationDirPath() + QStringLiteral("/vaxon.ini"));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.close();
    // The guard removes the ini file even when a failed check ends the test early, so later tests
    // see the usual location.
    const auto removeIni = qScopeGuard([&ini] { ini.remove(); });
    enable(BrowserSettings::CHROME);
    const QString manifest =
        QCoreApplication::applicationDirPath() + QStringLiteral("/com.vaxonring.app_browser_Chrome.json");
    QCOMPARE(m_installer->nativeMessageFilePath(BrowserSettings::CHROME), manifest);
    QVERIFY(QFile::exists(manifest));
    enable(BrowserSettings::CHROME, false);
    QVERIFY(!QFile::exists(manifest));
}

void TestBrowserInstaller::extensionIdentifiersAreADeploymentSetting_data()
{
    QTest::addColumn<QByteArray>("chromium");
    QTest::addColumn<QByteArray>("firefox");
    QTest::addColumn<QStringList>("origins");
    QTest::addColumn<QStringList>("extensions");

    // When the variables give nothing usable, the manifests carry the built-in lists from
    // Constants.
    const QStringList builtInOrigins = Constants::ChromeAllowedOrigins;
    const QStringList builtInExtensions = Constants::FirefoxAllowedExtensions;
    QTest::newRow("built-in") << QByteArray() << QByteArray() << builtInOrigins << builtInExtensions;
    QTest::newRow("configured")
        << QByteArray("niifbjcfpioecpphnhibegiibikhhgnl, abcdefghijklmnopabcdefghijklmnop") << QByteArray("test@example.org")
        << QStringList{QStringLiteral("chrome-extension://niifbjcfpioecpphnhibegiibikhhgnl/"),
                       QStringLiteral("chrome-extension://abcdefghijklmnopabcdefghijklmnop/")}
        << QStringList{QStringLiteral("test@example.org")};
    // A malformed value is not partly used. Both lists fall back whole to the built-ins.
    QTest::newRow("not well formed: built-in")
        << QByteArray("niifbjcfpioecpphnhibegiibikhhgnl/\",\"x") << QByteArray("a\"b@c") << builtInOrigins
        << builtInExtensions;
}

void TestBrowserInstaller::extensionIdentifiersAreADeploymentSetting()
{
    QFETCH(QByteArray, chromium);
    QFETCH(QByteArray, firefox);
    QFETCH(QStringList, origins);
    QFETCH(QStringList, extensions);
    // The variables are read when a manifest is built, so setting them just before
    // `nativeMessageManifest` is enough; no file is written.
    qputenv(BrowserHelperInstaller::ChromiumExtensionsVariable, chromium);
    qputenv(BrowserHelperInstaller::FirefoxExtensionsVariable, firefox);
    // Both variables are unset on every exit, so later tests see no configured identifiers.
    const auto reset = qScopeGuard([] {
        qunsetenv(BrowserHelperInstaller::ChromiumExtensionsVariable);
        qunsetenv(BrowserHelperInstaller::FirefoxExtensionsVariable);
    });
    QCOMPARE(m_installer->nativeMessageManifest(BrowserSettings::CHROME).value(QStringLiteral("allowed_origins")).toVariant().toStringList(),
             origins);
    QCOMPARE(m_installer->nativeMessageManifest(BrowserSettings::FIREFOX).value(QStringLiteral("allowed_extensions")).toVariant().toStringList(),
             extensions);
}

VAXON_BROWSER_TEST_MAIN(TestBrowserInstaller, QApplication)
#include "tst_browserinstaller.moc"
