/*
 * Turns the ring's encoded answers into calls on per-package callback executors. Each handle
 * method first runs decodeChecked, which decodes the bytes with nanopb into a zeroed response and
 * throws protocol_client_error when the ring sent its error member. It then reads its member by
 * procId, using the Answer helpers to check that tags, presence flags and block lengths match what
 * that procId carries. A mismatch throws assertion_error, unrecognized_proc_id or
 * deserialization_error instead of calling the executor. Handlers keep no state besides their
 * shared executor.
 */
#include "protocol/responsehandlers.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include <pb_decode.h>

#include "protocol/protocolerrors.h"

namespace dravik::protocol {

ResponseHandler::~ResponseHandler() = default;
PackageInfo::~PackageInfo() = default;
AccessStatus::~AccessStatus() = default;
ResetResponseHandler::CallbackExecutor::~CallbackExecutor() = default;
DeviceInfoResponseHandler::CallbackExecutor::~CallbackExecutor() = default;
RtcSyncResponseHandler::CallbackExecutor::~CallbackExecutor() = default;
UpdateResponseHandler::CallbackExecutor::~CallbackExecutor() = default;
SystemResponseHandler::CallbackExecutor::~CallbackExecutor() = default;
LoggingResponseHandler::CallbackExecutor::~CallbackExecutor() = default;
PackageQueryResponseHandler::CallbackExecutor::~CallbackExecutor() = default;
ApduCommandsResponseHandler::CallbackExecutor::~CallbackExecutor() = default;
ProtectedOperationsResponseHandler::CallbackExecutor::~CallbackExecutor() = default;
SetupResponseHandler::CallbackExecutor::~CallbackExecutor() = default;

namespace {

// The decoded answer together with what every error thrown about it carries.
struct Answer
{
    // Held by value, so the references that handlers take into it stay valid for the whole handle
    // call.
    unifiedProtocol_Response message;
    // The handler's name, passed on as the context of deserialization_error.
    const char *context;

    int package() const { return static_cast<int>(message.packageId); }
    int timestamp() const { return static_cast<int>(message.timestamp); }

    [[noreturn]] void failAssertion(unsigned long long expected, const char *name, unsigned long long found) const
    {
        throw assertion_error(package(), timestamp(), expected, name, found);
    }

    // Compares as unsigned long long, so bools and tags share one check. For example, expect(1,
    // "true", has_params) with has_params false throws assertion_error reporting expected 1, found
    // 0.
    void expect(unsigned long long expected, const char *name, unsigned long long found) const
    {
        if (expected != found)
            failAssertion(expected, name, found);
    }

    [[noreturn]] void unknownProcId(unsigned long procId, const char *packageName) const
    {
        throw unrecognized_proc_id(package(), timestamp(), procId, packageName);
    }

