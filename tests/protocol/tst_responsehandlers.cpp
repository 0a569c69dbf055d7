// The response handlers' case table: each package's valid answers reach their
// executor, every kind of invalid answer raises its protocol error.

#include <QtTest>

#include <functional>

#include "protocol/protocolerrors.h"
#include "protocol/responsehandlers.h"
#include "protocoltestutil.h"
#include "recordingexecutor.h"

using namespace dravik::protocol;
using namespace protocoltest;

using Bytes = std::vector<uint8_t>;
// Registers the byte vector type so it can be used as a QTest data column.
Q_DECLARE_METATYPE(Bytes)

namespace {

using R = unifiedProtocol_Response;

// Builds a zeroed response for the package and member, lets fill set its fields, and then encodes
// it. Without fill, the member stays all zero.
Bytes answer(commonDataTypes_PackageId package, pb_size_t member, const std::function<void(R &)> &fill = {})
{
    R r = zeroResponse(package, member);
    if (fill)
        fill(r);
    return encodeResponse(r);
}

// Copies at most N-1 bytes and never writes the last byte. The text therefore stays terminated as
// long as the field started out zeroed, as it does in zeroResponse's output.
template<std::size_t N>
void setText(char (&field)[N], const char *text)
{
    std::strncpy(field, text, N - 1);
}

// Sets a length-and-data block. The length always mirrors bytes.size(), which the malformed-answer
// rows bypass by writing raw bytes.
template<typename Block>
void setBlock(Block &block, const QByteArray &bytes)
{
    block.length = static_cast<uint32_t>(bytes.size());
    std::memcpy(block.data, bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// Fills a setup answer with procedure and status first, then lets fill add params on top.
Bytes setupAnswer(uint32_t procId, uint32_t status, const std::function<void(setup_commands_Response &)> &fill = {})
{
    return answer(commonDataTypes_PackageId_SETUP, unifiedProtocol_Response_setupCommands_tag, [&](R &r) {
        r.member.setupCommands.procId = procId;
        r.member.setupCommands.status = status;
        if (fill)
            fill(r.member.setupCommands);
    });
}

// Marks params present and selects the union member; the caller must then fill the matching union
// field.
void setupParams(setup_commands_Response &s, pb_size_t which)
{
    s.has_params = true;
    s.params.which_params = which;
}

// The same as setupAnswer, for the APDU member.
Bytes apduAnswer(uint32_t procId, uint32_t status, const std::function<void(apdu_commands_Response &)> &fill = {})
{
    return answer(commonDataTypes_PackageId_APDU, unifiedProtocol_Response_apduCommands_tag, [&](R &r) {
        r.member.apduCommands.procId = procId;
        r.member.apduCommands.status = status;
        if (fill)
            fill(r.member.apduCommands);
    });
}

// Makes the params an error message. The handlers expect this for every failing APDU status.
void apduError(apdu_commands_Response &a, const char *message)
{
    a.has_params = true;
    a.params.which_params = apdu_commands_ResponseParams_errorMessage_tag;
    setText(a.params.params.errorMessage, message);
}

// Makes the params an APDU data block. The handlers expect this for execute and for a finished
// poll.
void apduData(apdu_commands_Response &a, const QByteArray &bytes)
{
    a.has_params = true;
    a.params.which_params = apdu_commands_ResponseParams_apdu_tag;
    setBlock(a.params.params.apdu, bytes);
}

// A logging answer with only the procedure set; fill adds a chunk or a block count.
Bytes loggingAnswer(uint32_t procId, const std::function<void(logging_Response &)> &fill = {})
{
    return answer(commonDataTypes_PackageId_LOGGING, unifiedProtocol_Response_logging_tag, [&](R &r) {
        r.member.logging.procId = procId;
        if (fill)
            fill(r.member.logging);
    });
}

// A package-query answer with only the procedure set; fill selects the result.
Bytes queryAnswer(uint32_t procId, const std::function<void(package_query_Response &)> &fill = {})
{
    return answer(commonDataTypes_PackageId_PACKAGE_QUERY, unifiedProtocol_Response_packageQuery_tag, [&](R &r) {
        r.member.packageQuery.procId = procId;
        if (fill)
            fill(r.member.packageQuery);
    });
}

// A protected-operations answer with only the procedure set; fill selects the result.
Bytes protectedAnswer(uint32_t procId, const std::function<void(protected_operations_Response &)> &fill = {})
{
    return answer(commonDataTypes_PackageId_PROTECTED_OPERATIONS, unifiedProtocol_Response_protectedOperations_tag,
                  [&](R &r) {
                      r.member.protectedOperations.procId = procId;
                      if (fill)
                          fill(r.member.protectedOperations);
                  });
}

// Writes nonce bytes 1 to 12 and tag bytes 0xA0 to 0xAF, matching kNonce and kTag below. The
// ciphertext is always marked present, even when empty, which the empty-ciphertext row depends on.
void aesBlock(commonDataTypes_AesGcmEncrypted &b, bool withAad, const QByteArray &ciphertext)
{
    for (int i = 0; i < 12; ++i)
        b.nonce[i] = static_cast<uint8_t>(i + 1);
    for (int i = 0; i < 16; ++i)
        b.tag[i] = static_cast<uint8_t>(0xA0 + i);
    if (withAad) {
        b.has_aad = true;
        setBlock(b.aad, QByteArray("\x0a\x0b", 2));
    }
    b.has_ciphertext = true;
    setBlock(b.ciphertext, ciphertext);
}

// Builds the error member under any package, which every handler checks before its own member.
Bytes errorAnswer(commonDataTypes_PackageId package, uint32_t id, const char *details)
{
    return answer(package, unifiedProtocol_Response_error_tag, [&](R &r) {
        r.member.error.errorId = id;
        setText(r.member.error.details, details);
    });
}

// What a handler did with the answer: its executor calls, or the error it threw.
QString outcome(int package, const Bytes &bytes)
{
    // The executor records each callback as text. outcome returns these calls, or the prefixed
    // message of whatever the handler threw.
    auto executor = std::make_shared<RecordingExecutor>();
    auto handler = handlerFor(package, executor);
    // The catches run in this order so that each specific protocol error is matched before
    // std::runtime_error and keeps its own prefix.
    try {
        handler->handle(bytes);
    } catch (const deserialization_error &e) {
        return QStringLiteral("deserialization_error: ") + e.what();
    } catch (const protocol_client_error &e) {
        return QStringLiteral("protocol_client_error: ") + e.what();
    } catch (const assertion_error &e) {
        return QStringLiteral("assertion_error: ") + e.what();
    } catch (const unrecognized_proc_id &e) {
        return QStringLiteral("unrecognized_proc_id: ") + e.what();
    } catch (const std::runtime_error &e) {
        return QStringLiteral("runtime_error: ") + e.what();
    }
    // With no exception, the calls are joined by ';'. A handler that calls nothing yields an empty
    // string, as for protected-operations procedure 5.
    return executor->calls.join(';');
}

// Hex of the nonce bytes aesBlock writes.
const QString kNonce = QStringLiteral("0102030405060708090a0b0c");
// Hex of the tag bytes aesBlock writes.
const QString kTag = QStringLiteral("a0a1a2a3a4a5a6a7a8a9aaabacadaeaf");

} // namespace

class TestResponseHandlers : public QObject
{
    Q_OBJECT

private slots:
    void handlesAnswer_data();
    void handlesAnswer();
    void malformedAnswersFailToDecode_data();
    void malformedAnswersFailToDecode();
    void handWrittenAnswersMatchTheSchema_data();
    void handWrittenAnswersMatchTheSchema();
    void protectedOperationsHelpers();
    void overlappingAnswersAreReadSafely();
    void enumsAreUnsigned32Bit_data();
    void enumsAreUnsigned32Bit();
    void topBitEnumEncodesAsFiveBytes();
};

// Each row names the package the handler is built for, the encoded answer, and either the executor
// calls or the error text.
void TestResponseHandlers::handlesAnswer_data()
{
    QTest::addColumn<int>("package");
    QTest::addColumn<Bytes>("bytes");
    QTest::addColumn<QString>("expected");
    auto row = [](const char *name, int package, const Bytes &bytes, const QString &expected) {
        QTest::newRow(name) << package << bytes << expected;
    };

    // Reset (15)
    const auto reset = [](bool success, const char *text) {
        return answer(commonDataTypes_PackageId_RESET, unifiedProtocol_Response_resetCommands_tag, [=](R &r) {
            r.member.resetCommands.success = success;
            if (text) {
                r.member.resetCommands.has_errorText = true;
                setText(r.member.resetCommands.errorText, text);
            }
        });
    };
    // With success false and no text, the handler supplies its own default details.
    row("reset ack", 15, reset(true, nullptr), "executeAckCallback()");
    row("reset refused without text", 15, reset(false, nullptr), "executeErrorCallback(No error details provided)");
    // An empty text that is marked present is passed on as empty; it does not fall back to the
    // default.
    row("reset refused with empty text", 15, reset(false, ""), "executeErrorCallback()");
    row("reset refused with text", 15, reset(false, "locked"), "executeErrorCallback(locked)");
    // The handler checks the member tag first; 18 is the reset member and 25 the RTC member.
    row("reset answered as member 25", 15,
        answer(commonDataTypes_PackageId_RESET, unifiedProtocol_Response_rtcSync_tag),
        "assertion_error: Expected 18 (unifiedProtocol_Response_resetCommands_tag) but got 25");

    // Device information (22)
    row("device info", 22, answer(commonDataTypes_PackageId_DEVICE_INFO, unifiedProtocol_Response_deviceInfo_tag, [](R &r) {
            auto &d = r.member.deviceInfo;
            d.has_data = true;
            setText(d.data.serialNumber, "XJ3-0001");
            setText(d.data.firmwareRevision, "6.2.1");
            d.data.batteryLevel = 85;
            d.data.has_componentVersions = true;
            d.data.componentVersions.entry_count = 2;
        }),
        "executeGetInfoCallback(serial=XJ3-0001,fw=6.2.1,battery=85,components=2)");
    // With no data, the strings are empty, the battery is 0, and components shows -1 for absent
    // component versions.
    row("device info without data", 22, answer(commonDataTypes_PackageId_DEVICE_INFO, unifiedProtocol_Response_deviceInfo_tag),
        "executeGetInfoCallback(serial=,fw=,battery=0,components=-1)");
    // Only procedure 0 is known to this handler; 3 raises unrecognized_proc_id naming the package.
    row("device info procId 3", 22, answer(commonDataTypes_PackageId_DEVICE_INFO, unifiedProtocol_Response_deviceInfo_tag,
                                           [](R &r) { r.member.deviceInfo.procId = 3; }),
        "unrecognized_proc_id: ProcId of 3 is not recognized in package DeviceInfo");

    // RTC sync (24)
    const auto rtc = [](uint32_t procId, pb_size_t which, uint64_t value) {
        return answer(commonDataTypes_PackageId_RTC_SYNC, unifiedProtocol_Response_rtcSync_tag, [=](R &r) {
            r.member.rtcSync.procId = procId;
            r.member.rtcSync.which_result = which;
            if (which == rtc_sync_Response_time_tag)
                r.member.rtcSync.result.time = value;
            else
                r.member.rtcSync.result.syncResult = static_cast<rtc_sync_SyncResult>(value);
        });
    };
    row("rtc get time", 24, rtc(0, rtc_sync_Response_time_tag, 1700000000ull), "executeGetUtcTime(1700000000)");
    // Procedure 1 (set time) expects a sync result and passes it on unchanged.
    row("rtc set time result passes unchanged", 24, rtc(1, rtc_sync_Response_syncResult_tag, 1), "executeSetUtcTime(1)");
    // Procedure 0 requires the time member (2) and procedure 1 the sync result (3). A mismatch
    // either way is an assertion error.
    row("rtc get time answered with a sync result", 24, rtc(0, rtc_sync_Response_syncResult_tag, 0),
        "assertion_error: Expected 2 (rtc_sync_Response_time_tag) but got 3");
    row("rtc set time answered with a time", 24, rtc(1, rtc_sync_Response_time_tag, 5),
        "assertion_error: Expected 3 (rtc_sync_Response_syncResult_tag) but got 2");
    row("rtc procId 7", 24, rtc(7, rtc_sync_Response_time_tag, 5),
        "unrecognized_proc_id: ProcId of 7 is not recognized in package rtc_sync");
    row("rtc wrong member", 24, answer(commonDataTypes_PackageId_RTC_SYNC, unifiedProtocol_Response_logging_tag),
        "assertion_error: Expected 25 (unifiedProtocol_Response_rtcSync_tag) but got 21");

    // Update (25): any member
    row("update with its member", 25, answer(commonDataTypes_PackageId_UPDATE, unifiedProtocol_Response_update_tag),
        "executeRebootInOtaMode()");
    row("update with another member", 25, answer(commonDataTypes_PackageId_UPDATE, unifiedProtocol_Response_system_tag),
        "executeRebootInOtaMode()");

    // System (19)
    const auto system = [](bool ack) {
        return answer(commonDataTypes_PackageId_SYSTEM, unifiedProtocol_Response_system_tag,
                      [=](R &r) { r.member.system.acknowledged = ack; });
    };
    row("system ack", 19, system(true), "executeAckCallback()");
    row("system nack", 19, system(false), "executeNackCallback()");
    // A zero appended after the message, like the terminator serializeRequest writes, still
    // decodes to the same acknowledgement.
    Bytes terminated = system(true);
    terminated.push_back(0);
    row("trailing zero byte is accepted", 19, terminated, "executeAckCallback()");

    // Logging (20)
    const auto chunk = [](const QByteArray &bytes) {
        return [bytes](logging_Response &l) {
            l.has_chunk = true;
            setBlock(l.chunk, bytes);
        };
    };
    row("log start with chunk", 20, loggingAnswer(1, chunk("\x01\x02\x03")), "executeStartLogTransferCallback(010203)");
    row("log start without chunk", 20, loggingAnswer(1), "executeStartLogTransferCallback()");
    row("log next chunk", 20, loggingAnswer(2, chunk("\xff")), "executeNextChunkCallback(ff)");
    row("log end", 20, loggingAnswer(3), "executeEndLogTransferCallback()");
    // The end procedure (3) requires that no chunk be present.
    row("log end with a chunk", 20, loggingAnswer(3, chunk("\x01")), "assertion_error: Expected 0 (false) but got 1");
    // Only the low 16 bits of the count are passed on: 70000 − 65536 = 4464.
    row("remaining blocks keep low 16 bits", 20, loggingAnswer(4, [](logging_Response &l) {
            l.has_remainingBlocks = true;
            l.remainingBlocks = 70000;
        }),
        "executeGetNumberOfRemainingBlocksCallback(4464)");
    // Procedure 4 requires remainingBlocks to be present.
    row("remaining blocks absent", 20, loggingAnswer(4), "assertion_error: Expected 1 (true) but got 0");
    row("log procId 9", 20, loggingAnswer(9), "unrecognized_proc_id: ProcId of 9 is not recognized in package Logging");
    row("log wrong member", 20, answer(commonDataTypes_PackageId_LOGGING, unifiedProtocol_Response_resetCommands_tag),
        "assertion_error: Expected 21 (unifiedProtocol_Response_logging_tag) but got 18");

    // Package query (12)
    row("query package", 12, queryAnswer(0, [](package_query_Response &q) {
            q.which_result = package_query_Response_packageInformation_tag;
            setText(q.result.packageInformation.text, "setup");
            q.result.packageInformation.number = 3;
        }),
        "executeQueryPackageCallback(setup,3)");
    // Procedure 1 lists the package ids in order, up to packageId_count entries.
    row("list packages", 12, queryAnswer(1, [](package_query_Response &q) {
            q.which_result = package_query_Response_packageList_tag;
            q.result.packageList.packageId_count = 3;
            q.result.packageList.packageId[0] = 2;
            q.result.packageList.packageId[1] = 16;
            q.result.packageList.packageId[2] = 22;
        }),
        "executeListPackagesCallback(2,16,22)");
    // Procedure 2 reports an access status. The value is read only when the status is 1 (0 if
    // absent), and the final flag is true only for status 1.
    const auto access = [](uint32_t status, bool hasValue, uint32_t value) {
        return queryAnswer(2, [=](package_query_Response &q) {
            q.which_result = package_query_Response_accessStatus_tag;
            q.result.accessStatus.status = status;
            q.result.accessStatus.has_value = hasValue;
            q.result.accessStatus.value = value;
        });
    };
    row("access status 1 with value", 12, access(1, true, 5), "executeAccessRequestCallback(1,5,true)");
    row("access status 1 without value", 12, access(1, false, 0), "executeAccessRequestCallback(1,0,true)");
    row("access status 3 ignores value", 12, access(3, true, 9), "executeAccessRequestCallback(3,0,false)");
    row("query procId 5", 12, queryAnswer(5), "unrecognized_proc_id: ProcId of 5 is not recognized in package PackageQuery");

    // APDU (2)
    row("apdu execute", 2, apduAnswer(0, 0, [](auto &a) { apduData(a, QByteArray("\x90\x00", 2)); }), "executeExecuteCommandCallback(9000)");
    row("apdu execute without params", 2, apduAnswer(0, 0), "assertion_error: Expected 1 (true) but got 0");
    row("apdu execute with a value", 2, apduAnswer(0, 0, [](auto &a) {
            a.has_params = true;
            a.params.which_params = apdu_commands_ResponseParams_value_tag;
        }),
        "assertion_error: Expected 1 (apdu_commands_ResponseParams_apdu_tag) but got 2");
    // Poll (procedure 1) with no params means wait; with data it means done.
    row("apdu poll waits", 2, apduAnswer(1, 0), "executePollCommandWaitCallback()");
    row("apdu poll done", 2, apduAnswer(1, 0, [](auto &a) { apduData(a, "\x6a\x80"); }), "executePollCommandDoneCallback(6a80)");
    row("apdu cancel", 2, apduAnswer(2, 0), "executeCancelCommandCallback()");
    // Cancel (procedure 2) must carry no params.
    row("apdu cancel with params", 2, apduAnswer(2, 0, [](auto &a) { apduData(a, "\x01"); }),
        "assertion_error: Expected 0 (false) but got 1");
    row("apdu set header", 2, apduAnswer(3, 0), "executeSetHeaderCommandCallback()");
    // A non-zero status routes to the procedure's failure callback with the error text. Statuses 1
    // and 2 both count as failures.
    row("apdu execute failure", 2, apduAnswer(0, 1, [](auto &a) { apduError(a, "busy"); }),
        "executeExecuteCommandFailureCallback(busy)");
    row("apdu poll failure", 2, apduAnswer(1, 2, [](auto &a) { apduError(a, "p"); }), "executePollCommandFailureCallback(p)");
    row("apdu cancel failure", 2, apduAnswer(2, 1, [](auto &a) { apduError(a, "c"); }), "executeCancelCommandFailureCallback(c)");
    row("apdu header failure", 2, apduAnswer(3, 1, [](auto &a) { apduError(a, "h"); }), "executeSetHeaderCommandFailureCallback(h)");
    // A failing status requires params, and those params must be an error message.
    row("apdu failure without message", 2, apduAnswer(0, 1), "assertion_error: Expected 1 (true) but got 0");
    row("apdu failure with data", 2, apduAnswer(0, 1, [](auto &a) { apduData(a, "\x01"); }),
        "assertion_error: Expected 3 (apdu_commands_ResponseParams_errorMessage_tag) but got 1");
    row("apdu procId 9", 2, apduAnswer(9, 0), "unrecognized_proc_id: ProcId of 9 is not recognized in package apdu");
    // With a non-zero status, the params check comes before the procedure is looked up, so
    // procedure 9 fails on the missing params rather than as unrecognized.
    row("apdu failure procId 9 checks params first", 2, apduAnswer(9, 1),
        "assertion_error: Expected 1 (true) but got 0");
    row("apdu wrong member", 2, answer(commonDataTypes_PackageId_APDU, unifiedProtocol_Response_setupCommands_tag),
        "assertion_error: Expected 5 (unifiedProtocol_Response_apduCommands_tag) but got 19");

    // Protected operations (29)
    row("protected operation request with AAD", 29, protectedAnswer(0, [](auto &p) {
            p.which_result = protected_operations_Response_aesGcmEncryptedRequest_tag;
            aesBlock(p.result.aesGcmEncryptedRequest, true, "\xc1\xc2\xc3");
        }),
        QStringLiteral("executeSendAesGcmEncryptedRequestCallback(%1,0a0b,c1c2c3,%2)").arg(kNonce, kTag));
    row("protected operation request without AAD", 29, protectedAnswer(0, [](auto &p) {
            p.which_result = protected_operations_Response_aesGcmEncryptedRequest_tag;
            aesBlock(p.result.aesGcmEncryptedRequest, false, "\xc1");
        }),
        QStringLiteral("executeSendAesGcmEncryptedRequestCallback(%1,<none>,c1,%2)").arg(kNonce, kTag));
    // An empty ciphertext counts as absent and fails the presence assertion, even though aesBlock
    // marked it present.
    row("protected operation with empty ciphertext", 29, protectedAnswer(0, [](auto &p) {
            p.which_result = protected_operations_Response_aesGcmEncryptedRequest_tag;
            aesBlock(p.result.aesGcmEncryptedRequest, false, "");
        }),
        "assertion_error: Expected 1 (true) but got 0");
    row("protected operation with a message", 29, protectedAnswer(0, [](auto &p) {
            p.which_result = protected_operations_Response_message_tag;
        }),
        "assertion_error: Expected 3 (protected_operations_Response_aesGcmEncryptedRequest_tag) but got 2");
    // Procedure 1 is the firmware answering our own encrypted response, which this handler refuses
    // with a runtime_error.
    row("protected operation answer to our response", 29, protectedAnswer(1),
        "runtime_error: Not expecting a response from sendAesGcmEncryptedResponse. Firmware should have responded "
        "with a different package ID when we send a sendAesGcmEncryptedResponse request.");
    // Procedure 5 is neither handled nor refused: no call and no error.
    row("protected operation procId 5 is ignored", 29, protectedAnswer(5), "");

    // Setup (16)
    const auto key = [](setup_commands_Response &s) {
        setupParams(s, setup_commands_ResponseParams_key_tag);
        setBlock(s.params.params.key, "\xaa\xbb");
    };
    const auto message = [](const char *text) {
        return [text](setup_commands_Response &s) {
            setupParams(s, setup_commands_ResponseParams_errorMessage_tag);
            setText(s.params.params.errorMessage, text);
        };
    };
    const auto count = [](uint32_t n) {
        return [n](setup_commands_Response &s) {
            setupParams(s, setup_commands_ResponseParams_fingerprintImageCount_tag);
            s.params.params.fingerprintImageCount = n;
        };
    };
    const auto result = [](int n) {
        return [n](setup_commands_Response &s) {
            setupParams(s, setup_commands_ResponseParams_fingerprintProcessResult_tag);
            s.params.params.fingerprintProcessResult = static_cast<setup_commands_ProcessFingerprintResult>(n);
        };
    };
    const auto flag = [](uint32_t n) {
        return [n](setup_commands_Response &s) {
            setupParams(s, setup_commands_ResponseParams_pairChallengeContinue_tag);
            s.params.params.pairChallengeContinue = n;
        };
    };
    row("setup begin", 16, setupAnswer(0, 0, key), "executeBeginSetupCallback(aabb)");
    // Status 2 on begin (procedure 0) means an invalid intent, with no params needed.
    row("setup begin refused", 16, setupAnswer(0, 2), "executeSetupInvalidIntentCallback()");
    row("setup begin without params", 16, setupAnswer(0, 0), "assertion_error: Expected 1 (true) but got 0");
    // Status 1 requires an error message whatever the procedure, so a key there fails even on
    // commit.
    row("setup status 1 with key even for commit", 16, setupAnswer(6, 1, key),
        "assertion_error: Expected 6 (setup_commands_ResponseParams_errorMessage_tag) but got 1");
    // Procedure 1 calls the temporary-key callback for status 5.
    row("setup temporary key", 16, setupAnswer(1, 5), "executeTempKeyDeliveryCallback()");
    row("setup colour stage", 16, setupAnswer(2, 0), "executeBeginColorCodeStageCallback()");
    // Procedure 3 with an image count means complete, with the count passed on. The flag means
    // ready for next when 1 and complete when 0.
    row("pair challenge image count", 16, setupAnswer(3, 0, count(5)), "executePairChallengeAnswerCompleteCallback(5)");
    row("pair challenge ready for next", 16, setupAnswer(3, 0, flag(1)), "executePairChallengeAnswerReadyForNextCallback()");
    row("pair challenge complete", 16, setupAnswer(3, 0, flag(0)), "executePairChallengeAnswerCompleteCallback()");
    // Procedure 3 with no params calls nothing and raises nothing.
    row("pair challenge without params", 16, setupAnswer(3, 0), "");
    row("pair challenge failure", 16, setupAnswer(3, 1, message("wrong colour")),
        "executePairChallengeAnswerFailureCallback(wrong colour)");
    row("pair challenge failure without text", 16, setupAnswer(3, 1), "executePairChallengeAnswerFailureCallback(<none>)");
    row("pair challenge failure status 2 with a count", 16, setupAnswer(3, 2, count(1)),
        "executePairChallengeAnswerFailureCallback(<none>)");
    // Procedure 4 with no params is ready for next. With an image count it is complete, and any
    // other params fail the assertion.
    row("finger collection ready (legacy)", 16, setupAnswer(4, 0), "executeFingerCollectionReadyForNextCallback_legacy()");
    row("finger collection complete (legacy)", 16, setupAnswer(4, 0, count(4)), "executeFingerCollectionCompleteCallback_legacy(4)");
    row("finger collection wrong params (legacy)", 16, setupAnswer(4, 0, flag(1)),
        "assertion_error: Expected 3 (setup_commands_ResponseParams_fingerprintImageCount_tag) but got 4");
    row("finger collection failure (legacy)", 16, setupAnswer(4, 1, message("x")),
        "executeFingerCollectionFailureCallback_legacy(x)");
    // Procedure 5 passes the fingerprint process result on as its number.
    row("finger processing (legacy)", 16, setupAnswer(5, 0, result(2)), "executeFingerProcessNextCallback_legacy(2)");
    row("finger processing failure (legacy)", 16, setupAnswer(5, 1), "executeFingerProcessingFailureCallback_legacy(<none>)");
    row("commit to flash", 16, setupAnswer(6, 0), "executeCommitToFlashSuccessCallback()");
    row("commit to flash failure", 16, setupAnswer(6, 1, message("flash")), "executeCommitToFlashFailureCallback(flash)");
    // BLE pairing (procedure 7): status 3 is not ready yet, and status 0 passes on the key.
    row("BLE pairing not ready", 16, setupAnswer(7, 3), "executeBlePairNotReadyYet()");
    row("BLE pairing complete", 16, setupAnswer(7, 0, key), "executeBlePairComplete(aabb)");
    row("collect next finger", 16, setupAnswer(8, 0, result(1)), "executeCollectAndProcessNextFingerprintSuccessCallback(1)");
    // Procedure 8 on success requires params, which here carry the process result.
    row("collect next finger without result", 16, setupAnswer(8, 0), "assertion_error: Expected 1 (true) but got 0");
    row("collect next finger failure", 16, setupAnswer(8, 1, message("no finger")),
        "executeCollectAndProcessNextFingerprintFailureCallback(no finger)");
    row("procedure 9", 16, setupAnswer(9, 0), "executeProcedure9SuccessCallback()");
    row("procedure 9 failure", 16, setupAnswer(9, 1), "executeProcedure9FailureCallback(<none>)");
    row("selected finger", 16, setupAnswer(10, 0, [](auto &s) {
            setupParams(s, setup_commands_ResponseParams_selectedFinger_tag);
            s.params.params.selectedFinger.hand = 2;
            s.params.params.selectedFinger.finger = 4;
        }),
        "executeSelectedFingerCallback(2,4)");
    // Procedure 10 on success must carry the selected-finger params; absent params show
    // which_params as 0.
    row("selected finger missing", 16, setupAnswer(10, 0), "assertion_error: Expected 7 (setup_commands_ResponseParams_selectedFinger_tag) but got 0");
    row("selected finger failure", 16, setupAnswer(10, 1), "executeSelectedFingerFailureCallback(<none>)");
    row("setup procId 11", 16, setupAnswer(11, 0), "unrecognized_proc_id: ProcId of 11 is not recognized in package setup");

    // The error member, whatever the package.
    const QString refused = QStringLiteral("protocol_client_error: Request to ring failed. Protocol error ID = %1. Details: %2");
    row("error member on reset", 15, errorAnswer(commonDataTypes_PackageId_RESET, 4, "busy"), refused.arg(4).arg("busy"));
    // An id of 0xFFFFFFFF prints as -1, so the id is formatted as a signed 32-bit number.
    row("error member on update", 25, errorAnswer(commonDataTypes_PackageId_UPDATE, 0xFFFFFFFFu, "no"), refused.arg(-1).arg("no"));
    row("error member on device info", 22, errorAnswer(commonDataTypes_PackageId_DEVICE_INFO, 7, ""), refused.arg(7).arg(""));
    row("error member on protected operations", 29, errorAnswer(commonDataTypes_PackageId_PROTECTED_OPERATIONS, 1, "x"),
        refused.arg(1).arg("x"));
}

// Every row's bytes are checked to be non-empty before the handler runs.
void TestResponseHandlers::handlesAnswer()
{
    QFETCH(int, package);
    QFETCH(Bytes, bytes);
    QFETCH(QString, expected);
    QVERIFY(!bytes.empty());
    QCOMPARE(outcome(package, bytes), expected);
}

void TestResponseHandlers::malformedAnswersFailToDecode_data()
{
    QTest::addColumn<int>("package");
    QTest::addColumn<Bytes>("bytes");
    QTest::addColumn<QString>("expected");
    auto row = [](const char *name, int package, const QByteArray &bytes, const QString &expected) {
        QTest::newRow(name) << package << vec(bytes) << expected;
    };

    // A minimal valid reset answer: package 15 and member 18 holding success = 1.
    const QByteArray reset = fieldVarint(1, 15) + fieldBytes(18, fieldVarint(1, 1));
    // Dropping the last byte leaves member 18 shorter than its length says. The root cause text is
    // not compared, since the check only looks at the prefix.
    row("truncated answer", 15, reset.left(reset.size() - 1),
        "deserialization_error: PB decode failure (ctx=ResetResponseHandler). Root cause: ");
    // 256 characters are more than the reset error text can hold.
    row("string longer than its capacity", 15,
        fieldVarint(1, 15) + fieldBytes(18, fieldBytes(2, QByteArray(256, 'x'))),
        "deserialization_error: PB decode failure (ctx=ResetResponseHandler). Root cause: string overflow");
    // A chunk whose data is 3 bytes, when the field has a fixed size (512, as the hand-written
    // rows pad it), is rejected.
    row("fixed bytes of the wrong length", 20,
        fieldVarint(1, 20) + fieldBytes(21, fieldVarint(1, 1) + fieldBytes(2, fieldVarint(1, 3) + fieldBytes(2, "abc"))),
        "deserialization_error: PB decode failure (ctx=LoggingResponseHandler). Root cause: incorrect fixed length bytes size");
    // 33 ids, one more than the list holds.
    QByteArray ids;
    for (int i = 0; i < 33; ++i)
        ids += fieldVarint(1, 2);
    row("more than 32 package ids", 12, fieldVarint(1, 12) + fieldBytes(15, fieldVarint(1, 1) + fieldBytes(4, ids)),
        "deserialization_error: PB decode failure (ctx=PackageQueryResponseHandler). Root cause: array overflow");
    // The data is the full 512 bytes, but the length says 600, past the field's end.
    row("chunk length beyond its field", 20,
        fieldVarint(1, 20)
            + fieldBytes(21, fieldVarint(1, 2) + fieldBytes(2, fieldVarint(1, 600) + fieldBytes(2, QByteArray(512, 'a')))),
        "deserialization_error: PB decode failure (ctx=LoggingResponseHandler). Root cause: block length exceeds its field");
    // The same for an APDU: the length says 1025 while the field holds 1024.
    row("APDU length beyond its field", 2,
        fieldVarint(1, 2)
            + fieldBytes(5, fieldBytes(3, fieldBytes(1, fieldVarint(1, 1025) + fieldBytes(2, QByteArray(1024, 'a'))))),
        "deserialization_error: PB decode failure (ctx=ApduCommandsResponseHandler). Root cause: block length exceeds its field");
}

void TestResponseHandlers::malformedAnswersFailToDecode()
{
    QFETCH(int, package);
    QFETCH(Bytes, bytes);
    QFETCH(QString, expected);
    // startsWith allows for root-cause texts that end differently or are empty.
    const QString actual = outcome(package, bytes);
    QVERIFY2(actual.startsWith(expected), qPrintable(actual));
}

// Answers written byte by byte from the wire format's field numbers, not with
// the generated structures: a wrong number or type in the response schema
// makes these fail, while answers built with the schema itself cannot.
void TestResponseHandlers::handWrittenAnswersMatchTheSchema_data()
{
    QTest::addColumn<int>("package");
    QTest::addColumn<Bytes>("bytes");
    QTest::addColumn<QString>("expected");
    auto row = [](const char *name, int package, int member, const QByteArray &body, const QString &expected) {
        // Each row prepends field 1 (the package id) and field 2 (time stamp 99), then wraps the
        // body in the member's field number.
        QTest::newRow(name) << package << vec(fieldVarint(1, quint64(package)) + fieldVarint(2, 99) + fieldBytes(member, body))
                            << expected;
    };
    // Pads a block's data to its field's fixed size with zeros; the length field still gives the
    // real byte count.
    auto padded = [](const QByteArray &bytes, int size) { return bytes + QByteArray(size - bytes.size(), '\0'); };
    const QByteArray nonce = QByteArray::fromHex(kNonce.toLatin1());
    const QByteArray tag = QByteArray::fromHex(kTag.toLatin1());

    row("error member", 2, 3, fieldVarint(1, 7) + fieldBytes(2, "busy"),
        "protocol_client_error: Request to ring failed. Protocol error ID = 7. Details: busy");
    row("reset refused with text", 15, 18, fieldVarint(1, 0) + fieldBytes(2, "locked"), "executeErrorCallback(locked)");
    // Firmware revision is field 4, serial 9 and battery 11. Component versions (14) hold one
    // entry, so components=1.
    row("device info with component versions", 22, 23,
        fieldBytes(2, fieldBytes(4, "1.2.3") + fieldBytes(9, "SN-42") + fieldVarint(11, 87)
                          + fieldBytes(14, fieldBytes(1, fieldVarint(1, 3)
                                                             + fieldBytes(2, fieldBytes(1, fieldVarint(1, 4)
                                                                                              + fieldBytes(2, fieldVarint(1, 1) + fieldVarint(2, 2) + fieldVarint(3, 3))))))),
        "executeGetInfoCallback(serial=SN-42,fw=1.2.3,battery=87,components=1)");
    // The time field 2 carries the full 64-bit millisecond value.
    row("RTC time", 24, 25, fieldVarint(1, 0) + fieldVarint(2, 1700000000123ull), "executeGetUtcTime(1700000000123)");
    row("RTC sync result", 24, 25, fieldVarint(1, 1) + fieldVarint(3, 1), "executeSetUtcTime(1)");
    row("system acknowledged", 19, 20, fieldVarint(1, 1), "executeAckCallback()");
    row("log chunk", 20, 21, fieldVarint(1, 1) + fieldBytes(2, fieldVarint(1, 3) + fieldBytes(2, padded("abc", 512))),
        "executeStartLogTransferCallback(616263)");
    row("remaining log blocks", 20, 21, fieldVarint(1, 4) + fieldVarint(3, 70000),
        "executeGetNumberOfRemainingBlocksCallback(4464)");
    row("package information", 12, 15, fieldBytes(2, fieldBytes(1, "setup") + fieldVarint(2, 3)),
        "executeQueryPackageCallback(setup,3)");
    // The repeated package ids are accepted both packed into one length-delimited field and as one
    // field per id.
    row("package list, packed", 12, 15, fieldVarint(1, 1) + fieldBytes(4, fieldBytes(1, varint(2) + varint(12))),
        "executeListPackagesCallback(2,12)");
    row("package list, unpacked", 12, 15, fieldVarint(1, 1) + fieldBytes(4, fieldVarint(1, 2) + fieldVarint(1, 29)),
        "executeListPackagesCallback(2,29)");
    row("access status", 12, 15, fieldVarint(1, 2) + fieldBytes(3, fieldVarint(1, 1) + fieldVarint(2, 9)),
        "executeAccessRequestCallback(1,9,true)");
    // The length field 2 limits the reported data to 0x90 0x00 out of the 1024 padded bytes.
    row("APDU answer", 2, 5, fieldBytes(3, fieldBytes(1, fieldVarint(1, 2) + fieldBytes(2, padded("\x90", 1024)))),
        "executeExecuteCommandCallback(9000)");
    // Status field 2 set to 1 with error message params field 3 routes to the failure callback.
    row("APDU failure text", 2, 5, fieldVarint(2, 1) + fieldBytes(3, fieldBytes(3, "card gone")),
        "executeExecuteCommandFailureCallback(card gone)");
    row("setup key", 16, 19, fieldBytes(3, fieldBytes(1, fieldVarint(1, 2) + fieldBytes(2, padded("\x01\x02", 512)))),
        "executeBeginSetupCallback(0102)");
    row("setup image count", 16, 19, fieldVarint(1, 3) + fieldBytes(3, fieldVarint(3, 5)),
        "executePairChallengeAnswerCompleteCallback(5)");
    row("setup challenge continues", 16, 19, fieldVarint(1, 3) + fieldBytes(3, fieldVarint(4, 1)),
        "executePairChallengeAnswerReadyForNextCallback()");
    row("setup fingerprint result", 16, 19, fieldVarint(1, 8) + fieldBytes(3, fieldVarint(5, 2)),
        "executeCollectAndProcessNextFingerprintSuccessCallback(2)");
    row("setup selected finger", 16, 19, fieldVarint(1, 10) + fieldBytes(3, fieldBytes(7, fieldVarint(1, 1) + fieldVarint(2, 3))),
        "executeSelectedFingerCallback(1,3)");
    row("setup failure text", 16, 19, fieldVarint(1, 6) + fieldVarint(2, 1) + fieldBytes(3, fieldBytes(6, "flash full")),
        "executeCommitToFlashFailureCallback(flash full)");
    // The nonce is field 1, AAD field 2, ciphertext field 3 and tag field 4, with AAD padded to 32
    // and ciphertext to 256.
    row("protected operation request", 29, 29,
        fieldBytes(3, fieldBytes(1, nonce) + fieldBytes(2, fieldVarint(1, 1) + fieldBytes(2, padded("\x0a", 32)))
                          + fieldBytes(3, fieldVarint(1, 1) + fieldBytes(2, padded("\x77", 256))) + fieldBytes(4, tag)),
        QStringLiteral("executeSendAesGcmEncryptedRequestCallback(%1,0a,77,%2)").arg(kNonce, kTag));
}

void TestResponseHandlers::handWrittenAnswersMatchTheSchema()
{
    QFETCH(int, package);
    QFETCH(Bytes, bytes);
    QFETCH(QString, expected);
    QCOMPARE(outcome(package, bytes), expected);
}

void TestResponseHandlers::protectedOperationsHelpers()
{
    using namespace dravik::protocol::protected_operations;
    // An answer counts as an acknowledgement only for package 29 with its own member and procedure
    // 0.
    const Bytes ack = protectedAnswer(0, [](auto &p) {
        p.which_result = protected_operations_Response_aesGcmEncryptedRequest_tag;
        aesBlock(p.result.aesGcmEncryptedRequest, false, "\x01");
    });
    QVERIFY(isProtectedOperationsAck(ack));
    QVERIFY(!isProtectedOperationsAck(protectedAnswer(1)));
    // Package 29 with another member, and member 29 under another package, are not acknowledgements.
    QVERIFY(!isProtectedOperationsAck(answer(commonDataTypes_PackageId_PROTECTED_OPERATIONS, unifiedProtocol_Response_resetCommands_tag)));
    QVERIFY(!isProtectedOperationsAck(answer(commonDataTypes_PackageId_RESET, unifiedProtocol_Response_protectedOperations_tag)));
    // 0x0a opens field 1 as length-delimited with length 5, but only one byte follows. The helper
    // throws rather than returning false.
    QVERIFY_THROWS_EXCEPTION(deserialization_error, isProtectedOperationsAck(vec(QByteArray("\x0a\x05\x01", 3))));

    // The ack's block sits in the member's result, not in the top-level encrypted field, so
    // nothing is returned.
    QVERIFY(!parseAesGcmEncryptedRequest(ack).has_value());
    // A reset answer that also carries an encrypted block in the top-level field beside its
    // member.
    const Bytes withNotification = answer(commonDataTypes_PackageId_RESET, unifiedProtocol_Response_resetCommands_tag, [](R &r) {
        r.member.resetCommands.success = true;
        r.which_encrypted = unifiedProtocol_Response_aesGcmEncryptedRequest_tag;
        aesBlock(r.encrypted.aesGcmEncryptedRequest, true, "\x77");
    });
    const auto block = parseAesGcmEncryptedRequest(withNotification);
    QVERIFY(block.has_value());
    QCOMPARE(block->ciphertext.length, 1u);
    QCOMPARE(block->ciphertext.data[0], uint8_t(0x77));
    // The lifecycle notification travels beside the member: the reset still succeeds.
    QCOMPARE(outcome(15, withNotification), QStringLiteral("executeAckCallback()"));
}

// The main function and moc include come before the last definitions; that works because every
// slot is declared in the class above.
QTEST_GUILESS_MAIN(TestResponseHandlers)
#include "tst_responsehandlers.moc"

// One member's bytes answered under another package: the handlers that do not
// examine the member read foreign storage, whose presence flags and enums
// hold text bytes. Run under UndefinedBehaviorSanitizer, a load of such a
// byte as a bool aborts the test.
void TestResponseHandlers::overlappingAnswersAreReadSafely()
{
    // Copies sizeof − 1 bytes of 'A' into each text field, filling it to capacity while leaving
    // its final byte to terminate it.
    const std::string fill(300, 'A');
    auto text = [&](auto &field) { std::memcpy(field, fill.data(), sizeof field - 1); };
    std::vector<std::function<void(R &, uint32_t)>> fillers;
    // Each filler writes one member full of text. The packages below then read those bytes through
    // their own member's layout.
    fillers.push_back([&](R &r, uint32_t procId) {
        r.which_member = unifiedProtocol_Response_deviceInfo_tag;
        auto &d = r.member.deviceInfo;
        d.procId = procId;
        d.has_data = true;
        text(d.data.manufacturerName), text(d.data.modelNumber), text(d.data.hardwareRevision);
        text(d.data.firmwareRevision), text(d.data.protocolRevision), text(d.data.bleRevision);
        text(d.data.reserved7), text(d.data.fidoRevision), text(d.data.serialNumber);
        text(d.data.macAddress), text(d.data.bootloaderVersion);
    });
    fillers.push_back([&](R &r, uint32_t) {
        r.which_member = unifiedProtocol_Response_resetCommands_tag;
        r.member.resetCommands.has_errorText = true;
        text(r.member.resetCommands.errorText);
    });
    fillers.push_back([&](R &r, uint32_t procId) {
        r.which_member = unifiedProtocol_Response_setupCommands_tag;
        r.member.setupCommands.procId = procId;
        r.member.setupCommands.status = 1;
        setupParams(r.member.setupCommands, setup_commands_ResponseParams_errorMessage_tag);
        text(r.member.setupCommands.params.params.errorMessage);
    });
    fillers.push_back([&](R &r, uint32_t procId) {
        r.which_member = unifiedProtocol_Response_apduCommands_tag;
        r.member.apduCommands.procId = procId;
        r.member.apduCommands.status = 1;
        apduError(r.member.apduCommands, fill.c_str());
    });
    fillers.push_back([&](R &r, uint32_t procId) {
        r.which_member = unifiedProtocol_Response_protectedOperations_tag;
        r.member.protectedOperations.procId = procId;
        r.member.protectedOperations.which_result = protected_operations_Response_message_tag;
        text(r.member.protectedOperations.result.message);
    });

    int handled = 0;
    // Every handled package is paired with every filler and with procedures 0 to 10.
    for (const int package : {2, 12, 15, 16, 19, 20, 22, 24, 25, 29}) {
        for (const auto &filler : fillers) {
            for (uint32_t procId = 0; procId <= 10; ++procId) {
                // The member tag given here is replaced by the filler's own.
                R r = zeroResponse(static_cast<commonDataTypes_PackageId>(package), unifiedProtocol_Response_deviceInfo_tag);
                filler(r, procId);
                const QString result = outcome(package, encodeResponse(r));
                // Any outcome except a decode failure passes. Assertion and procedure errors are
                // expected when the member does not match.
                QVERIFY2(!result.startsWith(QStringLiteral("deserialization_error")), qPrintable(result));
                ++handled;
            }
        }
    }
    // 10 packages × 5 fillers × 11 procedures = 550 runs.
    QCOMPARE(handled, 10 * 5 * 11);
}

// Enums travel as unsigned varints: any 32-bit value is held as it came, a
// larger one fails to decode instead of being cut to its low bits.
void TestResponseHandlers::enumsAreUnsigned32Bit_data()
{
    QTest::addColumn<int>("package");
    QTest::addColumn<Bytes>("bytes");
    QTest::addColumn<QString>("expected");
    // Builds an RTC answer for procedure 1 with the given sync result in field 3.
    auto rtc = [](quint64 result) {
        return vec(fieldVarint(1, 24) + fieldBytes(25, fieldVarint(1, 1) + fieldVarint(3, result)));
    };
    // 2^32 + 3 does not fit 32 bits and is rejected rather than kept as 3.
    QTest::newRow("sync result 2^32+3") << 24 << rtc((quint64(1) << 32) + 3)
                                       << QStringLiteral("deserialization_error");
    // 2^32 − 1 is kept whole and printed unsigned.
    QTest::newRow("sync result 2^32-1") << 24 << rtc(0xFFFFFFFFull)
                                       << QStringLiteral("executeSetUtcTime(4294967295)");
    // The same rule applies to the top-level package id.
    QTest::newRow("package id 2^32+15") << 15 << vec(fieldVarint(1, (quint64(1) << 32) + 15)
                                                     + fieldBytes(18, fieldVarint(1, 1)))
                                       << QStringLiteral("deserialization_error");
}

void TestResponseHandlers::enumsAreUnsigned32Bit()
{
    QFETCH(int, package);
    QFETCH(Bytes, bytes);
    QFETCH(QString, expected);
    const QString actual = outcome(package, bytes);
    QVERIFY2(actual.startsWith(expected), qPrintable(actual));
}

// 0x80000000 has its top bit set. As an unsigned value it takes five varint bytes (32 bits need
// five 7-bit groups); a signed negative value would take ten.
void TestResponseHandlers::topBitEnumEncodesAsFiveBytes()
{
    const auto package = static_cast<commonDataTypes_PackageId>(0x80000000u);
    const Bytes bytes = encodeResponse(zeroResponse(package, unifiedProtocol_Response_resetCommands_tag));
    const QByteArray wire(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size()));
    QVERIFY(wire.startsWith(fieldVarint(1, 0x80000000u)));
    QCOMPARE(fieldVarint(1, 0x80000000u).size(), 6); // tag byte and a five-byte varint
    // Decoding gives back the same 32-bit package id.
    QCOMPARE(uint32_t(decodeResponse(bytes, "test").packageId), 0x80000000u);
}
