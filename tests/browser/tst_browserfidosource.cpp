/*
 * Tests BrowserFidoSource, which takes "register" and "authenticate" messages from browser proxy
 * connections and hands them to the FIDO controller as makeCredential or getAssertion requests.
 * Each Connection holds a BrowserMessageDispatcher announced through the manager's
 * serviceObjectConnected signal, with a QSignalSpy recording every reply it would write. The
 * source reads time from a lambda over m_now, so tests move the clock by adding milliseconds
 * instead of waiting. Only one request is open across all connections; the tests cover validation,
 * the 60-second expiry, controller answers and failures, stale ids, disconnects, and a dispatcher
 * that outlives the source.
 */
#include "browser/browserfidosource.h"
#include "browser/browsermessagedispatcher.h"
#include "browser/browserservicemanager.h"
#include "browsertestsupport.h"
#include "../fido/testlog.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Incoming messages spell the key "clientID" while replies carry "clientId". An Undefined request
// leaves the key out entirely, which the "missing" row relies on.
QJsonObject fidoMessage(const QString &action, const QString &clientId, const QJsonValue &request)
{
    QJsonObject m{{QStringLiteral("action"), action}, {QStringLiteral("clientID"), clientId}};
    if (!request.isUndefined())
        m.insert(QStringLiteral("request"), request);
    return m;
}

QString base64Of(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toBase64());
}

// One proxy connection as the source sees it: a dispatcher, and the replies
// it would write.
struct Connection
{
    // The spy is built in the initializer list and needs the dispatcher to exist already, which
    // holds because dispatcher is declared first.
    Connection()
        : replies(&dispatcher, &BrowserMessageDispatcher::_p_replyJson)
    {
    }
    // Reads argument 1 of the i-th _p_replyJson emission; argument 0 is never examined by these
    // tests.
    QJsonObject reply(int i) const { return replies.at(i).at(1).toJsonObject(); }
    QString error(int i) const { return reply(i).value(QStringLiteral("error")).toString(); }

    BrowserMessageDispatcher dispatcher{nullptr};
    QSignalSpy replies;
};

} // namespace

// The browser's FIDO request source with an injected clock: one open request
// for the whole app, its expiry, and the controller's answers.
class TestBrowserFidoSource : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { useAppIdentity(); }
    void init();
    void cleanup();
    void requests_data();
    void requests();
    void expiryAfterAMinute();
    void controllerAnswers();
    void lateAnswersAreIgnored();
    void closingConnections();
    void handlerOutlivesTheSource();

private:
    std::unique_ptr<Connection> openConnection();

    std::unique_ptr<BrowserServiceManager> m_manager;
    BrowserFidoSource *m_source = nullptr;
    // init() never resets this, so it keeps growing across test functions; each test moves it only
    // by relative amounts.
    qint64 m_now = 1000;
};

void TestBrowserFidoSource::init()
{
    m_manager = std::make_unique<BrowserServiceManager>(std::shared_ptr<BrowserSettings>{});
    // The lambda captures this, so the source sees every later change to m_now.
    m_source = new BrowserFidoSource(m_manager.get(), [this] { return m_now; });
    QCOMPARE(m_source->objectName(), QStringLiteral("Browser Extension"));
}

void TestBrowserFidoSource::cleanup()
{
    m_manager.reset();
}

std::unique_ptr<Connection> TestBrowserFidoSource::openConnection()
{
    auto connection = std::make_unique<Connection>();
    // The source reacts to this signal, so emitting it by hand is how each test connection reaches
    // the source.
    emit m_manager->serviceObjectConnected(&connection->dispatcher);
    return connection;
}

