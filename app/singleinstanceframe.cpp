/*
 * Frames a message as a 4-byte big-endian length followed by its UTF-8 bytes, and decodes the
 * first frame from a buffer that may hold only part of one or trailing bytes after it.
 */
#include "singleinstanceframe.h"

#include <QtEndian>

namespace SingleInstanceFrame {

namespace {
constexpr qsizetype HeaderBytes = 4;
}

QByteArray encode(const QString &message)
{
    const QByteArray payload = message.toUtf8();
    QByteArray frame(HeaderBytes, Qt::Uninitialized);
    qToBigEndian<qint32>(qint32(payload.size()), frame.data());
    return frame + payload;
}

Decoded decode(const QByteArray &buffer, qint32 maxMessageBytes)
{
    Decoded decoded;
    if (buffer.size() < HeaderBytes)
        return decoded;
    decoded.length = qFromBigEndian<qint32>(buffer.constData());
    if (decoded.length < 0 || decoded.length > maxMessageBytes) {
        decoded.status = Status::Refused;
        return decoded;
    }
    // The whole payload must have arrived: for "hi" the frame is 6 bytes and consumed becomes 6,
    // while a buffer of 5 stays Incomplete.
    if (buffer.size() - HeaderBytes < decoded.length)
        return decoded;
    decoded.status = Status::Complete;
    decoded.consumed = HeaderBytes + decoded.length;
    decoded.message = QString::fromUtf8(buffer.constData() + HeaderBytes, decoded.length);
    return decoded;
}

} // namespace SingleInstanceFrame
