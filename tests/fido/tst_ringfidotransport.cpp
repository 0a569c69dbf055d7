/*
 * Tests VaxonFidoTransport over the ring protocol against a simulated ring (World's responder)
 * with a virtual authenticator attached, both alone and behind FidoController with an
 * AnswerSource. A request runs as one execute call on the APDU package (procedure 0), then
 * repeated polls (procedure 1) until the answer arrives. It ends in a CBOR or APDU answer, or in a
 * transport error that drops the link. The link timer bounds the whole request, and the command
 * timer spaces the polls and ends an idle link. The tests also check that logs hold only command
 * bytes and lengths, and decode the over-the-air execute message with protoc to check its layout.
 */
#include "../connectors/connectorworld.h"

#include "bluetooth/vaxonfidotransport.h"
#include "controllerworld.h"
#include "brain.h"
#include "browser/browsersettings.h"
#include "connectors/taskconnectors.h"
#include "controllers/fidocontroller.h"
#include "controllers/systemtraycontroller.h"
#include "devices/virtualauthenticator.h"
#include "host/appscreensaver.h"
#include "host/recordingkeepawake.h"
#include "idlelinks.h"
#include "persistentappstatestorage.h"
#include "pythonclient.h"
#include "ring.h"
#include "status.h"
#include "testlog.h"
#include "watchdog.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using connectortest::World;
using vaxon::sim::VirtualAuthenticator;

namespace {

// A request source that keeps the answers it gets.
class AnswerSource : public FidoControllerSource
{
    Q_OBJECT
public:
    // CBOR and APDU replies go into one list, so a test counts answers without regard to their
    // kind.
    void replyToRequest(QByteArray cbor, FidoCommandId) override { replies << cbor; }
    void requestFailed(QString text, FidoCommandId) override { failures << text; }
    void writeApduReply(QByteArray reply, FidoCommandId) override { replies << reply; }
    void start() override {}
    void stop() override {}

    QList<QByteArray> replies;
    QStringList failures;
};

// protoc's text form of a bytes field.
QByteArray protocEscaped(const QByteArray &bytes)
{
    QByteArray out;
    for (char c : bytes) {
        // The range check uses the unsigned value because char may be signed, which would make
        // bytes of 0x80 and above negative.
        const auto u = static_cast<unsigned char>(c);
        // Escapes are checked first, so a newline becomes "\n" rather than "\012".
        switch (c) {
        case '\n': out += "\\n"; continue;
        case '\r': out += "\\r"; continue;
        case '\t': out += "\\t"; continue;
        case '"': out += "\\\""; continue;
        case '\'': out += "\\'"; continue;
        case '\\': out += "\\\\"; continue;
        default: break;
        }
        // Printable ASCII is kept as is; any other byte becomes three octal digits, e.g. 0x00
        // gives "\000" and 0xff gives "\377".
        if (u >= 0x20 && u < 0x7f)
            out += c;
        else
            out += '\\' + QByteArray::number(u, 8).rightJustified(3, '0');
    }
    return out;
}

// Needs protoc on the PATH. Closing stdin marks the end of the message. If protoc cannot start,
// the output is empty and the callers' startsWith checks fail.
QByteArray decodeRaw(const QByteArray &message)
{
    QProcess protoc;
    protoc.start(QStringLiteral("protoc"), {QStringLiteral("--decode_raw")});
    protoc.waitForStarted();
    protoc.write(message);
    protoc.closeWriteChannel();
    protoc.waitForFinished();
    return protoc.readAllStandardOutput();
}

// The APDU package requests the ring received, by procedure (0 execute, 1 poll, 2 cancel).
int apduRequests(const World &w, int procedure)
{
    // Only requests the responder could decode are counted, and only on the APDU package with the
    // given procedure number.
    int count = 0;
    for (const auto &request : w.responder.requests())
        if (request.decoded && request.decoded->packageId == commonDataTypes_PackageId_APDU
            && int(request.decoded->member.apduCommands.procId) == procedure)
            ++count;
    return count;
}

} // namespace

// The ring-protocol transport against the virtual ring's authenticator, alone
// and behind the proxy controller.
class TestRingFidoTransport : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void makeCredentialThroughTheControllerAndTheRing();
    void transportOutcomes_data();
    void transportOutcomes();
    void idleLinkIsDropped();

