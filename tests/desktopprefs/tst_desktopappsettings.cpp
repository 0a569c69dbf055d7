/*
 * Drives the preferences dialog through the system tray controller and checks what each control
 * writes to the persistent store and to the browser native messaging registration files. One store
 * instance serves the whole run and is emptied of the keys in play before each case, and main
 * points HOME and XDG_DATA_HOME at a temporary folder so registrations and the database stay
 * inside it. makeTray builds a fresh BrowserSettings and tray over the same store, standing in for
 * a restart, and the dialog is built only when first asked for. fire runs a debounce timer's
 * expiry at once so delayed writes can be checked without waiting.
 */
#include "app.h"
#include "host/appscreensaver.h"
#include "host/recordingkeepawake.h"
#include "brain.h"
#include "browser/browserhelperinstaller.h"
#include "browser/browsersettings.h"
#include "constants.h"
#include "controllers/desktopappsettingscontroller.h"
#include "controllers/systemtraycontroller.h"
#include "persistentappstatestorage.h"
#include "idlelinks.h"
#include "ring.h"
#include "status.h"
#include "watchdog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QWidget>
#include <QtTest>

#include <algorithm>

using Mode = SystemTrayController::ProxyMode;

namespace {

// Runs a debounce timer's expiry now, as if its interval had passed.
void fire(QTimer *timer)
{
    // A failed check here only leaves this helper, so the caller goes on; stopping the timer
    // before emitting timeout by name keeps the real expiry from running the same work a second
    // time.
    QVERIFY(timer->isActive());
    timer->stop();
    QMetaObject::invokeMethod(timer, "timeout");
}

// Every row of the store's table, read through its own database connection.
QList<QPair<QString, QByteArray>> storedRows()
{
    QList<QPair<QString, QByteArray>> rows;
    // Read through the store's own named connection so the rows are the ones the store wrote; a
    // failed query gives an empty list, which the launch-on-login check guards against by
    // requiring rows.
    QSqlQuery query(QSqlDatabase::database(PersistentAppStateStorage::ConnectionName));
    if (!query.exec(QStringLiteral("SELECT id, contents FROM settings ORDER BY id")))
        return rows;
    while (query.next())
        rows.append({query.value(0).toString(), query.value(1).toByteArray()});
    return rows;
}

QStringList rowTexts(const QComboBox *combo)
{
    QStringList texts;
    for (int i = 0; i < combo->count(); ++i)
        texts.append(combo->itemText(i));
    return texts;
}

bool preferencesWindowBuilt()
{
    // The dialog is recognised by its object name among the top-level widgets, so this tells
    // whether the tray has built it yet.
    const QWidgetList windows = QApplication::topLevelWidgets();
    return std::any_of(windows.cbegin(), windows.cend(), [](const QWidget *window) {
        return window->objectName() == QStringLiteral("DesktopAppSettingsController");
    });
}

} // namespace

class TestDesktopAppSettings : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void quitOnCloseIsStoredAndApplied();
    void modeListEndsWithNone_data();
    void modeListEndsWithNone();
    void registrationsFollowModeAndRows();
    void sharedRegistrations();
    void customPathIsSavedAfterTyping();
    void customBrowserTypeIsStored();
    void screenshot();

private:
    void makeTray();
    // Asking the tray for the dialog builds it on first use, so calling this is itself a step the
    // quit-on-close case checks.
    DesktopAppSettingsController *dialog() const { return m_tray->appSettingsDialog(); }
    QString registrationOf(int browser) const { return dialog()->installer()->registrationFilePath(browser); }

    std::shared_ptr<PersistentAppStateStorage> m_store;
    Status m_status;
    AppScreenSaver m_screenSaver{std::make_unique<RecordingKeepAwake>()};
    App m_app{m_screenSaver};
    IdleScanner m_scanner;
    IdleChannel m_channel;
    vaxon::Ring m_ring{m_app, m_scanner, m_channel};
    vaxon::Watchdog m_watchdog;
    Brain m_brain{m_status, m_ring, m_app, m_watchdog};
    std::shared_ptr<BrowserSettings> m_browserSettings;
    std::shared_ptr<SystemTrayController> m_tray;
};

