// The protected-operations relay end to end: the real connector, device,
// codec and channel against the virtual ring, whose encrypted requests the
// local protected-operations service opens and grants.

#include "connectorworld.h"
#include "webtestsupport.h"

#include "connectors/taskconnectors.h"
#include "controllers/protectedoperationscontroller.h"
#include "devices/ringprotectedoperations.h"
#include "protocol/requests.h"
#include "services/localwebservices.h"
#include "services/popsservice.h"
#include "testaccountstore.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace connectortest;
using namespace vaxon::sim;
using State = RingConnector::ConnectorState;

namespace {

// Takes the device-information answers that follow a granted request.
class InfoExecutor : public dravik::protocol::DeviceInfoResponseHandler::CallbackExecutor
{
public:
    // Counts device-information answers that reach the connector; an answer proves the ring went
    // on after a grant.
    void executeGetInfoCallback(const deviceInfo_ResponseData &) override { ++answers; }
    int answers = 0;
};

// A relay on the ring model of the connectors' world, with a connector for
// its flows.
struct Bench
{
    // Marks the ring authenticated so that connecting can reach Authorized, registers the info
    // handler for DEVICE_INFO, and builds the relay on the world's model and app.
    Bench()
    {
        world.ring->setAuthenticated(true);
        connector = world.make<FidoConnector>();
        connector->registerResponseHandler<dravik::protocol::DeviceInfoResponseHandler>(
            commonDataTypes_PackageId_DEVICE_INFO, info);
        relay = std::make_unique<ProtectedOperationsController>(*world.model, world.app);
    }
    // Releases the relay before the connector it was registered with is disconnected and dropped.
    ~Bench()
    {
        relay.reset();
        connector->disconnectFromDevice();
        connector.reset();
    }

    bool connect()
    {
        connector->connectToRing();
        // True only if the connector reaches Authorized within waitForState's wait.
        return World::waitForState(*connector, State::Authorized);
    }
    int grantsSentToRing() const
    {
        // Counts the protected-operations requests the virtual ring received, which are the grants
        // the relay forwarded.
        return world.responder.requestCount(commonDataTypes_PackageId_PROTECTED_OPERATIONS);
    }

    World world;
    std::shared_ptr<FidoConnector> connector;
    std::shared_ptr<InfoExecutor> info = std::make_shared<InfoExecutor>();
    std::unique_ptr<ProtectedOperationsController> relay;
};

// Builds an N-byte block with every byte set to value; it is used here for the 12-byte nonce and
// the 16-byte tag.
template<std::size_t N>
std::array<uint8_t, N> filled(uint8_t value)
{
    std::array<uint8_t, N> block;
    block.fill(value);
    return block;
}

} // namespace

class TestProtectedOperationsController : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(m_dataHome.isValid());
        // Points XDG_DATA_HOME at a temporary directory for the whole run, so anything stored
        // there stays inside it.
        qputenv("XDG_DATA_HOME", m_dataHome.path().toLocal8Bit());
        QVERIFY(m_server.start() != 0);
        // The relay's service URL is taken from this variable, which must be set before any relay
        // is built.
        qputenv(Settings::PopsServiceVariable, m_server.baseUrl().toUtf8());
        m_pops = std::make_unique<PopsService>(m_server);
        m_account = std::make_shared<TestAccountStore>(m_server.baseUrl());
        // Dashboard properties are served from the test account store.
        DashboardPropertyProvider::useInstance(m_account);
    }
    void init()
    {
        m_server.clearFaults();
        // Each test starts with no injected faults and a service that grants everything.
        m_pops->allowAll();
    }

    void ringRequestIsGrantedAndTheRingCarriesOn();
    void serviceOutcomesThatSendNothingToTheRing_data();
    void serviceOutcomesThatSendNothingToTheRing();
    void lifecycleNotificationInAnyAnswerIsForwarded();
    void relayServesOnlyItsOwnRing();

