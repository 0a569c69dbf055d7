#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace dravik::protocol {

// Base of every failure of the ring protocol library. Carries the package id
// and field 2 (time stamp) of the message concerned.
class protobuf_error : public std::runtime_error
{
public:
    protobuf_error(int packageId, int timestamp, const std::string &message);

    int packageId() const noexcept { return m_packageId; }
    int timestamp() const noexcept { return m_timestamp; }

private:
    int m_packageId;
    int m_timestamp;
};

// An answer that does not decode.
class deserialization_error : public protobuf_error
{
public:
    deserialization_error(int packageId, int timestamp, const std::string &context, const std::string &rootCause);
};

// A request that does not encode.
class serialization_error : public protobuf_error
{
public:
    serialization_error(int packageId, int timestamp, const std::string &context, const std::string &rootCause);
};

// The ring answered with its error member.
class protocol_client_error : public protobuf_error
{
public:
    protocol_client_error(int packageId, int timestamp, uint32_t errorId, const std::string &details);
};

// A decoded answer holds another value than the one the package requires.
class assertion_error : public protobuf_error
{
public:
    assertion_error(int packageId, int timestamp, unsigned long long expected, const char *expectedName,
                    unsigned long long found, const char *suffix = nullptr);
};

// An answer names a procedure that its package does not have.
class unrecognized_proc_id : public protobuf_error
{
public:
    unrecognized_proc_id(int packageId, int timestamp, unsigned long procId, const char *packageName);
};

} // namespace dravik::protocol
