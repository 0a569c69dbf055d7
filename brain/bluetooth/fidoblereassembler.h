#pragma once

// Puts a FIDO-over-BLE response back together from the Status notifications
// of the FIDO service: MSG 0x83 with a 2-byte big-endian length opens it,
// continuation fragments follow with SEQ 0x00..0x7F (then 0x00 again), PING
// and KEEPALIVE are ignored, ERROR 0xBF and any framing fault end it.

#include <QByteArray>
#include <QString>

#include <optional>

class FidoBleReassembler
{
public:
    struct Result
    {
        enum Kind
        {
            Pending, // more fragments needed, or nothing to do
            Message, // message holds one whole response without its header
            Failure, // error holds the channel's error text
        };
        Kind kind = Pending;
        QByteArray message;
        QString error;
    };

    Result feed(const QByteArray &value);
    void reset();
    bool isReceiving() const { return m_expectedSeq.has_value(); }

private:
    Result completeIfWhole();

    QByteArray m_buffer; // the initial fragment as received, then the continuation data
    std::optional<quint8> m_expectedSeq;
};
