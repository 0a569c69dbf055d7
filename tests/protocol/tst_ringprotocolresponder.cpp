// The virtual ring's protocol side: every request the builders make gets the
// answer the handlers expect, from the ring's own state; faults on demand.

#include <QtTest>

#include <functional>

#include "devices/ringprotocolresponder.h"
#include "protocol/protocolerrors.h"
#include "protocol/requests.h"
#include "protocol/responsehandlers.h"
#include "recordingexecutor.h"

using namespace dravik::protocol;
using namespace protocoltest;
using vaxon::sim::RingProtocolResponder;
using Fault = RingProtocolResponder::Fault;

// Each test builds a fresh RingProtocolResponder, sets its state() directly, then sends it
// requests made by the real builders. Each reply goes to the response handler for the request's
// package, which records its callbacks on a RecordingExecutor. The recorded calls, or a marker for
// silence, a dropped link or a thrown error, are then compared with the expected text. Data-driven
// tests cover each builder and each injectable fault. Scenario tests follow the setup flow, the
// log transfer, protected operations, request recording and shipping mode. These metatype
// declarations let QTest data columns hold a builder function and a Fault.
Q_DECLARE_METATYPE(std::function<unifiedProtocol_Request()>)
Q_DECLARE_METATYPE(RingProtocolResponder::Fault)

namespace {

// Serializes the request and copies the bytes into a QByteArray, the form respond() and
// respondToFrame() take.
QByteArray encoded(const unifiedProtocol_Request &request)
{
    const auto bytes = serializeRequest(request);
    return QByteArray(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size()));
}

// The response handlers take a std::vector<uint8_t>, so the reply bytes are copied into one byte
// for byte.
std::vector<uint8_t> vecOf(const QByteArray &b)
{
    return std::vector<uint8_t>(b.begin(), b.end());
}

// Sends one request to the ring and hands its answer to the handler of the
// request's package, as the connector does.
QString exchange(RingProtocolResponder &ring, const unifiedProtocol_Request &request)
{
    const auto reply = ring.respond(encoded(request));
    // Silence and DropLink carry no bytes to decode, so they become marker strings that tests can
    // compare like recorded calls.
    if (reply.action == RingProtocolResponder::Action::Silence)
        return QStringLiteral("<silence>");
    if (reply.action == RingProtocolResponder::Action::DropLink)
        return QStringLiteral("<link dropped>");
    // A new executor for each exchange means the joined calls hold only this answer's callbacks.
    auto executor = std::make_shared<RecordingExecutor>();
    try {
        // The handler is picked by the request's package, not the reply's, so a reply with the
        // wrong member or procedure reaches a handler that rejects it.
        handlerFor(int(request.packageId), executor)->handle(vecOf(reply.bytes));
    } catch (const std::exception &e) {
        return QStringLiteral("throws: ") + e.what();
    }
    // Several callbacks from one answer are joined with ';'; an answer with no callback gives an
    // empty string.
    return executor->calls.join(';');
}

} // namespace

// QTest runs each private slot in turn and feeds every *_data slot's rows to the slot of the same
// name without the suffix.
class TestRingProtocolResponder : public QObject
{
    Q_OBJECT

private slots:
    void answersEveryBuilder_data();
    void answersEveryBuilder();
    void faults_data();
    void faults();
    void setupFlowFollowsTheRingsState();
    void logTransferSendsBlocksAndFreesThem();
    void protectedOperationWaitsForItsGrant();
    void recordsRequestsAndRefusesMalformedOnes();
    void ringInShippingModeIsSilent();
};

