/*
 * RecordingExecutor implements the callback interface of all ten response handlers, so one object
 * can stand behind any handler a test builds. Every override turns its callback into one text
 * entry, "name(arguments)", appended to calls in arrival order; a test then compares that list
 * with the entries it expects. The hex and text helpers give byte buffers and optional strings a
 * fixed printed form. handlerFor builds the handler for a package number around a shared executor,
 * so every handler made from the same executor writes into one list.
 */
#pragma once

// One executor for every response handler that records each call as text,
// e.g. "executeErrorCallback(No error details provided)".

#include <QString>
#include <QStringList>

#include <memory>

#include "protocol/responsehandlers.h"

namespace protocoltest {

// Prints bytes as lowercase hex with no separators, through QByteArray::toHex. For example, {0xde,
// 0xad} becomes "dead", and an empty vector gives an empty string, so the entry reads "name()".
inline QString hex(const std::vector<uint8_t> &bytes)
{
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size())).toHex());
}

// Copies the fixed-size array into a vector so nonces, tags and byte vectors print the same way. A
// 12-byte nonce becomes 24 hex digits.
template<std::size_t N>
QString hex(const std::array<uint8_t, N> &bytes)
{
    return hex(std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

inline QString text(const std::optional<std::string> &t)
{
    return t ? QString::fromStdString(*t) : QStringLiteral("<none>");
}

// Each base is a separate CallbackExecutor interface. Overrides that share a name and signature
// across bases are satisfied by the single definition here.
class RecordingExecutor : public dravik::protocol::ResetResponseHandler::CallbackExecutor,
                          public dravik::protocol::DeviceInfoResponseHandler::CallbackExecutor,
                          public dravik::protocol::RtcSyncResponseHandler::CallbackExecutor,
                          public dravik::protocol::UpdateResponseHandler::CallbackExecutor,
                          public dravik::protocol::SystemResponseHandler::CallbackExecutor,
                          public dravik::protocol::LoggingResponseHandler::CallbackExecutor,
                          public dravik::protocol::PackageQueryResponseHandler::CallbackExecutor,
                          public dravik::protocol::ApduCommandsResponseHandler::CallbackExecutor,
                          public dravik::protocol::ProtectedOperationsResponseHandler::CallbackExecutor,
                          public dravik::protocol::SetupResponseHandler::CallbackExecutor
{
public:
    // One entry per callback, kept in the order the handlers invoke them. Tests compare the whole
    // list, so an extra or missing callback changes the result.
    QStringList calls;
    using FailureText = std::optional<std::string>;

    // With the default empty args, the entry ends in "()". A call without arguments and a call
    // with an empty argument therefore print alike.
    void record(const QString &name, const QString &args = {}) { calls << name + '(' + args + ')'; }

    void executeAckCallback() override { record("executeAckCallback"); }
    void executeErrorCallback(const std::string &t) override { record("executeErrorCallback", QString::fromStdString(t)); }
    void executeGetInfoCallback(const deviceInfo_ResponseData &info) override
    {
        // The components count is -1 when has_componentVersions is false. This keeps a missing
        // version table apart from a table with zero entries.
        record("executeGetInfoCallback",
               QStringLiteral("serial=%1,fw=%2,battery=%3,components=%4")
                   .arg(info.serialNumber, info.firmwareRevision)
                   .arg(info.batteryLevel)
                   .arg(info.has_componentVersions ? int(info.componentVersions.entry_count) : -1));
    }
    void executeGetUtcTime(uint64_t t) override { record("executeGetUtcTime", QString::number(t)); }
    // The sync result enum is printed as its unsigned number, not its name.
    void executeSetUtcTime(rtc_sync_SyncResult r) override { record("executeSetUtcTime", QString::number(uint32_t(r))); }
    void executeRebootInOtaMode() override { record("executeRebootInOtaMode"); }
    void executeNackCallback() override { record("executeNackCallback"); }
    void executeGetNumberOfRemainingBlocksCallback(uint16_t b) override
    {
        record("executeGetNumberOfRemainingBlocksCallback", QString::number(b));
    }
    void executeStartLogTransferCallback(const std::vector<uint8_t> &c) override { record("executeStartLogTransferCallback", hex(c)); }
    void executeNextChunkCallback(const std::vector<uint8_t> &c) override { record("executeNextChunkCallback", hex(c)); }
    void executeEndLogTransferCallback() override { record("executeEndLogTransferCallback"); }
    void executeQueryPackageCallback(const dravik::protocol::PackageInfo &i) override
    {
        // Prints the package text first, then its number, joined by a comma.
        record("executeQueryPackageCallback", QStringLiteral("%1,%2").arg(QString::fromStdString(i.text)).arg(i.number));
    }
    void executeListPackagesCallback(const std::vector<commonDataTypes_PackageId> &p) override
    {
        // Package ids are printed as numbers in the order received. For example, {22, 15} records
        // "executeListPackagesCallback(22,15)", and an empty list records "()".
        QStringList ids;
        for (auto id : p)
            ids << QString::number(int(id));
        record("executeListPackagesCallback", ids.join(','));
    }
    void executeAccessRequestCallback(const dravik::protocol::AccessStatus &s) override
    {
        // Prints status, value and hasValue, for example "1,0,false". The value is printed even
        // when hasValue is false, so the flag tells whether it means anything.
        record("executeAccessRequestCallback",
               QStringLiteral("%1,%2,%3").arg(s.status).arg(s.value).arg(s.hasValue ? "true" : "false"));
    }
    void executeExecuteCommandCallback(const std::vector<uint8_t> &a) override { record("executeExecuteCommandCallback", hex(a)); }
    void executeExecuteCommandFailureCallback(const FailureText &e) override { record("executeExecuteCommandFailureCallback", text(e)); }
    void executePollCommandWaitCallback() override { record("executePollCommandWaitCallback"); }
    void executePollCommandDoneCallback(const std::vector<uint8_t> &a) override { record("executePollCommandDoneCallback", hex(a)); }
    void executePollCommandFailureCallback(const FailureText &e) override { record("executePollCommandFailureCallback", text(e)); }
    void executeCancelCommandCallback() override { record("executeCancelCommandCallback"); }
    void executeCancelCommandFailureCallback(const FailureText &e) override { record("executeCancelCommandFailureCallback", text(e)); }
    void executeSetHeaderCommandCallback() override { record("executeSetHeaderCommandCallback"); }
    void executeSetHeaderCommandFailureCallback(const FailureText &e) override { record("executeSetHeaderCommandFailureCallback", text(e)); }
    void executeSendAesGcmEncryptedRequestCallback(const std::array<uint8_t, 12> &nonce,
                                                   const std::optional<std::vector<uint8_t>> &aad,
                                                   const std::vector<uint8_t> &ciphertext,
                                                   const std::array<uint8_t, 16> &tag) override
    {
        record("executeSendAesGcmEncryptedRequestCallback",
               QStringLiteral("%1,%2,%3,%4").arg(hex(nonce), aad ? hex(*aad) : QStringLiteral("<none>"), hex(ciphertext), hex(tag)));
    }
    void executeBeginSetupCallback(const std::vector<uint8_t> &k) override { record("executeBeginSetupCallback", hex(k)); }
    void executeSetupInvalidIntentCallback() override { record("executeSetupInvalidIntentCallback"); }
    void executeTempKeyDeliveryCallback() override { record("executeTempKeyDeliveryCallback"); }
    void executeBeginColorCodeStageCallback() override { record("executeBeginColorCodeStageCallback"); }
    void executePairChallengeAnswerReadyForNextCallback() override { record("executePairChallengeAnswerReadyForNextCallback"); }
    // This overload and the next record the same name. Only the argument tells them apart: "()"
    // here, the count in the other.
    void executePairChallengeAnswerCompleteCallback() override { record("executePairChallengeAnswerCompleteCallback"); }
    void executePairChallengeAnswerCompleteCallback(uint32_t c) override
    {
        record("executePairChallengeAnswerCompleteCallback", QString::number(c));
    }
    void executePairChallengeAnswerFailureCallback(const FailureText &e) override { record("executePairChallengeAnswerFailureCallback", text(e)); }
    void executeCollectAndProcessNextFingerprintSuccessCallback(setup_commands_ProcessFingerprintResult r) override
    {
        // The fingerprint result enum is recorded as its integer value.
        record("executeCollectAndProcessNextFingerprintSuccessCallback", QString::number(int(r)));
    }
    void executeCollectAndProcessNextFingerprintFailureCallback(const FailureText &e) override
    {
        record("executeCollectAndProcessNextFingerprintFailureCallback", text(e));
    }
    void executeFingerCollectionReadyForNextCallback_legacy() override { record("executeFingerCollectionReadyForNextCallback_legacy"); }
    void executeFingerCollectionCompleteCallback_legacy(uint32_t c) override
    {
        record("executeFingerCollectionCompleteCallback_legacy", QString::number(c));
    }
    void executeFingerCollectionFailureCallback_legacy(const FailureText &e) override { record("executeFingerCollectionFailureCallback_legacy", text(e)); }
    void executeFingerProcessNextCallback_legacy(setup_commands_ProcessFingerprintResult r) override
    {
        record("executeFingerProcessNextCallback_legacy", QString::number(int(r)));
    }
    void executeFingerProcessingFailureCallback_legacy(const FailureText &e) override { record("executeFingerProcessingFailureCallback_legacy", text(e)); }
    void executeCommitToFlashSuccessCallback() override { record("executeCommitToFlashSuccessCallback"); }
    void executeCommitToFlashFailureCallback(const FailureText &e) override { record("executeCommitToFlashFailureCallback", text(e)); }
    void executeBlePairNotReadyYet() override { record("executeBlePairNotReadyYet"); }
    void executeBlePairComplete(const std::vector<uint8_t> &k) override { record("executeBlePairComplete", hex(k)); }
    void executeProcedure9SuccessCallback() override { record("executeProcedure9SuccessCallback"); }
    void executeProcedure9FailureCallback(const FailureText &e) override { record("executeProcedure9FailureCallback", text(e)); }
    void executeSelectedFingerCallback(uint32_t hand, uint32_t finger) override
    {
        // Hand comes first and finger second, for example "executeSelectedFingerCallback(1,3)".
        record("executeSelectedFingerCallback", QStringLiteral("%1,%2").arg(hand).arg(finger));
    }
    void executeSelectedFingerFailureCallback(const FailureText &e) override { record("executeSelectedFingerFailureCallback", text(e)); }
};

// The handler of a package, as the connector would pick it.
inline std::unique_ptr<dravik::protocol::ResponseHandler> handlerFor(int package, std::shared_ptr<RecordingExecutor> e)
{
    using namespace dravik::protocol;
    // Package numbers agree with those the codec tests see: 22 for device info, 15 for reset and
    // 29 for protected operations. Any number not listed returns nullptr, so callers must check
    // before using the handler.
    switch (package) {
    case 2: return std::make_unique<ApduCommandsResponseHandler>(e);
    case 12: return std::make_unique<PackageQueryResponseHandler>(e);
    case 15: return std::make_unique<ResetResponseHandler>(e);
    case 16: return std::make_unique<SetupResponseHandler>(e);
    case 19: return std::make_unique<SystemResponseHandler>(e);
    case 20: return std::make_unique<LoggingResponseHandler>(e);
    case 22: return std::make_unique<DeviceInfoResponseHandler>(e);
    case 24: return std::make_unique<RtcSyncResponseHandler>(e);
    case 25: return std::make_unique<UpdateResponseHandler>(e);
    case 29: return std::make_unique<ProtectedOperationsResponseHandler>(e);
    default: return nullptr;
    }
}

} // namespace protocoltest