private:
    // Members are destroyed in reverse order, so the transport and connector go before the
    // authenticator and the world they use.
    struct Rig
    {
        World world;
        VirtualAuthenticator authenticator;
        std::shared_ptr<FidoConnector> connector;
        std::shared_ptr<VaxonFidoTransport> transport;
    };
    std::unique_ptr<Rig> makeRig();
    bool linkUp(Rig &rig, const FidoCommandId &id);

    // Shared by every test function, so state set in initTestCase, such as the pair state, lasts
    // for the whole run.
    ControllerWorld m_world;
    Status &m_status = m_world.status;
    App &m_app = m_world.app;
    vaxon::Ring &m_ring = m_world.ring;
    Brain &m_brain = m_world.brain;
};

void TestRingFidoTransport::initTestCase()
{
    m_app.setPairState(App::Paired);
}

// The authenticator is attached to the responder, and the ring is authenticated and paired, before
// the connector and transport exist. Execute and poll calls on the APDU package then reach the
// authenticator.
std::unique_ptr<TestRingFidoTransport::Rig> TestRingFidoTransport::makeRig()
{
    auto rig = std::make_unique<Rig>();
    vaxon::sim::attachAuthenticator(rig->world.responder.state(), rig->authenticator);
    rig->world.ring->setAuthenticated(true);
    rig->world.pairWithTheRing();
    rig->connector = rig->world.make<FidoConnector>();
    rig->transport = VaxonFidoTransport::create(rig->world.app, rig->connector);
    return rig;
}

bool TestRingFidoTransport::linkUp(Rig &rig, const FidoCommandId &id)
{
    QSignalSpy connected(rig.transport.get(), &FidoTransport::transportConnected);
    rig.transport->connectToTransport(id);
    // True only if the signal came within 30 s, carried this id, and left the transport Connected.
    return connected.wait(30000) && connected.first().first().value<FidoCommandId>() == id
        && rig.transport->state() == VaxonFidoTransport::Connected;
}

