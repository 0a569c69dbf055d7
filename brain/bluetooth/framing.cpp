/*
 * Builds framed requests, chooses the pause between written chunks, and collects response
 * notifications into one payload. The header layout and limits come from the constants in
 * framing.h.
 */
#include "bluetooth/framing.h"

namespace vaxon::framing {

std::optional<QByteArray> frameRequest(const QByteArray &payload)
{
    if (payload.size() > kMaxPayloadSize)
        return std::nullopt;
    QByteArray frame;
    frame.reserve(kHeaderSize + payload.size());
    // On requests, the first two header bytes are always zero.
    frame.append(char(0x00));
    frame.append(char(0x00));
    frame.append(char((payload.size() >> 8) & 0xFF));
    frame.append(char(payload.size() & 0xFF));
    frame.append(payload);
    return frame;
}

int pacingDelayMs(qsizetype size, int chunkSize)
{
    if (chunkSize <= 0)
        return 0;
    // Whole chunks are counted by integer division. For example, 1000 bytes in 20-byte chunks is
    // 50 chunks, so there is no pause; 1020 bytes is 51 chunks, so the pause is 15 ms.
    return size / chunkSize > kPacingChunkThreshold ? kPacingDelayMs : 0;
}

std::optional<QByteArray> ResponseAssembler::append(const QByteArray &notification)
{
    m_buffer.append(notification);
    if (m_buffer.size() < kHeaderSize || (static_cast<quint8>(m_buffer.at(0)) & 0x80) != 0)
        return std::nullopt;
    const int length = (static_cast<quint8>(m_buffer.at(2)) << 8) | static_cast<quint8>(m_buffer.at(3));
    // For example, header bytes 00 00 00 05 need exactly 9 bytes. A tenth byte makes the buffer
    // overshoot, and it stays uncompleted until clear().
    if (m_buffer.size() != length + kHeaderSize)
        return std::nullopt;
    QByteArray payload = m_buffer.mid(kHeaderSize);
    m_buffer.clear();
    return payload;
}

} // namespace vaxon::framing
