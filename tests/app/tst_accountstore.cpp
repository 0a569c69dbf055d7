/*
 * Tests the account store, DashboardPropertyProvider. It keeps account fields in the
 * PersistentAppStateStorage settings database, keeps the access credential and password in a
 * MemoryCredentialStore, and saves the whole cookie jar under one settings key. Every provider
 * comes from makeStore over the same storage and credential store, so a second makeStore in a test
 * acts as an application restart that must read everything back. init empties every user-scope key
 * and the device UUID, and swaps in a new credential store, so no test sees another's data. The
 * tests check database rows, credential-store contents, captured log texts and, in one test, the
 * Cookie header a local HTTP server receives.
 */
#include "host/memorycredentialstore.h"
#include "logcapture.h"
#include "logging.h"
#include "persistentappstatestorage.h"
#include "webservice/cookiearray.h"
#include "webservice/dashboardpropertyprovider.h"
#include "webservice/publiccookiejar.h"
#include "webservice/sharednetworkcookiejar.h"

#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkReply>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <QtHttpServer/QHttpServer>
#include <QtHttpServer/QHttpServerResponse>

namespace {

// The one settings key that holds the serialized cookie jar. The cookie tests read it raw and
// decode it with CookieArray.
const QString cookieJarKey = QStringLiteral("user.cookiejar");
const QString secretPassword = QStringLiteral("Pässwörd-7731-typed");
const QByteArray secretCredential = QByteArrayLiteral("cred-9f4e2a61b8d3c7e5-access");

// These are the settings keys that deauthorizeUser must leave empty. init removes them before each
// test, and deauthorizeClearsTheUserScope checks each one. device.uuid is not in the list and
// survives sign-out.
const QStringList userScopeKeys = {
    QStringLiteral("user.uuid"),   QStringLiteral("user.organization_id"), QStringLiteral("user.vaxon_1"),
    QStringLiteral("user.vaxon_expiry_1"), QStringLiteral("user.email"), QStringLiteral("user.name"),
    QStringLiteral("user.lname"),  QStringLiteral("user.orgname"), QStringLiteral("user.login"),
    QStringLiteral("user.pass"),   cookieJarKey};

// A full login reply. Passing an empty credential builds the reply that
// loggedInOnlyWithACredential expects not to count as signed in. The expiry is fixed, so a
// restarted store can be compared against loginResponse().expiry.
OrgLoginResponseData loginResponse(const QByteArray &credential = secretCredential)
{
    OrgLoginResponseData response;
    response.accessCredential = credential;
    response.userUuid = QUuid::fromString(QStringLiteral("{11111111-2222-4333-8444-555555555555}"));
    response.email = QStringLiteral("ada@example.org");
    response.firstName = QStringLiteral("Ada");
    response.lastName = QStringLiteral("Lovelace");
    response.organizationUuid = QUuid::fromString(QStringLiteral("{aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee}"));
    response.expiry = QDateTime(QDate(2027, 1, 2), QTime(3, 4, 5), Qt::UTC);
    response.organizationName = QStringLiteral("Analytical Engines");
    response.login = QStringLiteral("ada");
    response.password = secretPassword;
    return response;
}

// The domain and the "/" path match the local URLs the tests query. No expiration date is set, so
// the cookie is a session cookie, and cookiesSurviveARestart shows that such cookies are persisted
// too.
QNetworkCookie cookie(const QByteArray &name, const QByteArray &value, const QString &domain = QStringLiteral("127.0.0.1"))
{
    QNetworkCookie result(name, value);
    result.setDomain(domain);
    result.setPath(QStringLiteral("/"));
    return result;
}

// Builds a stored-jar value whose first element holds two newline-separated raw cookies. The
// loader must split that element, giving a, b and c. The truncated row of storedCookieValues chops
// three bytes off this value.
QByteArray twoElementValue()
{
    // One element holding two cookies in raw form, then a second element.
    QList<QByteArray> elements{QByteArrayLiteral("a=1; domain=127.0.0.1; path=/\nb=2; domain=127.0.0.1; path=/"),
                               QByteArrayLiteral("c=3; domain=127.0.0.1; path=/")};
    QByteArray bytes;
    // QDataStream writes a quint32 element count, then each QByteArray with its own length prefix.
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << elements;
    return bytes;
}

} // namespace