// Each row pairs a builder with the start of the expected call text. The values come from a ring
// in its default state, for example serial XJ3-0001, battery 85 and time 1700000000.
void TestRingProtocolResponder::answersEveryBuilder_data()
{
    QTest::addColumn<std::function<unifiedProtocol_Request()>>("build");
    QTest::addColumn<QString>("expected");
    // Wraps QTest::newRow so that each row is one call with its name, builder and expected text.
    auto row = [](const char *name, std::function<unifiedProtocol_Request()> build, const QString &expected) {
        QTest::newRow(name) << build << expected;
    };
    // The ring reports the SETUP package as "setup" with the number 3.
    row("package query", [] { return package_query::buildQueryPackageRequest(commonDataTypes_PackageId_SETUP); },
        "executeQueryPackageCallback(setup,3)");
    row("device info", device_info::buildGetInfoRequest,
        "executeGetInfoCallback(serial=XJ3-0001,fw=6.2.1,battery=85,components=2)");
    row("get UTC time", rtc_sync::buildGetUtcTimeRequest, "executeGetUtcTime(1700000000)");
    // The expected callback argument is 0, not the 1800000000 that was sent.
    row("set UTC time", [] { return rtc_sync::buildSetUtcTimeRequest(1800000000); }, "executeSetUtcTime(0)");
    row("reset", reset::buildResetRequest, "executeAckCallback()");
    row("system", system::buildSystemRequest, "executeAckCallback()");
    row("update", update::buildUpdateRequest, "executeRebootInOtaMode()");
    // Only the prefix is checked, because the setup key that follows depends on the ring's state.
    row("setup", [] { return setup::buildSetupRequest(setup_commands_SetupRequestType_NEW_RING); },
        "executeBeginSetupCallback(");
    // A default ring holds no log data, so zero blocks remain.
    row("remaining log blocks", logging::buildGetNumberOfRemainingBlocksRequest, "executeGetNumberOfRemainingBlocksCallback(0)");
    row("start log transfer", logging::buildStartLogTransferRequest, "executeStartLogTransferCallback()");
    row("end log transfer", logging::buildEndLogTransferRequest, "executeEndLogTransferCallback()");
    // The APDU answer is recorded as a hex status, here 6d00.
    row("APDU", [] { return apdu::buildExecuteRequest({0x00, 0xA4, 0x04, 0x00}); }, "executeExecuteCommandCallback(6d00)");
}

void TestRingProtocolResponder::answersEveryBuilder()
{
    QFETCH(std::function<unifiedProtocol_Request()>, build);
    QFETCH(QString, expected);
    RingProtocolResponder ring;
    // The check uses startsWith, so each expected value in the data only has to be a prefix.
    QVERIFY2(exchange(ring, build()).startsWith(expected), qPrintable(exchange(ring, build())));
}

// The same fault gives a different outcome in each package. For example, ErrorStatus becomes an
// error callback for reset, a Nack for system and a failure callback with the message for setup
// and APDU.
void TestRingProtocolResponder::faults_data()
{
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<std::function<unifiedProtocol_Request()>>("build");
    QTest::addColumn<QString>("expected");
    auto row = [](const char *name, Fault fault, std::function<unifiedProtocol_Request()> build, const QString &expected) {
        QTest::newRow(name) << fault << build << expected;
    };
    // An error member makes the handler throw and report the error ID and details.
    row("error member", Fault::ErrorMember, device_info::buildGetInfoRequest,
        "throws: Request to ring failed. Protocol error ID = 5. Details: Simulated failure");
    row("reset refused", Fault::ErrorStatus, reset::buildResetRequest, "executeErrorCallback(Operation refused)");
    row("system refused", Fault::ErrorStatus, system::buildSystemRequest, "executeNackCallback()");
    row("setup status with message", Fault::ErrorStatus, setup::buildCommitToFlashRequest,
        "executeCommitToFlashFailureCallback(Operation refused)");
    row("apdu status with message", Fault::ErrorStatus, [] { return apdu::buildExecuteRequest({1}); },
        "executeExecuteCommandFailureCallback(Operation refused)");
    // The handler compares the reply's member tag with its own and throws when they differ.
    row("wrong member", Fault::WrongMember, reset::buildResetRequest,
        "throws: Expected 18 (unifiedProtocol_Response_resetCommands_tag) but got 25");
    // An unknown procedure ID inside a known package makes the handler throw.
    row("bad procedure id", Fault::BadProcId, device_info::buildGetInfoRequest,
        "throws: ProcId of 99 is not recognized in package DeviceInfo");
    // A truncated reply fails protobuf decoding in the handler named in the message.
    row("truncated", Fault::Truncated, device_info::buildGetInfoRequest,
        "throws: PB decode failure (ctx=DeviceInfoResponseHandler)");
    // Oversized fields fail decoding in ways that depend on the field type: string overflow for
    // the serial number and RTC answer, and a fixed-length bytes error for the log chunk.
    row("oversized serial number", Fault::OversizedField, device_info::buildGetInfoRequest,
        "throws: PB decode failure (ctx=DeviceInfoResponseHandler). Root cause: string overflow");
    row("oversized log chunk", Fault::OversizedField, logging::buildNextChunkRequest,
        "throws: PB decode failure (ctx=LoggingResponseHandler). Root cause: incorrect fixed length bytes size");
    row("oversized rtc answer", Fault::OversizedField, rtc_sync::buildGetUtcTimeRequest,
        "throws: PB decode failure (ctx=RtcSyncResponseHandler). Root cause: string overflow");
    // These two faults never reach a handler and show up as the markers from exchange.
    row("silence", Fault::Silence, device_info::buildGetInfoRequest, "<silence>");
    row("dropped link", Fault::DropLink, device_info::buildGetInfoRequest, "<link dropped>");
}

