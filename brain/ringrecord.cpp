// The persisted record of a ring: the member list with its encodings, the
// writer and the reader (with the one correction applied on reading), and the
// stored form of the battery's last advertisement.

#include "ring.h"

#include "deviceinfojson.h"
#include "error.h"
#include "logging.h"
#include "storedjson.h"
#include "tracecontext.h"

#include <QBluetoothUuid>
#include <QMetaEnum>

#include <array>
#include <utility>

using nlohmann::json;
using vaxon::storedjson::toInt;

namespace {

// An enum's stored texts; the first entry is the one a null or unknown
// stored value reads as, and it is itself written as null.
template<typename Enum, size_t N>
using EnumTable = std::array<std::pair<Enum, const char *>, N>;

// The hand is stored as "LeftHand" or "RightHand"; UnselectedHand is written as null, and null or
// any unmatched text reads back as UnselectedHand.
constexpr EnumTable<vaxon::Ring::HandId, 3> kHands{{
    {vaxon::Ring::UnselectedHand, nullptr},
    {vaxon::Ring::LeftHand, "LeftHand"},
    {vaxon::Ring::RightHand, "RightHand"},
}};

// Matching is exact and case-sensitive, so "thumbfinger" reads as UnselectedFinger.
constexpr EnumTable<vaxon::Ring::FingerId, 6> kFingers{{
    {vaxon::Ring::UnselectedFinger, nullptr},
    {vaxon::Ring::LittleFinger, "LittleFinger"},
    {vaxon::Ring::RingFinger, "RingFinger"},
    {vaxon::Ring::MidldeFinger, "MidldeFinger"},
    {vaxon::Ring::IndexFinger, "IndexFinger"},
    {vaxon::Ring::ThumbFinger, "ThumbFinger"},
}};

// None is stored as null; any type missing from this table is also written as null and reads back
// as None.
constexpr EnumTable<Advertisement::Type, 10> kAdvertisementTypes{{
    {Advertisement::Type::None, nullptr},
    {Advertisement::Type::RegisteredAndAuthenticated, "RegisteredAndAuthenticated"},
    {Advertisement::Type::FirstTimeSetup, "FirstTimeSetup"},
    {Advertisement::Type::Pairing, "Pairing"},
    {Advertisement::Type::RegisteredBattery, "RegisteredBattery"},
    {Advertisement::Type::RegisteredShore, "RegisteredShore"},
    {Advertisement::Type::UnregisteredBattery, "UnregisteredBattery"},
    {Advertisement::Type::UnregisteredShore, "UnregisteredShore"},
    {Advertisement::Type::Error, "Error"},
    {Advertisement::Type::SecureElementUpdate, "SecureElementUpdate"},
}};

template<typename Enum, size_t N>
json enumToJson(const EnumTable<Enum, N> &table, Enum value)
{
    // A linear scan: the first entry with this value and a non-null text wins; the front entry
    // never matches, so it yields null.
    for (const auto &[entry, text] : table) {
        if (entry == value && text)
            return text;
    }
    return nullptr;
}

template<typename Enum, size_t N>
Enum enumFromJson(const EnumTable<Enum, N> &table, const json &value)
{
    // Numbers, null and other non-strings skip the scan and give the front entry instead of
    // throwing.
    if (value.is_string()) {
        const auto &text = value.get_ref<const std::string &>();
        for (const auto &[entry, name] : table) {
            if (name && text == name)
                return entry;
        }
    }
    return table.front().first;
}

json uuidsToJson(const QList<QBluetoothUuid> &uuids)
{
    // An empty list is stored as null rather than [], and uuidsFromJson reads null back as empty,
    // so the round trip holds; [] also reads as empty.
    if (uuids.isEmpty())
        return nullptr;
    json list = json::array();
    for (const QBluetoothUuid &uuid : uuids)
        list.push_back(uuid.toString(QUuid::WithBraces).toStdString());
    return list;
}

QList<QBluetoothUuid> uuidsFromJson(const json &value)
{
    QList<QBluetoothUuid> uuids;
    if (value.is_null())
        return uuids;
    // Objects, strings and numbers throw; each array element goes through the json conversion for
    // QBluetoothUuid.
    if (!value.is_array())
        VAXON_THROW(std::runtime_error("Type is not array"));
    for (const json &uuid : value)
        uuids.append(uuid.get<QBluetoothUuid>());
    return uuids;
}

// An optional member: the stored value when present, else the default.
template<typename T>
T optionalMember(const json &record, const char *key, T fallback)
{
    const auto it = record.find(key);
    // A missing key gives the fallback, while a present key, null included, still goes through
    // get<T>.
    return it == record.end() ? std::move(fallback) : it->template get<T>();
}

template<typename Enum>
const char *keyName(Enum value)
{
    // valueToKey returns null for a value without an enumerator; "?" keeps the log from receiving
    // null.
    const char *key = QMetaEnum::fromType<Enum>().valueToKey(int(value));
    return key ? key : "?";
}

} // namespace