void TestDesktopAppSettings::initTestCase()
{
    // One store instance serves every case; init clears its keys instead of making a new one.
    m_store = PersistentAppStateStorage::instance();
    QVERIFY(m_store);
}

void TestDesktopAppSettings::init()
{
    // Every case starts from an empty store and no browser registrations.
    for (const QString &key : {Constants::StoreKeys::QuitOnClose, Constants::StoreKeys::ProxyMode,
                               Constants::StoreKeys::CustomBrowserLocation, Constants::StoreKeys::CustomBrowserType})
        m_store->removeKey(key);
    // The folders under the redirected home hold per-browser registration files, and the manifest
    // directory keeps ones named after the host; removing them means each case starts with no
    // registrations.
    QDir(QDir::homePath() + QStringLiteral("/.config")).removeRecursively();
    QDir(QDir::homePath() + QStringLiteral("/.mozilla")).removeRecursively();
    QDir manifests(BrowserHelperInstaller::manifestDirectory());
    for (const QString &name : manifests.entryList({Constants::NativeMessagingHostName + QStringLiteral("_*.json")}))
        manifests.remove(name);
}

void TestDesktopAppSettings::cleanup()
{
    // The tray goes first, before the browser settings it was given.
    m_tray.reset();
    m_browserSettings.reset();
}

void TestDesktopAppSettings::makeTray()
{
    // The old tray is destroyed before the new one is built, so the new dialog starts only from
    // what the store and the files on disk hold, as after a restart.
    m_tray.reset();
    m_browserSettings = std::make_shared<BrowserSettings>(m_store);
    m_tray = std::make_shared<SystemTrayController>(m_status, m_ring, m_app, m_brain, m_browserSettings);
}

void TestDesktopAppSettings::quitOnCloseIsStoredAndApplied()
{
    makeTray();
    const auto &form = dialog()->form();
    // With nothing stored the box starts checked and quitting on the last window is on.
    QVERIFY(form.quitWhenMainWindowClosed->isChecked());
    QVERIFY(QGuiApplication::quitOnLastWindowClosed());
    // Without a tray the box is shown but cannot be changed by the user.
    QCOMPARE(form.quitWhenMainWindowClosed->isEnabled(), QSystemTrayIcon::isSystemTrayAvailable());

    form.quitWhenMainWindowClosed->setChecked(false);
    // Unchecking writes false at once, with no debounce, and turns quitting on the last window
    // off.
    QCOMPARE(m_store->queryVariant(QStringLiteral("prefs.quit_on_close"), true), QVariant(false));
    QVERIFY(!QGuiApplication::quitOnLastWindowClosed());

    // The choice survives a restart, and applies from the start: before the
    // dialog, which the tray builds only when it is first asked for, exists.
    QGuiApplication::setQuitOnLastWindowClosed(true);
    makeTray();
    // makeTray alone leaves the dialog unbuilt; reading its form below builds it, and the setting
    // still holds after that.
    QVERIFY(!preferencesWindowBuilt());
    QVERIFY(!QGuiApplication::quitOnLastWindowClosed());
    QVERIFY(!dialog()->form().quitWhenMainWindowClosed->isChecked());
    QVERIFY(preferencesWindowBuilt());
    QVERIFY(!QGuiApplication::quitOnLastWindowClosed());
    // "Launch when user logs in" is shown and stores nothing.
    dialog()->form().launchWhenUserLogsIn->setChecked(true);
    QVERIFY(!m_store->hasKey(QStringLiteral("prefs.launch_on_login")));
    // Nothing at all changes in the store when it is toggled.
    const QList<QPair<QString, QByteArray>> before = storedRows();
    // The snapshot must be non-empty so a failed read cannot make the comparison pass on two empty
    // lists.
    QVERIFY(!before.isEmpty());
    dialog()->form().launchWhenUserLogsIn->setChecked(false);
    // Unchecked and then clicked, so the click toggles it back to checked; the rows must still
    // match the snapshot byte for byte.
    dialog()->form().launchWhenUserLogsIn->click();
    QVERIFY(dialog()->form().launchWhenUserLogsIn->isChecked());
    QCOMPARE(storedRows(), before);
    QVERIFY(!QGuiApplication::quitOnLastWindowClosed());
}

