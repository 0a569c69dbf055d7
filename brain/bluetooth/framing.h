#pragma once

// Framing of the ring service: every request and every response carries a
// 4-byte header (two bytes, then the payload length as 16-bit big-endian)
// followed by the payload. Requests are written in chunks of the link's chunk
// size; responses arrive in notifications and are collected until complete.

#include <QByteArray>

#include <optional>

namespace vaxon::framing {

constexpr int kHeaderSize = 4;
// The length field holds 16 bits.
constexpr int kMaxPayloadSize = 0xFFFF;
// Pause between chunks while a long transfer still holds many chunks.
constexpr int kPacingDelayMs = 15;
constexpr int kPacingChunkThreshold = 50;

// The framed request, or nothing when the payload is too long for the
// length field.
std::optional<QByteArray> frameRequest(const QByteArray &payload);

// Delay before the next write of a step handed `size` bytes: 15 ms while the
// step still holds more than 50 whole chunks, else none.
int pacingDelayMs(qsizetype size, int chunkSize);

// Collects notifications of the ring service until one response is complete.
class ResponseAssembler
{
public:
    // Appends one notification; returns the payload once the collected bytes
    // form exactly one response. A buffer whose first byte has its top bit set
    // or that has grown past its announced length never completes.
    std::optional<QByteArray> append(const QByteArray &notification);
    void clear() { m_buffer.clear(); }
    const QByteArray &buffered() const { return m_buffer; }

private:
    QByteArray m_buffer;
};

} // namespace vaxon::framing
