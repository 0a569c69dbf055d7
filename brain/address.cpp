#include "address.h"

#include "storedjson.h"

#include <nlohmann/json.hpp>

namespace vaxon {

namespace {

bool hasUsableAddress(const QBluetoothDeviceInfo &info)
{
    return info.isValid() && !info.address().isNull();
}

} // namespace

Address::Address(QString name, QBluetoothDeviceInfo deviceInfo)
    : m_name(std::move(name)), m_deviceInfo(std::move(deviceInfo))
{
}

bool Address::operator==(const Address &other) const
{
    return m_name == other.m_name
        && m_deviceInfo.isValid() == other.m_deviceInfo.isValid()
        && m_deviceInfo.address().toUInt64() == other.m_deviceInfo.address().toUInt64();
}

bool Address::operator<(const Address &other) const
{
    const int byName = QString::compare(m_name, other.m_name, Qt::CaseSensitive);
    if (byName != 0)
        return byName < 0;
    return m_deviceInfo.address().toUInt64() < other.m_deviceInfo.address().toUInt64();
}

QString Address::address() const
{
    return m_deviceInfo.address().toString();
}

QString Address::displayName() const
{
    if (m_name.startsWith(QLatin1String("Vaxon-"), Qt::CaseSensitive))
        return m_name.mid(6);
    if (m_name.startsWith(QLatin1String("XJ3-"), Qt::CaseSensitive)
        || m_name.startsWith(QLatin1String("QLN-"), Qt::CaseSensitive))
        return m_name.mid(4);
    return m_name;
}

bool Address::isSameAddress(const Address &other) const
{
    // Two real Bluetooth addresses decide on their own: devices of one model
    // may well advertise the same name, and they must never be taken for one
    // another. The name only stands in when one side has no address (records
    // restored from storage, the background scan).
    if (m_deviceInfo.isValid() && other.m_deviceInfo.isValid()
        && m_deviceInfo.address() == other.m_deviceInfo.address())
        return true;
    if (hasUsableAddress(m_deviceInfo) && hasUsableAddress(other.m_deviceInfo))
        return false;
    return m_name == other.m_name;
}

void to_json(nlohmann::json &json, const Address &address)
{
    json = storedAddressToJson(address.m_name, address.m_deviceInfo);
}

void from_json(const nlohmann::json &json, Address &address)
{
    storedAddressFromJson(json, address.m_name, address.m_deviceInfo);
}

} // namespace vaxon

// Known to Qt by name from the start, so that queued calls and variants that
// name the type find it before any value has been made.
static void registerAddressMetaType()
{
    qRegisterMetaType<vaxon::Address>();
}
Q_CONSTRUCTOR_FUNCTION(registerAddressMetaType)