void TestRingProtocolResponder::faults()
{
    QFETCH(Fault, fault);
    QFETCH(std::function<unifiedProtocol_Request()>, build);
    QFETCH(QString, expected);
    RingProtocolResponder ring;
    // The fault is armed before the first request, so it hits that answer.
    ring.injectFault(fault, 1);
    const QString actual = exchange(ring, build());
    QVERIFY2(actual.startsWith(expected), qPrintable(actual));
    // One fault, one answer: the next request is answered normally.
    QVERIFY(exchange(ring, device_info::buildGetInfoRequest()).startsWith("executeGetInfoCallback"));
}

// Walks the setup state machine through wrong-order requests, a wrong pairing answer, a missing
// finger and a full enrolment, then a factory reset.
void TestRingProtocolResponder::setupFlowFollowsTheRingsState()
{
    RingProtocolResponder ring;
    // The challenge code is 7, so the answer 3 below is a mismatch and 7 completes pairing.
    ring.state().pairChallengeCode = 7;
    // With three samples required, the first two accepted fingerprints report 0 and the third
    // reports 2.
    ring.state().samplesRequired = 3;
    // The begin-setup callback is expected to carry the ring's setup key as hex.
    const QString key = QString::fromLatin1(ring.state().setupKey.toHex());

    // A ring that is not set up refuses the EXISTING_RING intent.
    QCOMPARE(exchange(ring, setup::buildSetupRequest(setup_commands_SetupRequestType_EXISTING_RING)),
             QStringLiteral("executeSetupInvalidIntentCallback()"));
    // Collecting a finger before setup has begun is refused.
    QCOMPARE(exchange(ring, setup::buildCollectAndProcessNextFingerRequest()),
             QStringLiteral("executeCollectAndProcessNextFingerprintFailureCallback(Enrolment not started)"));
    QCOMPARE(exchange(ring, setup::buildSetupRequest(setup_commands_SetupRequestType_NEW_RING)),
             QStringLiteral("executeBeginSetupCallback(%1)").arg(key));
    QCOMPARE(exchange(ring, setup::buildPairChallengeAnswerRequest(3)),
             QStringLiteral("executePairChallengeAnswerFailureCallback(Pattern mismatch)"));
    // After the mismatch, setup is begun again before the correct answer is sent.
    QCOMPARE(exchange(ring, setup::buildSetupRequest(setup_commands_SetupRequestType_NEW_RING)),
             QStringLiteral("executeBeginSetupCallback(%1)").arg(key));
    QCOMPARE(exchange(ring, setup::buildPairChallengeAnswerRequest(7)),
             QStringLiteral("executePairChallengeAnswerCompleteCallback()"));
    // A commit before enough samples is refused.
    QCOMPARE(exchange(ring, setup::buildCommitToFlashRequest()),
             QStringLiteral("executeCommitToFlashFailureCallback(Enrolment incomplete)"));
    // With no finger on the sensor the request fails. The next three requests still give 0, 0, 2,
    // so the failed attempt took no sample.
    ring.state().fingerOnSensor = false;
    QCOMPARE(exchange(ring, setup::buildCollectAndProcessNextFingerRequest()),
             QStringLiteral("executeCollectAndProcessNextFingerprintFailureCallback(No finger detected)"));
    ring.state().fingerOnSensor = true;
    const QString accepted = QStringLiteral("executeCollectAndProcessNextFingerprintSuccessCallback(%1)");
    QCOMPARE(exchange(ring, setup::buildCollectAndProcessNextFingerRequest()), accepted.arg(0));
    QCOMPARE(exchange(ring, setup::buildCollectAndProcessNextFingerRequest()), accepted.arg(0));
    QCOMPARE(exchange(ring, setup::buildCollectAndProcessNextFingerRequest()), accepted.arg(2)); // complete
    QCOMPARE(exchange(ring, setup::buildCommitToFlashRequest()), QStringLiteral("executeCommitToFlashSuccessCallback()"));
    // A successful commit is what sets setUp, after which NEW_RING is refused as well.
    QVERIFY(ring.state().setUp);
    QCOMPARE(exchange(ring, setup::buildSetupRequest(setup_commands_SetupRequestType_NEW_RING)),
             QStringLiteral("executeSetupInvalidIntentCallback()"));

    // A factory reset forgets the set-up.
    QCOMPARE(exchange(ring, reset::buildResetRequest()), QStringLiteral("executeAckCallback()"));
    QVERIFY(!ring.state().setUp);
}