void TestRingFidoTransport::makeCredentialThroughTheControllerAndTheRing()
{
    QTemporaryDir dir;
    const QString stateFile = dir.filePath(QStringLiteral("state.json"));
    bool ok = false;
    // The state file keeps what verify-mc needs later to check the answer. The first byte, 0x01,
    // is the makeCredential command byte.
    const QByteArray request = QByteArray::fromHex(runCtapClient({QStringLiteral("build-mc"), stateFile}, ok).trimmed());
    QVERIFY(ok);
    QCOMPARE(quint8(request.at(0)), quint8(0x01));

    auto rig = makeRig();
    auto tray = std::make_shared<SystemTrayController>(
        m_status, m_ring, m_app, m_brain, std::make_shared<BrowserSettings>(PersistentAppStateStorage::instance()));
    tray->setProxyMode(SystemTrayController::BrowserOverBle); // the default mode
    auto controller = std::make_shared<FidoController>(m_status, m_ring, m_app, m_brain);
    controller->setRingTransport(rig->transport);
    auto *source = new AnswerSource;
    controller->setBrowserSource(source);
    // Delivers posted events so the mode set on the tray reaches the controller before it is
    // compared.
    QCoreApplication::sendPostedEvents();
    QCOMPARE(controller->proxyMode(), SystemTrayController::BrowserOverBle);

    const FidoCommandId first = FidoCommandId::newSession();
    // Captured before the request is emitted so that the Execute request line is included.
    const auto log = captureDefaultLogger();
    emit source->requestReceived(FidoControllerSource::MakeCredential, request, first);
    // The ring acknowledges the request and is polled while it waits for the finger.
    QTRY_COMPARE_WITH_TIMEOUT(rig->authenticator.activity(), VirtualAuthenticator::Activity::UpNeeded, 15000);
    // Three or more polls while the authenticator waits for the finger show that polling goes on;
    // the transport stays in PollAckWait.
    QTRY_VERIFY_WITH_TIMEOUT(apduRequests(rig->world, 1) >= 3, 10000);
    QCOMPARE(rig->transport->state(), VaxonFidoTransport::PollAckWait);
    QVERIFY(source->replies.isEmpty());
    rig->authenticator.setFingerOnSensor(true);
    rig->authenticator.tap();
    QTRY_COMPARE_WITH_TIMEOUT(source->replies.size(), 1, 10000);
    QVERIFY(source->failures.isEmpty());
    QCOMPARE(controller->requestState(), FidoController::Idle);
    QCOMPARE(rig->transport->state(), VaxonFidoTransport::Connected);

    const QByteArray answer = source->replies.first();
    // Requests and answers are logged by command or status byte and length;
    // their bytes (user names, credential ids) never reach a log.
    const QStringList lines = loggedLines(*log);
    QVERIFY(lines.filter(QStringLiteral("Execute request")).first().endsWith(
        QStringLiteral("command 0x01, %1 bytes").arg(request.size())));
    QVERIFY(!lines.filter(QStringLiteral("CBOR status 0x00, %1 bytes").arg(answer.size())).isEmpty());
    for (const QString &line : lines) {
        // No user name, no 16 bytes from offset 40 of the answer, and no 16 bytes of the request
        // after its command byte may appear in any line.
        QVERIFY2(!line.contains(QLatin1String("Ring User")) && !line.contains(QLatin1String("ring-user")), qPrintable(line));
        QVERIFY2(!line.contains(QString::fromLatin1(answer.mid(40, 16).toHex()), Qt::CaseInsensitive), qPrintable(line));
        QVERIFY2(!line.contains(QString::fromLatin1(request.mid(1, 16).toHex()), Qt::CaseInsensitive), qPrintable(line));
    }
    const QByteArray verdict =
        runCtapClient({QStringLiteral("verify-mc"), stateFile, QString::fromLatin1(answer.toHex())}, ok);
    QVERIFY2(ok, verdict.constData());
    // verify-mc prints "OK " once for each check it passes; three are expected.
    QCOMPARE(verdict.count("OK "), 3);

    // The execute request as it went over the air: package 2, procedure 0
    // (a zero, so not written), the CTAP bytes unchanged in the ring's
    // 1,024-byte field with their length beside them.
    QCOMPARE(apduRequests(rig->world, 0), 1);
    // Keeps the last execute recorded. chopped(1) removes the terminating zero so protoc sees only
    // the message.
    QByteArray executed;
    for (const auto &recorded : rig->world.responder.requests())
        if (recorded.decoded && recorded.decoded->packageId == commonDataTypes_PackageId_APDU
            && recorded.decoded->member.apduCommands.procId == 0)
            executed = recorded.encoded.chopped(1); // without the terminating zero
    const QByteArray text = decodeRaw(executed);
    QVERIFY2(text.startsWith("1: 2\n"), text.constData());
    // Field 4, then 2, then 1 holds the length in field 1 and the data in field 2, padded with
    // zeros to 1024. For example, a 200-byte request is followed by 824 zeros.
    QVERIFY2(text.contains("4 {\n  2 {\n    1 {\n      1: " + QByteArray::number(request.size()) + "\n      2: \""
                           + protocEscaped(request + QByteArray(1024 - request.size(), '\0')) + "\"\n"),
             text.constData());
    // Proto3 does not write a zero procedure number, so no "1:" appears directly under field 4.
    QVERIFY(!text.contains("4 {\n  1:")); // procedure 0

    // A request longer than the execute procedure carries is refused whole.
    QByteArray tooLong = request;
    // Pads with zeros to exactly one byte more than the 1024-byte field holds.
    tooLong.append(QByteArray(1025 - request.size(), '\0'));
    QCOMPARE(tooLong.size(), 1025);
    // (The session of the first request is still open.)
    emit source->requestReceived(FidoControllerSource::MakeCredential, tooLong, FidoCommandId::nextCommand(first));
    QTRY_COMPARE_WITH_TIMEOUT(source->failures.size(), 1, 15000);
    QCOMPARE(source->failures.first(),
             QStringLiteral("Authenticator command send failed: request of 1025 bytes is larger than 1024"));
    QCOMPARE(apduRequests(rig->world, 0), 1); // still only the first one
    QCOMPARE(rig->authenticator.received().size(), 1);
    // The refusal comes before anything is sent, yet it still ends the link.
    QCOMPARE(rig->transport->state(), VaxonFidoTransport::Disconnected);
}

void TestRingFidoTransport::transportOutcomes_data()
{
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QByteArray>("answer");  // what reaches the controller, or
    QTest::addColumn<QString>("error");      // the transport's error
    // Hex of the bytes the ring's execute carried; it is empty when nothing should be executed.
    QTest::addColumn<QByteArray>("executed"); // the bytes the ring received (hex)

    const QByteArray getInfo("04");
    QTest::newRow("getInfo answered") << "getInfo" << QByteArray("00") << QString() << getInfo;
    QTest::newRow("several still-working polls") << "slow" << QByteArray("00") << QString() << getInfo;
    QTest::newRow("U2F APDU without data") << "u2f" << QByteArray("6d00") << QString() << QByteArray("00030000");
    // The transport rejects this APDU before connecting to the ring, so no execute is recorded and
    // the link timer never starts.
    QTest::newRow("invalid APDU") << "bad apdu" << QByteArray() << "Invalid APDU sent" << QByteArray();
    QTest::newRow("ring refuses the execute")
        << "execute refused" << QByteArray() << "Authenticator command send failed: Operation refused" << getInfo;
    QTest::newRow("ring refuses a poll")
        << "poll refused" << QByteArray() << "Authenticator command poll failed: Operation refused" << getInfo;
    QTest::newRow("no answer within the limit")
        << "silent" << QByteArray() << "Authenticator command poll failed" << getInfo;
    QTest::newRow("authenticator error status") << "status" << QByteArray("27") << QString() << getInfo;
    QTest::newRow("link lost while polling")
        << "drop" << QByteArray() << "Authenticator disconnected during operation" << getInfo;
    QTest::newRow("second request while one is pending")
        << "second" << QByteArray("00") << "Another authentication request in progress" << getInfo;
}

