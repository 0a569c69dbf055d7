#include "defaultloggercapture.h"
#include "persistentappstatestorage.h"
#include "settings.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QJSEngine>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// Settings is one object per process, created from the store on first use.
// First starts and restarts are therefore run in child processes of this
// test (the slot childRun), each on its own data folder.
class TestSettings : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void childRun();

    void storeInstanceOverAnUnusableFolderStillStarts();
    void initPreparesFolders();
    void defaultLanguage_data();
    void defaultLanguage();
    void firstStartStoresSystemLanguage_data();
    void firstStartStoresSystemLanguage();
    void storedLanguageIsUsedUnchanged();
    void valuesSurviveARestart();
    void settersSignalAndStoreChangesOnly();
    void devPopsEndpointStaysOff();
    void spacingIsBindable();
    void qmlFactoryKeepsOwnership();
    void serviceAddressRule_data();
    void serviceAddressRule();
    void serviceAddressesFollowConfiguration();

private:
    struct ChildResult
    {
        bool ok = false;
        QMap<QString, QString> values;
    };
    ChildResult runChild(const QString &dataHome, const QString &action, const QString &locale);
    static QString storePath(const QString &dataHome);
    // Reads or writes another run's store file beside the process-wide store
    // (which owns the store's own connection name).
    static QVariant storedValue(const QString &path, const QString &key);
    static void storeValue(const QString &path, const QString &key, const QVariant &value);

    QTemporaryDir m_root;
};

namespace {
const char *const childVariable = "VAXON_SETTINGS_CHILD_ACTION";
}

void TestSettings::initTestCase()
{
    QCoreApplication::setOrganizationName(QStringLiteral("VaxonTest"));
    QCoreApplication::setApplicationName(QStringLiteral("tst_settings"));
    QCoreApplication::setApplicationVersion(QStringLiteral("6.5.1"));
    if (qEnvironmentVariableIsEmpty(childVariable))
        QVERIFY(m_root.isValid());
}

QString TestSettings::storePath(const QString &dataHome)
{
    return dataHome + QStringLiteral("/VaxonTest/tst_settings/appstate_v2.db");
}

QVariant TestSettings::storedValue(const QString &path, const QString &key)
{
    QVariant result;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("inspect"));
        db.setDatabaseName(path);
        if (db.open()) {
            QSqlQuery query(db);
            query.prepare(QStringLiteral("SELECT contents FROM settings WHERE id=?"));
            query.addBindValue(key);
            if (query.exec() && query.next()) {
                QDataStream stream(query.value(0).toByteArray());
                stream.setVersion(PersistentAppStateInterface::StreamVersion);
                stream >> result;
            }
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("inspect"));
    return result;
}

void TestSettings::storeValue(const QString &path, const QString &key, const QVariant &value)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("inspect"));
        db.setDatabaseName(path);
        QVERIFY(db.open());
        QSqlQuery query(db);
        QVERIFY(query.exec(QStringLiteral("CREATE TABLE settings (id TEXT PRIMARY KEY, contents BLOB)")));
        QByteArray blob;
        QDataStream stream(&blob, QIODevice::WriteOnly);
        stream.setVersion(PersistentAppStateInterface::StreamVersion);
        stream << value;
        query.prepare(QStringLiteral("INSERT INTO settings(id, contents) VALUES (?, ?)"));
        query.addBindValue(key);
        query.addBindValue(blob);
        QVERIFY(query.exec());
    }
    QSqlDatabase::removeDatabase(QStringLiteral("inspect"));
}

void TestSettings::childRun()
{
    const QByteArray action = qgetenv(childVariable);
    if (action.isEmpty())
        QSKIP("runs only as a child process");
    Settings *settings = Settings::instance();
    if (action == "change") {
        settings->setMarketingCommunicationAllowed(false);
        settings->setLanguageOnboardingCompleted(true);
        settings->setCurrentLanguage(QStringLiteral("de"));
        settings->setKeepAliveInterval(100);
        settings->setProperty("bottomSpacing", 40);
        settings->setProperty("topSpacing", 3);
    }
    QTextStream out(stdout);
    out << "RESULT language=" << settings->currentLanguage() << '\n'
        << "RESULT marketing=" << settings->marketingCommunicationAllowed() << '\n'
        << "RESULT onboarding=" << settings->languageOnboardingCompleted() << '\n'
        << "RESULT keepAlive=" << settings->keepAliveInterval() << '\n'
        << "RESULT bottom=" << settings->bottomSpacing() << '\n'
        << "RESULT top=" << settings->topSpacing() << '\n';
}

