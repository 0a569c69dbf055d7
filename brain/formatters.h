#pragma once

// fmt formatters for the Qt value types, optionals and Qt-registered enums that
// log lines print. All output is UTF-8.
//
// Rules:
// - QString, QByteArray, QDateTime, QBluetoothAddress, QBluetoothUuid, QUuid and
//   QUrl accept the standard string specification ("{:>8}", "{:.3}").
// - Containers, variants, JSON documents, device infos and QSqlError ignore any
//   specification.
// - Every Q_ENUM / Q_ENUM_NS enumeration prints Qt's debug text
//   ("VaxonErrorCodes::PairingError") and takes no specification at all: "{:>8}"
//   fails with "invalid format".
// - QObject pointers: fmt refuses to format non-void pointers, so wrap them:
//   vaxon::qptr(this) prints Qt's debug text (class name, address, object name).

#include <QBluetoothAddress>
#include <QBluetoothDeviceInfo>
#include <QBluetoothUuid>
#include <QByteArray>
#include <QDateTime>
#include <QDebug>
#include <QHash>
#include <QJsonDocument>
#include <QMetaType>
#include <QObject>
#include <QSqlError>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>
#include <QVariant>

#include <fmt/format.h>

#include <optional>
#include <type_traits>

namespace vaxon {

// A QObject pointer for log lines; see vaxon::qptr.
struct QObjectPointer
{
    const QObject *object = nullptr;
};

inline QObjectPointer qptr(const QObject *object)
{
    return QObjectPointer{object};
}

namespace fmtdetail {

// Parse step of the formatters whose specification is read and ignored.
struct IgnoreSpec
{
    constexpr auto parse(fmt::format_parse_context &ctx) -> decltype(ctx.begin())
    {
        auto it = ctx.begin();
        while (it != ctx.end() && *it != '}')
            ++it;
        return it;
    }
};

// Writes UTF-8 text with the standard string specification.
struct StringSpec : fmt::formatter<fmt::string_view>
{
    template <typename Context>
    auto writeUtf8(const QByteArray &utf8, Context &ctx) const -> decltype(ctx.out())
    {
        return fmt::formatter<fmt::string_view>::format(
            fmt::string_view(utf8.constData(), std::size_t(utf8.size())), ctx);
    }
};

template <typename Context>
auto appendBuffer(const fmt::memory_buffer &buffer, Context &ctx) -> decltype(ctx.out())
{
    return std::copy(buffer.begin(), buffer.end(), ctx.out());
}

inline void appendUtf8(fmt::memory_buffer &buffer, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    buffer.append(utf8.constData(), utf8.constData() + utf8.size());
}

void formatVariant(fmt::memory_buffer &buffer, const QVariant &value);
void formatVariantMap(fmt::memory_buffer &buffer, const QVariantMap &map);
void formatVariantHash(fmt::memory_buffer &buffer, const QVariantHash &hash);
void formatVariantList(fmt::memory_buffer &buffer, const QVariantList &list);
void formatStringList(fmt::memory_buffer &buffer, const QStringList &list);

// A formatter that ignores its specification and writes through one of the
// writers above into a buffer first, then copies the buffer out.
template <typename T, void (*Write)(fmt::memory_buffer &, const T &)>
struct BufferedFormatter : IgnoreSpec
{
    template <typename Context>
    auto format(const T &value, Context &ctx) const -> decltype(ctx.out())
    {
        fmt::memory_buffer buffer;
        Write(buffer, value);
        return appendBuffer(buffer, ctx);
    }
};

// Qt's debug stream text of a value, which must take no format specification.
template <typename T>
struct DebugTextFormatter
{
    constexpr auto parse(fmt::format_parse_context &ctx) -> decltype(ctx.begin())
    {
        auto it = ctx.begin();
        if (it != ctx.end() && *it != '}')
            throw fmt::format_error("invalid format");
        return it;
    }

    template <typename Context>
    auto format(const T &value, Context &ctx) const -> decltype(ctx.out())
    {
        fmt::memory_buffer buffer;
        appendUtf8(buffer, QDebug::toString(value));
        return appendBuffer(buffer, ctx);
    }
};

// True for enums declared with Q_ENUM / Q_ENUM_NS (Qt finds their meta-object).
template <typename T, bool = std::is_enum_v<T>>
struct IsQtEnum : std::false_type
{
};

template <typename T>
struct IsQtEnum<T, true> : std::bool_constant<bool(QtPrivate::IsQEnumHelper<T>::Value)>
{
};

} // namespace fmtdetail
} // namespace vaxon

template <>
struct fmt::formatter<QString> : vaxon::fmtdetail::StringSpec
{
    template <typename Context>
    auto format(const QString &value, Context &ctx) const -> decltype(ctx.out())
    {
        return writeUtf8(value.toUtf8(), ctx);
    }
};

template <>
struct fmt::formatter<QByteArray> : vaxon::fmtdetail::StringSpec
{
    template <typename Context>
    auto format(const QByteArray &value, Context &ctx) const -> decltype(ctx.out())
    {
        return writeUtf8(value, ctx);
    }
};

// Qt's text date format, e.g. "Sun Dec 13 07:41:08 2026 GMT".
template <>
struct fmt::formatter<QDateTime> : vaxon::fmtdetail::StringSpec
{
    template <typename Context>
    auto format(const QDateTime &value, Context &ctx) const -> decltype(ctx.out())
    {
        return writeUtf8(value.toString(Qt::TextDate).toUtf8(), ctx);
    }
};