void TestBrowserFidoSource::requests_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QJsonValue>("request");
    // In error rows, bytes and type are never compared, so they hold an empty array and 0.
    QTest::addColumn<QString>("error");      // empty: the request is opened
    QTest::addColumn<QByteArray>("bytes");   // what the controller gets
    QTest::addColumn<int>("type");

    const int mc = FidoControllerSource::MakeCredential, ga = FidoControllerSource::GetAssertion;
    const QString empty = QStringLiteral("Request CBOR is empty"), large = QStringLiteral("Request CBOR is too large");
    QTest::newRow("one byte") << "register" << QJsonValue(base64Of("\x01")) << QString() << QByteArray("\x01") << mc;
    QTest::newRow("authenticate") << "authenticate" << QJsonValue(base64Of("\x02\xa0")) << QString()
                                  << QByteArray("\x02\xa0") << ga;
    // 65,535 bytes in all, starting with the same first byte as the "one byte" register row. One
    // byte more is refused as too large. That row's first byte does not match its action, yet it
    // gets the size error, so size is checked before the command.
    const QByteArray largest = QByteArray(1, '\x01') + QByteArray(65534, '\x5a');
    QTest::newRow("65,535 bytes") << "register" << QJsonValue(base64Of(largest)) << QString() << largest << mc;
    QTest::newRow("65,536 bytes") << "register" << QJsonValue(base64Of(QByteArray(65536, '\x5a'))) << large
                                  << QByteArray() << 0;
    // The blanks are inserted at 4 first, so the later insert at 2 does not shift that position.
    // The row then shows that whitespace and line breaks inside the Base64 are skipped.
    QString spaced = base64Of("\x01\x02\x03\x04\x05\x06");
    spaced.insert(4, QStringLiteral(" \n"));
    spaced.insert(2, QStringLiteral("\r\n "));
    QTest::newRow("Base64 with blanks and line breaks")
        << "register" << QJsonValue(spaced) << QString() << QByteArray("\x01\x02\x03\x04\x05\x06") << mc;
    // An empty string, a missing key and a non-string value all get the same "empty" error.
    QTest::newRow("empty") << "register" << QJsonValue(QString()) << empty << QByteArray() << 0;
    QTest::newRow("missing") << "register" << QJsonValue(QJsonValue::Undefined) << empty << QByteArray() << 0;
    QTest::newRow("not a string") << "authenticate" << QJsonValue(42) << empty << QByteArray() << 0;
    // Each action carries its own command and no other: a reset, clientPIN
    // or credential management from a web page never reaches the ring.
    const QString mismatch = QStringLiteral("Request command does not match its action");
    QTest::newRow("register carrying reset") << "register" << QJsonValue(base64Of("\x07")) << mismatch
                                             << QByteArray() << 0;
    QTest::newRow("authenticate carrying clientPIN") << "authenticate" << QJsonValue(base64Of("\x06\xa1\x01\x02"))
                                                     << mismatch << QByteArray() << 0;
    QTest::newRow("authenticate carrying credential management")
        << "authenticate" << QJsonValue(base64Of("\x0a\xa1\x01\x01")) << mismatch << QByteArray() << 0;
    QTest::newRow("register carrying getAssertion") << "register" << QJsonValue(base64Of("\x02\xa0")) << mismatch
                                                    << QByteArray() << 0;
    QTest::newRow("authenticate carrying makeCredential") << "authenticate" << QJsonValue(base64Of("\x01\xa0"))
                                                          << mismatch << QByteArray() << 0;
    // Only padding and blanks, which decode to zero bytes, so it counts as empty rather than as a
    // decode failure.
    QTest::newRow("decodes to nothing") << "register" << QJsonValue(QStringLiteral("=== \n")) << empty
                                        << QByteArray() << 0;
}

void TestBrowserFidoSource::requests()
{
    QFETCH(QString, action);
    QFETCH(QJsonValue, request);
    QFETCH(QString, error);
    QFETCH(QByteArray, bytes);
    QFETCH(int, type);

    QSignalSpy received(m_source, &FidoControllerSource::requestReceived);
    auto sender = openConnection();
    sender->dispatcher.handleMessage(fidoMessage(action, QStringLiteral("c1"), request));
    // An accepted request sends no reply yet; the answer waits for the controller. The signal
    // carries the type, the decoded bytes and the same id that currentRequest() then reports.
    if (error.isEmpty()) {
        QCOMPARE(received.size(), 1);
        QCOMPARE(int(received.first().at(0).value<FidoControllerSource::CborType>()), type);
        QCOMPARE(received.first().at(1).toByteArray(), bytes);
        QCOMPARE(received.first().at(2).value<FidoCommandId>(), m_source->currentRequest());
        QVERIFY(m_source->currentRequest().isValid());
        QCOMPARE(sender->replies.size(), 0);
    } else {
        QCOMPARE(received.size(), 0);
        QVERIFY(!m_source->currentRequest().isValid());
        QCOMPARE(sender->replies.size(), 1);
        QCOMPARE(sender->reply(0),
                 (QJsonObject{{QStringLiteral("error"), error}, {QStringLiteral("clientId"), QStringLiteral("c1")}}));
    }
}

