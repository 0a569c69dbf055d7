/*
 * Exercises the protected-operations client against a local web server hosting a simulated
 * service. It covers endpoint URL building, the JSON body sent for authorization, and how answers
 * and HTTP errors turn into authorizationComplete or authorizationFailed. It also covers the
 * notify path, including posting once the network returns. initTestCase starts the server once and
 * exports its address through the service environment variable before the simulated service
 * exists. init then clears injected faults, lets the simulated service allow everything and builds
 * a fresh client, so each test starts from the same state. Injected faults script the status and
 * body that the client sees for a path.
 */
#include "devices/ringprotectedoperations.h"
#include "services/localwebservices.h"
#include "services/popsservice.h"
#include "settings.h"
#include "webservice/asyncreply.h"
#include "webservice/protectedoperationsservice.h"
#include "webtestsupport.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QtTest>

using namespace vaxon::sim;

namespace {

// Sealed-block fields filled with fixed byte patterns at AES-GCM sizes (12-byte nonce, 16-byte
// tag); tests that script the answer only need these fields to round-trip into the request body.
struct Block
{
    QByteArray nonce = QByteArray(12, '\x11');
    // Empty by default; an empty aad is expected to be left out of the request body entirely
    // rather than sent as an empty string.
    QByteArray aad;
    QByteArray ciphertext = QByteArray(40, '\x22');
    QByteArray tag = QByteArray(16, '\x33');
};

} // namespace

