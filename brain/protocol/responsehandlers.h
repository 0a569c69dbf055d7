/*
 * Declares the interfaces through which raw ring answers reach the rest of the program. An
 * abstract ResponseHandler takes the encoded bytes, and each package gets a concrete handler built
 * around a CallbackExecutor interface that the owner implements and passes in at construction. The
 * handler keeps the executor through a shared_ptr, so the executor lives at least as long as the
 * handler. PackageInfo and AccessStatus are plain value carriers handed to the package-query
 * executor. decodeResponse and the protected_operations helpers work on the same raw bytes outside
 * any handler.
 */
#pragma once

// One handler per package of the ring protocol. A handler decodes one answer,
// checks it and turns it into exactly one call on its package's callback
// executor; every answer that does not fit is thrown as one of the protocol
// errors (protocolerrors.h) and no executor call happens.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "unifiedProtocol.pb.h"

namespace dravik::protocol {

// Common base so a dispatcher can keep handlers of every package behind one pointer type; the
// virtual destructor lets a derived handler be destroyed through that base pointer.
class ResponseHandler
{
public:
    virtual ~ResponseHandler();
    // Called with one complete encoded answer per call. Results leave only through the executor or
    // as a thrown error, never as a return value.
    virtual void handle(const std::vector<uint8_t> &bytes) = 0;
};

// The ring's description of one package (its name and version number).
class PackageInfo
{
public:
    virtual ~PackageInfo();
    std::string text;
    // Defaults to 0, so a default-constructed description has empty text and version 0.
    int number = 0;
};

// The ring's answer to an access request. Only status 1 carries a value.
class AccessStatus
{
public:
    virtual ~AccessStatus();
    int status = 0;
    // Meaningful only when hasValue is set. A default-constructed status has status 0, value 0 and
    // hasValue false.
    int value = 0;
    bool hasValue = false;
};

class ResetResponseHandler : public ResponseHandler
{
public:
    // Each handler nests its own executor interface, so ResetResponseHandler::CallbackExecutor and
    // SystemResponseHandler::CallbackExecutor are distinct types even though both declare
    // executeAckCallback().
    class CallbackExecutor
    {
    public:
        virtual ~CallbackExecutor();
        virtual void executeAckCallback() = 0;
        // The failure path of the reset package carries text, unlike the plain acknowledgement
        // above.
        virtual void executeErrorCallback(const std::string &text) = 0;
    };

    // Takes shared ownership of the executor. Being explicit, a bare shared_ptr is never converted
    // silently into a handler.
    explicit ResetResponseHandler(std::shared_ptr<CallbackExecutor> executor);
    void handle(const std::vector<uint8_t> &bytes) override;

private:
    // Shared with whoever created the executor, so the executor stays alive for as long as this
    // handler exists, even if the creator drops its own pointer.
    std::shared_ptr<CallbackExecutor> m_executor;
};

class DeviceInfoResponseHandler : public ResponseHandler
{
public:
    class CallbackExecutor
    {
    public:
        virtual ~CallbackExecutor();
        // The decoded struct is passed by reference, so an executor that needs it after returning
        // must copy it.
        virtual void executeGetInfoCallback(const deviceInfo_ResponseData &info) = 0;
    };

    explicit DeviceInfoResponseHandler(std::shared_ptr<CallbackExecutor> executor);
    void handle(const std::vector<uint8_t> &bytes) override;

private:
    std::shared_ptr<CallbackExecutor> m_executor;
};

class RtcSyncResponseHandler : public ResponseHandler
{
public:
    class CallbackExecutor
    {
    public:
        virtual ~CallbackExecutor();
        // The RTC package has two answer kinds: a read, which delivers a 64-bit UTC value, and a
        // set, which delivers a rtc_sync_SyncResult instead of a time.
        virtual void executeGetUtcTime(uint64_t utcTime) = 0;
        virtual void executeSetUtcTime(rtc_sync_SyncResult result) = 0;
    };

    explicit RtcSyncResponseHandler(std::shared_ptr<CallbackExecutor> executor);
    void handle(const std::vector<uint8_t> &bytes) override;

private:
    std::shared_ptr<CallbackExecutor> m_executor;
};

class UpdateResponseHandler : public ResponseHandler
{
public:
    class CallbackExecutor
    {
    public:
        virtual ~CallbackExecutor();
        // The update package's answers lead to this single callback, which takes no data.
        virtual void executeRebootInOtaMode() = 0;
    };