void TestDesktopAppSettings::modeListEndsWithNone_data()
{
    QTest::addColumn<QVariant>("stored");   // invalid: nothing stored
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<int>("selected");
    QTest::addColumn<int>("mode");

    const QString ble = QStringLiteral("Passkey over Bluetooth");
    const QString fido = QStringLiteral("Browser over FIDO");
    const QString none = QStringLiteral("None");
    // Stored numbers pair with modes as these rows show: nothing stored or an out-of-range value
    // falls back to row 0, Bluetooth passkey. 0 selects None in the last row, 5 selects FIDO, and
    // 3 is a mode no longer offered, so an extra row is put in before None and selected.
    QTest::newRow("nothing stored") << QVariant() << QStringList{ble, fido, none} << 0 << int(Mode::BrowserOverBle);
    QTest::newRow("none") << QVariant(0) << QStringList{ble, fido, none} << 2 << int(Mode::None);
    QTest::newRow("fido") << QVariant(5) << QStringList{ble, fido, none} << 1 << int(Mode::BrowserOverFIDO);
    QTest::newRow("no longer offered")
        << QVariant(3) << QStringList{ble, fido, QStringLiteral("HID over Bluetooth"), none} << 2
        << int(Mode::HidOverBle);
    QTest::newRow("out of range high") << QVariant(9) << QStringList{ble, fido, none} << 0 << int(Mode::BrowserOverBle);
    QTest::newRow("out of range low") << QVariant(-1) << QStringList{ble, fido, none} << 0 << int(Mode::BrowserOverBle);
}

void TestDesktopAppSettings::modeListEndsWithNone()
{
    QFETCH(QVariant, stored);
    QFETCH(QStringList, rows);
    QFETCH(int, selected);
    QFETCH(int, mode);
    // An invalid variant means the key is left absent from the store.
    if (stored.isValid())
        m_store->saveVariant(Constants::StoreKeys::ProxyMode, stored);
    makeTray();
    QComboBox *combo = dialog()->form().ringAuthenticatorMode;
    QCOMPARE(rowTexts(combo), rows);
    QCOMPARE(combo->currentIndex(), selected);
    QCOMPARE(int(m_tray->proxyMode()), mode);
    // Only a stored mode that is no longer offered carries the remove icon.
    for (int row = 0; row < combo->count(); ++row)
        QCOMPARE(!combo->itemIcon(row).isNull(), mode == int(Mode::HidOverBle) && row == selected);
    // Loading writes nothing.
    QCOMPARE(m_store->queryVariant(Constants::StoreKeys::ProxyMode, QVariant()), stored);
    QVERIFY(!dialog()->browserTimer()->isActive());

    // Choosing another mode keeps the list as it was built.
    combo->setCurrentIndex(0);
    QCOMPARE(rowTexts(combo), rows);
}