void TestBrowserFidoSource::expiryAfterAMinute()
{
    QSignalSpy received(m_source, &FidoControllerSource::requestReceived);
    QSignalSpy aborted(m_source, &FidoControllerSource::requestAborted);
    auto first = openConnection();
    auto second = openConnection();
    first->dispatcher.handleMessage(fidoMessage(QStringLiteral("register"), QStringLiteral("a"), base64Of("\x01")));
    const FidoCommandId opened = m_source->currentRequest();

    // One millisecond short of a minute, so the open request still blocks others.
    m_now += 59999;
    second->dispatcher.handleMessage(fidoMessage(QStringLiteral("authenticate"), QStringLiteral("b"), base64Of("\x02")));
    // The refusal goes only to the second connection; the first request and its requester are
    // untouched.
    QCOMPARE(second->error(0), QStringLiteral("Another authentication request is in progress"));
    QCOMPARE(m_source->currentRequest(), opened);
    QCOMPARE(first->replies.size(), 0);

    // At exactly 60,000 ms the old request expires during the next incoming message. Its requester
    // gets "expired", requestAborted carries the old id, and the new request is opened in the same
    // call, which makes received reach 2.
    m_now += 1;
    // Captured just before the call that should write the "invalidated" line.
    const auto log = captureDefaultLogger();
    second->dispatcher.handleMessage(fidoMessage(QStringLiteral("authenticate"), QStringLiteral("b2"), base64Of("\x02")));
    QCOMPARE(first->replies.size(), 1);
    QCOMPARE(first->reply(0), (QJsonObject{{QStringLiteral("error"), QStringLiteral("Authentication request expired")},
                                           {QStringLiteral("clientId"), QStringLiteral("a")}}));
    QCOMPARE(aborted.size(), 1);
    QCOMPARE(aborted.first().first().value<FidoCommandId>(), opened);
    QCOMPARE(received.size(), 2);
    QCOMPARE(received.last().at(0).value<FidoControllerSource::CborType>(), FidoControllerSource::GetAssertion);
    QVERIFY(m_source->currentRequest() != opened);
    QCOMPARE(m_source->requester(), &second->dispatcher);
    QVERIFY(!loggedLines(*log).filter(QStringLiteral("Previous request invalidated")).isEmpty());
}

void TestBrowserFidoSource::controllerAnswers()
{
    QSignalSpy finished(m_source, &FidoControllerSource::sessionFinished);
    QSignalSpy received(m_source, &FidoControllerSource::requestReceived);
    auto first = openConnection();
    auto second = openConnection();

    first->dispatcher.handleMessage(fidoMessage(QStringLiteral("register"), QStringLiteral("a"), base64Of("\x01")));
    const FidoCommandId id = m_source->currentRequest();
    // Five reply bytes become eight Base64 characters with one '=' fill, and '/' shows the
    // standard alphabet rather than the URL-safe one.
    m_source->replyToRequest(QByteArray("\x00\xa1\x01", 3) + QByteArray(2, '\xff'), id);
    // Standard Base64 with its fill characters.
    QCOMPARE(first->reply(0), (QJsonObject{{QStringLiteral("response"), QStringLiteral("AKEB//8=")},
                                           {QStringLiteral("clientId"), QStringLiteral("a")}}));
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.first().first().value<FidoCommandId>(), id);

    // At once, from any connection: the answered request no longer counts.
    second->dispatcher.handleMessage(fidoMessage(QStringLiteral("authenticate"), QStringLiteral("b"), base64Of("\x02")));
    QCOMPARE(received.size(), 2);
    QCOMPARE(second->replies.size(), 0);
    // A failure goes to the requester as an error reply and clears the current request, but emits
    // no sessionFinished, so finished stays at 1.
    m_source->requestFailed(QStringLiteral("Authentication disabled by user"), m_source->currentRequest());
    QCOMPARE(second->reply(0), (QJsonObject{{QStringLiteral("error"), QStringLiteral("Authentication disabled by user")},
                                            {QStringLiteral("clientId"), QStringLiteral("b")}}));
    QCOMPARE(finished.size(), 1);
    QVERIFY(!m_source->currentRequest().isValid());

    const auto log = captureDefaultLogger();
    // Answering by APDU is not supported at all; it only logs, here even with an id already
    // answered.
    m_source->writeApduReply("\x90\x00", id);
    QVERIFY(!loggedLines(*log).filter(QStringLiteral("APDU not supported")).isEmpty());
}

