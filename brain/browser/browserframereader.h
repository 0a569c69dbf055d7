#pragma once

// Cuts a byte stream into length-prefixed messages: a 4-byte length, then that
// many bytes. The browser channel's lengths are little-endian; the browser's
// own native-messaging stream uses the host's byte order. A length of 0 or
// above the limit is a broken stream: nothing after it can be trusted.

#include <QByteArray>

class BrowserFrameReader
{
public:
    enum class ByteOrder { Little, Native };
    enum class Result { NeedMore, Frame, BadLength };

    explicit BrowserFrameReader(ByteOrder order, quint32 maxLength);

    void append(const QByteArray &bytes) { m_buffer.append(bytes); }
    bool isEmpty() const { return m_buffer.isEmpty(); }
    qsizetype buffered() const { return m_buffer.size(); }

    // Takes the next complete message off the buffer. On BadLength, `length`
    // holds the refused length and the buffer is left as it was.
    Result next(QByteArray &message, quint32 &length);

    // The 4-byte prefix for a message of `size` bytes.
    static QByteArray lengthPrefix(quint32 size, ByteOrder order);

private:
    ByteOrder m_order;
    quint32 m_maxLength;
    QByteArray m_buffer;
};
