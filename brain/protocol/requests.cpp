/*
 * Builds every request record the program sends, and encodes a record into bytes. Each builder
 * starts from makeRequest, which zeroes the record and fills the envelope: package id, the low 32
 * bits of the current time, and the member tag. buildProcOnly then sets only the member's procId,
 * while buildWithFiller also runs a filler that writes the member's parameters. serializeRequest
 * takes any such record, picks an output buffer from its package id and encodes it with nanopb.
 * Builders and encoder share no state, so requests can be built and encoded in any order.
 */
#include "protocol/requests.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <stdexcept>

#include <pb_encode.h>

#include "protocol/protocolerrors.h"

namespace dravik::protocol {

namespace {

// Every builder starts from an all-zero record: unset fields are zero, presence
// flags false and fixed byte fields all zeros.
unifiedProtocol_Request makeRequest(commonDataTypes_PackageId package, pb_size_t member)
{
    unifiedProtocol_Request request;
    std::memset(&request, 0, sizeof request);
    request.packageId = package;
    // Masking keeps the low 32 bits: a clock reading of 0x100000005 ms gives a time stamp of 5, so
    // the stamp wraps about every 49.7 days.
    request.timestamp = static_cast<uint32_t>(currentTimestampMs() & 0xFFFFFFFFu);
    // The tag must name the member the builder fills next, because nanopb encodes only the oneof
    // member that which_member selects.
    request.which_member = member;
    return request;
}

// Shared shape of the set-up and APDU builders: envelope, member and procId,
// then a filler that sets or clears the member's parameters.
template<typename Select, typename Filler>
unifiedProtocol_Request buildWithFiller(commonDataTypes_PackageId package, pb_size_t memberTag, Select &&select,
                                        uint32_t procId, Filler &&filler)
{
    unifiedProtocol_Request request = makeRequest(package, memberTag);
    // select returns a reference into this local record, so the filler's writes land in the
    // request that is returned; it runs after makeRequest has set the tag.
    auto &member = select(request);
    member.procId = procId;
    filler(member);
    return request;
}

// Output buffer per package: each holds the largest request of its package
// that the builders produce, terminating zero included.
std::size_t bufferSizeFor(int package)
{
    // Packages without a case get 0, which serializeRequest treats as unsupported. A builder that
    // can produce a larger request, for example with longer APDU data, needs a matching size here,
    // or encoding fails for lack of room.
    switch (package) {
    case commonDataTypes_PackageId_APDU: return 1057;
    case commonDataTypes_PackageId_PACKAGE_5: return 26;
    case commonDataTypes_PackageId_PACKAGE_QUERY: return 22;
    case commonDataTypes_PackageId_RESET: return 18;
    case commonDataTypes_PackageId_SETUP: return 280;
    case commonDataTypes_PackageId_SYSTEM: return 18;
    case commonDataTypes_PackageId_LOGGING: return 18;
    case commonDataTypes_PackageId_DEVICE_INFO: return 18;
    case commonDataTypes_PackageId_RTC_SYNC: return 31;
    case commonDataTypes_PackageId_UPDATE: return 20;
    case commonDataTypes_PackageId_PROTECTED_OPERATIONS: return 363;
    default: return 0;
    }
}

unifiedProtocol_Request buildProcOnly(commonDataTypes_PackageId package, pb_size_t memberTag, uint32_t procId)
{
    unifiedProtocol_Request request = makeRequest(package, memberTag);
    // Only procId changes. A tag without a case here, such as setupCommands, keeps the procId 0
    // that makeRequest left and carries no parameters.
    switch (memberTag) {
    case unifiedProtocol_Request_resetCommands_tag: request.member.resetCommands.procId = procId; break;
    case unifiedProtocol_Request_deviceInfo_tag: request.member.deviceInfo.procId = procId; break;
    case unifiedProtocol_Request_logging_tag: request.member.logging.procId = procId; break;
    case unifiedProtocol_Request_system_tag: request.member.system.procId = procId; break;
    case unifiedProtocol_Request_update_tag: request.member.update.procId = procId; break;
    case unifiedProtocol_Request_rtcSync_tag: request.member.rtcSync.procId = procId; break;
    case unifiedProtocol_Request_apduCommands_tag: request.member.apduCommands.procId = procId; break;
    default: break;
    }
    return request;
}

} // namespace

uint64_t currentTimestampMs()
{
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
}

std::vector<uint8_t> serializeRequest(const unifiedProtocol_Request &request)
{
    // The size depends on packageId alone, not on which_member, so a record whose member belongs
    // to a larger package can outgrow this buffer.
    const std::size_t size = bufferSizeFor(request.packageId);
    if (size == 0)
        throw std::runtime_error("package ID not yet implemented");

    std::vector<uint8_t> buffer(size, 0);
    pb_ostream_t stream = pb_ostream_from_buffer(buffer.data(), buffer.size());
    // PB_ENCODE_NULLTERMINATED writes a zero terminator after the message. If that byte or any
    // field does not fit, pb_encode_ex returns false, and the stream's error text becomes the root
    // cause.
    if (!pb_encode_ex(&stream, unifiedProtocol_Request_fields, &request, PB_ENCODE_NULLTERMINATED)) {
        throw serialization_error(static_cast<int>(request.packageId), static_cast<int>(request.timestamp),
                                  "serializeRequest", PB_GET_ERROR(&stream));
    }
    // Trims the unused tail: if encoding writes 9 of the 18 bytes of a reset buffer, 9 bytes come
    // back.
    buffer.resize(stream.bytes_written);
    return buffer;
}

namespace reset {
unifiedProtocol_Request buildResetRequest()
{
    return buildProcOnly(commonDataTypes_PackageId_RESET, unifiedProtocol_Request_resetCommands_tag, 0);
}
} // namespace reset

namespace device_info {
unifiedProtocol_Request buildGetInfoRequest()
{
    return buildProcOnly(commonDataTypes_PackageId_DEVICE_INFO, unifiedProtocol_Request_deviceInfo_tag, 0);
}
} // namespace device_info

namespace rtc_sync {
unifiedProtocol_Request buildGetUtcTimeRequest()
{
    return buildProcOnly(commonDataTypes_PackageId_RTC_SYNC, unifiedProtocol_Request_rtcSync_tag, 0);
}

unifiedProtocol_Request buildSetUtcTimeRequest(uint64_t utcTime)
{
    // procId 1 marks setting the time, where reading it is procId 0. The time goes into the params
    // oneof, which is encoded only because has_params is true.
    unifiedProtocol_Request request = buildProcOnly(commonDataTypes_PackageId_RTC_SYNC,
                                                    unifiedProtocol_Request_rtcSync_tag, 1);
    request.member.rtcSync.has_params = true;
    request.member.rtcSync.params.which_params = rtc_sync_RequestParams_utcTime_tag;
    request.member.rtcSync.params.params.utcTime = utcTime;
    return request;
}
} // namespace rtc_sync

namespace package_query {
unifiedProtocol_Request buildQueryPackageRequest(commonDataTypes_PackageId package)
{
    unifiedProtocol_Request request = makeRequest(commonDataTypes_PackageId_PACKAGE_QUERY,
                                                  unifiedProtocol_Request_packageQuery_tag);
    request.member.packageQuery.procId = 0;
    request.member.packageQuery.has_params = true;
    request.member.packageQuery.params.which_params = package_query_RequestParams_package_tag;
    request.member.packageQuery.params.params.package = package;
    return request;
}
} // namespace package_query

namespace setup {

namespace {
// filler is taken by const reference and passed on. A plain function such as clearParams is
// accepted as well as a lambda.
unifiedProtocol_Request buildSetup(uint32_t procId, const auto &filler)
{
    return buildWithFiller(commonDataTypes_PackageId_SETUP, unifiedProtocol_Request_setupCommands_tag,
                           [](unifiedProtocol_Request &r) -> setup_commands_Request & { return r.member.setupCommands; },
                           procId, filler);
}

void clearParams(setup_commands_Request &member)
{
    member.has_params = false;
}
} // namespace

unifiedProtocol_Request buildSetupRequest(setup_commands_SetupRequestType type)
{
    return buildSetup(0, [type](setup_commands_Request &member) {
        member.has_params = true;
        member.params.which_params = setup_commands_RequestParams_setupType_tag;
        member.params.params.setupType = type;
    });
}

unifiedProtocol_Request buildPairChallengeAnswerRequest(uint32_t answer)
{
    return buildSetup(3, [answer](setup_commands_Request &member) {
        member.has_params = true;
        member.params.which_params = setup_commands_RequestParams_pairChallengeAnswer_tag;
        member.params.params.pairChallengeAnswer = answer;
    });
}

unifiedProtocol_Request buildCommitToFlashRequest()
{
    // procIds 6 and 8 share the parameterless shape; only the procId tells them apart.
    return buildSetup(6, clearParams);
}

unifiedProtocol_Request buildCollectAndProcessNextFingerRequest()
{
    return buildSetup(8, clearParams);
}

} // namespace setup

namespace update {
unifiedProtocol_Request buildUpdateRequest()
{
    return buildProcOnly(commonDataTypes_PackageId_UPDATE, unifiedProtocol_Request_update_tag, 0);
}
} // namespace update

namespace apdu {
unifiedProtocol_Request buildExecuteRequest(const std::vector<uint8_t> &apdu)
{
    return buildWithFiller(commonDataTypes_PackageId_APDU, unifiedProtocol_Request_apduCommands_tag,
                           [](unifiedProtocol_Request &r) -> apdu_commands_Request & { return r.member.apduCommands; }, 0,
                           [&apdu](apdu_commands_Request &member) {
                               // The filler runs inside buildWithFiller before it returns, so the
                               // captured reference to apdu is still valid.
                               member.has_params = true;
                               member.params.which_params = apdu_commands_RequestParams_apdu_tag;
                               auto &block = member.params.params.apdu;
                               // Copies at most the field's capacity. A 1500-byte vector yields a
                               // length of sizeof block.data and only its leading bytes. An empty
                               // vector yields length 0 with has_params still true.
                               const std::size_t length = std::min(apdu.size(), sizeof block.data);
                               block.length = static_cast<uint32_t>(length);
                               std::copy_n(apdu.begin(), length, block.data);
                           });
}
// Poll and cancel reuse the APDU member with procIds 1 and 2 and no parameters; execute is procId
// 0.
unifiedProtocol_Request buildPollRequest()
{
    return buildProcOnly(commonDataTypes_PackageId_APDU, unifiedProtocol_Request_apduCommands_tag, 1);
}
unifiedProtocol_Request buildCancelRequest()
{
    return buildProcOnly(commonDataTypes_PackageId_APDU, unifiedProtocol_Request_apduCommands_tag, 2);
}
} // namespace apdu

namespace protected_operations {
unifiedProtocol_Request buildAesGcmEncryptedResponseRequest(const std::array<uint8_t, 12> &nonce,
                                                            const std::optional<std::vector<uint8_t>> &aad,
                                                            const std::vector<uint8_t> &ciphertext,
                                                            const std::array<uint8_t, 16> &tag)
{
    unifiedProtocol_Request request = makeRequest(commonDataTypes_PackageId_PROTECTED_OPERATIONS,
                                                  unifiedProtocol_Request_protectedOperations_tag);
    auto &member = request.member.protectedOperations;
    // procId 1 with the aesGcmEncryptedResponse parameters. This oneof has no has_params flag,
    // only which_params.
    member.procId = 1;
    member.which_params = protected_operations_Request_aesGcmEncryptedResponse_tag;
    auto &block = member.params.aesGcmEncryptedResponse;
    std::copy(nonce.begin(), nonce.end(), block.nonce);
    // When aad is empty, has_aad stays false from makeRequest and the field is not encoded. An
    // engaged but empty vector still sets has_aad, with length 0.
    if (aad) {
        block.has_aad = true;
        const std::size_t length = std::min(aad->size(), sizeof block.aad.data);
        block.aad.length = static_cast<uint32_t>(length);
        std::copy_n(aad->begin(), length, block.aad.data);
    }
    // The ciphertext is always marked present, even when it is empty, unlike the optional aad.
    block.has_ciphertext = true;
    const std::size_t length = std::min(ciphertext.size(), sizeof block.ciphertext.data);
    block.ciphertext.length = static_cast<uint32_t>(length);
    std::copy_n(ciphertext.begin(), length, block.ciphertext.data);
    std::copy(tag.begin(), tag.end(), block.tag);
    return request;
}
} // namespace protected_operations

namespace logging {
unifiedProtocol_Request buildStartLogTransferRequest()
{
    // The four log-transfer steps differ only in procId, 1 to 4, and none carries parameters.
    return buildProcOnly(commonDataTypes_PackageId_LOGGING, unifiedProtocol_Request_logging_tag, 1);
}
unifiedProtocol_Request buildNextChunkRequest()
{
    return buildProcOnly(commonDataTypes_PackageId_LOGGING, unifiedProtocol_Request_logging_tag, 2);
}
unifiedProtocol_Request buildEndLogTransferRequest()
{
    return buildProcOnly(commonDataTypes_PackageId_LOGGING, unifiedProtocol_Request_logging_tag, 3);
}
unifiedProtocol_Request buildGetNumberOfRemainingBlocksRequest()
{
    return buildProcOnly(commonDataTypes_PackageId_LOGGING, unifiedProtocol_Request_logging_tag, 4);
}
} // namespace logging

namespace system {
unifiedProtocol_Request buildSystemRequest()
{
    return buildProcOnly(commonDataTypes_PackageId_SYSTEM, unifiedProtocol_Request_system_tag, 0);
}
} // namespace system

} // namespace dravik::protocol