class TestAccountStore : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void firstStartCreatesTheDeviceUuidOnce();
    void nothingStoredMeansSignedOut();
    void loginStoresFieldsAndSecretsApart();
    void loggedInOnlyWithACredential();
    void deauthorizeClearsTheUserScope();
    void expiryKeepsTheIdentity();
    void keyringRefusalKeepsSecretsInMemoryOnly();
    void clearTextSecretsOfEarlierVersionsMove();
    void noSecretInTheDatabaseOrTheLog();

    void cookiesSurviveARestart();
    void deletedLastCookieStaysDeleted();
    void rejectedCookiesWriteNothing();
    void storedCookieValues_data();
    void storedCookieValues();
    void workerThreadCookieReachesTheGuiThreadManager();
    void loginJarIsMemoryOnly();

private:
    // Each call makes a fresh provider over the shared storage and the current credential store.
    // The restart tests depend on a second call reading back everything the first one wrote.
    std::shared_ptr<DashboardPropertyProvider> makeStore();
    std::vector<std::string> loggedTexts() { return m_capture->texts(); }

    // The XDG data directory for the whole run; PersistentAppStateStorage creates its database
    // beneath it.
    QTemporaryDir m_dataHome;
    std::shared_ptr<PersistentAppStateStorage> m_storage;
    std::shared_ptr<MemoryCredentialStore> m_credentials;
    std::shared_ptr<LogCapture> m_capture = std::make_shared<LogCapture>();
};

void TestAccountStore::initTestCase()
{
    QVERIFY(m_dataHome.isValid());
    qputenv("XDG_DATA_HOME", m_dataHome.path().toLocal8Bit());
    QCoreApplication::setOrganizationName(QStringLiteral("Vaxon"));
    QCoreApplication::setApplicationName(QStringLiteral("AccountStoreTest"));
    spdlog::set_default_logger(std::make_shared<spdlog::logger>("account", m_capture));
    // A process-wide instance, so init removes keys from it rather than making a new one.
    m_storage = PersistentAppStateStorage::instance();
}

void TestAccountStore::init()
{
    for (const QString &key : userScopeKeys)
        m_storage->removeKey(key);
    m_storage->removeKey(QStringLiteral("device.uuid"));
    // A new credential store per test drops the previous test's secrets and its refusal setting.
    m_credentials = std::make_shared<MemoryCredentialStore>();
    m_capture->clear();
}

std::shared_ptr<DashboardPropertyProvider> TestAccountStore::makeStore()
{
    return std::make_shared<DashboardPropertyProvider>(m_storage, m_credentials);
}

void TestAccountStore::firstStartCreatesTheDeviceUuidOnce()
{
    // The first provider finds no device.uuid and creates one. The 36 characters are the
    // hyphenated textual UUID without braces, it must be lower case, and it is stored as Latin-1
    // bytes.
    const QString id = makeStore()->deviceUUID();
    QCOMPARE(id.size(), 36);
    QCOMPARE(id, id.toLower());
    QCOMPARE(m_storage->querySettings(QStringLiteral("device.uuid")), id.toLatin1());
    const auto texts = loggedTexts();
    QCOMPARE(std::count(texts.begin(), texts.end(), "Creating new device UUID"), 1);

    // A second provider must reuse the stored id: it logs the id instead of the creation message.
    m_capture->clear();
    QCOMPARE(makeStore()->deviceUUID(), id);
    const auto again = loggedTexts();
    QCOMPARE(std::count(again.begin(), again.end(), "Creating new device UUID"), 0);
    QVERIFY(std::count(again.begin(), again.end(), "Device UUID is " + id.toStdString()) == 1);
}

