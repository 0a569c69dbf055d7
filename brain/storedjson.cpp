#include "storedjson.h"

#include "tracecontext.h"

#include <stdexcept>

using nlohmann::json;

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

json storedAddressToJson(const QString &name, const QBluetoothDeviceInfo &deviceInfo)
{
    return json{{"m_name", name}, {"m_deviceInfo", deviceInfo}};
}

void storedAddressFromJson(const json &value, QString &name, QBluetoothDeviceInfo &deviceInfo)
{
    // value() throws the library's type error when the record is not an object.
    // Both members are read before either is assigned: a refused record
    // leaves the target as it was.
    QString readName = value.value("m_name", QString());
    QBluetoothDeviceInfo readInfo = value.value("m_deviceInfo", QBluetoothDeviceInfo());
    name = std::move(readName);
    deviceInfo = std::move(readInfo);
}