void TestBrowserFidoSource::lateAnswersAreIgnored()
{
    QSignalSpy finished(m_source, &FidoControllerSource::sessionFinished);
    auto first = openConnection();
    auto second = openConnection();
    first->dispatcher.handleMessage(fidoMessage(QStringLiteral("register"), QStringLiteral("a"), base64Of("\x01")));
    const FidoCommandId expired = m_source->currentRequest();
    // Exactly the expiry limit, so the next message replaces the first request.
    m_now += 60000;
    second->dispatcher.handleMessage(fidoMessage(QStringLiteral("register"), QStringLiteral("b"), base64Of("\x01")));
    const FidoCommandId current = m_source->currentRequest();
    QCOMPARE(first->replies.size(), 1); // "expired"

    // Answers for an expired id are dropped: no reply goes to either connection, no session
    // finishes, and the current request stays.
    m_source->replyToRequest("\x00", expired);
    m_source->requestFailed(QStringLiteral("late"), expired);
    QCOMPARE(first->replies.size(), 1);
    QCOMPARE(second->replies.size(), 0);
    QCOMPARE(finished.size(), 0);
    QCOMPARE(m_source->currentRequest(), current);

    // A request of the same session with another command number is not it either.
    m_source->replyToRequest("\x00", FidoCommandId::nextCommand(current));
    // Only the exact id counts; the next command number of the same session is ignored.
    QCOMPARE(second->replies.size(), 0);
    m_source->replyToRequest("\x00", current);
    QCOMPARE(second->replies.size(), 1);
}

void TestBrowserFidoSource::closingConnections()
{
    QSignalSpy aborted(m_source, &FidoControllerSource::requestAborted);
    auto requester = openConnection();
    auto bystander = openConnection();
    requester->dispatcher.handleMessage(fidoMessage(QStringLiteral("register"), QStringLiteral("a"), base64Of("\x01")));
    const FidoCommandId id = m_source->currentRequest();

    // Losing a connection with no open request aborts nothing.
    emit m_manager->serviceObjectDisconnected(&bystander->dispatcher);
    QCOMPARE(aborted.size(), 0);
    const auto log = captureDefaultLogger();
    requester->dispatcher.closeClient();
    emit m_manager->serviceObjectDisconnected(&requester->dispatcher);
    // Sent twice on purpose: the second signal is a no-op, so aborted stays at 1.
    emit m_manager->serviceObjectDisconnected(&requester->dispatcher);
    QCOMPARE(aborted.size(), 1);
    QCOMPARE(aborted.first().first().value<FidoCommandId>(), id);
    QVERIFY(!loggedLines(*log).filter(QStringLiteral("Currently connected dispatcher closed for active req")).isEmpty());
    // The controller's late answer goes nowhere.
    m_source->replyToRequest("\x00", id);
    QCOMPARE(requester->replies.size(), 0);
    // The next request is taken at once.
    bystander->dispatcher.handleMessage(fidoMessage(QStringLiteral("register"), QStringLiteral("c"), base64Of("\x01")));
    QVERIFY(m_source->currentRequest().isValid());
    QCOMPARE(bystander->replies.size(), 0);
}

void TestBrowserFidoSource::handlerOutlivesTheSource()
{
    auto connection = openConnection();
    // Deleted while the dispatcher stays connected; cleared so nothing later uses the dangling
    // pointer.
    delete m_source;
    m_source = nullptr;
    connection->dispatcher.handleMessage(fidoMessage(QStringLiteral("register"), QStringLiteral("a"), base64Of("\x01")));
    // The dispatcher's handler still runs after the source is gone and answers with an error
    // instead.
    QCOMPARE(connection->reply(0), (QJsonObject{{QStringLiteral("error"), QStringLiteral("Transport not available anymore")},
                                                {QStringLiteral("clientId"), QStringLiteral("a")}}));
}

VAXON_BROWSER_TEST_MAIN(TestBrowserFidoSource, QCoreApplication)
#include "tst_browserfidosource.moc"