void TestAccountStore::nothingStoredMeansSignedOut()
{
    auto store = makeStore();
    // With nothing stored, the organization falls back to DefaultOrganizationId rather than an
    // empty string.
    QCOMPARE(store->organizationUUID(), DashboardPropertyProvider::DefaultOrganizationId);
    QVERIFY(store->userUUID().isEmpty());
    QVERIFY(!store->userIsLoggedIn());
    QVERIFY(!store->credentialExpiry().isValid());
    QVERIFY(store->userPassword().isEmpty());
}

void TestAccountStore::loginStoresFieldsAndSecretsApart()
{
    auto store = makeStore();
    QSignalSpy changed(store.get(), &DashboardPropertyProviderInterface::notifyCredentialsChanged);
    store->userLoggedIn(loginResponse());
    // One login gives exactly one notifyCredentialsChanged.
    QCOMPARE(changed.count(), 1);
    QVERIFY(store->userIsLoggedIn());
    QCOMPARE(store->userUUID(), QStringLiteral("11111111-2222-4333-8444-555555555555"));
    QCOMPARE(store->organizationUUID(), QStringLiteral("aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee"));
    QCOMPARE(store->organizationName(), QStringLiteral("Analytical Engines"));
    QCOMPARE(store->userLogin(), QStringLiteral("ada"));
    QCOMPARE(store->userPassword(), secretPassword);
    QCOMPARE(store->accessCredential(), secretCredential);

    // Non-secret fields in the database, secrets in the credential store.
    QCOMPARE(m_storage->querySettings(QStringLiteral("user.email")), QByteArray("ada@example.org"));
    // The expiry is stored as a datetime QVariant, so it is read with queryVariant and compared
    // exactly.
    QCOMPARE(m_storage->queryVariant(QStringLiteral("user.vaxon_expiry_1"), {}).toDateTime(), loginResponse().expiry);
    // The secret keys stay empty in the database. Their values live in the credential store under
    // the same key names, as UTF-8 for the password.
    QVERIFY(m_storage->querySettings(QStringLiteral("user.pass")).isEmpty());
    QVERIFY(m_storage->querySettings(QStringLiteral("user.vaxon_1")).isEmpty());
    QCOMPARE(m_credentials->secrets().value(QStringLiteral("user.vaxon_1")), secretCredential);
    QCOMPARE(m_credentials->secrets().value(QStringLiteral("user.pass")), secretPassword.toUtf8());

    // A restart reads everything back.
    auto restarted = makeStore();
    QVERIFY(restarted->userIsLoggedIn());
    QCOMPARE(restarted->userEmail(), QStringLiteral("ada@example.org"));
    QCOMPARE(restarted->userFirstName(), QStringLiteral("Ada"));
    QCOMPARE(restarted->userLastName(), QStringLiteral("Lovelace"));
    QCOMPARE(restarted->credentialExpiry(), loginResponse().expiry);
    QCOMPARE(restarted->userPassword(), secretPassword);
}

void TestAccountStore::loggedInOnlyWithACredential()
{
    auto store = makeStore();
    // With an empty credential the fields are stored, but userIsLoggedIn stays false: the
    // signed-in state depends on a credential being present.
    store->userLoggedIn(loginResponse(QByteArray()));
    QVERIFY(!store->userIsLoggedIn());
    store->userLoggedIn(loginResponse());
    QVERIFY(store->userIsLoggedIn());
}

