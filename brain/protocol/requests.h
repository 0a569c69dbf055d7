#pragma once

// Builders of every request the program sends to the ring, and the encoder
// that turns a request into the bytes that leave over the link.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "unifiedProtocol.pb.h"

namespace dravik::protocol {

// Milliseconds since 1970-01-01 UTC from the system clock. A request keeps the
// low 32 bits as its time stamp.
uint64_t currentTimestampMs();

// The encoded request followed by its one terminating zero byte. Throws
// std::runtime_error for a package it has no buffer size for, and
// serialization_error when the request does not fit its package's buffer.
std::vector<uint8_t> serializeRequest(const unifiedProtocol_Request &request);

namespace reset {
unifiedProtocol_Request buildResetRequest();
}

namespace device_info {
unifiedProtocol_Request buildGetInfoRequest();
}

namespace rtc_sync {
unifiedProtocol_Request buildGetUtcTimeRequest();
unifiedProtocol_Request buildSetUtcTimeRequest(uint64_t utcTime);
}

namespace package_query {
unifiedProtocol_Request buildQueryPackageRequest(commonDataTypes_PackageId package);
}

namespace setup {
unifiedProtocol_Request buildSetupRequest(setup_commands_SetupRequestType type);
unifiedProtocol_Request buildPairChallengeAnswerRequest(uint32_t answer);
unifiedProtocol_Request buildCommitToFlashRequest();
unifiedProtocol_Request buildCollectAndProcessNextFingerRequest();
}

namespace update {
unifiedProtocol_Request buildUpdateRequest();
}

namespace apdu {
// APDUs longer than 1024 bytes are cut to their first 1024 bytes.
unifiedProtocol_Request buildExecuteRequest(const std::vector<uint8_t> &apdu);
// Fetches the answer of the last executed request; no parameters.
unifiedProtocol_Request buildPollRequest();
// Gives up the request that is being worked on; no parameters.
unifiedProtocol_Request buildCancelRequest();
}

namespace protected_operations {
// The AAD is cut to its 32-byte field and the ciphertext to its 256-byte field.
unifiedProtocol_Request buildAesGcmEncryptedResponseRequest(const std::array<uint8_t, 12> &nonce,
                                                            const std::optional<std::vector<uint8_t>> &aad,
                                                            const std::vector<uint8_t> &ciphertext,
                                                            const std::array<uint8_t, 16> &tag);
}

namespace logging {
unifiedProtocol_Request buildStartLogTransferRequest();
unifiedProtocol_Request buildNextChunkRequest();
unifiedProtocol_Request buildEndLogTransferRequest();
unifiedProtocol_Request buildGetNumberOfRemainingBlocksRequest();
}

namespace system {
unifiedProtocol_Request buildSystemRequest();
}

} // namespace dravik::protocol