void to_json(json &value, const Advertisement &advertisement)
{
    // The keys are the member names. The type and the service list go through the table and list
    // helpers above, and every other member goes through its own json conversion.
    value = json{
        {"m_type", enumToJson(kAdvertisementTypes, advertisement.m_type)},
        {"m_address", advertisement.m_address},
        {"m_mfgData", advertisement.m_mfgData},
        {"m_xjVersion", advertisement.m_xjVersion},
        {"m_batteryLevel", advertisement.m_batteryLevel},
        {"m_timeStamp", advertisement.m_timeStamp},
        {"m_discoveredServices", uuidsToJson(advertisement.m_discoveredServices)},
        {"m_bootloaderVersion", advertisement.m_bootloaderVersion},
        {"m_firmwareVersion", advertisement.m_firmwareVersion},
        {"m_fidoVersion", advertisement.m_fidoVersion},
    };
}

void from_json(const json &value, Advertisement &advertisement)
{
    // Read into a copy: the held advertisement changes only when all of it
    // was read.
    Advertisement read = advertisement;
    // at() throws on a missing key before the caller's advertisement is assigned.
    read.m_type = enumFromJson(kAdvertisementTypes, value.at("m_type"));
    read.m_address = value.at("m_address").get<vaxon::Address>();
    read.m_mfgData = value.at("m_mfgData").get<QByteArray>();
    read.m_xjVersion = toInt(value.at("m_xjVersion"));
    read.m_batteryLevel = toInt(value.at("m_batteryLevel"));
    read.m_timeStamp = value.at("m_timeStamp").get<QDateTime>();
    read.m_discoveredServices = uuidsFromJson(value.at("m_discoveredServices"));
    read.m_bootloaderVersion = toInt(value.at("m_bootloaderVersion"));
    read.m_firmwareVersion = toInt(value.at("m_firmwareVersion"));
    read.m_fidoVersion = toInt(value.at("m_fidoVersion"));
    advertisement = std::move(read);
}