void TestRingFidoTransport::transportOutcomes()
{
    QFETCH(QString, situation);
    QFETCH(QByteArray, answer);
    QFETCH(QString, error);
    QFETCH(QByteArray, executed);

    auto rig = makeRig();
    VaxonFidoTransport &transport = *rig->transport;
    QSignalSpy answers(&transport, &FidoTransport::cborResponseReceived);
    QSignalSpy apduAnswers(&transport, &FidoTransport::apduResponseReceived);
    QSignalSpy errors(&transport, &FidoTransport::transportError);
    const FidoCommandId id = FidoCommandId::newSession();
    QVERIFY(linkUp(*rig, id));

    // The authenticator's error status comes back as an ordinary answer starting with 27, not as a
    // transport error.
    if (situation == "status")
        rig->authenticator.failNextWith(0x27);
    // The answer waits for a timer the test fires: polls meanwhile get "still working".
    if (situation == "slow" || situation == "poll refused")
        rig->authenticator.setAnswerDelayMs(VaxonFidoTransport::RequestLimitMs * 2);
    // In "drop" the authenticator also stays silent, so the link is lost while the transport is
    // still polling.
    if (situation == "silent" || situation == "drop")
        rig->authenticator.setSilentNext();
    // Makes the responder answer an APDU-package request with an error status, so the execute is
    // refused.
    if (situation == "execute refused")
        rig->world.responder.injectFault(vaxon::sim::RingProtocolResponder::Fault::ErrorStatus, 1,
                                         commonDataTypes_PackageId_APDU);

    if (situation == "u2f")
        transport.sendAPDUFrame(APDU(QByteArray::fromHex("0003000000")), id);
    else if (situation == "bad apdu")
        transport.sendAPDUFrame(APDU(QByteArray::fromHex("0003000005aa")), id);
    else
        transport.sendCborFrame(FidoControllerSource::RawCBor, QByteArray::fromHex("04"), id);
    // The link timer starts with every frame that is sent. The invalid APDU is refused first, so
    // it never starts.
    QCOMPARE(transport.linkTimer().isActive(), situation != "bad apdu");

    if (situation == "poll refused") {
        QTRY_COMPARE_WITH_TIMEOUT(transport.state(), VaxonFidoTransport::PollAckWait, 10000);
        // Injected only once polling has begun, so it refuses a poll rather than the execute.
        rig->world.responder.injectFault(vaxon::sim::RingProtocolResponder::Fault::ErrorStatus, 1,
                                         commonDataTypes_PackageId_APDU);
    } else if (situation == "silent") {
        // Two polls prove the request is waiting. The 60 s limit is then reached by stopping the
        // timer and emitting its timeout instead of waiting a minute.
        QTRY_VERIFY_WITH_TIMEOUT(apduRequests(rig->world, 1) >= 2, 10000);
        QCOMPARE(transport.linkTimer().interval(), 60000);
        transport.linkTimer().stop();
        emit transport.linkTimer().timeout({});
    } else if (situation == "slow") {
        QTRY_VERIFY_WITH_TIMEOUT(apduRequests(rig->world, 1) >= 3, 10000);
        QCOMPARE(transport.state(), VaxonFidoTransport::PollAckWait);
        // Polls run every 100 ms while waiting. Firing the authenticator's answer timer by hand
        // delivers the answer now.
        QCOMPARE(transport.commandTimer().interval(), 100);
        rig->authenticator.answerTimer().stop();
        emit rig->authenticator.answerTimer().timeout({});
    } else if (situation == "drop") {
        QTRY_COMPARE_WITH_TIMEOUT(transport.state(), VaxonFidoTransport::PollAckWait, 10000);
        rig->world.server->dropLink();
    } else if (situation == "second") {
        // A second session is refused synchronously while the first is pending. The error is then
        // cleared so the first request is checked for its "00" answer.
        transport.connectToTransport(FidoCommandId::newSession());
        QCOMPARE(errors.size(), 1);
        QCOMPARE(errors.first().at(1).toString(), error);
        errors.clear();
        error.clear();
    }

    if (error.isEmpty()) {
        QTRY_COMPARE_WITH_TIMEOUT(answers.size() + apduAnswers.size(), 1, 15000);
        const QList<QVariant> got = answers.isEmpty() ? apduAnswers.first() : answers.first();
        QCOMPARE(got.at(0).value<FidoCommandId>(), id);
        QCOMPARE(got.at(1).toByteArray().left(answer.size() / 2).toHex(), answer);
        QCOMPARE(transport.state(), VaxonFidoTransport::Connected);
        QVERIFY(!transport.linkTimer().isActive());
        // After an answer the command timer is back at its 5 s idle interval.
        QCOMPARE(transport.commandTimer().interval(), 5000);
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(errors.size(), 1, 15000);
        QCOMPARE(errors.first().at(0).value<FidoCommandId>(), id);
        const QString got = errors.first().at(1).toString();
        if (situation == "drop" && got == QStringLiteral("Ring disconnected")) {
            // A poll was on the link when it dropped (the poll timer runs
            // every 100 ms): the codec reports the lost command before the
            // connector reports the lost link. Both end the request as the
            // link's loss; which comes first depends on the timer, not on
            // the transport.
        } else {
            QCOMPARE(got, error);
        }
        // Every error drops the link and clears the pending request, and the connector follows
        // into Disconnected.
        QCOMPARE(transport.state(), VaxonFidoTransport::Disconnected);
        QVERIFY(!transport.pendingRequest().isValid());
        QVERIFY(!transport.linkTimer().isActive());
        QTRY_COMPARE_WITH_TIMEOUT(rig->connector->connectorState(), RingConnector::Disconnected, 10000);
    }
    // Exactly one execute for every row except the invalid APDU, which sends none.
    QCOMPARE(apduRequests(rig->world, 0), executed.isEmpty() ? 0 : 1);
    if (!executed.isEmpty() && situation != "execute refused")
        QCOMPARE(rig->authenticator.received().size() + (situation == "u2f" ? 1 : 0), 1);
}