TestSettings::ChildResult TestSettings::runChild(const QString &dataHome, const QString &action, const QString &locale)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(childVariable), action);
    environment.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), dataHome + QStringLiteral("/cache"));
    for (const char *name : {"LC_ALL", "LC_MESSAGES", "LANG", "LANGUAGE"})
        environment.insert(QString::fromLatin1(name), locale);
    QProcess child;
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("childRun")});
    ChildResult result;
    if (!child.waitForFinished(60000) || child.exitCode() != 0) {
        qWarning() << child.readAllStandardError() << child.readAllStandardOutput();
        return result;
    }
    const QList<QByteArray> lines = child.readAllStandardOutput().split('\n');
    for (const QByteArray &line : lines) {
        if (!line.startsWith("RESULT "))
            continue;
        const QByteArray pair = line.mid(7);
        const qsizetype equals = pair.indexOf('=');
        result.values.insert(QString::fromUtf8(pair.left(equals)), QString::fromUtf8(pair.mid(equals + 1)));
    }
    result.ok = true;
    return result;
}

void TestSettings::storeInstanceOverAnUnusableFolderStillStarts()
{
    // A data folder below a regular file cannot be created.
    QFile blocker(m_root.filePath(QStringLiteral("blocker")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // A run whose data folder cannot be made still starts, on a store in
    // memory, with the settings' defaults.
    const ChildResult blocked = runChild(m_root.filePath(QStringLiteral("blocker/data")), QStringLiteral("read"),
                                         QStringLiteral("en_US.UTF-8"));
    QVERIFY(blocked.ok);
    QCOMPARE(blocked.values.value(QStringLiteral("onboarding")), QStringLiteral("0"));

    qputenv("XDG_DATA_HOME", m_root.filePath(QStringLiteral("data")).toUtf8());
    qputenv("XDG_CACHE_HOME", m_root.filePath(QStringLiteral("cache")).toUtf8());
    const auto store = PersistentAppStateStorage::instance();
    QVERIFY(store);
    QCOMPARE(PersistentAppStateStorage::instance(), store);
    QVERIFY(QFile::exists(storePath(m_root.filePath(QStringLiteral("data")))));
}

void TestSettings::initPreparesFolders()
{
    DefaultLoggerCapture log;
    Settings::init();
    QVERIFY(QDir(m_root.filePath(QStringLiteral("cache/VaxonTest/tst_settings"))).exists());
    QVERIFY(QDir(m_root.filePath(QStringLiteral("data/VaxonTest/tst_settings"))).exists());
    QCOMPARE(log.count(QStringLiteral("info ... and app version 6.5.1")), 1);
}

void TestSettings::defaultLanguage_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("expected");
    QTest::newRow("France") << "fr_FR" << "fr_CA";
    QTest::newRow("Belgium") << "fr_BE" << "fr_CA";
    QTest::newRow("Canada") << "fr_CA" << "fr_CA";
    QTest::newRow("German") << "de_DE" << "en";
    QTest::newRow("case-sensitive") << "FR_fr" << "en";
    QTest::newRow("C locale") << "C" << "en";
}

void TestSettings::defaultLanguage()
{
    QFETCH(QString, locale);
    QTEST(Settings::defaultLanguageFor(locale), "expected");
}

void TestSettings::firstStartStoresSystemLanguage_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("expected");
    QTest::newRow("French of Belgium") << "fr_BE.UTF-8" << "fr_CA";
    QTest::newRow("American English") << "en_US.UTF-8" << "en";
    QTest::newRow("German") << "de_DE.UTF-8" << "en";
}

void TestSettings::firstStartStoresSystemLanguage()
{
    QFETCH(QString, locale);
    QFETCH(QString, expected);
    QTemporaryDir dataHome;
    const ChildResult first = runChild(dataHome.path(), QStringLiteral("print"), locale);
    QVERIFY(first.ok);
    QCOMPARE(first.values.value("language"), expected);
    QCOMPARE(first.values.value("marketing"), QStringLiteral("1"));
    QCOMPARE(first.values.value("onboarding"), QStringLiteral("0"));

    const QString path = storePath(dataHome.path());
    QCOMPARE(storedValue(path, QStringLiteral("language")), QVariant(expected));
    QVERIFY(!storedValue(path, QStringLiteral("prefs.marketingCommunication")).isValid()); // defaults are not written
}

