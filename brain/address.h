#pragma once

#include <QBluetoothAddress>
#include <QBluetoothDeviceInfo>
#include <QMetaType>
#include <QString>

#include <fmt/format.h>
#include <nlohmann/json_fwd.hpp>

namespace vaxon {

// The identity of an advertising device: the name it advertised and the
// platform's record of it. Discovery filters, channel opening and pairing all
// take this value.
class Address
{
public:
    Address() = default;
    Address(QString name, QBluetoothDeviceInfo deviceInfo);

    bool operator==(const Address &other) const;
    bool operator!=(const Address &other) const { return !(*this == other); }
    bool operator<(const Address &other) const;

    const QString &name() const { return m_name; }
    const QBluetoothDeviceInfo &deviceInfo() const { return m_deviceInfo; }

    // The Bluetooth address as text, in the platform's colon-separated form.
    QString address() const;
    // The name without its model prefix ("Vaxon-", "XJ3-", "QLN-").
    QString displayName() const;
    bool isEmpty() const { return m_name.isEmpty(); }
    // Whether both values denote the same advertiser: by Bluetooth address
    // when both carry one, otherwise by name.
    bool isSameAddress(const Address &other) const;

    QString m_name;
    QBluetoothDeviceInfo m_deviceInfo;
};

// The stored form: {"m_name": ..., "m_deviceInfo": ...}.
void to_json(nlohmann::json &json, const Address &address);
void from_json(const nlohmann::json &json, Address &address);

} // namespace vaxon

Q_DECLARE_METATYPE(vaxon::Address)

// "Address(Name=<name>, DeviceAddress=<address>)"; the device address only
// when the device info is valid. Format options are read and ignored.
template<>
struct fmt::formatter<vaxon::Address>
{
    constexpr auto parse(fmt::format_parse_context &ctx) -> decltype(ctx.begin())
    {
        auto it = ctx.begin();
        while (it != ctx.end() && *it != '}')
            ++it;
        return it;
    }

    template<typename Context>
    auto format(const vaxon::Address &address, Context &ctx) const -> decltype(ctx.out())
    {
        const QByteArray name = address.m_name.toUtf8();
        auto out = fmt::format_to(ctx.out(), "Address(Name={}", std::string_view(name.constData(), size_t(name.size())));
        if (address.m_deviceInfo.isValid()) {
            const QByteArray text = address.m_deviceInfo.address().toString().toUtf8();
            out = fmt::format_to(out, ", DeviceAddress={}", std::string_view(text.constData(), size_t(text.size())));
        }
        return fmt::format_to(out, ")");
    }
};