private:
    QTemporaryDir m_dataHome;
    LocalWebServices m_server;
    std::unique_ptr<PopsService> m_pops;
    std::shared_ptr<TestAccountStore> m_account;
};

void TestProtectedOperationsController::ringRequestIsGrantedAndTheRingCarriesOn()
{
    Bench bench;
    RingProtectedOperations ringSide(bench.world.ring->name());
    ringSide.install(bench.world.responder.state());
    // Listing DEVICE_INFO as protected makes the ring ask for authorisation instead of answering
    // that package directly.
    bench.world.responder.state().protectedPackages = {commonDataTypes_PackageId_DEVICE_INFO};
    QVERIFY(bench.connect());
    // Registration installs the handler for the protected-operations package, which the next line
    // checks.
    bench.relay->registerWithConnector(bench.connector);
    QVERIFY(bench.connector->hasResponseHandler(commonDataTypes_PackageId_PROTECTED_OPERATIONS));
    QSignalSpy failed(bench.relay.get(), &ProtectedOperationsController::authorizationFailed);
    // A baseline, because the service's record of authorizations persists across tests.
    const int authorizations = m_pops->authorizations().size();

    // The ring asks for authorisation instead of answering; once the service
    // grants it, the ring accepts the grant and answers the request itself.
    QVERIFY(!bench.connector->sendUnifiedProtocolRequest(
        0, dravik::protocol::device_info::buildGetInfoRequest(), 10));
    // The info answer can arrive only through the grant: one grant reaches the ring, none is
    // refused, and no failure is signalled.
    QTRY_COMPARE(bench.info->answers, 1);
    QCOMPARE(bench.grantsSentToRing(), 1);
    QCOMPARE(ringSide.refusedGrants(), 0);
    QVERIFY(failed.isEmpty());
    // Exactly one authorization is added; it is granted, and it names DEVICE_INFO and this ring's
    // serial.
    QCOMPARE(m_pops->authorizations().size(), authorizations + 1);
    const auto authorization = m_pops->authorizations().last();
    QVERIFY(authorization.granted);
    QCOMPARE(authorization.request.package, quint32(commonDataTypes_PackageId_DEVICE_INFO));
    QCOMPARE(authorization.request.serial, bench.world.ring->name());
    const QJsonObject meta = QJsonDocument::fromJson(authorization.meta).object();
    // The metadata posted with the request names the client OS, the app and the transport.
    QCOMPARE(meta.value("client_os").toString(), QString("Windows"));
    QCOMPARE(meta.value("client_app").toString(), QString("Vaxon"));
    QCOMPARE(meta.value("transport").toString(), QString("Bluetooth"));
    QCOMPARE(bench.connector->connectorState(), State::Authorized);
}

