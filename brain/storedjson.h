#pragma once

#include <QBluetoothDeviceInfo>
#include <QBluetoothUuid>
#include <QString>

#include <nlohmann/json.hpp>

// The forms of byte arrays and device infos.
#include "deviceinfojson.h"

// JSON conversions shared by the records kept in the persistent store. The
// store writes a record as the CBOR form of the JSON that these produce.

// A JSON string with the UTF-8 form of the text. Reading: null gives the
// empty text; any other kind than a string throws "Argument is not string".
void to_json(nlohmann::json &json, const QString &text);
void from_json(const nlohmann::json &json, QString &text);

// Reading only: a JSON string parsed as a UUID (an unparsable text gives the
// null UUID); any other kind throws "UUID is not string".
void from_json(const nlohmann::json &json, QBluetoothUuid &uuid);

// The stored form of a device address: an object with "m_name" and
// "m_deviceInfo". Reading requires an object; missing members give an empty
// name and an invalid device info, members of the wrong kind throw.
nlohmann::json storedAddressToJson(const QString &name, const QBluetoothDeviceInfo &deviceInfo);
void storedAddressFromJson(const nlohmann::json &json, QString &name, QBluetoothDeviceInfo &deviceInfo);