namespace vaxon {

void Ring::do_to_json(json &value) const
{
    // m_bluetooth is stored only as its MAC address, and m_battery only as its last advertisement;
    // the wrapped members are written through value().
    value = json{
        {"m_xjVersion", m_xjVersion.value()},
        {"m_bluetooth", json{{"m_macAddress", m_bluetooth.macAddress()}}},
        {"m_serialNumber", m_serialNumber},
        {"m_firmwareRevision", m_firmwareRevision},
        {"m_softwareRevision", m_softwareRevision},
        {"m_name", m_name},
        {"m_pairingTs", m_pairingTs},
        {"m_hand", enumToJson(kHands, m_hand)},
        {"m_finger", enumToJson(kFingers, m_finger)},
        {"m_battery", json{{"m_lastAdvertisement", m_battery.lastAdvertisement()}}},
        {"m_fidoRevision", m_fidoRevision.value()},
        {"m_hardwareRevision", m_hardwareRevision.value()},
        {"m_bondAddress", m_bondAddress.value()},
        {"m_lastBondConnectionAt", m_lastBondConnectionAt.value()},
        {"m_bootloaderVersion", m_bootloaderVersion.value()},
        {"m_firmwareVersion", m_firmwareVersion.value()},
        {"m_fidoVersion", m_fidoVersion.value()},
    };
    // Logging runs only after the whole record has been built into value.
    SPDLOG_INFO("Ring data saved:");
    logRecord();
}

void Ring::do_from_json(const json &value)
{
    // Each step assigns as it goes: a failure leaves the earlier fields set.
    setXjVersion(toInt(value.at("m_xjVersion")));
    // Both the outer object and its inner key are required; a missing one throws from at().
    m_bluetooth.setMacAddress(value.at("m_bluetooth").at("m_macAddress").get<QString>());
    m_serialNumber = value.at("m_serialNumber").get<QString>();
    m_firmwareRevision = value.at("m_firmwareRevision").get<QByteArray>();
    m_softwareRevision = value.at("m_softwareRevision").get<QString>();
    m_name = value.at("m_name").get<QString>();
    m_pairingTs = value.at("m_pairingTs").get<QString>();
    // Unknown or null hand and finger texts read as unselected instead of failing the load.
    m_hand = enumFromJson(kHands, value.at("m_hand"));
    m_finger = enumFromJson(kFingers, value.at("m_finger"));
    // Uses from_json(Advertisement) above, so every advertisement key is required as well.
    m_battery.setLastAdvertisement(value.at("m_battery").at("m_lastAdvertisement").get<Advertisement>());
    // The remaining members are optional: a record without them still loads, with empty texts for
    // the version and revision fields.
    m_fidoRevision.setValue(optionalMember(value, "m_fidoRevision", QString()));
    m_hardwareRevision.setValue(optionalMember(value, "m_hardwareRevision", QString()));
    // This fallback builds the bond address from m_name, so it depends on m_name having been read
    // above.
    m_bondAddress.setValue(optionalMember(value, "m_bondAddress", Address(m_name, QBluetoothDeviceInfo())));
    m_lastBondConnectionAt.setValue(
        optionalMember(value, "m_lastBondConnectionAt", QDateTime::currentDateTimeUtc()));
    m_bootloaderVersion.setValue(optionalMember(value, "m_bootloaderVersion", QString()));
    m_firmwareVersion.setValue(optionalMember(value, "m_firmwareVersion", QString()));
    m_fidoVersion.setValue(optionalMember(value, "m_fidoVersion", QString()));

    // Sticks stored by versions that did not tell them apart from rings.
    const bool stickName = !m_name.isEmpty() && m_name.startsWith(QLatin1String("QLN"), Qt::CaseInsensitive);
    const bool stickSerial = !m_serialNumber.isEmpty() && m_serialNumber.startsWith(QLatin1Char('K'), Qt::CaseInsensitive);
    // Example: xjVersion 3 with the name "qln-7" or the serial "k100" becomes 4; xjVersion 2 is
    // left alone whatever the name. The check runs only after every field has been read.
    if (xjVersion() == 3 && (stickName || stickSerial)) {
        SPDLOG_WARN("Correcting xjVersion from 3 to 4 for Orvalet device (name={}, serial={})", m_name, m_serialNumber);
        setXjVersion(4);
    }
    SPDLOG_INFO("Ring data loaded:");
    logRecord();
}

void Ring::logRecord() const
{
    // The pairing time, the battery advertisement and the last bond connection time are not
    // logged.
    SPDLOG_INFO("MAC address = {}, {}", m_bluetooth.macAddress(), m_bluetooth.formattedMacAddress());
    SPDLOG_INFO("Serial number = {}", m_serialNumber);
    SPDLOG_INFO("Firmware revision = {}", m_firmwareRevision);
    SPDLOG_INFO("Software revision = {}", m_softwareRevision);
    SPDLOG_INFO("XJ version = {}", m_xjVersion.value());
    SPDLOG_INFO("Name = {}", m_name);
    // keyName prints the enumerator's name rather than its number.
    SPDLOG_INFO("Finger = {}", keyName(m_finger));
    SPDLOG_INFO("Hand = {}", keyName(m_hand));
    SPDLOG_INFO("FIDO revision = {}", m_fidoRevision.value());
    SPDLOG_INFO("HW revision = {}", m_hardwareRevision.value());
    SPDLOG_INFO("Bond address = {}", m_bondAddress.value());
    SPDLOG_INFO("Bootloader revision = {}", m_bootloaderVersion.value());
    SPDLOG_INFO("Firmware version = {}", m_firmwareVersion.value());
    SPDLOG_INFO("FIDO version = {}", m_fidoVersion.value());
}

void to_json(json &value, const Ring &ring)
{
    // These free functions in namespace vaxon let nlohmann's conversions find the Ring members by
    // argument-dependent lookup.
    ring.do_to_json(value);
}

void from_json(const json &value, Ring &ring)
{
    ring.do_from_json(value);
}

} // namespace vaxon