void TestDesktopAppSettings::registrationsFollowModeAndRows()
{
    makeTray();
    const auto &form = dialog()->form();
    QCOMPARE(form.supportedBrowserList->count(), 8);
    QCOMPARE(form.supportedBrowserList->item(1)->text(), QStringLiteral("Chrome"));
    // Row 1, Chrome, starts unchecked since init removed every registration.
    QCOMPARE(form.supportedBrowserList->item(1)->checkState(), Qt::Unchecked);

    // Checking a row registers that browser at once.
    form.supportedBrowserList->item(BrowserSettings::CHROME)->setCheckState(Qt::Checked);
    // The file lands under the redirected home and is a native messaging manifest naming this
    // host, speaking stdio and allowing two origins; Chrome's row gives Firefox no file.
    QVERIFY(QFile::exists(registrationOf(BrowserSettings::CHROME)));
    QVERIFY(registrationOf(BrowserSettings::CHROME).startsWith(QDir::homePath()));
    QFile manifestFile(registrationOf(BrowserSettings::CHROME));
    QVERIFY(manifestFile.open(QIODevice::ReadOnly));
    const QJsonObject manifest = QJsonDocument::fromJson(manifestFile.readAll()).object();
    QCOMPARE(manifest.value(QStringLiteral("name")).toString(), Constants::NativeMessagingHostName);
    QCOMPARE(manifest.value(QStringLiteral("type")).toString(), QStringLiteral("stdio"));
    QCOMPARE(manifest.value(QStringLiteral("allowed_origins")).toArray().size(), 2);
    QVERIFY(!QFile::exists(registrationOf(BrowserSettings::FIREFOX)));

    // A mode that is not a browser mode unregisters every browser 500 ms later.
    QComboBox *combo = form.ringAuthenticatorMode;
    // The last row is None, so this leaves every browser mode; the mode is stored as 0 at once,
    // but files go only when the 500 ms timer expires.
    combo->setCurrentIndex(combo->count() - 1);
    QCOMPARE(m_tray->proxyMode(), Mode::None);
    QCOMPARE(m_store->queryVariant(QStringLiteral("prefs.proxyMode"), QVariant()), QVariant(0));
    QCOMPARE(dialog()->browserTimer()->interval(), 500);
    QVERIFY(QFile::exists(registrationOf(BrowserSettings::CHROME)));
    fire(dialog()->browserTimer());
    QVERIFY(!QFile::exists(registrationOf(BrowserSettings::CHROME)));
    // Unregistering on a mode change leaves the row checks as they were, which is what lets a
    // later browser mode restore them.
    QCOMPARE(form.supportedBrowserList->item(BrowserSettings::CHROME)->checkState(), Qt::Checked);

    // Checking a row still registers at once in that mode.
    form.supportedBrowserList->item(BrowserSettings::FIREFOX)->setCheckState(Qt::Checked);
    QVERIFY(QFile::exists(registrationOf(BrowserSettings::FIREFOX)));

    // Back to a browser mode: the checked rows are registered again, the rest not.
    combo->setCurrentIndex(1);
    QCOMPARE(m_tray->proxyMode(), Mode::BrowserOverFIDO);
    fire(dialog()->browserTimer());
    QVERIFY(QFile::exists(registrationOf(BrowserSettings::CHROME)));
    QVERIFY(QFile::exists(registrationOf(BrowserSettings::FIREFOX)));
    QVERIFY(!QFile::exists(registrationOf(BrowserSettings::EDGE)));

    // A new dialog shows the registrations as they are.
    makeTray();
    QCOMPARE(dialog()->form().supportedBrowserList->item(BrowserSettings::CHROME)->checkState(), Qt::Checked);
    QCOMPARE(dialog()->form().supportedBrowserList->item(BrowserSettings::EDGE)->checkState(), Qt::Unchecked);
}