void TestProtectedOperationsController::serviceOutcomesThatSendNothingToTheRing_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("error");
    QTest::addColumn<int>("reportedStatus");
    QTest::addColumn<bool>("denied");

    // Base64 blocks of valid and invalid sizes; the expected errors require a 12-byte nonce, a
    // 16-byte tag and at most 32 bytes of additional data.
    const QByteArray nonce8 = QByteArray(8, '\x01').toBase64();
    const QByteArray nonce12 = QByteArray(12, '\x01').toBase64();
    const QByteArray tag16 = QByteArray(16, '\x02').toBase64();
    const QByteArray tag20 = QByteArray(20, '\x02').toBase64();
    const QByteArray ciphertext = QByteArray(8, '\x03').toBase64();
    // Builds a granted answer; extra is spliced in just before the closing brace.
    auto grant = [&](const QByteArray &nonce, const QByteArray &tag, const QByteArray &extra = {}) {
        return "{\"status\":true,\"nonce\":\"" + nonce + "\",\"ciphertext\":\"" + ciphertext + "\",\"tag\":\"" + tag
               + "\"" + extra + "}";
    };
    // Each row gives the HTTP status, the body, the expected error text (empty means unchecked),
    // the status the signal reports and whether the outcome counts as denied. A 200 with status
    // false is denied and reports 0; 401 and 403 are denied and report their code; 500 reports 500
    // and is not denied.
    QTest::newRow("denied") << 200 << QByteArray("{\"status\":false}") << "Operation not authorized" << 0 << true;
    QTest::newRow("403") << 403 << QByteArray("{}") << "" << 403 << true;
    QTest::newRow("401") << 401 << QByteArray("{}") << "" << 401 << true;
    QTest::newRow("500") << 500 << QByteArray("{}") << "" << 500 << false;
    // A 200 with no status field reports 200 and "Invalid response format".
    QTest::newRow("no status") << 200 << QByteArray("{\"nonce\":\"AA==\"}") << "Invalid response format" << 200
                               << false;
    // An 8-byte nonce is rejected before anything reaches the ring, and the reported status is 0.
    QTest::newRow("nonce of 8 bytes")
        << 200 << grant(nonce8, tag16)
        << "Invalid grant from the Protected Operations service: nonce of 8 bytes, expected 12" << 0 << false;
    QTest::newRow("tag of 20 bytes")
        << 200 << grant(nonce12, tag20)
        << "Invalid grant from the Protected Operations service: tag of 20 bytes, expected 16" << 0 << false;
    // Forty bytes of additional data exceed the allowed 32.
    QTest::newRow("additional data beyond its field")
        << 200 << grant(nonce12, tag16, ",\"aad\":\"" + QByteArray(40, 'a').toBase64() + "\"")
        << "Invalid grant from the Protected Operations service: additional data of 40 bytes, at most 32" << 0
        << false;
}

void TestProtectedOperationsController::serviceOutcomesThatSendNothingToTheRing()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, error);
    QFETCH(int, reportedStatus);
    QFETCH(bool, denied);

    CapturedLogs logs;
    Bench bench;
    QVERIFY(bench.connect());
    bench.relay->registerWithConnector(bench.connector);
    QSignalSpy failed(bench.relay.get(), &ProtectedOperationsController::authorizationFailed);
    // A single error answer on the authorize path replaces the service's own decision for this
    // request.
    m_server.injectFault({ServiceFault::Error, PopsService::AuthorizePath, status, 0, 1, body});
    // As the protocol handler calls it for the ring's request.
    bench.relay->executeSendAesGcmEncryptedRequestCallback(filled<12>(1), std::nullopt, {1, 2, 3}, filled<16>(2));
    QTRY_COMPARE(failed.size(), 1);
    // An empty expected text means only the status and the denied flag are checked.
    if (!error.isEmpty())
        QCOMPARE(failed.first().at(0).toString(), error);
    QCOMPARE(failed.first().at(1).toInt(), reportedStatus);
    QCOMPARE(failed.first().at(2).toBool(), denied);
    // Nothing was handed to the connector for the ring.
    QVERIFY(!logs.containsPrefix(spdlog::level::info, "[POPS] Sending encrypted response to device"));
    // The virtual ring received no protected-operations request.
    QCOMPARE(bench.grantsSentToRing(), 0);
    // The posted request had no additional data, so its JSON has no "aad".
    const auto posted = QJsonDocument::fromJson(m_server.requestsTo(PopsService::AuthorizePath).last().body).object();
    QVERIFY(!posted.value("request").toObject().contains("aad"));
}