void TestSettings::storedLanguageIsUsedUnchanged()
{
    QTemporaryDir dataHome;
    storeValue(storePath(dataHome.path()), QStringLiteral("language"), QStringLiteral("xx_YY"));
    const ChildResult result = runChild(dataHome.path(), QStringLiteral("print"), QStringLiteral("fr_FR.UTF-8"));
    QVERIFY(result.ok);
    QCOMPARE(result.values.value("language"), QStringLiteral("xx_YY"));
}

void TestSettings::valuesSurviveARestart()
{
    QTemporaryDir dataHome;
    QVERIFY(runChild(dataHome.path(), QStringLiteral("change"), QStringLiteral("en_US.UTF-8")).ok);
    const ChildResult next = runChild(dataHome.path(), QStringLiteral("print"), QStringLiteral("fr_FR.UTF-8"));
    QVERIFY(next.ok);
    QCOMPARE(next.values.value("language"), QStringLiteral("de"));
    QCOMPARE(next.values.value("marketing"), QStringLiteral("0"));
    QCOMPARE(next.values.value("onboarding"), QStringLiteral("1"));
    // Run-time values start afresh.
    QCOMPARE(next.values.value("keepAlive"), QStringLiteral("5000"));
    QCOMPARE(next.values.value("bottom"), QStringLiteral("16"));
    QCOMPARE(next.values.value("top"), QStringLiteral("0"));
}

void TestSettings::settersSignalAndStoreChangesOnly()
{
    Settings *settings = Settings::instance();
    const auto store = PersistentAppStateStorage::instance();

    QSignalSpy languageChanged(settings, &Settings::currentLanguageChanged);
    const QString before = settings->currentLanguage();
    const QByteArray message = QByteArray("Settings::setCurrentLanguage changing from \"") + before.toUtf8()
                               + "\" to \"fr_CA\"";
    QTest::ignoreMessage(QtDebugMsg, message.constData());
    settings->setCurrentLanguage(QStringLiteral("fr_CA"));
    QCOMPARE(languageChanged.count(), 1);
    QCOMPARE(store->queryVariant(QStringLiteral("language"), QVariant()), QVariant(QStringLiteral("fr_CA")));

    // The same value again: no signal and no write (a value placed behind the
    // object's back stays).
    store->saveVariant(QStringLiteral("language"), QStringLiteral("marker"));
    settings->setCurrentLanguage(QStringLiteral("fr_CA"));
    QCOMPARE(languageChanged.count(), 1);
    QCOMPARE(store->queryVariant(QStringLiteral("language"), QVariant()), QVariant(QStringLiteral("marker")));

    QSignalSpy marketingChanged(settings, &Settings::marketingCommunicationAllowedChanged);
    QVERIFY(settings->marketingCommunicationAllowed());
    settings->setMarketingCommunicationAllowed(true);
    QCOMPARE(marketingChanged.count(), 0);
    settings->setMarketingCommunicationAllowed(false);
    QCOMPARE(marketingChanged.count(), 1);
    QCOMPARE(store->queryVariant(QStringLiteral("prefs.marketingCommunication"), true), QVariant(false));

    QSignalSpy onboardingChanged(settings, &Settings::languageOnboardingCompletedChanged);
    settings->setLanguageOnboardingCompleted(true);
    settings->setLanguageOnboardingCompleted(true);
    QCOMPARE(onboardingChanged.count(), 1);
    QCOMPARE(store->queryVariant(QStringLiteral("language.onboardingCompleted"), false), QVariant(true));
}

void TestSettings::devPopsEndpointStaysOff()
{
    Settings *settings = Settings::instance();
    QSignalSpy changed(settings, &Settings::useDevPopsEndpointChanged);
    QVERIFY(settings->setProperty("useDevPopsEndpoint", true));
    QCOMPARE(settings->property("useDevPopsEndpoint"), QVariant(false));
    QCOMPARE(changed.count(), 0);
}

void TestSettings::spacingIsBindable()
{
    Settings *settings = Settings::instance();
    QCOMPARE(settings->bottomSpacing(), 16);
    QCOMPARE(settings->topSpacing(), 0);
    QProperty<int> safeArea(30);
    settings->bindableBottomSpacing().setBinding([&] { return safeArea.value() + 2; });
    QCOMPARE(settings->bottomSpacing(), 32);
    safeArea = 40;
    QCOMPARE(settings->bottomSpacing(), 42);
    // A write replaces the binding.
    QVERIFY(settings->setProperty("bottomSpacing", 16));
    safeArea = 50;
    QCOMPARE(settings->bottomSpacing(), 16);
}