    explicit UpdateResponseHandler(std::shared_ptr<CallbackExecutor> executor);
    void handle(const std::vector<uint8_t> &bytes) override;

private:
    std::shared_ptr<CallbackExecutor> m_executor;
};

class SystemResponseHandler : public ResponseHandler
{
public:
    class CallbackExecutor
    {
    public:
        virtual ~CallbackExecutor();
        virtual void executeAckCallback() = 0;
        // Ack and nack carry no payload; the handler itself decides which of the two is called.
        virtual void executeNackCallback() = 0;
    };

    explicit SystemResponseHandler(std::shared_ptr<CallbackExecutor> executor);
    void handle(const std::vector<uint8_t> &bytes) override;

private:
    std::shared_ptr<CallbackExecutor> m_executor;
};

class LoggingResponseHandler : public ResponseHandler
{
public:
    class CallbackExecutor
    {
    public:
        virtual ~CallbackExecutor();
        // The remaining-block count is 16 bits wide, so it is limited to 0–65535.
        virtual void executeGetNumberOfRemainingBlocksCallback(uint16_t blocks) = 0;
        // The start and next-chunk callbacks receive chunk bytes by reference and are valid only
        // for the duration of the call. The end callback receives no data.
        virtual void executeStartLogTransferCallback(const std::vector<uint8_t> &chunk) = 0;
        virtual void executeNextChunkCallback(const std::vector<uint8_t> &chunk) = 0;
        virtual void executeEndLogTransferCallback() = 0;
    };

    explicit LoggingResponseHandler(std::shared_ptr<CallbackExecutor> executor);
    void handle(const std::vector<uint8_t> &bytes) override;

private:
    std::shared_ptr<CallbackExecutor> m_executor;
};

class PackageQueryResponseHandler : public ResponseHandler
{
public:
    class CallbackExecutor
    {
    public:
        virtual ~CallbackExecutor();
        virtual void executeQueryPackageCallback(const PackageInfo &info) = 0;
        // Packages are reported as commonDataTypes_PackageId enum values, not as PackageInfo
        // descriptions.
        virtual void executeListPackagesCallback(const std::vector<commonDataTypes_PackageId> &packages) = 0;
        virtual void executeAccessRequestCallback(const AccessStatus &status) = 0;
    };

    explicit PackageQueryResponseHandler(std::shared_ptr<CallbackExecutor> executor);
    void handle(const std::vector<uint8_t> &bytes) override;

private:
    std::shared_ptr<CallbackExecutor> m_executor;
};

class ApduCommandsResponseHandler : public ResponseHandler
{
public:
    class CallbackExecutor
    {
    public:
        virtual ~CallbackExecutor();
        virtual void executeExecuteCommandCallback(const std::vector<uint8_t> &apdu) = 0;
        // The error is optional, so a failure that has no text is distinguishable from one whose
        // text is an empty string. Every operation below has its own success and failure pair.
        virtual void executeExecuteCommandFailureCallback(const std::optional<std::string> &error) = 0;
        virtual void executePollCommandWaitCallback() = 0;
        virtual void executePollCommandDoneCallback(const std::vector<uint8_t> &apdu) = 0;
        virtual void executePollCommandFailureCallback(const std::optional<std::string> &error) = 0;
        virtual void executeCancelCommandCallback() = 0;
        virtual void executeCancelCommandFailureCallback(const std::optional<std::string> &error) = 0;
        virtual void executeSetHeaderCommandCallback() = 0;
        virtual void executeSetHeaderCommandFailureCallback(const std::optional<std::string> &error) = 0;
    };

    explicit ApduCommandsResponseHandler(std::shared_ptr<CallbackExecutor> executor);
    void handle(const std::vector<uint8_t> &bytes) override;

private:
    std::shared_ptr<CallbackExecutor> m_executor;
};

class ProtectedOperationsResponseHandler : public ResponseHandler
{
public:
    class CallbackExecutor
    {
    public:
        virtual ~CallbackExecutor();
        // The std::array sizes fix the nonce at 12 bytes and the tag at 16 bytes at compile time.
        // Only the additional authenticated data may be absent.
        virtual void executeSendAesGcmEncryptedRequestCallback(const std::array<uint8_t, 12> &nonce,
                                                               const std::optional<std::vector<uint8_t>> &aad,
                                                               const std::vector<uint8_t> &ciphertext,
                                                               const std::array<uint8_t, 16> &tag) = 0;
    };