// Chromium-family browsers each read their own folder: checking and
// unchecking Brave leaves Chrome's registration alone, and a new dialog shows
// Brave and Vivaldi unchecked while Chrome is registered. Firefox and Tor
// Browser truly share one file: it goes only when neither row is checked.
void TestDesktopAppSettings::sharedRegistrations()
{
    makeTray();
    const auto &form = dialog()->form();
    const QSet<QString> chromium{registrationOf(BrowserSettings::BRAVE), registrationOf(BrowserSettings::CHROME),
                                 registrationOf(BrowserSettings::CHROMIUM), registrationOf(BrowserSettings::EDGE),
                                 registrationOf(BrowserSettings::VIVALDI)};
    // Five distinct paths: each Chromium-family browser has its own file.
    QCOMPARE(chromium.size(), 5);
    QVERIFY(registrationOf(BrowserSettings::BRAVE).contains(QLatin1String("/.config/BraveSoftware/Brave-Browser/NativeMessagingHosts/")));
    QVERIFY(registrationOf(BrowserSettings::VIVALDI).contains(QLatin1String("/.config/vivaldi/NativeMessagingHosts/")));

    form.supportedBrowserList->item(BrowserSettings::CHROME)->setCheckState(Qt::Checked);
    form.supportedBrowserList->item(BrowserSettings::BRAVE)->setCheckState(Qt::Checked);
    form.supportedBrowserList->item(BrowserSettings::BRAVE)->setCheckState(Qt::Unchecked);
    QVERIFY(QFile::exists(registrationOf(BrowserSettings::CHROME)));
    QVERIFY(!QFile::exists(registrationOf(BrowserSettings::BRAVE)));
    makeTray();
    const auto &reopened = dialog()->form();
    QCOMPARE(reopened.supportedBrowserList->item(BrowserSettings::CHROME)->checkState(), Qt::Checked);
    QCOMPARE(reopened.supportedBrowserList->item(BrowserSettings::BRAVE)->checkState(), Qt::Unchecked);
    QCOMPARE(reopened.supportedBrowserList->item(BrowserSettings::VIVALDI)->checkState(), Qt::Unchecked);

    // Firefox and Tor Browser resolve to one path, so unchecking one row must not delete a file
    // the other still needs.
    QCOMPARE(registrationOf(BrowserSettings::FIREFOX), registrationOf(BrowserSettings::TOR_BROWSER));
    reopened.supportedBrowserList->item(BrowserSettings::FIREFOX)->setCheckState(Qt::Checked);
    reopened.supportedBrowserList->item(BrowserSettings::TOR_BROWSER)->setCheckState(Qt::Checked);
    reopened.supportedBrowserList->item(BrowserSettings::TOR_BROWSER)->setCheckState(Qt::Unchecked);
    QVERIFY(QFile::exists(registrationOf(BrowserSettings::FIREFOX))); // Firefox's row is still checked
    // Started by hand, as a mode change would, to check that the full re-sync also keeps the
    // shared file while Firefox stays checked.
    dialog()->browserTimer()->start(); // as after a change of mode
    fire(dialog()->browserTimer());
    QVERIFY(QFile::exists(registrationOf(BrowserSettings::FIREFOX)));
    reopened.supportedBrowserList->item(BrowserSettings::FIREFOX)->setCheckState(Qt::Unchecked);
    // With neither sharing row checked, the file goes at once.
    QVERIFY(!QFile::exists(registrationOf(BrowserSettings::FIREFOX)));
}

void TestDesktopAppSettings::customPathIsSavedAfterTyping()
{
    makeTray();
    QLineEdit *path = dialog()->form().customBrowserPath;
    // Each keystroke restarts the 100 ms timer, so the path is saved only after typing pauses;
    // nothing is stored while it runs.
    QCOMPARE(dialog()->locationTimer()->interval(), 100);
    const QString typed = QDir::homePath() + QStringLiteral("/custom");
    for (const QChar c : typed) {
        path->setText(path->text() + c);
        QVERIFY(dialog()->locationTimer()->isActive());
    }
    QVERIFY(!m_store->hasKey(Constants::StoreKeys::CustomBrowserLocation));
    fire(dialog()->locationTimer());
    // On expiry the path reaches both BrowserSettings and the store, and then the registration
    // timer is started to bring files in line.
    QCOMPARE(m_browserSettings->customBrowserLocation(), typed);
    QCOMPARE(m_store->queryVariant(QStringLiteral("browser.customBrowserLocation"), QString()).toString(), typed);
    // The registrations are brought in line after their own delay.
    QVERIFY(dialog()->browserTimer()->isActive());

    makeTray();
    // A rebuilt dialog shows the saved path.
    QCOMPARE(dialog()->form().customBrowserPath->text(), typed);
}

