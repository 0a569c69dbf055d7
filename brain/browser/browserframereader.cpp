/*
 * Buffers incoming bytes and hands out complete length-prefixed frames one at a time, and builds
 * the matching prefix for outgoing ones.
 */
#include "browser/browserframereader.h"

#include <QtEndian>

#include <cstring>

BrowserFrameReader::BrowserFrameReader(ByteOrder order, quint32 maxLength)
    : m_order(order)
    , m_maxLength(maxLength)
{
}

BrowserFrameReader::Result BrowserFrameReader::next(QByteArray &message, quint32 &length)
{
    if (m_buffer.size() < 4)
        return Result::NeedMore;
    quint32 raw = 0;
    std::memcpy(&raw, m_buffer.constData(), sizeof raw);
    // Native order uses the raw bytes as they are, while Little converts them, so a prefix of 05
    // 00 00 00 reads as 5 on any host.
    length = m_order == ByteOrder::Little ? qFromLittleEndian(raw) : raw;
    if (length == 0 || length > m_maxLength)
        return Result::BadLength;
    // Widened to 64 bits so that length + 4 cannot overflow.
    if (quint64(m_buffer.size()) < quint64(length) + 4)
        return Result::NeedMore;
    message = m_buffer.mid(4, length);
    m_buffer.remove(0, qsizetype(length) + 4);
    return Result::Frame;
}

QByteArray BrowserFrameReader::lengthPrefix(quint32 size, ByteOrder order)
{
    const quint32 raw = order == ByteOrder::Little ? qToLittleEndian(size) : size;
    QByteArray prefix(4, Qt::Uninitialized);
    std::memcpy(prefix.data(), &raw, sizeof raw);
    return prefix;
}
