// The codec over a fake channel: one command in flight, deadlines, keep-alive,
// protected-operations acknowledgements, failures, and the mended faults
// (late answers after a time-out, stale acknowledgements after a clean-up).

#include <QtTest>

#include "codec.h"
#include "controlleridinternal.h"
#include "fakechannel.h"
#include "logcapture.h"
#include "protocol/requests.h"
#include "protocoltestutil.h"
#include "settings.h"

using namespace protocoltest;
using namespace dravik::protocol;

namespace {

class Observer : public QObject, public ICodecObserver
{
public:
    QList<Response> responses;
    QList<Error> errors;
    int opened = 0;
    int closed = 0;
    std::function<void(const Response &)> onResponse;
    std::function<void(const Error &)> onError;

    void codec_opened(const std::optional<Error> &) override { ++opened; }
    void codec_response(const Response &response) override
    {
        responses << response;
        if (onResponse)
            onResponse(response);
    }
    void codec_closed() override { ++closed; }
    void codec_error(const Error &error) override
    {
        errors << error;
        if (onError)
            onError(error);
    }
    void codec_softwareRevisionDiscovered(const QByteArray &) override {}
    void codec_firmwareRevisionDiscovered(const QByteArray &) override {}
    void codec_serialNumberDiscovered(const QByteArray &) override {}
    void codec_requestDevicePair(const vaxon::Address &, std::function<void(const std::optional<Error> &)> done) override
    {
        done(std::nullopt);
    }
};

// An answer as it arrives from the ring service: one leading byte, then the response.
QByteArray frame(const unifiedProtocol_Response &response)
{
    const auto bytes = encodeResponse(response);
    return QByteArray(1, 0) + QByteArray(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size()));
}

QByteArray deviceInfoAnswer()
{
    auto r = zeroResponse(commonDataTypes_PackageId_DEVICE_INFO, unifiedProtocol_Response_deviceInfo_tag);
    return frame(r);
}

QByteArray resetAnswer()
{
    auto r = zeroResponse(commonDataTypes_PackageId_RESET, unifiedProtocol_Response_resetCommands_tag);
    r.member.resetCommands.success = true;
    return frame(r);
}

QByteArray protectedAck()
{
    auto r = zeroResponse(commonDataTypes_PackageId_PROTECTED_OPERATIONS, unifiedProtocol_Response_protectedOperations_tag);
    r.member.protectedOperations.which_result = protected_operations_Response_aesGcmEncryptedRequest_tag;
    r.member.protectedOperations.result.aesGcmEncryptedRequest.has_ciphertext = true;
    r.member.protectedOperations.result.aesGcmEncryptedRequest.ciphertext.length = 1;
    return frame(r);
}

Command deviceInfoCommand(int timeout = 60)
{
    return Command(Constants::ControllerIdInternal::Unknown, 0, device_info::buildGetInfoRequest(), timeout);
}

Command resetCommand()
{
    return Command(Constants::ControllerIdInternal::Unknown, 0, reset::buildResetRequest(), 60);
}

struct Fixture
{
    FakeChannel channel;
    Observer observer;
    std::unique_ptr<Codec> codec;
    QDateTime clock = QDateTime(QDate(2026, 1, 1), QTime(12, 0), Qt::UTC);

    explicit Fixture(int keepAliveMs = 0)
    {
        Settings::instance()->setKeepAliveInterval(keepAliveMs);
        codec = std::make_unique<Codec>();
        codec->setClock([this] { return clock; });
        codec->setChannel(&channel);
        codec->setCodecObserver(&observer);
        // The codec's own periodic check, run often; time moves only when
        // the test moves the clock.
        periodicCheck()->setInterval(1);
    }

    QTimer *periodicCheck() { return codec->findChild<QTimer *>(QStringLiteral("CommandPeriodicCheck")); }

    // Moves the clock and lets the codec's own periodic check run once (when
    // it runs at all): waits for the timer's tick, not for a span of time.
    void advance(int seconds)
    {
        clock = clock.addSecs(seconds);
        QTimer *check = periodicCheck();
        if (!check->isActive())
            return;
        QSignalSpy tick(check, &QTimer::timeout);
        QVERIFY(tick.wait(10000));
    }
};

} // namespace

class TestCodec : public QObject
{
    Q_OBJECT

private slots:
    void oneCommandInFlight();
    void commandsGetAtLeastSixtySeconds();
    void silentRingTimesOutOnce();
    void lateAnswerIsNotTakenForTheNextCommand();
    void protectedOperationsAcknowledgement();
    void cleanUpForgetsTheAcknowledgedCommand();
    void idleLinkSendsKeepAlive();
    void linkReports();
    void linkLostUnderACommandIsReported();
    void failuresEmptyTheQueue();
    void pairingWithoutObserverFailsOnTheNextTurn();
    void logFormNeverShowsRequestBytes();
};