void TestAccountStore::deauthorizeClearsTheUserScope()
{
    auto store = makeStore();
    const QString deviceId = store->deviceUUID();
    store->userLoggedIn(loginResponse());
    // A stored cookie, so that clearing the jar key can be checked.
    store->setAllCookies({cookie("session", "s1")});
    QSignalSpy changed(store.get(), &DashboardPropertyProviderInterface::notifyCredentialsChanged);
    // Sign-out empties every user-scope key, the credential store and the in-memory jar, but keeps
    // device.uuid, which is checked last.
    store->deauthorizeUser();
    QCOMPARE(changed.count(), 1);
    for (const QString &key : userScopeKeys)
        QVERIFY2(m_storage->querySettings(key).isEmpty(), qPrintable(key));
    QVERIFY(m_credentials->secrets().isEmpty());
    QVERIFY(!store->userIsLoggedIn());
    QVERIFY(store->userPassword().isEmpty());
    QVERIFY(store->cookiesForUrl(QUrl(QStringLiteral("http://127.0.0.1/"))).isEmpty());
    QCOMPARE(m_storage->querySettings(QStringLiteral("device.uuid")), deviceId.toLatin1());

    // Signed out already: still one notification.
    store->deauthorizeUser();
    QCOMPARE(changed.count(), 2);
}

void TestAccountStore::expiryKeepsTheIdentity()
{
    auto store = makeStore();
    store->userLoggedIn(loginResponse());
    store->setAllCookies({cookie("session", "s1")});
    QSignalSpy changed(store.get(), &DashboardPropertyProviderInterface::notifyCredentialsChanged);
    // Expiry removes only the credential, its expiry and the cookie jar. The login, the password
    // and the organization stay, in memory and in storage.
    store->vaxonExpired();
    QCOMPARE(changed.count(), 1);
    QVERIFY(!store->userIsLoggedIn());
    QVERIFY(!store->credentialExpiry().isValid());
    QCOMPARE(store->userLogin(), QStringLiteral("ada"));
    QCOMPARE(store->userPassword(), secretPassword);
    QCOMPARE(store->organizationName(), QStringLiteral("Analytical Engines"));
    QVERIFY(m_storage->querySettings(cookieJarKey).isEmpty());
    QVERIFY(m_storage->querySettings(QStringLiteral("user.vaxon_expiry_1")).isEmpty());
    QVERIFY(!m_credentials->secrets().contains(QStringLiteral("user.vaxon_1")));
    const auto texts = loggedTexts();
    QCOMPARE(std::count(texts.begin(), texts.end(), "Authentication vaxon expired"), 1);

    // The restart confirms that the expiry was persisted and not just recorded in memory.
    auto restarted = makeStore();
    QVERIFY(!restarted->userIsLoggedIn());
    QCOMPARE(restarted->userPassword(), secretPassword);
}

void TestAccountStore::keyringRefusalKeepsSecretsInMemoryOnly()
{
    // A refusing store rejects every write, as on a host without a keyring.
    m_credentials->setRefusing(true);
    auto store = makeStore();
    store->userLoggedIn(loginResponse());
    // Login still succeeds because the provider holds the secrets in memory, and nothing is
    // written to the database in their place.
    QVERIFY(store->userIsLoggedIn());
    QCOMPARE(store->userPassword(), secretPassword);
    QVERIFY(m_storage->querySettings(QStringLiteral("user.pass")).isEmpty());
    QVERIFY(m_storage->querySettings(QStringLiteral("user.vaxon_1")).isEmpty());
    // After a restart the user must sign in again.
    auto restarted = makeStore();
    QVERIFY(!restarted->userIsLoggedIn());
    QVERIFY(restarted->userPassword().isEmpty());
    QCOMPARE(restarted->userLogin(), QStringLiteral("ada"));
}