class TestProtectedOperationsService : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // A zero result means the server did not start, and every later test depends on it.
        QVERIFY(m_server.start() != 0);
        // Set before any service object reads the variable, so endpoint URLs resolve under the
        // local server.
        qputenv(Settings::PopsServiceVariable, m_server.baseUrl().toUtf8());
        m_pops = std::make_unique<PopsService>(m_server);
    }
    void init()
    {
        m_server.clearFaults();
        m_pops->allowAll();
        // A fresh client per test, so a reply still pending from an earlier test cannot reach this
        // test's spies.
        m_service = std::make_unique<ProtectedOperationsService>(createNetworkAccessManager());
    }

    void endpointAddressesKeepTheBasePath()
    {
        // With or without a leading slash, the relative path is appended under /api/pops/v1
        // instead of replacing the base path as a root-absolute path would.
        QCOMPARE(ProtectedOperationsService::endpointUrl("/encrypted/aesGcm/authorize").toString(),
                 m_server.baseUrl() + "/api/pops/v1/encrypted/aesGcm/authorize");
        QCOMPARE(ProtectedOperationsService::endpointUrl("encrypted/aesGcm/notify").toString(),
                 m_server.baseUrl() + "/api/pops/v1/encrypted/aesGcm/notify");
    }

    void requestBodyCarriesMetaAndTheOpaqueBlock_data()
    {
        QTest::addColumn<QByteArray>("aad");
        QTest::addColumn<std::optional<int>>("rssi");
        // The two rows cover the optional members together: both present, then both absent.
        QTest::newRow("aad and rssi") << QByteArray("XJ3-0001") << std::optional<int>(-67);
        QTest::newRow("no aad, no rssi") << QByteArray() << std::optional<int>();
    }
    void requestBodyCarriesMetaAndTheOpaqueBlock()
    {
        QFETCH(QByteArray, aad);
        QFETCH(std::optional<int>, rssi);
        // Scripted 200 answer with a denial, so the outcome does not depend on the simulated
        // service decrypting the block.
        m_server.injectFault({ServiceFault::Error, PopsService::AuthorizePath, 200, 0, 1, "{\"status\":false}"});
        Block block;
        block.aad = aad;
        QSignalSpy complete(m_service.get(), &ProtectedOperationsService::authorizationComplete);
        // Requests from earlier rows stay recorded, so this index picks out this row's request.
        const int before = m_server.requestsTo(PopsService::AuthorizePath).size();
        QVERIFY(authorize(block, rssi));
        // Waiting for completion guarantees the request was recorded before it is read back.
        QTRY_COMPARE(complete.size(), 1);
        const auto received = m_server.requestsTo(PopsService::AuthorizePath).at(before);
        QCOMPARE(received.header("Content-Type"), QByteArray("application/json"));
        // Compact JSON, exactly the members the service expects.
        QVERIFY(!received.body.contains(' ') && !received.body.contains('\n'));
        const QJsonObject body = QJsonDocument::fromJson(received.body).object();
        // keys() is sorted, so this proves meta and request are the only top-level members.
        QCOMPARE(body.keys(), QStringList({"meta", "request"}));
        const QJsonObject meta = body.value("meta").toObject();
        QCOMPARE(meta.value("client_os").toString(), QString("Windows"));
        QCOMPARE(meta.value("client_app").toString(), QString("Vaxon"));
        QCOMPARE(meta.value("transport").toString(), QString("Bluetooth"));
        // ble_rssi is present only when an RSSI was given, and then as a JSON number rather than a
        // string.
        QCOMPARE(meta.contains("ble_rssi"), rssi.has_value());
        if (rssi) {
            QVERIFY(meta.value("ble_rssi").isDouble());
            QCOMPARE(meta.value("ble_rssi").toInt(), *rssi);
        }
        const QJsonObject request = body.value("request").toObject();
        // Binary fields travel as standard base64 strings; aad is omitted when empty instead of
        // being sent blank.
        QCOMPARE(request.contains("aad"), !aad.isEmpty());
        QCOMPARE(request.value("nonce").toString().toLatin1(), block.nonce.toBase64());
        QCOMPARE(request.value("ciphertext").toString().toLatin1(), block.ciphertext.toBase64());
        QCOMPARE(request.value("tag").toString().toLatin1(), block.tag.toBase64());
        if (!aad.isEmpty())
            QCOMPARE(request.value("aad").toString().toLatin1(), aad.toBase64());
    }

    void answersAreReadAsTheServiceMeansThem_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        // An empty failure means success is expected; otherwise the column holds the HTTP status
        // text or the prefix of the failure message.
        QTest::addColumn<QString>("failure");     // empty: authorizationComplete
        QTest::addColumn<bool>("granted");
        QTest::addColumn<QByteArray>("aad");
        const QByteArray nonce = QByteArray(12, 'n').toBase64();
        QTest::newRow("grant without aad") << 200
            << "{\"status\":true,\"nonce\":\"" + nonce + "\",\"ciphertext\":\"Y2lwaGVy\",\"tag\":\"dGFn\"}"
            << QString() << true << QByteArray();
        QTest::newRow("grant with null aad") << 200
            << "{\"status\":true,\"nonce\":\"" + nonce + "\",\"aad\":null,\"ciphertext\":\"Y2lwaGVy\",\"tag\":\"dGFn\"}"
            << QString() << true << QByteArray();
        // A grant may carry aad alone; the complete signal then delivers the decoded bytes given
        // in the aad column.
        QTest::newRow("grant with aad") << 200 << QByteArray("{\"status\":true,\"aad\":\"YWFk\"}") << QString() << true
                                        << QByteArray("aad");
        // status must be a JSON boolean; a string reads as a denial, not as a format error.
        QTest::newRow("status as a string is a denial") << 200 << QByteArray("{\"status\":\"true\"}") << QString()
                                                        << false << QByteArray();
        // Without status the answer counts as malformed, even when other members are present.
        QTest::newRow("no status") << 200 << QByteArray("{\"nonce\":\"AAAA\"}") << "Invalid response format" << false
                                   << QByteArray();
        QTest::newRow("array") << 200 << QByteArray("[1,2]") << "Invalid response format" << false << QByteArray();
        QTest::newRow("not JSON") << 200 << QByteArray("<html>oops</html>") << "Invalid JSON response: " << false
                                  << QByteArray();
        // A non-2xx status fails with that status before the body is parsed, so a granting body is
        // ignored.
        QTest::newRow("403 is not parsed") << 403 << QByteArray("{\"status\":true}") << "HTTP 403" << false
                                           << QByteArray();
    }
    void answersAreReadAsTheServiceMeansThem()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, failure);
        QFETCH(bool, granted);
        QFETCH(QByteArray, aad);
        m_server.injectFault({ServiceFault::Error, PopsService::AuthorizePath, status, 0, 1, body});
        QSignalSpy complete(m_service.get(), &ProtectedOperationsService::authorizationComplete);
        QSignalSpy failed(m_service.get(), &ProtectedOperationsService::authorizationFailed);
        QVERIFY(authorize(Block(), {}));
        // Wait for the first signal, then give the event loop more time to prove that no second
        // signal follows.
        QTRY_COMPARE(complete.size() + failed.size(), 1);
        QTest::qWait(20);
        QCOMPARE(complete.size() + failed.size(), 1);
        if (failure.isEmpty()) {
            QCOMPARE(complete.size(), 1);
            QCOMPARE(complete.first().at(0).toBool(), granted);
            // Argument 0 is the grant flag and argument 2 the aad bytes; the other byte arguments
            // sit at 1, 3 and 4.
            QCOMPARE(complete.first().at(2).toByteArray(), aad);
            if (!granted) // missing members read as empty bytes
                QVERIFY(complete.first().at(1).toByteArray().isEmpty());
        } else if (failure == "HTTP 403") {
            // For HTTP errors, the second failure argument carries the status code.
            QCOMPARE(failed.first().at(1).toInt(), 403);
        } else {
            // The parser's own message follows the prefix, so only the start of the text is
            // compared.
            QVERIFY2(failed.first().at(0).toString().startsWith(failure), qPrintable(failed.first().at(0).toString()));
            // Parse failures still report the reply's HTTP status, which is 200 here.
            QCOMPARE(failed.first().at(1).toInt(), 200);
        }
    }

    void aSecondAuthorizeAbortsTheFirst()
    {
        // Two scripted answers queued in order: the first request is held without a reply, and the
        // second gets a denial.
        m_server.injectFault({ServiceFault::Silence, PopsService::AuthorizePath, 0, 0, 1});
        m_server.injectFault({ServiceFault::Error, PopsService::AuthorizePath, 200, 0, 1, "{\"status\":false}"});
        QSignalSpy complete(m_service.get(), &ProtectedOperationsService::authorizationComplete);
        QSignalSpy failed(m_service.get(), &ProtectedOperationsService::authorizationFailed);
        CapturedLogs logs;
        QVERIFY(authorize(Block(), {}));
        // The first request must be held at the server before the second call, so the abort acts
        // on a request in flight.
        QTRY_COMPARE(m_server.heldRequests(), 1);
        QVERIFY(authorize(Block(), {}));
        QVERIFY(logs.contains("Authorization request already in progress, cancelling previous"));
        // No wait precedes this check, so the abort is reported inside the second authorize call,
        // with status 0 because no HTTP reply arrived.
        QCOMPARE(failed.size(), 1); // the aborted one, before the new request goes out
        QCOMPARE(failed.first().at(1).toInt(), 0);
        // The second request still completes, using the queued denial.
        QTRY_COMPARE(complete.size(), 1);
    }

    void offlineRequestIsPostedOnceTheNetworkReturns()
    {
        NetworkSwitch network;
        // While the network is reported unavailable, notify sends nothing and returns no reply.
        NetworkSwitch::setAvailable(false);
        const int before = m_server.requestsTo(PopsService::NotifyPath).size();
        QSignalSpy sent(m_service.get(), &ProtectedOperationsService::notificationSent);
        QSignalSpy failed(m_service.get(), &ProtectedOperationsService::notificationFailed);
        m_server.injectFault({ServiceFault::Error, PopsService::NotifyPath, 200, 0, 1, "{}"});
        const Block block;
        // A null reply shows that the request was held back instead of sent.
        QCOMPARE(m_service->notify(block.nonce, {}, block.ciphertext, block.tag, "Windows", "12", "Vaxon", "6.5.1",
                                   "Bluetooth", {}),
                 nullptr);
        // The short wait proves that nothing reaches the server while offline.
        QTest::qWait(50);
        QCOMPARE(m_server.requestsTo(PopsService::NotifyPath).size(), before);
        NetworkSwitch::setAvailable(true);
        // Restoring the network alone triggers the post; the test makes no further call.
        QTRY_COMPARE(sent.size(), 1);
        QCOMPARE(m_server.requestsTo(PopsService::NotifyPath).size(), before + 1);
        QCOMPARE(failed.size(), 0);
    }

    void ringRequestIsAuthorisedAndTheRingAcceptsTheGrant()
    {
        // Round trip with real sealing on both sides: the ring's request is authorized, and the
        // sealed grant must verify against that request only.
        RingProtectedOperations ring(QStringLiteral("XJ3-0001"));
        const auto request = ring.makeRequest(16);
        const SealedBlock sealed = RingProtectedOperations::toSealed(request);
        QSignalSpy complete(m_service.get(), &ProtectedOperationsService::authorizationComplete);
        m_service->authorize(sealed.nonce, sealed.aad, sealed.ciphertext, sealed.tag, "Windows", "12", "Vaxon",
                             "6.5.1", "Bluetooth", -60);
        QTRY_COMPARE(complete.size(), 1);
        QVERIFY(complete.first().at(0).toBool());
        // The four byte arguments after the flag are rebuilt into a sealed block that the ring can
        // check.
        const SealedBlock grant{complete.first().at(1).toByteArray(), complete.first().at(2).toByteArray(),
                                complete.first().at(3).toByteArray(), complete.first().at(4).toByteArray()};
        QVERIFY(ring.acceptsGrant(request, RingProtectedOperations::fromSealed(grant)));
        // Package 16 and the ring serial are what the simulated service decoded from the sealed
        // request.
        QCOMPARE(m_pops->authorizations().last().request.package, 16u);
        QCOMPARE(m_pops->authorizations().last().request.serial, QString("XJ3-0001"));
        // A grant for another request, or a denial, is no grant for this one.
        QVERIFY(!ring.acceptsGrant(ring.makeRequest(16), RingProtectedOperations::fromSealed(grant)));
        // After the service denies package 16, a fresh request completes with granted false rather
        // than failing.
        m_pops->denyPackage(16);
        const SealedBlock denied = RingProtectedOperations::toSealed(ring.makeRequest(16));
        m_service->authorize(denied.nonce, denied.aad, denied.ciphertext, denied.tag, "Windows", "12", "Vaxon",
                             "6.5.1", "Bluetooth", {});
        QTRY_COMPARE(complete.size(), 2);
        QVERIFY(!complete.last().at(0).toBool());
    }

    void serviceRefusesBlocksThatDoNotAuthenticate()
    {
        // A ring given a different 32-byte key seals a block that the service cannot authenticate.
        RingProtectedOperations stranger(QStringLiteral("XJ3-0001"), QByteArray(32, '\x5a'));
        const SealedBlock sealed = RingProtectedOperations::toSealed(stranger.makeRequest(16));
        QSignalSpy failed(m_service.get(), &ProtectedOperationsService::authorizationFailed);
        // Rejections accumulate across tests that share the simulated service, so the count is
        // taken first.
        const int rejected = m_pops->rejectedRequests();
        m_service->authorize(sealed.nonce, sealed.aad, sealed.ciphertext, sealed.tag, "Windows", "12", "Vaxon",
                             "6.5.1", "Bluetooth", {});
        QTRY_COMPARE(failed.size(), 1);
        // An unauthenticated block comes back as HTTP 400 through the failure signal.
        QCOMPARE(failed.first().at(1).toInt(), 400);
        QCOMPARE(m_pops->rejectedRequests(), rejected + 1);
    }

    void lifecycleNotificationReachesTheService()
    {
        RingProtectedOperations ring(QStringLiteral("XJ3-0001"));
        // The event name sealed by the ring is what the service decodes and records as the
        // notification.
        const SealedBlock sealed = RingProtectedOperations::toSealed(ring.makeNotification("factory-reset-done"));
        QSignalSpy sent(m_service.get(), &ProtectedOperationsService::notificationSent);
        m_service->notify(sealed.nonce, sealed.aad, sealed.ciphertext, sealed.tag, "Windows", "12", "Vaxon", "6.5.1",
                          "Bluetooth", {});
        QTRY_COMPARE(sent.size(), 1);
        QCOMPARE(m_pops->notifications().last(), QString("factory-reset-done"));
    }

private:
    QNetworkReply *authorize(const Block &block, std::optional<int> rssi)
    {
        // Fixed client metadata, so the data-driven tests vary only the block and the RSSI.
        return m_service->authorize(block.nonce, block.aad, block.ciphertext, block.tag, "Windows", "12", "Vaxon",
                                    "6.5.1", "Bluetooth", rssi);
    }

    // Declared first, so it is destroyed after the simulated service and the client that use it.
    LocalWebServices m_server;
    std::unique_ptr<PopsService> m_pops;
    std::unique_ptr<ProtectedOperationsService> m_service;
};

QTEST_MAIN(TestProtectedOperationsService)
#include "tst_protectedoperationsservice.moc"