void TestCodec::oneCommandInFlight()
{
    Fixture f;
    const Command first = deviceInfoCommand();
    const Command second = resetCommand();
    f.codec->execute(first);
    f.codec->execute(second);
    QCOMPARE(f.channel.written.size(), 1);
    QCOMPARE(f.channel.written.at(0), QByteArray(1, 0) + first.encodedRequest);

    f.codec->channel_dataRead(deviceInfoAnswer());
    QCOMPARE(f.observer.responses.size(), 1);
    QCOMPARE(f.observer.responses.at(0).command.packageId, 22);
    // The first byte of the answer is not part of the data handed up.
    QCOMPARE(f.observer.responses.at(0).data, deviceInfoAnswer().mid(1));
    QCOMPARE(f.channel.written.size(), 2);
    QCOMPARE(f.channel.written.at(1), QByteArray(1, 0) + second.encodedRequest);

    // A command executed from inside the delivery is sent after it.
    f.observer.onResponse = [&](const Response &) { f.codec->execute(deviceInfoCommand()); };
    f.codec->channel_dataRead(resetAnswer());
    QCOMPARE(f.channel.written.size(), 3);
}

void TestCodec::commandsGetAtLeastSixtySeconds()
{
    Fixture f;
    f.codec->execute(deviceInfoCommand(10));
    f.codec->execute(deviceInfoCommand(120));
    f.advance(59);
    QVERIFY(f.observer.errors.isEmpty());
    f.advance(2); // 61 s: the first (10 s asked, 60 s given) is overdue
    QCOMPARE(f.observer.errors.size(), 1);

    Fixture g;
    g.codec->execute(deviceInfoCommand(120));
    g.advance(100);
    QVERIFY(g.observer.errors.isEmpty());
    g.advance(21);
    QCOMPARE(g.observer.errors.size(), 1);
}

void TestCodec::silentRingTimesOutOnce()
{
    Fixture f;
    f.codec->execute(deviceInfoCommand());
    f.advance(61);
    QCOMPARE(f.observer.errors.size(), 1);
    QCOMPARE(f.observer.errors.at(0).text(), QStringLiteral("Command execution timeout"));
    QCOMPARE(f.observer.errors.at(0).errorCode(), VaxonError::GeneralError);
    QVERIFY(!f.periodicCheck()->isActive());
    f.advance(61);
    QCOMPARE(f.observer.errors.size(), 1);
}

void TestCodec::lateAnswerIsNotTakenForTheNextCommand()
{
    Fixture f;
    f.codec->execute(deviceInfoCommand());
    f.advance(61);
    QCOMPARE(f.observer.errors.size(), 1);

    const Command next = resetCommand();
    f.codec->execute(next);
    f.codec->channel_dataRead(deviceInfoAnswer()); // the timed-out command's answer, late
    QVERIFY(f.observer.responses.isEmpty());
    f.codec->channel_dataRead(resetAnswer());
    QCOMPARE(f.observer.responses.size(), 1);
    QCOMPARE(f.observer.responses.at(0).command.packageId, 15);

    // When the ring never answers the timed-out command, the next command's
    // own answer (another package) is still taken.
    Fixture g;
    g.codec->execute(deviceInfoCommand());
    g.advance(61);
    g.codec->execute(resetCommand());
    g.codec->channel_dataRead(resetAnswer());
    QCOMPARE(g.observer.responses.size(), 1);
    QCOMPARE(g.observer.responses.at(0).command.packageId, 15);

    // A protected-operations acknowledgement answers the command now in
    // flight, even when the timed-out command was protected as well.
    Fixture a;
    a.codec->execute(resetCommand());
    a.advance(61);
    QCOMPARE(a.observer.errors.size(), 1);
    a.codec->execute(resetCommand());
    a.codec->channel_dataRead(protectedAck());
    QCOMPARE(a.observer.responses.size(), 1);
    QVERIFY(a.observer.responses.at(0).protectedOperationsAck);
    a.codec->execute(deviceInfoCommand()); // the grant
    a.codec->channel_dataRead(resetAnswer());
    QCOMPARE(a.observer.responses.size(), 2);
    QVERIFY(a.observer.responses.at(1).acknowledgedCommand);
    QCOMPARE(a.observer.errors.size(), 1);

    // An answer of the package in flight may be its own: it is taken.
    Fixture s;
    s.codec->execute(deviceInfoCommand());
    s.advance(61);
    s.codec->execute(deviceInfoCommand());
    s.codec->channel_dataRead(deviceInfoAnswer());
    QCOMPARE(s.observer.responses.size(), 1);

    // An observer that reconnects from inside the time-out report starts a
    // new link: the first answer on it is not mistaken for the late one.
    Fixture h;
    h.observer.onError = [&](const Error &) {
        h.codec->close();
        h.codec->open(vaxon::Address(), vaxon::VaxonServiceClass::Vaxon);
    };
    h.codec->execute(deviceInfoCommand());
    h.advance(61);
    QCOMPARE(h.observer.errors.size(), 1);
    h.codec->channel_opened(std::nullopt);
    h.codec->execute(deviceInfoCommand());
    h.codec->channel_dataRead(deviceInfoAnswer());
    QCOMPARE(h.observer.responses.size(), 1);
    QCOMPARE(h.observer.responses.at(0).command.packageId, 22);
}

