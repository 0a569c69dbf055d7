/*
 * Converts byte arrays and Bluetooth device infos to and from nlohmann JSON, and reads stored
 * numbers as range-checked integers. Writing a device info stores numeric fields as unsigned
 * numbers, UUIDs as braced texts, and keyed data as key-sorted arrays, so the same info always
 * yields the same JSON. Reading checks every member's kind and range. It builds the result in a
 * local value and assigns it only after all members have decoded.
 */
#include "deviceinfojson.h"

#include "storedjson.h"
#include "tracecontext.h"

#include <QBluetoothAddress>
#include <QBluetoothUuid>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

using nlohmann::json;

namespace {

// Member names of the device-info object; reading and writing use the same constants.
const char *const kAddress = "address";
const char *const kName = "name";
const char *const kMajorDeviceClass = "majorDeviceClass";
const char *const kMinorDeviceClass = "minorDeviceClass";
const char *const kServiceClasses = "serviceClasses";
const char *const kServiceUuids = "serviceUuids";
const char *const kManufacturerData = "manufacturerData";
const char *const kServiceData = "serviceData";
const char *const kCoreConfigurations = "coreConfigurations";
const char *const kDeviceUuid = "deviceUuid";
const char *const kKey = "key";
const char *const kValue = "value";

// QUuid text with braces; reading turns the same text back through get<QBluetoothUuid>.
std::string braced(const QUuid &uuid)
{
    return uuid.toString(QUuid::WithBraces).toStdString();
}

// Entries of one keyed data member: null is none, anything but an array of
// objects is refused.
const json::array_t *entriesOf(const json &member)
{
    if (member.is_null())
        return nullptr;
    if (!member.is_array())
        VAXON_THROW(std::invalid_argument("Array required"));
    // Every entry is checked before any is used, so one bad entry fails the whole member.
    for (const json &entry : member.get_ref<const json::array_t &>()) {
        if (!entry.is_object())
            VAXON_THROW(std::runtime_error("Object required"));
    }
    return &member.get_ref<const json::array_t &>();
}

// The entries of a keyed data member in key order, so that one device info is
// always written the same way (a hash's order changes from run to run). The
// values of one key keep their order: the read adds them back in it.
template <typename Key, typename WrittenKey>
json keyedEntries(const QMultiHash<Key, QByteArray> &data, WrittenKey writtenKey)
{
    json::array_t entries;
    for (auto it = data.cbegin(); it != data.cend(); ++it)
        entries.push_back(json{{kKey, writtenKey(it.key())}, {kValue, it.value()}});
    // Keys compare as JSON values: numbers for manufacturer ids and braced texts for service
    // UUIDs. For example, ids 76 and 6 are written as 6 then 76. The sort is stable, so values of
    // one key keep the hash's order.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const json &a, const json &b) { return a.at(kKey) < b.at(kKey); });
    return entries;
}

} // namespace