void TestAccountStore::clearTextSecretsOfEarlierVersionsMove()
{
    // Secrets written as plain text straight into the database rows.
    m_storage->saveSettings(QStringLiteral("user.vaxon_1"), secretCredential);
    m_storage->saveSettings(QStringLiteral("user.pass"), secretPassword.toUtf8());
    // Constructing the provider moves them: it reports signed in, the rows are emptied and the
    // credential store holds the values.
    auto store = makeStore();
    QVERIFY(store->userIsLoggedIn());
    QCOMPARE(store->userPassword(), secretPassword);
    QVERIFY(m_storage->querySettings(QStringLiteral("user.vaxon_1")).isEmpty());
    QVERIFY(m_storage->querySettings(QStringLiteral("user.pass")).isEmpty());
    QCOMPARE(m_credentials->secrets().value(QStringLiteral("user.vaxon_1")), secretCredential);

    // A refusing keyring (a host without one): the database copies stay,
    // so every later start still finds the user signed in, and the first
    // start with a working keyring moves them.
    m_storage->saveSettings(QStringLiteral("user.vaxon_1"), secretCredential);
    m_storage->saveSettings(QStringLiteral("user.pass"), secretPassword.toUtf8());
    // Refusal is set on a fresh store, so the values moved in the first half are gone from it.
    m_credentials = std::make_shared<MemoryCredentialStore>();
    m_credentials->setRefusing(true);
    // Two starts show that a failed move leaves the database copies in place every time.
    for (int start = 0; start < 2; ++start) {
        auto refused = makeStore();
        QVERIFY(refused->userIsLoggedIn());
        QCOMPARE(refused->userPassword(), secretPassword);
        QCOMPARE(m_storage->querySettings(QStringLiteral("user.pass")), secretPassword.toUtf8());
        QCOMPARE(m_storage->querySettings(QStringLiteral("user.vaxon_1")), secretCredential);
    }
    // Once the store accepts writes, the next start moves the values and empties the rows.
    m_credentials->setRefusing(false);
    auto moved = makeStore();
    QVERIFY(moved->userIsLoggedIn());
    QVERIFY(m_storage->querySettings(QStringLiteral("user.vaxon_1")).isEmpty());
    QVERIFY(m_storage->querySettings(QStringLiteral("user.pass")).isEmpty());
    QCOMPARE(m_credentials->secrets().value(QStringLiteral("user.pass")), secretPassword.toUtf8());
}

void TestAccountStore::noSecretInTheDatabaseOrTheLog()
{
    {
        auto store = makeStore();
        store->userLoggedIn(loginResponse());
        store->setAllCookies({cookie("session", "s1")});
        store->vaxonExpired();
        store->userLoggedIn(loginResponse());
        auto restarted = makeStore();
        QCOMPARE(restarted->userPassword(), secretPassword);
    }
    // Every row of the database file, read by the sqlite3 shell, as hex.
    const QString database = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
                             + QStringLiteral("/appstate_v2.db");
    QVERIFY(QFile::exists(database));
    QProcess sqlite;
    // This needs the sqlite3 shell on PATH. hex() prints upper-case hex, so each secret is
    // compared as toHex().toUpper().
    sqlite.start(QStringLiteral("sqlite3"), {database, QStringLiteral("SELECT id, hex(contents) FROM settings;")});
    QVERIFY(sqlite.waitForFinished(30000));
    QCOMPARE(sqlite.exitCode(), 0);
    const QByteArray rows = sqlite.readAllStandardOutput();
    // Confirms the query returned real rows, so an empty output cannot pass the searches below.
    QVERIFY(rows.contains("user.email"));
    for (const QByteArray &secret : {secretCredential, secretPassword.toUtf8()})
        QVERIFY2(!rows.contains(secret.toHex().toUpper()), "a secret is stored in the database");
    // A QDataStream string would store UTF-16; look for that form too.
    QByteArray utf16;
    {
        QDataStream out(&utf16, QIODevice::WriteOnly);
        out << secretPassword;
    }
    // QDataStream writes a QString as a quint32 byte length followed by UTF-16 code units. mid(4)
    // drops the length, so the search matches the characters alone.
    QVERIFY(!rows.contains(utf16.mid(4).toHex().toUpper()));

    // The formatted line is searched because it is what reaches the log sink. The plain text only
    // labels a failure.
    for (const auto &line : m_capture->lines()) {
        const QByteArray text = QByteArray::fromStdString(line.formatted);
        QVERIFY2(!text.contains(secretCredential), line.text.c_str());
        QVERIFY2(!text.contains(secretPassword.toUtf8()), line.text.c_str());
    }
}