void TestCodec::protectedOperationsAcknowledgement()
{
    Fixture f;
    const Command reset = resetCommand();
    f.codec->execute(reset);
    f.codec->execute(deviceInfoCommand()); // stands for the grant sent next
    f.codec->channel_dataRead(protectedAck());
    QCOMPARE(f.observer.responses.size(), 1);
    QVERIFY(f.observer.responses.at(0).protectedOperationsAck);
    QVERIFY(!f.observer.responses.at(0).acknowledgedCommand);

    f.codec->execute(deviceInfoCommand());
    f.codec->channel_dataRead(resetAnswer());
    QCOMPARE(f.observer.responses.size(), 2);
    QVERIFY(!f.observer.responses.at(1).protectedOperationsAck);
    QVERIFY(f.observer.responses.at(1).acknowledgedCommand);
    QCOMPARE(f.observer.responses.at(1).acknowledgedCommand->packageId, 15);

    f.codec->channel_dataRead(deviceInfoAnswer());
    QVERIFY(!f.observer.responses.at(2).acknowledgedCommand);
}

void TestCodec::cleanUpForgetsTheAcknowledgedCommand()
{
    Fixture f;
    f.codec->execute(resetCommand());
    f.codec->channel_dataRead(protectedAck());
    f.codec->close(); // the link goes down before the operation is answered
    f.codec->channel_closed();
    QCOMPARE(f.observer.closed, 1);

    f.codec->execute(deviceInfoCommand());
    f.codec->channel_dataRead(deviceInfoAnswer());
    QCOMPARE(f.observer.responses.size(), 2);
    QVERIFY(!f.observer.responses.at(1).acknowledgedCommand);
}

