/*
 * receive() branches on m_expectedLength. A negative value parses the notification as a first
 * fragment: KEEPALIVE, a MSG header, or the start of an unframed answer. A value of zero or more
 * checks the notification's SEQ and appends it. Both paths then run the same completion test.
 * Complete, TimedOut and a bad SEQ all reset to idle, so the next notification starts a new
 * answer. Time comes only from the injected clock.
 */
#include "passkeystatusreassembler.h"

#include "ctap_cbor.h"
#include "logging.h"

#include <QString>

namespace {

constexpr quint8 kKeepAlive = 0x82;
constexpr quint8 kMsg = 0x83;

} // namespace

PasskeyStatusReassembler::PasskeyStatusReassembler(Clock clock)
    : m_clock(std::move(clock))
{
}

void PasskeyStatusReassembler::reset()
{
    m_buffer.clear();
    m_expectedLength = kIdle;
    m_nextSequence = 0;
    m_startedAt = -1;
}

PasskeyStatusReassembler::Result PasskeyStatusReassembler::receive(const QByteArray &buffer)
{
    SPDLOG_DEBUG("Received Status notification fragment: {} bytes", buffer.size());
    if (m_expectedLength < 0) {
        const quint8 first = buffer.isEmpty() ? 0 : quint8(buffer.at(0));
        if (buffer.size() >= 3 && first == kKeepAlive) {
            // The length is two big-endian bytes: 0x00 0x05 gives 5. The status at offset 3 is
            // logged only when the frame really holds it.
            const int length = quint8(buffer.at(1)) << 8 | quint8(buffer.at(2));
            if (length >= 1 && buffer.size() >= 3 + length)
                SPDLOG_INFO("Received CTAPHID_KEEPALIVE: status=0x{:02X} (device is processing/waiting for user "
                            "interaction)",
                    quint8(buffer.at(3)));
            else
                SPDLOG_WARN("Malformed CTAPHID_KEEPALIVE frame, ignoring");
            return {};
        }
        if (buffer.size() >= 3 && first == kMsg) {
            // The first fragment's payload is everything after the 3-byte header. Example: a
            // 20-byte fragment gives 17 bytes.
            m_buffer = buffer.mid(3);
            m_expectedLength = quint8(buffer.at(1)) << 8 | quint8(buffer.at(2));
            m_nextSequence = 0;
            m_startedAt = m_clock();
            SPDLOG_INFO("BLE MSG: expected CTAP payload length = {} bytes; got {} in first fragment",
                m_expectedLength, m_buffer.size());
        } else if (buffer.isEmpty() || (first >= 0x1C && first <= 0x3F) || (first >= 0xC0 && first <= 0xF3)) {
            SPDLOG_WARN("Ignoring unexpected first fragment (need 0x83 or CBOR-like): {} bytes, first 0x{:02X}",
                buffer.size(), buffer.isEmpty() ? 0 : quint8(buffer.at(0)));
            return {};
        } else {
            // The whole fragment is kept, status byte included, because the unframed test parses
            // from offset 0.
            m_buffer = buffer;
            m_expectedLength = kUnframed;
            m_nextSequence = 0;
            m_startedAt = m_clock();
            SPDLOG_INFO("Raw-CBOR first fragment: {} bytes (first byte: 0x{:02X})", buffer.size(), first);
        }
    } else {
        if (buffer.isEmpty()) {
            SPDLOG_WARN("Empty continuation fragment");
            return {};
        }
        const quint8 sequence = quint8(buffer.at(0));
        if (sequence >= 0x80) {
            SPDLOG_WARN("Invalid SEQ (must be 0x00-0x7F): got 0x{:02X}", sequence);
            reset();
            return {};
        }
        // A mismatch drops the partial answer and this fragment too. Nothing more completes until
        // a new first fragment arrives.
        if (sequence != m_nextSequence) {
            SPDLOG_WARN("SEQ mismatch: expected {}, got {}", m_nextSequence, sequence);
            reset();
            return {};
        }
        m_buffer.append(buffer.mid(1));
        // The sequence wraps from 0x7F back to 0x00.
        m_nextSequence = quint8((m_nextSequence + 1) % 128);
        SPDLOG_DEBUG("BLE CONT seq={} appended, total payload now {} / {}", sequence, m_buffer.size(),
            m_expectedLength);
    }

    // Completion test.
    if (m_expectedLength >= 0 && m_buffer.size() >= m_expectedLength) {
        // Surplus bytes are cut off. Example: expected 30, with 17 + 19 bytes collected, gives the
        // first 30.
        Result result{Result::Complete, m_buffer.left(m_expectedLength)};
        reset();
        return result;
    }
    if (m_expectedLength == kUnframed && isUnframedResponseComplete()) {
        Result result{Result::Complete, m_buffer};
        reset();
        return result;
    }
    // Time is measured from the first fragment, not between fragments, and only when a
    // notification arrives. A stalled answer times out on the next one.
    const qint64 elapsed = m_startedAt < 0 ? 0 : m_clock() - m_startedAt;
    if (m_expectedLength >= 0 && elapsed > kGapLimitMs) {
        SPDLOG_ERROR("Timed out waiting for full CTAP response ({} ms)", elapsed);
        reset();
        return {Result::TimedOut, {}, elapsed};
    }
    SPDLOG_DEBUG("Accumulating response fragments: {} bytes total, waiting for more...", m_buffer.size());
    return {};
}

// An unframed answer is a status byte followed by one CBOR item; it is whole
// once that item is complete and ends no more than 4 bytes before the end.
bool PasskeyStatusReassembler::isUnframedResponseComplete() const
{
    int position = 0;
    if (!CtapCbor::skipCompleteItem(m_buffer, position))
        return false;
    // The status byte alone, with no item after it, is not yet whole.
    if (position >= m_buffer.size())
        return false;
    if (!CtapCbor::skipCompleteItem(m_buffer, position))
        return false;
    // Up to 4 trailing bytes after the item are tolerated.
    return m_buffer.size() - position <= 4;
}