template <>
struct fmt::formatter<QBluetoothAddress> : vaxon::fmtdetail::StringSpec
{
    template <typename Context>
    auto format(const QBluetoothAddress &value, Context &ctx) const -> decltype(ctx.out())
    {
        return writeUtf8(value.toString().toUtf8(), ctx);
    }
};

template <>
struct fmt::formatter<QBluetoothUuid> : vaxon::fmtdetail::StringSpec
{
    template <typename Context>
    auto format(const QBluetoothUuid &value, Context &ctx) const -> decltype(ctx.out())
    {
        return writeUtf8(value.toString(QUuid::WithBraces).toUtf8(), ctx);
    }
};

template <>
struct fmt::formatter<QUuid> : vaxon::fmtdetail::StringSpec
{
    template <typename Context>
    auto format(const QUuid &value, Context &ctx) const -> decltype(ctx.out())
    {
        return writeUtf8(QDebug::toString(value).toUtf8(), ctx);
    }
};

template <>
struct fmt::formatter<QUrl> : vaxon::fmtdetail::StringSpec
{
    template <typename Context>
    auto format(const QUrl &value, Context &ctx) const -> decltype(ctx.out())
    {
        return writeUtf8(QDebug::toString(value).toUtf8(), ctx);
    }
};

template <>
struct fmt::formatter<QSqlError> : vaxon::fmtdetail::IgnoreSpec
{
    template <typename Context>
    auto format(const QSqlError &value, Context &ctx) const -> decltype(ctx.out())
    {
        fmt::memory_buffer buffer;
        vaxon::fmtdetail::appendUtf8(buffer, QDebug::toString(value));
        return vaxon::fmtdetail::appendBuffer(buffer, ctx);
    }
};

template <>
struct fmt::formatter<QBluetoothDeviceInfo> : vaxon::fmtdetail::IgnoreSpec
{
    template <typename Context>
    auto format(const QBluetoothDeviceInfo &value, Context &ctx) const -> decltype(ctx.out())
    {
        fmt::memory_buffer buffer;
        fmt::format_to(std::back_inserter(buffer), "QBluetoothDeviceInfo(name={}, address={})",
                       value.name(), value.address());
        return vaxon::fmtdetail::appendBuffer(buffer, ctx);
    }
};

template <>
struct fmt::formatter<QJsonDocument> : vaxon::fmtdetail::IgnoreSpec
{
    template <typename Context>
    auto format(const QJsonDocument &value, Context &ctx) const -> decltype(ctx.out())
    {
        fmt::memory_buffer buffer;
        const QByteArray json = value.toJson(QJsonDocument::Indented);
        buffer.append(json.constData(), json.constData() + json.size());
        return vaxon::fmtdetail::appendBuffer(buffer, ctx);
    }
};

template <>
struct fmt::formatter<QVariant> : vaxon::fmtdetail::BufferedFormatter<QVariant, &vaxon::fmtdetail::formatVariant>
{
};

// QVariantMap
template <>
struct fmt::formatter<QMap<QString, QVariant>> : vaxon::fmtdetail::BufferedFormatter<QVariantMap, &vaxon::fmtdetail::formatVariantMap>
{
};

// QVariantHash
template <>
struct fmt::formatter<QHash<QString, QVariant>> : vaxon::fmtdetail::BufferedFormatter<QVariantHash, &vaxon::fmtdetail::formatVariantHash>
{
};

// QVariantList
template <>
struct fmt::formatter<QList<QVariant>> : vaxon::fmtdetail::BufferedFormatter<QVariantList, &vaxon::fmtdetail::formatVariantList>
{
};

template <>
struct fmt::formatter<QStringList> : vaxon::fmtdetail::BufferedFormatter<QStringList, &vaxon::fmtdetail::formatStringList>
{
};

// An empty optional prints "std::nullopt"; an engaged one prints its value with
// the value's own formatter and specification.
template <typename T, typename Char>
struct fmt::formatter<std::optional<T>, Char> : fmt::formatter<T, Char>
{
    template <typename Context>
    auto format(const std::optional<T> &value, Context &ctx) const -> decltype(ctx.out())
    {
        if (!value) {
            constexpr fmt::string_view empty("std::nullopt");
            return std::copy(empty.begin(), empty.end(), ctx.out());
        }
        return fmt::formatter<T, Char>::format(*value, ctx);
    }
};

// Every enumeration registered with Qt's meta-object system.
template <typename T>
struct fmt::formatter<T, char, std::enable_if_t<vaxon::fmtdetail::IsQtEnum<T>::value>>
    : vaxon::fmtdetail::DebugTextFormatter<T>
{
};

template <>
struct fmt::formatter<vaxon::QObjectPointer>
{
    constexpr auto parse(fmt::format_parse_context &ctx) -> decltype(ctx.begin())
    {
        return vaxon::fmtdetail::DebugTextFormatter<const QObject *>().parse(ctx);
    }

    template <typename Context>
    auto format(const vaxon::QObjectPointer &value, Context &ctx) const -> decltype(ctx.out())
    {
        return vaxon::fmtdetail::DebugTextFormatter<const QObject *>().format(value.object, ctx);
    }
};