    explicit ProtectedOperationsResponseHandler(std::shared_ptr<CallbackExecutor> executor);
    void handle(const std::vector<uint8_t> &bytes) override;

private:
    std::shared_ptr<CallbackExecutor> m_executor;
};

class SetupResponseHandler : public ResponseHandler
{
public:
    using FailureText = std::optional<std::string>;

    class CallbackExecutor
    {
    public:
        virtual ~CallbackExecutor();
        virtual void executeBeginSetupCallback(const std::vector<uint8_t> &key) = 0;
        virtual void executeSetupInvalidIntentCallback() = 0;
        virtual void executeTempKeyDeliveryCallback() = 0;
        virtual void executeBeginColorCodeStageCallback() = 0;
        virtual void executePairChallengeAnswerReadyForNextCallback() = 0;
        // Overloaded by argument. One completion carries no count and the other carries a uint32_t
        // count, so the handler's choice of argument decides which overload runs.
        virtual void executePairChallengeAnswerCompleteCallback() = 0;
        virtual void executePairChallengeAnswerCompleteCallback(uint32_t count) = 0;
        virtual void executePairChallengeAnswerFailureCallback(const FailureText &error) = 0;
        virtual void executeCollectAndProcessNextFingerprintSuccessCallback(
            setup_commands_ProcessFingerprintResult result) = 0;
        virtual void executeCollectAndProcessNextFingerprintFailureCallback(const FailureText &error) = 0;
        // The _legacy callbacks mirror the collect and process callbacks above under separate
        // names, so executors must implement both sets.
        virtual void executeFingerCollectionReadyForNextCallback_legacy() = 0;
        virtual void executeFingerCollectionCompleteCallback_legacy(uint32_t count) = 0;
        virtual void executeFingerCollectionFailureCallback_legacy(const FailureText &error) = 0;
        virtual void executeFingerProcessNextCallback_legacy(setup_commands_ProcessFingerprintResult result) = 0;
        virtual void executeFingerProcessingFailureCallback_legacy(const FailureText &error) = 0;
        virtual void executeCommitToFlashSuccessCallback() = 0;
        virtual void executeCommitToFlashFailureCallback(const FailureText &error) = 0;
        virtual void executeBlePairNotReadyYet() = 0;
        // Unlike executeBlePairNotReadyYet, completion carries key bytes, which are valid only
        // during the call.
        virtual void executeBlePairComplete(const std::vector<uint8_t> &key) = 0;
        virtual void executeProcedure9SuccessCallback() = 0;
        virtual void executeProcedure9FailureCallback(const FailureText &error) = 0;
        // Hand and finger arrive as raw uint32_t values; any mapping to hand or finger enums
        // happens in the executor.
        virtual void executeSelectedFingerCallback(uint32_t hand, uint32_t finger) = 0;
        virtual void executeSelectedFingerFailureCallback(const FailureText &error) = 0;
    };

    explicit SetupResponseHandler(std::shared_ptr<CallbackExecutor> executor);
    void handle(const std::vector<uint8_t> &bytes) override;

private:
    std::shared_ptr<CallbackExecutor> m_executor;
};

// Decodes one answer in the decoder's null-terminated mode; throws
// deserialization_error with the context on failure.
unifiedProtocol_Response decodeResponse(const std::vector<uint8_t> &bytes, const char *context);

namespace protected_operations {
// True exactly when the answer is package 29, member 29, procId 0: the ring
// asks the program to have an operation authorised.
bool isProtectedOperationsAck(const std::vector<uint8_t> &bytes);
// The encrypted lifecycle notification of field 30, when the answer has one.
std::optional<commonDataTypes_AesGcmEncrypted> parseAesGcmEncryptedRequest(const std::vector<uint8_t> &bytes);
} // namespace protected_operations

} // namespace dravik::protocol