// Checks that the log is sent in 512-byte blocks and that ending the transfer frees them.
void TestRingProtocolResponder::logTransferSendsBlocksAndFreesThem()
{
    RingProtocolResponder ring;
    // The bytes follow i % 251, so each chunk's content differs and a misplaced offset would show.
    QByteArray log(1100, '\0');
    for (int i = 0; i < log.size(); ++i)
        log[i] = char(i % 251);
    ring.state().logData = log;

    // Asking for a chunk before the transfer starts throws the ring's error 4.
    QCOMPARE(exchange(ring, logging::buildNextChunkRequest()),
             QStringLiteral("throws: Request to ring failed. Protocol error ID = 4. Details: No log transfer in progress"));
    // 1100 bytes in 512-byte blocks makes 512 + 512 + 76, so three blocks.
    QCOMPARE(exchange(ring, logging::buildGetNumberOfRemainingBlocksRequest()),
             QStringLiteral("executeGetNumberOfRemainingBlocksCallback(3)"));
    // The start answer already carries the first block.
    QCOMPARE(exchange(ring, logging::buildStartLogTransferRequest()),
             QStringLiteral("executeStartLogTransferCallback(%1)").arg(QString::fromLatin1(log.left(512).toHex())));
    QCOMPARE(exchange(ring, logging::buildNextChunkRequest()),
             QStringLiteral("executeNextChunkCallback(%1)").arg(QString::fromLatin1(log.mid(512, 512).toHex())));
    // The last chunk is the remaining 76 bytes from offset 1024.
    QCOMPARE(exchange(ring, logging::buildNextChunkRequest()),
             QStringLiteral("executeNextChunkCallback(%1)").arg(QString::fromLatin1(log.mid(1024).toHex())));
    // Once the data is used up, a further chunk request gets an empty chunk.
    QCOMPARE(exchange(ring, logging::buildNextChunkRequest()), QStringLiteral("executeNextChunkCallback()"));
    QCOMPARE(exchange(ring, logging::buildEndLogTransferRequest()), QStringLiteral("executeEndLogTransferCallback()"));
    // Ending the transfer frees the blocks, so none remain.
    QCOMPARE(exchange(ring, logging::buildGetNumberOfRemainingBlocksRequest()),
             QStringLiteral("executeGetNumberOfRemainingBlocksCallback(0)"));
}

// Checks that a protected package is answered with a challenge and is only carried out after a
// grant whose nonce matches.
void TestRingProtocolResponder::protectedOperationWaitsForItsGrant()
{
    RingProtocolResponder ring;
    ring.state().protectedPackages = {commonDataTypes_PackageId_RESET};
    // setUp starts true, so the reset taking effect shows up as it turning false.
    ring.state().setUp = true;

    // The reset is answered with an authorisation request, not with the reset.
    auto reply = ring.respond(encoded(reset::buildResetRequest()));
    QVERIFY(protected_operations::isProtectedOperationsAck(vecOf(reply.bytes)));
    auto executor = std::make_shared<RecordingExecutor>();
    // The authorisation request is read by the protected-operations handler as one call. The reset
    // has not run yet, so setUp stays true.
    ProtectedOperationsResponseHandler(executor).handle(vecOf(reply.bytes));
    QCOMPARE(executor->calls.size(), 1);
    QVERIFY(ring.state().setUp);

    // The challenge's nonce is copied out so that a grant can name it.
    const auto challenge = decodeResponse(vecOf(reply.bytes), "test").member.protectedOperations.result.aesGcmEncryptedRequest;
    std::array<uint8_t, 12> nonce;
    std::copy(std::begin(challenge.nonce), std::end(challenge.nonce), nonce.begin());
    std::array<uint8_t, 16> tag{};

    // A grant for another challenge is refused under the reset's package.
    std::array<uint8_t, 12> otherNonce = nonce;
    // Flipping the first nonce byte makes the grant match no pending challenge.
    otherNonce[0] ^= 0xff;
    QCOMPARE(exchange(ring, protected_operations::buildAesGcmEncryptedResponseRequest(otherNonce, std::nullopt, {1, 2}, tag)),
             QStringLiteral("throws: Request to ring failed. Protocol error ID = 6. Details: Authorisation refused"));
    QVERIFY(ring.state().setUp);

    // With the grant the ring answers the reset itself (read by the reset handler).
    reply = ring.respond(encoded(reset::buildResetRequest()));
    const auto second = decodeResponse(vecOf(reply.bytes), "test").member.protectedOperations.result.aesGcmEncryptedRequest;
    std::copy(std::begin(second.nonce), std::end(second.nonce), nonce.begin());
    reply = ring.respond(encoded(protected_operations::buildAesGcmEncryptedResponseRequest(nonce, std::nullopt, {1, 2}, tag)));
    auto resetExecutor = std::make_shared<RecordingExecutor>();
    ResetResponseHandler(resetExecutor).handle(vecOf(reply.bytes));
    QCOMPARE(resetExecutor->calls, QStringList{"executeAckCallback()"});
    QVERIFY(!ring.state().setUp);

    // A grant with nothing pending is refused.
    QVERIFY(exchange(ring, protected_operations::buildAesGcmEncryptedResponseRequest(nonce, std::nullopt, {1}, tag))
                .contains("No protected operation pending"));

    // A lifecycle notification rides on the next answer, once.
    ring.state().pendingNotification = challenge;
    reply = ring.respond(encoded(device_info::buildGetInfoRequest()));
    QVERIFY(protected_operations::parseAesGcmEncryptedRequest(vecOf(reply.bytes)).has_value());
    reply = ring.respond(encoded(device_info::buildGetInfoRequest()));
    QVERIFY(!protected_operations::parseAesGcmEncryptedRequest(vecOf(reply.bytes)).has_value());
}