void TestAccountStore::cookiesSurviveARestart()
{
    auto store = makeStore();
    const QUrl site(QStringLiteral("http://127.0.0.1/api"));
    // Two session cookies are set through a reply URL and a persistent cookie is inserted
    // directly. All three must end up in the serialized jar.
    QVERIFY(store->setCookiesFromUrl({cookie("first", "1"), cookie("second", "2")}, site));
    QNetworkCookie persistent = cookie("third", "3");
    persistent.setExpirationDate(QDateTime::currentDateTimeUtc().addDays(30));
    QVERIFY(store->insertCookie(persistent));

    // The status starts as a failure value, so the comparison proves that decode set it to Ok.
    QDataStream::Status status = QDataStream::ReadCorruptData;
    const QList<QNetworkCookie> stored = CookieArray::decode(m_storage->querySettings(cookieJarKey), &status);
    QCOMPARE(status, QDataStream::Ok);
    QCOMPARE(stored.size(), 3);

    auto restarted = makeStore();
    // A new provider loads the jar, and cookiesForUrl picks cookies by domain and path. Sorting
    // the names removes any dependence on order.
    const QList<QNetworkCookie> sent = restarted->cookiesForUrl(site);
    QStringList names;
    for (const QNetworkCookie &each : sent)
        names << QString::fromLatin1(each.name());
    names.sort();
    QCOMPARE(names, QStringList({"first", "second", "third"}));
}

void TestAccountStore::deletedLastCookieStaysDeleted()
{
    auto store = makeStore();
    const QNetworkCookie only = cookie("session", "s1");
    QVERIFY(store->insertCookie(only));
    QVERIFY(!m_storage->querySettings(cookieJarKey).isEmpty());
    QVERIFY(store->deleteCookie(only));
    // Deleting the only cookie empties the key rather than leaving a serialized jar, so a restart
    // loads nothing.
    QVERIFY(m_storage->querySettings(cookieJarKey).isEmpty());
    auto restarted = makeStore();
    QVERIFY(restarted->cookiesForUrl(QUrl(QStringLiteral("http://127.0.0.1/"))).isEmpty());
}

void TestAccountStore::rejectedCookiesWriteNothing()
{
    auto store = makeStore();
    // A cookie for another domain than the reply's is refused.
    QVERIFY(!store->setCookiesFromUrl({cookie("foreign", "x", QStringLiteral("example.org"))},
                                      QUrl(QStringLiteral("http://127.0.0.1/"))));
    // A refused cookie leaves the jar key empty.
    QVERIFY(m_storage->querySettings(cookieJarKey).isEmpty());
}

void TestAccountStore::storedCookieValues_data()
{
    // Each row stores raw bytes under the jar key, then gives the cookie names expected after
    // loading and whether a parse error must be logged.
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<bool>("parseError");
    // One byte is too short even for the list's count.
    QTest::newRow("single zero byte") << QByteArray(1, '\0') << QStringList() << true;
    QByteArray truncated = twoElementValue();
    // Removing the last three bytes cuts into the final element, so the read fails and none of the
    // cookies are kept.
    truncated.chop(3);
    QTest::newRow("truncated list") << truncated << QStringList() << true;
    // The count is far beyond the bytes present, so loading must fail and log rather than yield
    // cookies.
    QTest::newRow("huge count") << QByteArray::fromHex("fffffff0") << QStringList() << true;
    QTest::newRow("element with two cookies") << twoElementValue() << QStringList({"a", "b", "c"}) << false;
}

