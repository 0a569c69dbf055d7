/*
 * Reads Lc and the data from a command APDU's raw bytes, checks the total length against the short
 * or extended form, and rebuilds the APDU without Le.
 */
#include "apdu.h"

namespace {
// Registration at load lets APDU values travel in QVariant and over queued connections.
const int registered = qRegisterMetaType<APDU>();
}

bool APDU::isExtended() const
{
    return m_bytes.size() >= 7 && byteAt(4) == 0;
}

int APDU::dataLength() const
{
    if (isExtended())
        return byteAt(5) * 256 + byteAt(6);
    return m_bytes.size() <= 4 ? 0 : byteAt(4);
}

bool APDU::hasValidLength() const
{
    const qsizetype length = m_bytes.size();
    const int lc = dataLength();
    if (isExtended())
        return length == lc + 7 || length == lc + 9;
    // Example: 00 A4 04 00 02 AA BB has Lc 2, so 7 bytes (no Le) or 8 are valid; an extended Lc of
    // 300 allows 307 or 309.
    return length == lc + 5 || length == lc + 6;
}

bool APDU::isValid() const
{
    return m_bytes.size() >= 4 && hasValidLength();
}

QByteArray APDU::data() const
{
    if (m_bytes.size() < 4 || !hasValidLength() || dataLength() == 0)
        return {};
    return m_bytes.mid(isExtended() ? 7 : 5, dataLength());
}

QByteArray APDU::withoutLe() const
{
    QByteArray bytes = m_bytes.left(4);
    const QByteArray payload = data();
    if (!payload.isEmpty()) {
        // Example: 300 data bytes give 00 01 2C, since 300 = 1 × 256 + 44.
        if (payload.size() < 256) {
            bytes.append(char(payload.size()));
        } else {
            bytes.append(char(0));
            bytes.append(char(payload.size() / 256));
            bytes.append(char(payload.size() % 256));
        }
        bytes.append(payload);
    }
    return bytes;
}
