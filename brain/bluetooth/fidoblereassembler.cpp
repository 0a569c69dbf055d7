/*
 * Implements the reassembler. feed sorts each notification by its first byte. A MSG frame restarts
 * the buffer with the whole frame and expects sequence 0. A continuation fragment must carry the
 * expected sequence byte, and its data after that byte is appended. completeIfWhole reads the
 * big-endian length from bytes 1 and 2 of the buffered initial frame and returns the payload once
 * enough bytes are present. reset then clears the buffer and the expected sequence, so isReceiving
 * turns false.
 */
#include "bluetooth/fidoblereassembler.h"

#include "logging.h"

namespace {
constexpr quint8 kPing = 0x81;
constexpr quint8 kKeepAlive = 0x82;
constexpr quint8 kMsg = 0x83;
constexpr quint8 kError = 0xBF;

FidoBleReassembler::Result failure(const char *text)
{
    return { FidoBleReassembler::Result::Failure, {}, QString::fromLatin1(text) };
}
} // namespace

void FidoBleReassembler::reset()
{
    m_buffer.clear();
    m_expectedSeq.reset();
}

FidoBleReassembler::Result FidoBleReassembler::feed(const QByteArray &value)
{
    if (value.isEmpty())
        return failure("Received empty FIDO packet");
    const quint8 first = quint8(value.at(0));
    if (first == kPing || first == kKeepAlive)
        return {};
    if (first == kMsg) {
        // A new response replaces one still being put together.
        m_buffer = value;
        m_expectedSeq = 0;
        return completeIfWhole();
    }
    if (first == kError) {
        SPDLOG_ERROR("Received error from authenticator");
        return failure("Received error from authenticator");
    }
    // A continuation can only follow a MSG frame; without one no sequence is expected.
    if (!m_expectedSeq) {
        SPDLOG_CRITICAL("Received invalid frame while not in split frame sequence");
        return failure("FIDO packet out of sequence");
    }
    if (*m_expectedSeq != first) {
        SPDLOG_CRITICAL("Invalid frame sequence {:#X}, but expected {:#X}", first, *m_expectedSeq);
        return failure("Invalid FIDO frame sequence");
    }
    m_buffer.append(value.mid(1));
    // The expected sequence counts up and wraps after 0x7F. For example, 0x05 is followed by 0x06,
    // and 0x7F is followed by 0x00.
    m_expectedSeq = *m_expectedSeq >= 0x7F ? 0 : quint8(*m_expectedSeq + 1);
    return completeIfWhole();
}

FidoBleReassembler::Result FidoBleReassembler::completeIfWhole()
{
    if (m_buffer.size() < 3)
        return {};
    // For example, bytes 0x01 0x02 give 258, so 261 buffered bytes are needed. The command byte at
    // index 0 stays in m_buffer, but mid(3, length) skips it.
    const int length = (quint8(m_buffer.at(1)) << 8) | quint8(m_buffer.at(2));
    if (m_buffer.size() < 3 + length)
        return {};
    // Bytes beyond the announced length are dropped.
    Result result { Result::Message, m_buffer.mid(3, length), {} };
    reset();
    return result;
}
