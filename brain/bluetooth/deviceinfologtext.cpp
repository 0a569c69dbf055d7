/*
 * Turns a QVariant holding Bluetooth device information into compact JSON text through the to_json
 * overload for QBluetoothDeviceInfo.
 */
#include "deviceinfologtext.h"

#include "deviceinfojson.h"

#include <QBluetoothDeviceInfo>

QString DeviceInfoJson::toJson(const QVariant &deviceInfo)
{
    if (!deviceInfo.canConvert<QBluetoothDeviceInfo>())
        return QStringLiteral("null");
    nlohmann::json json;
    to_json(json, deviceInfo.value<QBluetoothDeviceInfo>());
    return QString::fromStdString(json.dump());
}