void TestSettings::qmlFactoryKeepsOwnership()
{
    QJSEngine engine;
    Settings *settings = Settings::create(nullptr, &engine);
    QCOMPARE(settings, Settings::instance());
    QCOMPARE(QJSEngine::objectOwnership(settings), QJSEngine::CppOwnership);
}

void TestSettings::serviceAddressRule_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("https host") << "https://releases.example.com" << true;
    QTest::newRow("https with port and slash") << "https://releases.example.com:8443/" << true;
    QTest::newRow("http loopback v4") << "http://127.0.0.1:8080" << true;
    QTest::newRow("http loopback range") << "http://127.0.0.2:8080" << true;
    QTest::newRow("http localhost") << "http://localhost:9000" << true;
    QTest::newRow("http loopback v6") << "http://[::1]:9000" << true;
    QTest::newRow("http remote") << "http://releases.example.com" << false;
    QTest::newRow("http look-alike") << "http://127.0.0.1.example.com" << false;
    QTest::newRow("other scheme") << "ftp://127.0.0.1" << false;
    QTest::newRow("credentials") << "https://user:secret@releases.example.com" << false;
    QTest::newRow("path") << "https://releases.example.com/api" << false;
    QTest::newRow("query") << "https://releases.example.com?key=1" << false;
    QTest::newRow("no host") << "https://" << false;
    QTest::newRow("bare host") << "releases.example.com" << false;
}

void TestSettings::serviceAddressRule()
{
    QFETCH(QString, address);
    QString reason;
    const bool accepted = Settings::isAcceptableServiceUrl(address, &reason);
    QTEST(accepted, "accepted");
    QCOMPARE(reason.isEmpty(), accepted);
}

void TestSettings::serviceAddressesFollowConfiguration()
{
    Settings *settings = Settings::instance();
    qunsetenv(Settings::ReleaseServiceVariable);
    qunsetenv(Settings::PopsServiceVariable);
    qunsetenv(Settings::MakerWebSiteVariable);
    QCOMPARE(settings->makerWebSite(), QStringLiteral("https://www.vaxonring.com"));
    const QString releaseDefault = settings->serverEndpoint();
    QVERIFY(Settings::isAcceptableServiceUrl(releaseDefault));
    QVERIFY(releaseDefault.startsWith(QLatin1String("https://")));
    QVERIFY(!releaseDefault.endsWith(QLatin1Char('/')));
    QVERIFY(Settings::popsEndpoint().startsWith(QLatin1String("https://")));
    QVERIFY(Settings::popsEndpoint().endsWith(QLatin1String("/api/pops/v1")));
    QCOMPARE(Settings::serverApiPath(), QStringLiteral("api/v2"));

    qputenv(Settings::ReleaseServiceVariable, "http://127.0.0.1:8080/");
    qputenv(Settings::PopsServiceVariable, "https://pops.example.com:8443");
    QCOMPARE(settings->serverEndpoint(), QStringLiteral("http://127.0.0.1:8080"));
    QCOMPARE(Settings::popsEndpoint(), QStringLiteral("https://pops.example.com:8443/api/pops/v1"));
    qputenv(Settings::MakerWebSiteVariable, "http://localhost:9000");
    QCOMPARE(settings->makerWebSite(), QStringLiteral("http://localhost:9000"));
    // Plain http to another host is refused: the site opens in the user's browser.
    qputenv(Settings::MakerWebSiteVariable, "http://www.example.com");
    QCOMPARE(settings->makerWebSite(), QStringLiteral("https://www.vaxonring.com"));
    qunsetenv(Settings::MakerWebSiteVariable);

    // A refused address falls back to the built-in one; the secret in it is
    // not written to the log.
    qputenv(Settings::ReleaseServiceVariable, "http://user:secret@releases.example.com");
    DefaultLoggerCapture log;
    QCOMPARE(settings->serverEndpoint(), releaseDefault);
    QCOMPARE(log.count(QStringLiteral("error Refusing service address")), 1);
    QCOMPARE(log.count(QStringLiteral("secret")), 0);
    // Nor is an access key passed in the query or the fragment.
    qputenv(Settings::PopsServiceVariable, "https://pops.example.com/?key=hidden1#hidden2");
    QVERIFY(Settings::popsEndpoint().endsWith(QLatin1String("/api/pops/v1")));
    QVERIFY(!Settings::popsEndpoint().contains(QLatin1String("example.com")));
    QCOMPARE(log.count(QStringLiteral("error Refusing service address")), 3);
    QCOMPARE(log.count(QStringLiteral("hidden")), 0);
    qunsetenv(Settings::ReleaseServiceVariable);
    qunsetenv(Settings::PopsServiceVariable);
}

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
