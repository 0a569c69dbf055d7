#pragma once

// One command APDU (ISO/IEC 7816-4) as its raw bytes, with the header, the
// form and the data read from them. A byte beyond the end reads as 0.

#include <QByteArray>
#include <QMetaType>

class APDU
{
public:
    APDU() = default;
    explicit APDU(const QByteArray &bytes)
        : m_bytes(bytes)
    {
    }

    const QByteArray &bytes() const { return m_bytes; }

    quint8 cla() const { return byteAt(0); }
    quint8 ins() const { return byteAt(1); }
    quint8 p1() const { return byteAt(2); }
    quint8 p2() const { return byteAt(3); }

    // Extended form: 7 bytes or more with byte 4 zero; short form otherwise.
    bool isExtended() const;
    // Lc: byte 4 (short form, 0 for a bare header) or bytes 5 and 6 (extended).
    int dataLength() const;
    // Whether the length is one of the two lengths of its form (with or
    // without Le).
    bool isValid() const;
    // The Lc data bytes when the APDU is valid and carries data, else empty.
    QByteArray data() const;
    // The header, then Lc (one byte below 256 data bytes, else 00 and two
    // bytes) and the data; no Le. A bare header when there is no data.
    QByteArray withoutLe() const;

private:
    quint8 byteAt(qsizetype index) const
    {
        return index < m_bytes.size() ? static_cast<quint8>(m_bytes.at(index)) : 0;
    }
    bool hasValidLength() const;

    QByteArray m_bytes;
};

Q_DECLARE_METATYPE(APDU)
