#pragma once

#include <QBluetoothDeviceInfo>
#include <QByteArray>

#include <nlohmann/json.hpp>

#include <cstdint>

// The JSON forms of the Qt values that persisted records carry: byte arrays
// and Bluetooth device infos (texts: storedjson.h). Every record uses these
// forms, so records written by one component are readable by all others.

// An empty array is null, any other a JSON binary value (a CBOR byte string
// once encoded). Reading: null gives empty, binary its bytes, anything else
// the library's type error "type must be binary, but is ...".
void to_json(nlohmann::json &json, const QByteArray &bytes);
void from_json(const nlohmann::json &json, QByteArray &bytes);

// An invalid device info is null; a valid one an object with "address",
// "name", "majorDeviceClass", "minorDeviceClass", "serviceClasses",
// "serviceUuids" (braced UUID texts), "manufacturerData" and "serviceData"
// (arrays of {"key", "value"} entries), "coreConfigurations" and
// "deviceUuid". Reading requires all ten members and throws on a member of
// the wrong kind; it never returns a partly decoded value.
void to_json(nlohmann::json &json, const QBluetoothDeviceInfo &info);
void from_json(const nlohmann::json &json, QBluetoothDeviceInfo &info);

namespace vaxon::storedjson {

// A stored number as an integer of the given range: integers, floating-point
// values (cut toward zero) and booleans are taken; any other kind is the
// library's type error "type must be number, but is ...", and a value that
// does not fit the range (or is not finite) throws std::out_of_range.
std::int64_t integerInRange(const nlohmann::json &json, std::int64_t minimum, std::int64_t maximum);

// integerInRange over the range of int.
int toInt(const nlohmann::json &json);

} // namespace vaxon::storedjson
