/*
 * Builds the messages of the protocol exception types and hands each one, with the package id and
 * timestamp, to protobuf_error, which keeps both beside its std::runtime_error text. Every message
 * goes through formatBounded, so its length stays under the buffer size each constructor picks.
 */
#include "protocol/protocolerrors.h"

#include <cstdio>

namespace dravik::protocol {

namespace {

// Messages are formatted into fixed buffers and cut there, so a hostile text
// from the ring can never make an error message grow without bound.
template<std::size_t N, typename... Args>
std::string formatBounded(const char *format, Args... args)
{
    // Zero-filled, so the result is an empty string even if snprintf writes nothing.
    char buffer[N] = {};
    // snprintf writes at most N-1 characters plus the terminator, so a longer result is cut: with
    // N = 256, a 300-character result keeps its first 255 characters.
    std::snprintf(buffer, sizeof buffer, format, args...);
    return std::string(buffer);
}

} // namespace

protobuf_error::protobuf_error(int packageId, int timestamp, const std::string &message)
    : std::runtime_error(message)
    , m_packageId(packageId)
    , m_timestamp(timestamp)
{
}

deserialization_error::deserialization_error(int packageId, int timestamp, const std::string &context,
                                             const std::string &rootCause)
    : protobuf_error(packageId, timestamp,
                     formatBounded<256>("PB decode failure (ctx=%s). Root cause: %s", context.c_str(),
                                        rootCause.c_str()))
{
}

serialization_error::serialization_error(int packageId, int timestamp, const std::string &context,
                                         const std::string &rootCause)
    : protobuf_error(packageId, timestamp,
                     formatBounded<256>("PB encode failure (ctx=%s). Root cause: %s", context.c_str(),
                                        rootCause.c_str()))
{
}

// A 512-byte buffer gives the details text more room than the other messages have.
protocol_client_error::protocol_client_error(int packageId, int timestamp, uint32_t errorId,
                                             const std::string &details)
    : protobuf_error(packageId, timestamp,
                     formatBounded<512>("Request to ring failed. Protocol error ID = %d. Details: %s",
                                        static_cast<int>(errorId), details.c_str()))
{
}

// A null expectedName drops the name in parentheses, and a null suffix also drops the ": "
// separator. For example, expected 3 and found 5, with neither set, gives "Expected 3 but got 5".
assertion_error::assertion_error(int packageId, int timestamp, unsigned long long expected, const char *expectedName,
                                 unsigned long long found, const char *suffix)
    : protobuf_error(packageId, timestamp,
                     expectedName ? formatBounded<256>("Expected %llu (%s) but got %llu%s%s", expected, expectedName,
                                                       found, suffix ? ": " : "", suffix ? suffix : "")
                                  : formatBounded<256>("Expected %llu but got %llu%s%s", expected, found,
                                                       suffix ? ": " : "", suffix ? suffix : ""))
{
}

// packageName goes straight to %s, so callers must pass a non-null string.
unrecognized_proc_id::unrecognized_proc_id(int packageId, int timestamp, unsigned long procId,
                                           const char *packageName)
    : protobuf_error(packageId, timestamp,
                     formatBounded<128>("ProcId of %lu is not recognized in package %s", procId, packageName))
{
}

} // namespace dravik::protocol
