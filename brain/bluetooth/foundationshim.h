/*
 * Supplies the Error type, the VaxonError codes, an empty BT_TRACE macro, and fmt formatters. With
 * these formatters, spdlog format strings can print QString, QBluetoothAddress, QBluetoothUuid and
 * enums registered with Qt's meta-object system.
 */
#pragma once
// Temporary stand-ins until the shared error, trace and formatter headers land.
#include <QBluetoothAddress>
#include <QBluetoothUuid>
#include <QByteArray>
#include <QString>
#include <fmt/format.h>
#include <spdlog/spdlog.h>
#include <optional>
#include <stdexcept>

// The do {} while (0) form makes BT_TRACE(); one statement, so it also fits an unbraced if/else.
#define BT_TRACE() do {} while (0)

enum class VaxonError { NoError = 0, GeneralError = 8, PairingError = 13 };

// The text is also the runtime_error message. A default Error has code NoError, empty text and
// detail, and what() "NoError".
class Error : public std::runtime_error
{
public:
    Error() : std::runtime_error("NoError") {}
    Error(VaxonError code, QString text, QString detail)
        : std::runtime_error(text.toStdString()), m_code(code), m_text(std::move(text)), m_detail(std::move(detail)) {}
    VaxonError code() const { return m_code; }
    QString text() const { return m_text; }
    QString detail() const { return m_detail; }
private:
    VaxonError m_code = VaxonError::NoError;
    QString m_text, m_detail;
};

template<> struct fmt::formatter<QString> : fmt::formatter<std::string_view> {
    template<typename C> auto format(const QString &s, C &ctx) const {
        // The UTF-8 bytes live in u until format returns, so the string_view stays valid while it
        // is written.
        const QByteArray u = s.toUtf8();
        return fmt::formatter<std::string_view>::format(std::string_view(u.constData(), size_t(u.size())), ctx);
    }
};
template<> struct fmt::formatter<QBluetoothAddress> : fmt::formatter<QString> {
    template<typename C> auto format(const QBluetoothAddress &a, C &ctx) const { return fmt::formatter<QString>::format(a.toString(), ctx); }
};
template<> struct fmt::formatter<QBluetoothUuid> : fmt::formatter<QString> {
    template<typename C> auto format(const QBluetoothUuid &a, C &ctx) const { return fmt::formatter<QString>::format(a.toString(), ctx); }
};

#include <QMetaEnum>
// This formatter applies only to enums that Qt's meta-object system knows. A value without a key
// prints as "?".
template<typename T>
    requires(std::is_enum_v<T> && bool(QtPrivate::IsQEnumHelper<T>::Value))
struct fmt::formatter<T> : fmt::formatter<std::string_view> {
    template<typename C> auto format(T value, C &ctx) const {
        const char *key = QMetaEnum::fromType<T>().valueToKey(int(value));
        return fmt::formatter<std::string_view>::format(key ? key : "?", ctx);
    }
};