    // A length inside a received block must not reach past the block's field.
    std::vector<uint8_t> block(const uint8_t *data, std::size_t capacity, uint32_t length) const
    {
        // A length equal to capacity copies the whole field. Capacity 256 with length 300 throws
        // before anything past the array is read.
        if (length > capacity)
            throw deserialization_error(package(), timestamp(), context, "block length exceeds its field");
        return std::vector<uint8_t>(data, data + length);
    }
};

// Decodes the answer and raises the ring's own error member, the two steps
// with which every handler starts.
Answer decodeChecked(const std::vector<uint8_t> &bytes, const char *context)
{
    Answer answer{decodeResponse(bytes, context), context};
    // The error member becomes an exception before any handler looks at its own member, so no
    // handler ever receives it.
    if (answer.message.which_member == unifiedProtocol_Response_error_tag) {
        const auto &error = answer.message.member.error;
        throw protocol_client_error(answer.package(), answer.timestamp(), error.errorId, error.details);
    }
    return answer;
}

// Storage read without looking at the member tag may hold another member's
// bytes; a text taken from it must still end inside its own array.
template<std::size_t N>
std::string boundedText(const char (&text)[N])
{
    // strnlen stops at N: a char[32] holding no zero byte yields 32 characters instead of reading
    // past the array.
    return std::string(text, strnlen(text, N));
}

// A presence flag read from storage that may hold another member's bytes:
// read as a byte, since any byte other than 0 or 1 is not a valid bool.
bool present(const bool &flag)
{
    // Copying one byte reads the raw value; any non-zero byte, such as 2, counts as present.
    uint8_t byte = 0;
    std::memcpy(&byte, &flag, 1);
    return byte != 0;
}

void setPresent(bool &flag)
{
    // Rewrites the flag in place as 0 or 1, so later reads of it as a bool are well defined.
    flag = present(flag);
}

template<std::size_t N>
void terminate(char (&text)[N])
{
    // Overwrites the last character: a char[20] holding 20 non-zero bytes is then read as its
    // first 19.
    text[N - 1] = '\0';
}

} // namespace

unifiedProtocol_Response decodeResponse(const std::vector<uint8_t> &bytes, const char *context)
{
    unifiedProtocol_Response response;
    // Zeroing first makes fields absent from the bytes read as zero or false. On failure, the
    // error carries the package id and time stamp decoded so far, or zero.
    std::memset(&response, 0, sizeof response);
    pb_istream_t stream = pb_istream_from_buffer(bytes.data(), bytes.size());
    // PB_DECODE_NULLTERMINATED expects the message to end with a zero terminator, the same form
    // that serializeRequest produces.
    if (!pb_decode_ex(&stream, unifiedProtocol_Response_fields, &response, PB_DECODE_NULLTERMINATED)) {
        throw deserialization_error(static_cast<int>(response.packageId), static_cast<int>(response.timestamp),
                                    context, PB_GET_ERROR(&stream));
    }
    return response;
}

// --- Reset -----------------------------------------------------------------

ResetResponseHandler::ResetResponseHandler(std::shared_ptr<CallbackExecutor> executor)
    : m_executor(std::move(executor))
{
}

void ResetResponseHandler::handle(const std::vector<uint8_t> &bytes)
{
    const Answer answer = decodeChecked(bytes, "ResetResponseHandler");
    // which_member must be the reset member; any other member throws before success is read.
    answer.expect(unifiedProtocol_Response_resetCommands_tag, "unifiedProtocol_Response_resetCommands_tag",
                  answer.message.which_member);
    const auto &reset = answer.message.member.resetCommands;
    // When success is false, the error callback gets the ring's text, bounded to its array, or a
    // fixed text when has_errorText is false.
    if (reset.success)
        m_executor->executeAckCallback();
    else
        m_executor->executeErrorCallback(reset.has_errorText ? boundedText(reset.errorText)
                                                             : std::string("No error details provided"));
}

// --- Device information ----------------------------------------------------

DeviceInfoResponseHandler::DeviceInfoResponseHandler(std::shared_ptr<CallbackExecutor> executor)
    : m_executor(std::move(executor))
{
}

void DeviceInfoResponseHandler::handle(const std::vector<uint8_t> &bytes)
{
    const Answer answer = decodeChecked(bytes, "DeviceInfoResponseHandler");
    const auto &member = answer.message.member.deviceInfo;
    // Only procId 0 is accepted. The member tag is not checked, so the copy below may hold another
    // member's bytes, which is why every text, flag and count in it is bounded.
    if (member.procId != 0)
        answer.unknownProcId(member.procId, "DeviceInfo");

    // A copy, because the answer is const and its texts must be terminated before the callback
    // sees them.
    deviceInfo_ResponseData info = member.data;
    terminate(info.manufacturerName);
    terminate(info.modelNumber);
    terminate(info.hardwareRevision);
    terminate(info.firmwareRevision);
    terminate(info.protocolRevision);
    terminate(info.bleRevision);
    terminate(info.reserved7);
    terminate(info.fidoRevision);
    terminate(info.serialNumber);
    terminate(info.macAddress);
    terminate(info.bootloaderVersion);
    auto &components = info.componentVersions;
    // The copy's presence flags become valid bools, the counts stay inside
    // their arrays.
    setPresent(info.has_componentVersions);
    // Counts are clamped to their array sizes: an entry_count of 9 with 4 entries becomes 4.
    components.entry_count = std::min<pb_size_t>(components.entry_count, std::size(components.entry));
    // Every entry and item is normalised, not only the counted ones, so the whole copy holds valid
    // bools.
    for (auto &entry : components.entry) {
        setPresent(entry.has_items);
        auto &items = entry.items;
        items.item_count = std::min<pb_size_t>(items.item_count, std::size(items.item));
        for (auto &item : items.item) {
            setPresent(item.has_version);
            setPresent(item.version.has_patch);
        }
    }
    m_executor->executeGetInfoCallback(info);
}

// --- RTC sync --------------------------------------------------------------

RtcSyncResponseHandler::RtcSyncResponseHandler(std::shared_ptr<CallbackExecutor> executor)
    : m_executor(std::move(executor))
{
}

void RtcSyncResponseHandler::handle(const std::vector<uint8_t> &bytes)
{
    const Answer answer = decodeChecked(bytes, "RtcSyncResponseHandler");
    answer.expect(unifiedProtocol_Response_rtcSync_tag, "unifiedProtocol_Response_rtcSync_tag",
                  answer.message.which_member);
    const auto &rtc = answer.message.member.rtcSync;
    // procId 0 answers a time read and must carry time; procId 1 answers a time set and must carry
    // syncResult.
    switch (rtc.procId) {
    case 0:
        answer.expect(rtc_sync_Response_time_tag, "rtc_sync_Response_time_tag", rtc.which_result);
        m_executor->executeGetUtcTime(rtc.result.time);
        return;
    case 1:
        answer.expect(rtc_sync_Response_syncResult_tag, "rtc_sync_Response_syncResult_tag", rtc.which_result);
        m_executor->executeSetUtcTime(rtc.result.syncResult);
        return;
    default:
        // unknownProcId never returns, so control never falls out of the switch here.
        answer.unknownProcId(rtc.procId, "rtc_sync");
    }
}

// --- Update ----------------------------------------------------------------

UpdateResponseHandler::UpdateResponseHandler(std::shared_ptr<CallbackExecutor> executor)
    : m_executor(std::move(executor))
{
}

void UpdateResponseHandler::handle(const std::vector<uint8_t> &bytes)
{
    // Decoded only so that a malformed answer or the ring's error member throws. Any other answer,
    // whatever its member, triggers the reboot callback.
    decodeChecked(bytes, "UpdateResponseHandler");
    m_executor->executeRebootInOtaMode();
}

// --- System ----------------------------------------------------------------

SystemResponseHandler::SystemResponseHandler(std::shared_ptr<CallbackExecutor> executor)
    : m_executor(std::move(executor))
{
}

void SystemResponseHandler::handle(const std::vector<uint8_t> &bytes)
{
    const Answer answer = decodeChecked(bytes, "SystemResponseHandler");
    // The member is not examined: the first byte of its storage is the
    // acknowledgement. Read as a byte so that another member's storage can
    // never yield an invalid bool.
    uint8_t first = 0;
    std::memcpy(&first, &answer.message.member, 1);
    if (first != 0)
        m_executor->executeAckCallback();
    else
        m_executor->executeNackCallback();
}

// --- Logging ---------------------------------------------------------------

LoggingResponseHandler::LoggingResponseHandler(std::shared_ptr<CallbackExecutor> executor)
    : m_executor(std::move(executor))
{
}

void LoggingResponseHandler::handle(const std::vector<uint8_t> &bytes)
{
    const Answer answer = decodeChecked(bytes, "LoggingResponseHandler");
    answer.expect(unifiedProtocol_Response_logging_tag, "unifiedProtocol_Response_logging_tag",
                  answer.message.which_member);
    const auto &logging = answer.message.member.logging;
    // Deferred so that the block length is checked only for procIds that hand over a chunk. An
    // absent chunk gives an empty vector.
    auto chunk = [&] {
        if (!logging.has_chunk)
            return std::vector<uint8_t>();
        return answer.block(logging.chunk.data, sizeof logging.chunk.data, logging.chunk.length);
    };
    switch (logging.procId) {
    case 1:
        m_executor->executeStartLogTransferCallback(chunk());
        return;
    case 2:
        m_executor->executeNextChunkCallback(chunk());
        return;
    case 3:
        // An end-of-transfer answer must carry no chunk.
        answer.expect(0, "false", logging.has_chunk);
        m_executor->executeEndLogTransferCallback();
        return;
    case 4:
        answer.expect(1, "true", logging.has_remainingBlocks);
        // Only the low 16 bits are kept: a remainingBlocks of 0x12345 is reported as 0x2345.
        m_executor->executeGetNumberOfRemainingBlocksCallback(static_cast<uint16_t>(logging.remainingBlocks & 0xFFFF));
        return;
    default:
        answer.unknownProcId(logging.procId, "Logging");
    }
}

// --- Package query ---------------------------------------------------------

PackageQueryResponseHandler::PackageQueryResponseHandler(std::shared_ptr<CallbackExecutor> executor)
    : m_executor(std::move(executor))
{
}

void PackageQueryResponseHandler::handle(const std::vector<uint8_t> &bytes)
{
    const Answer answer = decodeChecked(bytes, "PackageQueryResponseHandler");
    // Neither the member nor its oneof is examined: the procId says how the
    // storage is read. Texts and counts are kept inside their fields.
    const auto &query = answer.message.member.packageQuery;
    // procId 0 reads packageInformation, 1 reads packageList and 2 reads accessStatus, all from
    // the same storage.
    switch (query.procId) {
    case 0: {
        PackageInfo info;
        info.text = boundedText(query.result.packageInformation.text);
        info.number = static_cast<int>(query.result.packageInformation.number);
        m_executor->executeQueryPackageCallback(info);
        return;
    }
    case 1: {
        const auto &list = query.result.packageList;
        // Clamping keeps the loop inside the array even when the stored count is larger.
        const pb_size_t count = std::min<pb_size_t>(list.packageId_count, std::size(list.packageId));
        std::vector<commonDataTypes_PackageId> packages;
        packages.reserve(count);
        for (pb_size_t i = 0; i < count; ++i)
            packages.push_back(static_cast<commonDataTypes_PackageId>(list.packageId[i]));
        m_executor->executeListPackagesCallback(packages);
        return;
    }
    case 2: {
        const auto &access = query.result.accessStatus;
        AccessStatus status;
        status.status = static_cast<int>(access.status);
        // Only status 1 sets hasValue. Its value falls back to 0 when has_value is not set, so
        // status 1 without a value gives hasValue true and value 0.
        if (access.status == 1) {
            status.value = present(access.has_value) ? static_cast<int>(access.value) : 0;
            status.hasValue = true;
        }
        m_executor->executeAccessRequestCallback(status);
        return;
    }
    default:
        answer.unknownProcId(query.procId, "PackageQuery");
    }
}

// --- APDU transport --------------------------------------------------------

ApduCommandsResponseHandler::ApduCommandsResponseHandler(std::shared_ptr<CallbackExecutor> executor)
    : m_executor(std::move(executor))
{
}

void ApduCommandsResponseHandler::handle(const std::vector<uint8_t> &bytes)
{
    const Answer answer = decodeChecked(bytes, "ApduCommandsResponseHandler");
    answer.expect(unifiedProtocol_Response_apduCommands_tag, "unifiedProtocol_Response_apduCommands_tag",
                  answer.message.which_member);
    const auto &apdu = answer.message.member.apduCommands;
    // Deferred so that the length check runs only where an apdu block is expected.
    auto apduBytes = [&] {
        const auto &block = apdu.params.params.apdu;
        return answer.block(block.data, sizeof block.data, block.length);
    };

    // Status 0 is success. Every case in this branch returns or throws, so any other status falls
    // through to the error path below.
    if (apdu.status == 0) {
        switch (apdu.procId) {
        case 0:
            answer.expect(1, "true", apdu.has_params);
            answer.expect(apdu_commands_ResponseParams_apdu_tag, "apdu_commands_ResponseParams_apdu_tag",
                          apdu.params.which_params);
            m_executor->executeExecuteCommandCallback(apduBytes());
            return;
        case 1:
            // A poll answer without params means the result is not ready yet; with params it must
            // hold the apdu.
            if (!apdu.has_params) {
                m_executor->executePollCommandWaitCallback();
                return;
            }
            answer.expect(apdu_commands_ResponseParams_apdu_tag, "apdu_commands_ResponseParams_apdu_tag",
                          apdu.params.which_params);
            m_executor->executePollCommandDoneCallback(apduBytes());
            return;
        case 2:
            answer.expect(0, "false", apdu.has_params);
            m_executor->executeCancelCommandCallback();
            return;
        case 3:
            answer.expect(0, "false", apdu.has_params);
            m_executor->executeSetHeaderCommandCallback();
            return;
        default:
            answer.unknownProcId(apdu.procId, "apdu");
        }
    }

    // A failure answer must carry errorMessage. The text is bounded and passed on in an optional
    // that is always set.
    answer.expect(1, "true", apdu.has_params);
    answer.expect(apdu_commands_ResponseParams_errorMessage_tag, "apdu_commands_ResponseParams_errorMessage_tag",
                  apdu.params.which_params);
    const std::optional<std::string> text = boundedText(apdu.params.params.errorMessage);
    // Failures are routed by the same procIds as the success path, and an unknown procId throws
    // here too.
    switch (apdu.procId) {
    case 0: m_executor->executeExecuteCommandFailureCallback(text); return;
    case 1: m_executor->executePollCommandFailureCallback(text); return;
    case 2: m_executor->executeCancelCommandFailureCallback(text); return;
    case 3: m_executor->executeSetHeaderCommandFailureCallback(text); return;
    default: answer.unknownProcId(apdu.procId, "apdu");
    }
}

// --- Protected operations --------------------------------------------------

ProtectedOperationsResponseHandler::ProtectedOperationsResponseHandler(std::shared_ptr<CallbackExecutor> executor)
    : m_executor(std::move(executor))
{
}

void ProtectedOperationsResponseHandler::handle(const std::vector<uint8_t> &bytes)
{
    const Answer answer = decodeChecked(bytes, "ProtectedOperationsResponseHandler");
    // The member tag is not checked; procId alone decides how the storage is read.
    const auto &member = answer.message.member.protectedOperations;
    switch (member.procId) {
    case 0: {
        answer.expect(protected_operations_Response_aesGcmEncryptedRequest_tag,
                      "protected_operations_Response_aesGcmEncryptedRequest_tag", member.which_result);
        const auto &block = member.result.aesGcmEncryptedRequest;
        // present reads the raw byte, because the storage may belong to another member.
        answer.expect(1, "true", present(block.has_ciphertext));
        // An empty ciphertext is reported with the same assertion as a missing one: expected 1,
        // found 0.
        if (block.ciphertext.length == 0)
            answer.failAssertion(1, "true", 0);
        std::array<uint8_t, 12> nonce;
        std::copy(std::begin(block.nonce), std::end(block.nonce), nonce.begin());
        std::array<uint8_t, 16> tag;
        std::copy(std::begin(block.tag), std::end(block.tag), tag.begin());
        std::optional<std::vector<uint8_t>> aad;
        if (present(block.has_aad))
            aad = answer.block(block.aad.data, sizeof block.aad.data, block.aad.length);
        const auto ciphertext = answer.block(block.ciphertext.data, sizeof block.ciphertext.data,
                                             block.ciphertext.length);
        m_executor->executeSendAesGcmEncryptedRequestCallback(nonce, aad, ciphertext, tag);
        return;
    }
    case 1:
        throw std::runtime_error(
            "Not expecting a response from sendAesGcmEncryptedResponse. Firmware should have responded with a "
            "different package ID when we send a sendAesGcmEncryptedResponse request.");
    // Any other procId returns without calling the executor.
    default:
        return;
    }
}

// --- Setup -----------------------------------------------------------------

SetupResponseHandler::SetupResponseHandler(std::shared_ptr<CallbackExecutor> executor)
    : m_executor(std::move(executor))
{
}

void SetupResponseHandler::handle(const std::vector<uint8_t> &bytes)
{
    const Answer answer = decodeChecked(bytes, "SetupResponseHandler");
    const auto &setup = answer.message.member.setupCommands;
    const auto &params = setup.params;
    // Any status other than 0 counts as failure, but only status 1 gets the errorMessage check
    // below.
    const bool success = setup.status == 0;
    const bool hasParams = present(setup.has_params);

    // With status 1, params of any kind other than errorMessage throw; missing params are allowed.
    if (setup.status == 1 && hasParams && params.which_params != setup_commands_ResponseParams_errorMessage_tag)
        answer.failAssertion(setup_commands_ResponseParams_errorMessage_tag,
                             "setup_commands_ResponseParams_errorMessage_tag", params.which_params);

    FailureText failure;
    // failure stays empty unless an errorMessage was sent, whatever the status.
    if (hasParams && params.which_params == setup_commands_ResponseParams_errorMessage_tag)
        failure = boundedText(params.params.errorMessage);

    // Deferred so that the key length is checked only for procIds that return a key.
    auto key = [&] { return answer.block(params.params.key.data, sizeof params.params.key.data, params.params.key.length); };

    switch (setup.procId) {
    case 0:
        // A failed answer is reported as an invalid intent, without the failure text. A successful
        // one must carry a key.
        if (!success) {
            m_executor->executeSetupInvalidIntentCallback();
            return;
        }
        answer.expect(1, "true", hasParams);
        answer.expect(setup_commands_ResponseParams_key_tag, "setup_commands_ResponseParams_key_tag",
                      params.which_params);
        m_executor->executeBeginSetupCallback(key());
        return;
    // procIds 1 and 2 call their callback whatever the status and params.
    case 1:
        m_executor->executeTempKeyDeliveryCallback();
        return;
    case 2:
        m_executor->executeBeginColorCodeStageCallback();
        return;
    case 3:
        if (!success) {
            m_executor->executePairChallengeAnswerFailureCallback(failure);
            return;
        }
        // A successful answer without params calls no callback, and so does a params kind other
        // than the two checked below.
        if (!hasParams)
            return;
        if (params.which_params == setup_commands_ResponseParams_fingerprintImageCount_tag) {
            m_executor->executePairChallengeAnswerCompleteCallback(params.params.fingerprintImageCount);
        } else if (params.which_params == setup_commands_ResponseParams_pairChallengeContinue_tag) {
            // A non-zero pairChallengeContinue asks for the next answer. Zero ends the challenge
            // through the complete callback, with no count.
            if (params.params.pairChallengeContinue != 0)
                m_executor->executePairChallengeAnswerReadyForNextCallback();
            else
                m_executor->executePairChallengeAnswerCompleteCallback();
        }
        return;
    case 4:
        if (!success) {
            m_executor->executeFingerCollectionFailureCallback_legacy(failure);
            return;
        }
        // Without params, more fingers are needed; with params, the answer must hold the image
        // count.
        if (!hasParams) {
            m_executor->executeFingerCollectionReadyForNextCallback_legacy();
            return;
        }
        answer.expect(setup_commands_ResponseParams_fingerprintImageCount_tag,
                      "setup_commands_ResponseParams_fingerprintImageCount_tag", params.which_params);
        m_executor->executeFingerCollectionCompleteCallback_legacy(params.params.fingerprintImageCount);
        return;
    case 5:
        if (!success) {
            m_executor->executeFingerProcessingFailureCallback_legacy(failure);
            return;
        }
        answer.expect(1, "true", hasParams);
        answer.expect(setup_commands_ResponseParams_fingerprintProcessResult_tag,
                      "setup_commands_ResponseParams_fingerprintProcessResult_tag", params.which_params);
        m_executor->executeFingerProcessNextCallback_legacy(params.params.fingerprintProcessResult);
        return;
    case 6:
        // procIds 6 and 9 read no params and report only success or the failure text.
        if (success)
            m_executor->executeCommitToFlashSuccessCallback();
        else
            m_executor->executeCommitToFlashFailureCallback(failure);
        return;
    case 7:
        // procId 7 ignores status: no params means not ready, and otherwise a key is required.
        if (!hasParams) {
            m_executor->executeBlePairNotReadyYet();
            return;
        }
        answer.expect(setup_commands_ResponseParams_key_tag, "setup_commands_ResponseParams_key_tag",
                      params.which_params);
        m_executor->executeBlePairComplete(key());
        return;
    case 8:
        if (!success) {
            m_executor->executeCollectAndProcessNextFingerprintFailureCallback(failure);
            return;
        }
        answer.expect(1, "true", hasParams);
        answer.expect(setup_commands_ResponseParams_fingerprintProcessResult_tag,
                      "setup_commands_ResponseParams_fingerprintProcessResult_tag", params.which_params);
        m_executor->executeCollectAndProcessNextFingerprintSuccessCallback(params.params.fingerprintProcessResult);
        return;
    case 9:
        if (success)
            m_executor->executeProcedure9SuccessCallback();
        else
            m_executor->executeProcedure9FailureCallback(failure);
        return;
    case 10:
        if (!success) {
            m_executor->executeSelectedFingerFailureCallback(failure);
            return;
        }
        // which_params is checked but has_params is not, so a successful answer must hold the
        // selectedFinger tag.
        answer.expect(setup_commands_ResponseParams_selectedFinger_tag,
                      "setup_commands_ResponseParams_selectedFinger_tag", params.which_params);
        m_executor->executeSelectedFingerCallback(params.params.selectedFinger.hand,
                                                  params.params.selectedFinger.finger);
        return;
    default:
        answer.unknownProcId(setup.procId, "setup");
    }
}

// --- Protected-operations helpers -----------------------------------------

namespace protected_operations {

bool isProtectedOperationsAck(const std::vector<uint8_t> &bytes)
{
    const auto response = decodeResponse(bytes, "ProtectedOperationsResponseHandler");
    // No error-member check is made: an error answer, or any other package, member or procId,
    // yields false. Bytes that fail to decode still throw.
    return response.packageId == commonDataTypes_PackageId_PROTECTED_OPERATIONS
           && response.which_member == unifiedProtocol_Response_protectedOperations_tag
           && response.member.protectedOperations.procId == 0;
}

std::optional<commonDataTypes_AesGcmEncrypted> parseAesGcmEncryptedRequest(const std::vector<uint8_t> &bytes)
{
    const auto response = decodeResponse(bytes, "ProtectedOperationsResponseHandler");
    // Reads the response's separate encrypted oneof, not its member; any other tag gives nullopt.
    if (response.which_encrypted != unifiedProtocol_Response_aesGcmEncryptedRequest_tag)
        return std::nullopt;
    return response.encrypted.aesGcmEncryptedRequest;
}

} // namespace protected_operations

} // namespace dravik::protocol
