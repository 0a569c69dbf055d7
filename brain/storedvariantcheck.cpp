/*
 * Checks that a blob holds exactly one serialized variant of a plain type, without building any
 * value. The Walker reads a big-endian type id and a null-flag byte, then skips the payload that
 * type needs. It recurses into lists and maps up to kMaxDepth levels and checks every read against
 * the blob's size. The first problem is returned as text. check then refuses trailing bytes, and
 * also refuses a type that neither equals the expected one nor converts to it.
 */
#include "storedvariantcheck.h"

#include <QtEndian>

namespace StoredVariantCheck {

namespace {

class Walker
{
public:
    explicit Walker(const QByteArray &blob)
        : m_data(reinterpret_cast<const uchar *>(blob.constData()))
        , m_size(blob.size())
    {
    }

    // Returns nothing on success and an error text otherwise. depth is 0 at the top, so in a list
    // of lists of ints the inner list is at 1 and its ints are at 2.
    std::optional<QString> variant(int depth, int *typeId = nullptr)
    {
        if (depth > kMaxDepth)
            return QStringLiteral("nested more than %1 deep").arg(kMaxDepth);
        quint32 type = 0;
        // The null flag is skipped without being inspected; the payload is walked either way.
        if (!u32(type) || !skip(1)) // type id, null flag
            return QStringLiteral("truncated");
        if (typeId)
            *typeId = int(type);
        switch (int(type)) {
        case QMetaType::Bool:
        case QMetaType::Char:
        case QMetaType::SChar:
        case QMetaType::UChar: return fixed(1);
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::QChar: return fixed(2);
        case QMetaType::Int:
        case QMetaType::UInt: return fixed(4);
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Double:
        case QMetaType::Float: return fixed(8); // floats are written in double precision
        case QMetaType::QDate: return fixed(8); // Julian day
        case QMetaType::QTime: return fixed(4); // milliseconds of the day
        case QMetaType::QDateTime: return dateTime();
        case QMetaType::QString: return string();
        case QMetaType::QByteArray:
        // A URL is walked as a length-prefixed byte array.
        case QMetaType::QUrl: return bytes();
        case QMetaType::QStringList: return list([this] { return string(); });
        case QMetaType::QVariantList: return list([this, depth] { return variant(depth + 1); });
        case QMetaType::QVariantMap:
        case QMetaType::QVariantHash:
            // Each map entry is a key string followed by a value variant one level deeper.
            return list([this, depth]() -> std::optional<QString> {
                if (auto error = string())
                    return error;
                return variant(depth + 1);
            });
        default: return QStringLiteral("type id %1 is not a plain value").arg(type);
        }
    }

    bool atEnd() const { return m_pos == m_size; }

private:
    bool u32(quint32 &value)
    {
        // Comparing the remaining size rather than m_pos + 4 keeps the test from overflowing.
        if (m_size - m_pos < 4)
            return false;
        value = qFromBigEndian<quint32>(m_data + m_pos);
        m_pos += 4;
        return true;
    }

    bool skip(qint64 count)
    {
        // A negative count is refused, so a payload length that comes from the data can never move
        // the position backwards.
        if (count < 0 || m_size - m_pos < count)
            return false;
        m_pos += count;
        return true;
    }

    std::optional<QString> fixed(qint64 count)
    {
        return skip(count) ? std::nullopt : std::optional<QString>(QStringLiteral("truncated"));
    }

    std::optional<QString> bytes()
    {
        quint32 length = 0;
        if (!u32(length))
            return QStringLiteral("truncated");
        if (length == 0xFFFFFFFFu) // a null array
            return std::nullopt;
        return fixed(length);
    }

    std::optional<QString> string()
    {
        quint32 length = 0;
        if (!u32(length))
            return QStringLiteral("truncated");
        // The same all-ones length marks a null string, which has no payload.
        if (length == 0xFFFFFFFFu)
            return std::nullopt;
        // The length is in bytes of UTF-16 units, so it must be even; for example, "ab" has length
        // 4.
        if (length % 2)
            return QStringLiteral("odd text length");
        return fixed(length);
    }

    // Date, time and time spec; an offset or a zone id for the specs that
    // carry one.
    std::optional<QString> dateTime()
    {
        // 8 bytes of date and 4 of time, then one byte of time spec must still be present.
        if (!skip(8 + 4) || m_pos >= m_size)
            return QStringLiteral("truncated");
        const uchar spec = m_data[m_pos++];
        switch (spec) {
        case Qt::LocalTime:
        case Qt::UTC: return std::nullopt;
        case Qt::OffsetFromUTC: return fixed(4);
        case Qt::TimeZone: return string();
        default: return QStringLiteral("unknown time spec %1").arg(spec);
        }
    }

    template<typename Element>
    std::optional<QString> list(Element element)
    {
        quint32 count = 0;
        if (!u32(count))
            return QStringLiteral("truncated");
        // Every element takes at least one byte, so the loop ends with the blob.
        for (quint32 i = 0; i < count; ++i) {
            // The first failing element stops the walk, and its error is passed up unchanged.
            if (auto error = element())
                return error;
        }
        return std::nullopt;
    }

    const uchar *m_data;
    qint64 m_size;
    qint64 m_pos = 0;
};

} // namespace

std::optional<QString> check(const QByteArray &blob, QMetaType expected)
{
    Walker walker(blob);
    int typeId = 0;
    if (auto error = walker.variant(0, &typeId))
        return error;
    // For example, a complete Int followed by one extra byte is refused here.
    if (!walker.atEnd())
        return QStringLiteral("bytes after the value");
    // An invalid expected type accepts any type. Otherwise a convertible type passes too, so an
    // Int stored where a LongLong is expected is accepted.
    if (expected.isValid() && typeId != expected.id() && !QMetaType::canConvert(QMetaType(typeId), expected))
        return QStringLiteral("a %1 where a %2 is held")
            .arg(QString::fromLatin1(QMetaType(typeId).name()), QString::fromLatin1(expected.name()));
    return std::nullopt;
}

} // namespace StoredVariantCheck
