#pragma once

// Puts the passkey link's answers back together from the Status notifications
// of the FIDO service. A framed answer opens with MSG 0x83 and a 2-byte
// big-endian length, and continuation fragments follow with SEQ 0x00..0x7F
// (then 0x00 again); a wrong or invalid SEQ drops what was received. Some
// rings answer without the frame: a status byte followed by one CBOR item,
// whole once that item is complete. KEEPALIVE frames are logged and ignored.
// A framed answer whose fragments take longer than kGapLimitMs ends in a
// time-out.

#include <QByteArray>
#include <QtGlobal>

#include <functional>

class PasskeyStatusReassembler
{
public:
    // Milliseconds on a monotonic clock.
    using Clock = std::function<qint64()>;

    static constexpr int kGapLimitMs = 1500;

    struct Result
    {
        enum Kind
        {
            Pending, // more fragments needed, or the notification was ignored
            Complete, // response holds one whole answer without its frame
            TimedOut, // a framed answer took too long; elapsedMs says how long
        };
        Kind kind = Pending;
        QByteArray response;
        qint64 elapsedMs = 0;
    };

    explicit PasskeyStatusReassembler(Clock clock);

    void setClock(Clock clock) { m_clock = std::move(clock); }
    Result receive(const QByteArray &notification);
    void reset();

private:
    static constexpr int kUnframed = -2;
    static constexpr int kIdle = -1;

    bool isUnframedResponseComplete() const;

    QByteArray m_buffer;
    int m_expectedLength = kIdle; // kIdle, kUnframed or the framed answer's length
    quint8 m_nextSequence = 0;
    qint64 m_startedAt = -1;
    Clock m_clock;
};