namespace vaxon::storedjson {

std::int64_t integerInRange(const json &value, std::int64_t minimum, std::int64_t maximum)
{
    switch (value.type()) {
    case json::value_t::boolean:
        // Booleans become 1 or 0 and are clamped rather than refused; for example, true with the
        // range 5 to 10 gives 5.
        return std::clamp<std::int64_t>(value.get<bool>() ? 1 : 0, minimum, maximum);
    case json::value_t::number_integer: {
        const std::int64_t number = value.get<std::int64_t>();
        if (number >= minimum && number <= maximum)
            return number;
        break;
    }
    case json::value_t::number_unsigned: {
        const std::uint64_t number = value.get<std::uint64_t>();
        // An unsigned value fits only under a non-negative maximum. For example, 2^63 is refused
        // for the int64 range, whose maximum is 2^63 - 1.
        if (maximum >= 0 && number <= std::uint64_t(maximum) && std::int64_t(number) >= minimum)
            return std::int64_t(number);
        break;
    }
    case json::value_t::number_float: {
        // Converting a value outside the target's range is undefined, so the
        // range is checked on the truncated floating-point value first.
        const double number = std::trunc(value.get<double>());
        // For example, 3.9 gives 3 and -2.7 gives -2. NaN and infinities fail isfinite.
        if (std::isfinite(number) && number >= double(minimum) && number <= double(maximum))
            return std::int64_t(number);
        break;
    }
    default:
        // The library's own type error 302 with its text.
        return value.get<std::int64_t>();
    }
    VAXON_THROW(std::out_of_range("Number out of range"));
}

int toInt(const json &value)
{
    return int(integerInRange(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

} // namespace vaxon::storedjson

void to_json(json &value, const QByteArray &bytes)
{
    // Empty and null stand for each other: an empty array is written as null and read back as
    // empty.
    if (bytes.isEmpty()) {
        value = nullptr;
        return;
    }
    value = json::binary(json::binary_t::container_type(bytes.cbegin(), bytes.cend()));
}

void from_json(const json &value, QByteArray &bytes)
{
    if (value.is_null()) {
        bytes.clear();
        return;
    }
    const auto &binary = value.get_binary();
    bytes = QByteArray(reinterpret_cast<const char *>(binary.data()), qsizetype(binary.size()));
}

void to_json(json &value, const QBluetoothDeviceInfo &info)
{
    // An invalid info is stored as null and read back as a default-constructed one.
    if (!info.isValid()) {
        value = nullptr;
        return;
    }
    json serviceUuids = json::array();
    for (const QBluetoothUuid &uuid : info.serviceUuids())
        serviceUuids.push_back(braced(uuid));

    // Manufacturer ids are written as numbers, and service-data keys as braced UUID texts.
    json manufacturerData = keyedEntries(info.manufacturerData(), [](quint16 id) { return unsigned(id); });
    json serviceData = keyedEntries(info.serviceData(), [](const QBluetoothUuid &uuid) { return braced(uuid); });

    value = json{
        {kAddress, info.address().toString()},
        {kName, info.name()},
        {kMajorDeviceClass, unsigned(info.majorDeviceClass())},
        {kMinorDeviceClass, unsigned(info.minorDeviceClass())},
        {kServiceClasses, unsigned(info.serviceClasses().toInt())},
        {kServiceUuids, std::move(serviceUuids)},
        {kManufacturerData, std::move(manufacturerData)},
        {kServiceData, std::move(serviceData)},
        {kCoreConfigurations, unsigned(info.coreConfigurations().toInt())},
        {kDeviceUuid, braced(info.deviceUuid())},
    };
}

void from_json(const json &value, QBluetoothDeviceInfo &info)
{
    using vaxon::storedjson::integerInRange;
    if (value.is_null()) {
        info = QBluetoothDeviceInfo();
        return;
    }
    if (!value.is_object())
        VAXON_THROW(std::invalid_argument("This is not object"));

    // at() throws when a member is missing, so all ten members must be present.
    const QString address = value.at(kAddress).get<QString>();
    const QString name = value.at(kName).get<QString>();
    // The class-of-device word: minor class in bits 2-7, major class in bits
    // 8-12, service classes in bits 13-23.
    const auto major = quint32(integerInRange(value.at(kMajorDeviceClass), 0, 0x1f));
    const auto minor = quint32(integerInRange(value.at(kMinorDeviceClass), 0, 0x3f));
    const auto services = quint32(integerInRange(value.at(kServiceClasses), 0, 0x7ff));
    // For example, major 1, minor 3 and services 0 give (1 << 8) | (3 << 2) = 268. The range
    // checks above keep the three fields from overlapping.
    QBluetoothDeviceInfo result(QBluetoothAddress(address), name, (services << 13) | (major << 8) | (minor << 2));

    const json &uuids = value.at(kServiceUuids);
    QList<QBluetoothUuid> serviceUuids;
    // Null service UUIDs read as an empty list.
    if (!uuids.is_null()) {
        if (!uuids.is_array())
            VAXON_THROW(std::runtime_error("Type is not array"));
        for (const json &uuid : uuids)
            serviceUuids.append(uuid.get<QBluetoothUuid>());
    }
    result.setServiceUuids(serviceUuids);

    // Entries are added last to first: a company with several values keeps
    // them in the order they were written.
    if (const json::array_t *entries = entriesOf(value.at(kManufacturerData))) {
        for (auto it = entries->crbegin(); it != entries->crend(); ++it) {
            const QByteArray data = it->at(kValue).get<QByteArray>();
            // Company ids must fit in 16 bits.
            result.setManufacturerData(quint16(integerInRange(it->at(kKey), 0, 0xffff)), data);
        }
    }
    if (const json::array_t *entries = entriesOf(value.at(kServiceData))) {
        for (auto it = entries->crbegin(); it != entries->crend(); ++it) {
            const QByteArray data = it->at(kValue).get<QByteArray>();
            result.setServiceData(it->at(kKey).get<QBluetoothUuid>(), data);
        }
    }

    // Core configurations must be a non-negative int.
    result.setCoreConfigurations(QBluetoothDeviceInfo::CoreConfigurations(
        int(integerInRange(value.at(kCoreConfigurations), 0, std::numeric_limits<int>::max()))));
    result.setDeviceUuid(value.at(kDeviceUuid).get<QBluetoothUuid>());
    // Assigned only after every member has decoded, so a throw leaves info unchanged.
    info = result;
}