void TestAccountStore::storedCookieValues()
{
    QFETCH(QByteArray, stored);
    QFETCH(QStringList, names);
    QFETCH(bool, parseError);
    // The bytes are written before the provider exists, so its constructor decodes them.
    m_storage->saveSettings(cookieJarKey, stored);
    auto store = makeStore();
    QStringList loaded;
    for (const QNetworkCookie &each : store->cookiesForUrl(QUrl(QStringLiteral("http://127.0.0.1/"))))
        loaded << QString::fromLatin1(each.name());
    loaded.sort();
    QCOMPARE(loaded, names);
    const auto texts = loggedTexts();
    // rfind at position 0 is a starts-with test: only messages beginning with the parse-error
    // prefix count.
    const bool logged = std::any_of(texts.begin(), texts.end(), [](const std::string &text) {
        return text.rfind("Could not parse cookie array ? ", 0) == 0;
    });
    QCOMPARE(logged, parseError);
}

void TestAccountStore::workerThreadCookieReachesTheGuiThreadManager()
{
    auto store = makeStore();
    // /login sets a session cookie, and /whoami records the Cookie header of each request it gets.
    QHttpServer server;
    QList<QByteArray> cookieHeaders;
    server.route(QStringLiteral("/login"), [] {
        QHttpServerResponse response("ok");
        response.addHeader("Set-Cookie", "session=abc123; Path=/");
        return response;
    });
    server.route(QStringLiteral("/whoami"), [&cookieHeaders](const QHttpServerRequest &request) {
        cookieHeaders << request.value("Cookie");
        return QHttpServerResponse("me");
    });
    // The system picks the port; 0 means listening failed.
    const quint16 port = server.listen(QHostAddress::LocalHost);
    QVERIFY(port != 0);
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(port);

    // The worker owns its own QNetworkAccessManager and event loop. Its jar wraps the same
    // provider, captured as a shared_ptr copy so the provider outlives the thread, and the cookie
    // from /login is stored there.
    std::unique_ptr<QThread> worker(QThread::create([store, base] {
        QNetworkAccessManager manager;
        // The manager takes ownership of the jar.
        manager.setCookieJar(new SharedNetworkCookieJar(store));
        QNetworkReply *reply = manager.get(QNetworkRequest(QUrl(base + QStringLiteral("/login"))));
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        reply->deleteLater();
    }));
    worker->start();
    // QTRY_VERIFY keeps this thread's event loop running, which the server created on this thread
    // needs in order to answer the worker.
    QTRY_VERIFY(worker->isFinished());

    QNetworkAccessManager manager;
    // A second jar on the test thread over the same provider must send the cookie the worker
    // received.
    manager.setCookieJar(new SharedNetworkCookieJar(store));
    std::unique_ptr<QNetworkReply> reply(manager.get(QNetworkRequest(QUrl(base + QStringLiteral("/whoami")))));
    QTRY_VERIFY(reply->isFinished());
    // Exactly one request reached /whoami, carrying only the session name and value.
    QCOMPARE(cookieHeaders, QList<QByteArray>({"session=abc123"}));
}

void TestAccountStore::loginJarIsMemoryOnly()
{
    auto store = makeStore();
    LoginCookieJar jar;
    // LoginCookieJar keeps cookies in its own memory: its jar has one, while the provider's jar
    // and the database key stay empty.
    QVERIFY(jar.setCookiesFromUrl({cookie("login", "1")}, QUrl(QStringLiteral("http://127.0.0.1/"))));
    QCOMPARE(jar.allCookies().size(), 1);
    QVERIFY(m_storage->querySettings(cookieJarKey).isEmpty());
    QVERIFY(store->cookiesForUrl(QUrl(QStringLiteral("http://127.0.0.1/"))).isEmpty());
}

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication.
QTEST_GUILESS_MAIN(TestAccountStore)
#include "tst_accountstore.moc"