void TestRingFidoTransport::idleLinkIsDropped()
{
    auto rig = makeRig();
    VaxonFidoTransport &transport = *rig->transport;
    QSignalSpy answers(&transport, &FidoTransport::cborResponseReceived);
    QSignalSpy connected(&transport, &FidoTransport::transportConnected);
    const FidoCommandId first = FidoCommandId::newSession();
    QVERIFY(linkUp(*rig, first));
    transport.sendCborFrame(FidoControllerSource::RawCBor, QByteArray::fromHex("04"), first);
    QTRY_COMPARE_WITH_TIMEOUT(answers.size(), 1, 15000);

    // A request on the link that is up reuses it: connected at once, pending
    // before the signal so that its frame is taken.
    connected.clear();
    const FidoCommandId second = FidoCommandId::newSession();
    bool pendingAtSignal = false;
    // Checks that the request is already pending when the signal fires, so a frame sent from a
    // handler of that signal is accepted.
    QObject::connect(&transport, &FidoTransport::transportConnected, this,
                     [&](FidoCommandId id) { pendingAtSignal = transport.pendingRequest() == id; });
    transport.connectToTransport(second);
    QCOMPARE(connected.size(), 1);
    QVERIFY(pendingAtSignal);
    transport.sendCborFrame(FidoControllerSource::RawCBor, QByteArray::fromHex("04"), second);
    QTRY_COMPARE_WITH_TIMEOUT(answers.size(), 2, 15000);
    // Both requests were executed over the same link without connecting again.
    QCOMPARE(apduRequests(rig->world, 0), 2);

    // With no request the command timer ends the idle link.
    QCOMPARE(transport.state(), VaxonFidoTransport::Connected);
    QVERIFY(transport.commandTimer().isActive());
    QCOMPARE(transport.commandTimer().interval(), 5000);
    // Stopping the 5 s timer and emitting its timeout stands in for waiting it out; with nothing
    // pending, the transport disconnects.
    transport.commandTimer().stop();
    emit transport.commandTimer().timeout({});
    QCOMPARE(transport.state(), VaxonFidoTransport::Disconnected);
    QTRY_COMPARE_WITH_TIMEOUT(rig->connector->connectorState(), RingConnector::Disconnected, 10000);

    // The next request connects anew.
    QVERIFY(linkUp(*rig, FidoCommandId::newSession()));
}

VAXON_FIDO_TRAY_TEST_MAIN(TestRingFidoTransport)

#include "tst_ringfidotransport.moc"