void TestCodec::idleLinkSendsKeepAlive()
{
    Fixture f(40);
    f.codec->execute(deviceInfoCommand());
    f.codec->channel_dataRead(deviceInfoAnswer());
    QCOMPARE(f.channel.written.size(), 1);

    QTRY_COMPARE_WITH_TIMEOUT(f.channel.written.size(), 2, 2000);
    QByteArray keepAlive = f.channel.written.at(1);
    QCOMPARE(keepAlive.at(0), char(0));
    keepAlive = keepAlive.mid(1);
    QCOMPARE(keepAlive.back(), char(0));
    keepAlive.chop(1);
    QCOMPARE(decodeRaw(keepAlive), QStringLiteral("1: 12\n2: TS\n14 {\n  2 {\n    2: 12\n  }\n}\n"));

    // Its answer is consumed by the codec and starts the next interval.
    auto info = zeroResponse(commonDataTypes_PackageId_PACKAGE_QUERY, unifiedProtocol_Response_packageQuery_tag);
    f.codec->channel_dataRead(frame(info));
    QCOMPARE(f.observer.responses.size(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(f.channel.written.size(), 3, 2000);

    // A command stops the count.
    f.codec->execute(deviceInfoCommand());
    QCOMPARE(f.channel.written.size(), 3); // the keep-alive is still in flight
}

void TestCodec::linkReports()
{
    Fixture f;
    f.codec->open(vaxon::Address(), vaxon::VaxonServiceClass::Vaxon);
    QCOMPARE(f.channel.opens, 1);
    auto capture = std::make_shared<LogCapture>();
    spdlog::set_default_logger(std::make_shared<spdlog::logger>("test", capture));
    f.channel.bindableFirmwareRevision().setValue(QByteArrayLiteral("2.4.1-rc3"));
    f.codec->channel_opened(std::nullopt);
    QCOMPARE(f.observer.opened, 1);
    // The version as the ring gave it, suffix included.
    const auto texts = capture->texts();
    QVERIFY(std::find(texts.begin(), texts.end(), "Firmware version: SemanticVersion(2.4.1-rc3)") != texts.end());

    // An answer with an empty queue produces only a warning.
    f.codec->channel_dataRead(deviceInfoAnswer());
    QVERIFY(f.observer.responses.isEmpty());
    QVERIFY(f.observer.errors.isEmpty());

    f.codec->execute(deviceInfoCommand());
    f.codec->channel_disconnected();
    f.codec->channel_dataRead(deviceInfoAnswer());
    QVERIFY(f.observer.responses.isEmpty());
    QCOMPARE(f.observer.closed, 0);

    // close() reports nothing itself; the channel's report does.
    f.codec->close();
    QCOMPARE(f.channel.closes, 1);
    QCOMPARE(f.observer.closed, 0);
    f.codec->channel_closed();
    QCOMPARE(f.observer.closed, 1);
}

void TestCodec::linkLostUnderACommandIsReported()
{
    Fixture f;
    f.codec->execute(deviceInfoCommand());
    f.codec->channel_closed(); // the ring went away while the command was in flight
    QCOMPARE(f.observer.errors.size(), 1);
    QCOMPARE(f.observer.errors.at(0).text(), QStringLiteral("Ring disconnected"));
    QCOMPARE(f.observer.errors.at(0).errorCode(), VaxonError::BluetoothConnectionError);
    QCOMPARE(f.observer.closed, 1);

    // An idle link, or one that only carried a keep-alive, closes quietly.
    Fixture idle(20);
    idle.codec->channel_closed();
    idle.codec->execute(deviceInfoCommand());
    idle.codec->channel_dataRead(deviceInfoAnswer());
    QTRY_COMPARE(idle.channel.written.size(), 2); // the keep-alive is in flight
    idle.codec->channel_closed();
    QVERIFY(idle.observer.errors.isEmpty());
    QCOMPARE(idle.observer.closed, 2);
}

void TestCodec::failuresEmptyTheQueue()
{
    Fixture f;
    f.codec->execute(deviceInfoCommand());
    f.codec->execute(resetCommand());
    f.codec->channel_dataRead(QByteArray("\x00\x0a\x09\x01", 4));
    QCOMPARE(f.observer.errors.size(), 1);
    QCOMPARE(f.observer.errors.at(0).errorCode(), VaxonError::ProtocolError);
    QVERIFY(f.observer.errors.at(0).text().startsWith(
        "Caught exception during response decoding: PB decode failure (ctx=ProtectedOperationsResponseHandler)"));
    f.codec->channel_dataRead(resetAnswer());
    QVERIFY(f.observer.responses.isEmpty());
    QCOMPARE(f.channel.written.size(), 1);

    f.observer.onResponse = [](const Response &) { throw std::runtime_error("handler broke"); };
    f.codec->execute(deviceInfoCommand());
    f.codec->execute(resetCommand());
    f.codec->channel_dataRead(deviceInfoAnswer());
    QCOMPARE(f.observer.errors.size(), 2);
    QCOMPARE(f.observer.errors.at(1).text(), QStringLiteral("Received exception"));
    QCOMPARE(f.observer.errors.at(1).detail(), QStringLiteral("handler broke"));
    QCOMPARE(f.channel.written.size(), 2); // the reset behind it was dropped

    f.codec->channel_error(Error(VaxonError::BluetoothConnectionError, QStringLiteral("link lost"), {}));
    QCOMPARE(f.observer.errors.size(), 3);
    QCOMPARE(f.observer.errors.at(2).text(), QStringLiteral("link lost"));
}

void TestCodec::pairingWithoutObserverFailsOnTheNextTurn()
{
    FakeChannel channel;
    Settings::instance()->setKeepAliveInterval(0);
    Codec codec;
    codec.setChannel(&channel);
    std::optional<Error> outcome;
    bool called = false;
    codec.channel_requestDevicePair(vaxon::Address(), [&](const std::optional<Error> &e) {
        called = true;
        outcome = e;
    });
    QVERIFY(!called);
    QTRY_VERIFY(called);
    QVERIFY(outcome);
    QCOMPARE(outcome->text(), QStringLiteral("Codec observer is gone"));
}

void TestCodec::logFormNeverShowsRequestBytes()
{
    std::array<uint8_t, 12> nonce{};
    std::array<uint8_t, 16> tag{};
    const Command grant(Constants::ControllerIdInternal::Unknown, 1,
                        protected_operations::buildAesGcmEncryptedResponseRequest(nonce, std::nullopt, {0xde, 0xad, 0xbe, 0xef}, tag), 45);
    const std::string text = fmt::format("{}", grant);
    QCOMPARE(QString::fromStdString(text),
             QStringLiteral("Command(Controller=Constants::ControllerIdInternal::Unknown, PackageId=29, ProcId=1, Request=%1 bytes)")
                 .arg(grant.encodedRequest.size()));
    QVERIFY(!QString::fromStdString(text).contains("deadbeef"));
}

QTEST_GUILESS_MAIN(TestCodec)
#include "tst_codec.moc"
