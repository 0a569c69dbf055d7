#pragma once

#include <QByteArray>
#include <QString>

// The message a later start hands to the running instance over the local
// socket: a 4-byte big-endian length, then that many bytes of UTF-8.
namespace SingleInstanceFrame {

enum class Status {
    Incomplete, // more bytes are needed
    Complete,   // `message` holds the text, `consumed` bytes belong to the frame
    Refused,    // the length is negative or above the limit: drop the connection
};

struct Decoded
{
    Status status = Status::Incomplete;
    qint32 length = 0;
    qsizetype consumed = 0;
    QString message;
};

QByteArray encode(const QString &message);
Decoded decode(const QByteArray &buffer, qint32 maxMessageBytes);

} // namespace SingleInstanceFrame