// Checks what the ring records about each request, how it handles a leading frame byte, and its
// answers to input it cannot use.
void TestRingProtocolResponder::recordsRequestsAndRefusesMalformedOnes()
{
    RingProtocolResponder ring;
    exchange(ring, device_info::buildGetInfoRequest());
    exchange(ring, package_query::buildQueryPackageRequest(commonDataTypes_PackageId_PACKAGE_QUERY));
    QCOMPARE(ring.requests().size(), 2);
    QCOMPARE(ring.requestCount(commonDataTypes_PackageId_DEVICE_INFO), 1);
    QCOMPARE(ring.requestCount(commonDataTypes_PackageId_PACKAGE_QUERY), 1);
    // Each record keeps the request's encoded bytes as they were sent.
    QVERIFY(ring.requests().first().encoded.endsWith(char(0)));

    // A frame's leading byte is kept off the request and put on the answer.
    const auto framed = ring.respondToFrame(QByteArray(1, 0) + encoded(device_info::buildGetInfoRequest()));
    QCOMPARE(framed.bytes.at(0), char(0));
    auto executor = std::make_shared<RecordingExecutor>();
    // The answer is decoded after skipping the leading frame byte.
    DeviceInfoResponseHandler(executor).handle(vecOf(framed.bytes.mid(1)));
    QCOMPARE(executor->calls.size(), 1);

    // Bytes that are no request, and a package whose member does not match.
    const auto garbage = ring.respond(QByteArray("\x0a\x09\x01", 3));
    QVERIFY_THROWS_EXCEPTION(protocol_client_error, ResetResponseHandler(executor).handle(vecOf(garbage.bytes)));
    auto mismatched = reset::buildResetRequest();
    // The package ID now says SYSTEM while the member is still a reset, and the ring answers with
    // error 2.
    mismatched.packageId = commonDataTypes_PackageId_SYSTEM;
    QCOMPARE(exchange(ring, mismatched),
             QStringLiteral("throws: Request to ring failed. Protocol error ID = 2. Details: Unsupported package 19"));
    // Five requests are recorded: two exchanges, the framed one, the garbage and the mismatched
    // one.
    QCOMPARE(ring.requests().size(), 5);
    // Index 3 is the garbage bytes, which could not be decoded.
    QVERIFY(!ring.requests().at(3).decoded.has_value());
}

// A system request puts the ring into shipping mode, marks the link to be dropped after the
// answer, and leaves later requests unanswered.
void TestRingProtocolResponder::ringInShippingModeIsSilent()
{
    RingProtocolResponder ring;
    const auto reply = ring.respond(encoded(system::buildSystemRequest()));
    QVERIFY(reply.dropLinkAfter);
    QCOMPARE(ring.state().mode, vaxon::sim::RingProtocolState::Mode::ShippingMode);
    QCOMPARE(exchange(ring, device_info::buildGetInfoRequest()), QStringLiteral("<silence>"));
}

// Runs the tests without a GUI application object.
QTEST_GUILESS_MAIN(TestRingProtocolResponder)
#include "tst_ringprotocolresponder.moc"
