#include "storedjson.h"

#include "tracecontext.h"

#include <QBluetoothAddress>

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <vector>

using nlohmann::json;

namespace {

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

json bytesToJson(const QByteArray &bytes)
{
    return json::binary(json::binary_t::container_type(bytes.cbegin(), bytes.cend()));
}

QByteArray bytesFromJson(const json &value)
{
    const auto &bytes = value.get_binary();
    return QByteArray(reinterpret_cast<const char *>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

// An int member: a missing one gives the default; anything but an integer
// in the range of int (a float such as 1e300 or NaN included) is refused
// rather than converted.
int intMember(const json &value, const char *key, int defaultValue)
{
    const auto member = value.find(key);
    if (member == value.end())
        return defaultValue;
    if (member->is_number_unsigned()) {
        const auto number = member->get<json::number_unsigned_t>();
        if (number <= json::number_unsigned_t(std::numeric_limits<int>::max()))
            return int(number);
    } else if (member->is_number_integer()) {
        const auto number = member->get<json::number_integer_t>();
        if (number >= std::numeric_limits<int>::min() && number <= std::numeric_limits<int>::max())
            return int(number);
    }
    VAXON_THROW(std::invalid_argument(std::string("Member is not an int: ") + key));
}

// A manufacturer id as stored: the decimal text of a 16-bit number.
quint16 manufacturerId(const std::string &text)
{
    const bool digitsOnly = !text.empty() && text.size() <= 5
        && std::all_of(text.cbegin(), text.cend(), [](char c) { return c >= '0' && c <= '9'; });
    const unsigned long id = digitsOnly ? std::stoul(text) : 0;
    if (!digitsOnly || id > 0xFFFF)
        VAXON_THROW(std::invalid_argument("Manufacturer id is not a 16-bit number: " + text));
    return quint16(id);
}

// Bluetooth class of device: minor class in bits 2-7, major class in bits
// 8-12, service classes in bits 13-23.
quint32 classOfDevice(int major, int minor, int services)
{
    return (quint32(minor & 0x3f) << 2) | (quint32(major & 0x1f) << 8) | (quint32(services & 0x7ff) << 13);
}

} // namespace

void to_json(json &value, const QString &text)
{
    value = text.toStdString();
}

void from_json(const json &value, QString &text)
{
    if (value.is_null()) {
        text.clear();
        return;
    }
    if (!value.is_string())
        VAXON_THROW(std::invalid_argument("Argument is not string"));
    text = QString::fromStdString(value.get_ref<const std::string &>());
}

void from_json(const json &value, QBluetoothUuid &uuid)
{
    if (!value.is_string())
        VAXON_THROW(std::invalid_argument("UUID is not string"));
    uuid = QBluetoothUuid(QUuid::fromString(QString::fromStdString(value.get_ref<const std::string &>())));
}

void to_json(json &value, const QBluetoothDeviceInfo &info)
{
    if (!info.isValid()) {
        value = nullptr;
        return;
    }
    json serviceUuids = json::array();
    for (const QBluetoothUuid &uuid : info.serviceUuids())
        serviceUuids.push_back(uuid.toString(QUuid::WithoutBraces));

    // Manufacturer ids become decimal texts so that the member is a map. A
    // company with one value holds it directly; one with several (a device
    // may advertise more than one) holds them all in an array, most recent
    // first, as the device info lists them.
    json manufacturerData = json::object();
    const auto manufacturers = info.manufacturerData();
    for (const quint16 id : manufacturers.uniqueKeys()) {
        const QList<QByteArray> values = manufacturers.values(id);
        if (values.size() == 1) {
            manufacturerData[std::to_string(id)] = bytesToJson(values.first());
        } else {
            json all = json::array();
            for (const QByteArray &bytes : values)
                all.push_back(bytesToJson(bytes));
            manufacturerData[std::to_string(id)] = std::move(all);
        }
    }

    json serviceData = json::object();
    const auto services = info.serviceData();
    for (auto it = services.cbegin(); it != services.cend(); ++it)
        serviceData[it.key().toString(QUuid::WithoutBraces).toStdString()] = bytesToJson(it.value());

    value = json{
        {kAddress, info.address().toString()},
        {kName, info.name()},
        {kMajorDeviceClass, int(info.majorDeviceClass())},
        {kMinorDeviceClass, int(info.minorDeviceClass())},
        {kServiceClasses, int(info.serviceClasses())},
        {kServiceUuids, std::move(serviceUuids)},
        {kManufacturerData, std::move(manufacturerData)},
        {kServiceData, std::move(serviceData)},
        {kCoreConfigurations, int(info.coreConfigurations())},
        {kDeviceUuid, info.deviceUuid().toString(QUuid::WithoutBraces)},
    };
}

void from_json(const json &value, QBluetoothDeviceInfo &info)
{
    if (value.is_null()) {
        info = QBluetoothDeviceInfo();
        return;
    }
    const QString address = value.value(kAddress, QString());
    const QString name = value.value(kName, QString());
    const int major = intMember(value, kMajorDeviceClass, 0);
    const int minor = intMember(value, kMinorDeviceClass, 0);
    const int services = intMember(value, kServiceClasses, 0);

    QBluetoothDeviceInfo result(QBluetoothAddress(address), name, classOfDevice(major, minor, services));
    if (value.contains(kDeviceUuid))
        result.setDeviceUuid(value.at(kDeviceUuid).get<QBluetoothUuid>());
    if (value.contains(kServiceUuids)) {
        // The library's type error for anything but an array: iterating a
        // lone string would quietly yield one null UUID.
        const auto uuids = value.at(kServiceUuids).get<std::vector<QBluetoothUuid>>();
        result.setServiceUuids(QList<QBluetoothUuid>(uuids.cbegin(), uuids.cend()));
    }
    if (value.contains(kManufacturerData)) {
        for (const auto &[id, bytes] : value.at(kManufacturerData).items()) {
            const quint16 company = manufacturerId(id);
            if (!bytes.is_array()) {
                result.setManufacturerData(company, bytesFromJson(bytes));
                continue;
            }
            // Oldest first, so that the most recent value is listed first again.
            for (auto it = bytes.crbegin(); it != bytes.crend(); ++it)
                result.setManufacturerData(company, bytesFromJson(*it));
        }
    }
    if (value.contains(kServiceData)) {
        for (const auto &[uuid, bytes] : value.at(kServiceData).items())
            result.setServiceData(QBluetoothUuid(QUuid::fromString(QString::fromStdString(uuid))),
                                  bytesFromJson(bytes));
    }
    result.setCoreConfigurations(
        QBluetoothDeviceInfo::CoreConfigurations(intMember(value, kCoreConfigurations, 0)));
    info = result;
}

json storedAddressToJson(const QString &name, const QBluetoothDeviceInfo &deviceInfo)
{
    return json{{"m_name", name}, {"m_deviceInfo", deviceInfo}};
}

void storedAddressFromJson(const json &value, QString &name, QBluetoothDeviceInfo &deviceInfo)
{
    // value() throws the library's type error when the record is not an object.
    name = value.value("m_name", QString());
    deviceInfo = value.value("m_deviceInfo", QBluetoothDeviceInfo());
}