void TestDesktopAppSettings::customBrowserTypeIsStored()
{
    makeTray();
    QComboBox *type = dialog()->form().customBrowserType;
    // Eight types, starting on the custom one when nothing is stored.
    QCOMPARE(type->count(), 8);
    QCOMPARE(type->currentIndex(), int(BrowserSettings::CUSTOM));
    type->setCurrentIndex(BrowserSettings::FIREFOX);
    // The chosen index is stored at once; the Firefox type is stored as 4.
    QCOMPARE(m_store->queryVariant(QStringLiteral("browser.customBrowserType"), -1), QVariant(4));
    QCOMPARE(m_browserSettings->customBrowserType(), BrowserSettings::FIREFOX);
    // A custom browser of the Firefox kind takes extension ids.
    const QJsonObject manifest = dialog()->installer()->nativeMessageManifest(BrowserSettings::CUSTOM);
    QVERIFY(manifest.contains(QStringLiteral("allowed_extensions")));
}

void TestDesktopAppSettings::screenshot()
{
    // Stored 3, the mode no longer offered, so the shots show the extra mode row with its icon.
    m_store->saveVariant(Constants::StoreKeys::ProxyMode, 3);
    makeTray();
    DesktopAppSettingsController *settings = dialog();
    QCOMPARE(settings->windowTitle(), QStringLiteral("Preferences"));
    // Expected title and size, opening on the browser tab with only an Ok button and the Mac-only
    // browser list hidden.
    QCOMPARE(settings->size(), QSize(473, 548));
    const auto &form = settings->form();
    QCOMPARE(form.tabWidget->currentIndex(), 1);
    QCOMPARE(form.tabWidget->tabText(0), QStringLiteral("General"));
    QCOMPARE(form.tabWidget->tabText(1), QStringLiteral("Browser integration"));
    QVERIFY(form.supportedBrowsersMac->isHidden());
    QCOMPARE(form.buttonBox->standardButtons(), QDialogButtonBox::Ok);
    form.supportedBrowserList->item(BrowserSettings::CHROME)->setCheckState(Qt::Checked);

    m_tray->showAppSettings();
    QVERIFY(QTest::qWaitForWindowExposed(settings));
    // Images go to the folder named by VAXON_SCREENSHOT_DIR, or to the working folder when that is
    // empty or unset.
    QString directory = qEnvironmentVariable("VAXON_SCREENSHOT_DIR");
    if (directory.isEmpty())
        directory = QDir::currentPath();
    QVERIFY(settings->grab().save(directory + QStringLiteral("/preferences-browser.png")));
    form.tabWidget->setCurrentIndex(0);
    QVERIFY(settings->grab().save(directory + QStringLiteral("/preferences-general.png")));

    // "Ok" hides the dialog.
    form.buttonBox->button(QDialogButtonBox::Ok)->click();
    QVERIFY(!settings->isVisible());
}

int main(int argc, char *argv[])
{
    // Browser registrations and the store go to folders of the test's own.
    QTemporaryDir home;
    // Set before QApplication and before anything opens the store or computes a registration path;
    // the temporary folder lives until qExec returns.
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/data")).toLocal8Bit());
    QApplication app(argc, argv);
    // Set before qExec, so before initTestCase first asks for the store instance.
    QCoreApplication::setOrganizationName(QStringLiteral("Vaxon"));
    QCoreApplication::setApplicationName(QStringLiteral("PreferencesTest"));
    TestDesktopAppSettings test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_desktopappsettings.moc"