void TestProtectedOperationsController::lifecycleNotificationInAnyAnswerIsForwarded()
{
    Bench bench;
    RingProtectedOperations ringSide(bench.world.ring->name());
    QVERIFY(bench.connect());
    bench.relay->registerWithConnector(bench.connector);
    QSignalSpy sent(bench.relay.get(), &ProtectedOperationsController::lifecycleEventSent);
    // A baseline of earlier notify posts, which persist across tests.
    const int notifies = m_server.requestsTo(PopsService::NotifyPath).size();

    // An answer without a notification posts nothing.
    QVERIFY(!bench.connector->sendUnifiedProtocolRequest(0, dravik::protocol::device_info::buildGetInfoRequest(), 10));
    QTRY_COMPARE(bench.info->answers, 1);

    // The ring's next answer carries this notification, which the relay must post to the notify
    // path and report through lifecycleEventSent.
    bench.world.responder.state().pendingNotification = ringSide.makeNotification("factory-reset-done");
    QVERIFY(!bench.connector->sendUnifiedProtocolRequest(0, dravik::protocol::device_info::buildGetInfoRequest(), 10));
    QTRY_COMPARE(sent.size(), 1);
    // The info answer is still delivered next to the notification.
    QCOMPARE(bench.info->answers, 2);
    QCOMPARE(m_server.requestsTo(PopsService::NotifyPath).size(), notifies + 1);
    QCOMPARE(m_pops->notifications().last(), QString("factory-reset-done"));

    // A failing service is reported with its text.
    QSignalSpy failed(bench.relay.get(), &ProtectedOperationsController::lifecycleEventFailed);
    // One 503 on the notify path makes the next post fail.
    m_server.injectFault({ServiceFault::Error, PopsService::NotifyPath, 503, 0, 1});
    bench.world.responder.state().pendingNotification = ringSide.makeNotification("factory-reset-done");
    QVERIFY(!bench.connector->sendUnifiedProtocolRequest(0, dravik::protocol::device_info::buildGetInfoRequest(), 10));
    QTRY_COMPARE(failed.size(), 1);
    QVERIFY(!failed.first().at(0).toString().isEmpty());
    // A failed post does not emit lifecycleEventSent, so the count stays at 1.
    QCOMPARE(sent.size(), 1);
}

void TestProtectedOperationsController::relayServesOnlyItsOwnRing()
{
    CapturedLogs logs;
    Bench bench;
    QVERIFY(bench.connect());
    bench.relay->registerWithConnector(bench.connector);
    // Registering twice with the same connector has no further effect, as the single log line
    // shows.
    bench.relay->registerWithConnector(bench.connector);
    const auto texts = logs.texts();
    QCOMPARE(std::count(texts.begin(), texts.end(), "[POPS] ProtectedOperationsController registered with connector"),
             1);

    // Attached to the connector of another ring, the relay lets go of its
    // own and takes nothing there; a grant that arrives now goes nowhere.
    vaxon::Ring secondRing(bench.world.app, *bench.world.scanner, *bench.world.channel, 1);
    auto otherRing = std::make_shared<FidoConnector>(bench.world.app, secondRing);
    otherRing->baseConstruct();
    bench.relay->registerWithConnector(otherRing);
    QVERIFY(logs.contains("[POPS] registerWithConnector called with a connector of another ring"));
    // The relay has dropped its own connector and installed no handler on the other one.
    QVERIFY(!bench.relay->connector());
    QVERIFY(!otherRing->hasResponseHandler(commonDataTypes_PackageId_PROTECTED_OPERATIONS));
    // A grant with a 12-byte nonce, no additional data, an 8-byte ciphertext and a 16-byte tag;
    // the sizes are valid, so only the missing connector stops it.
    bench.relay->onAuthorizationComplete(true, QByteArray(12, '\x01'), {}, QByteArray(8, '\x03'),
                                         QByteArray(16, '\x02'));
    QVERIFY(logs.contains("Cannot send response: no connector"));
    QVERIFY(!logs.containsPrefix(spdlog::level::info, "[POPS] Sending encrypted response to device"));

    // Back on its own ring's connector the same grant goes out.
    bench.relay->registerWithConnector(bench.connector);
    bench.relay->onAuthorizationComplete(true, QByteArray(12, '\x01'), {}, QByteArray(8, '\x03'),
                                         QByteArray(16, '\x02'));
    QVERIFY(logs.contains("[POPS] Encrypted response sent to device successfully"));
    // The ring receives exactly one grant; the grant refused earlier was not kept for later.
    QTRY_COMPARE(bench.grantsSentToRing(), 1);
}

QTEST_MAIN(TestProtectedOperationsController)
#include "tst_protectedoperationscontroller.moc"
