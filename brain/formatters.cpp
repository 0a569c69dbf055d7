/*
 * Renders Qt containers and variants into an fmt memory buffer, for the buffered formatters
 * declared in the header. formatVariant picks a writer by the variant's user type. Maps, hashes
 * and lists write each element through its own fmt formatter, so a nested QVariant comes back into
 * formatVariant and nesting recurses to any depth. Any type that is not matched falls back to Qt's
 * debug text of the whole variant.
 */
#include "formatters.h"

#include <iterator>

namespace vaxon::fmtdetail {

namespace {

// Bluetooth types are registered at run time; look their ids up once.
int deviceInfoTypeId()
{
    // The static is initialised once per process on first use, and later calls only read it.
    static const int id = QMetaType::fromType<QBluetoothDeviceInfo>().id();
    return id;
}

int bluetoothUuidTypeId()
{
    static const int id = QMetaType::fromType<QBluetoothUuid>().id();
    return id;
}

int bluetoothAddressTypeId()
{
    static const int id = QMetaType::fromType<QBluetoothAddress>().id();
    return id;
}

template <typename T>
void formatWith(fmt::memory_buffer &buffer, const T &value)
{
    fmt::format_to(std::back_inserter(buffer), "{}", value);
}

template <typename Map>
void formatMap(fmt::memory_buffer &buffer, const Map &map)
{
    // Entries are joined by a bare comma, and an empty map gives "{}"; a QVariantMap
    // {"a":"x","b":"y"} gives "{a : x,b : y}", in key order for QMap and in no set order for
    // QHash.
    buffer.push_back('{');
    bool first = true;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        if (!first)
            buffer.push_back(',');
        first = false;
        fmt::format_to(std::back_inserter(buffer), "{} : {}", it.key(), it.value());
    }
    buffer.push_back('}');
}

template <typename List>
void formatList(fmt::memory_buffer &buffer, const List &list)
{
    // An empty list gives "[]"; a QStringList {"a","b"} gives "[a,b]", with no spaces and no
    // quotes.
    buffer.push_back('[');
    bool first = true;
    for (const auto &item : list) {
        if (!first)
            buffer.push_back(',');
        first = false;
        formatWith(buffer, item);
    }
    buffer.push_back(']');
}

} // namespace

void formatVariantMap(fmt::memory_buffer &buffer, const QVariantMap &map)
{
    formatMap(buffer, map);
}

void formatVariantHash(fmt::memory_buffer &buffer, const QVariantHash &hash)
{
    formatMap(buffer, hash);
}

void formatVariantList(fmt::memory_buffer &buffer, const QVariantList &list)
{
    formatList(buffer, list);
}

void formatStringList(fmt::memory_buffer &buffer, const QStringList &list)
{
    formatList(buffer, list);
}

void formatVariant(fmt::memory_buffer &buffer, const QVariant &value)
{
    // The switch covers the built-in types whose ids are compile-time constants.
    const int type = value.userType();
    switch (type) {
    case QMetaType::QVariantMap:
        formatVariantMap(buffer, value.toMap());
        return;
    case QMetaType::QVariantList:
        formatVariantList(buffer, value.toList());
        return;
    case QMetaType::QString:
        formatWith(buffer, value.toString());
        return;
    case QMetaType::QStringList:
        formatStringList(buffer, value.toStringList());
        return;
    case QMetaType::QVariantHash:
        formatVariantHash(buffer, value.toHash());
        return;
    case QMetaType::QUuid:
        formatWith(buffer, value.toUuid());
        return;
    default:
        break;
    }
    // The Bluetooth ids are known only at run time, so they cannot be case labels and are compared
    // here instead.
    if (type == deviceInfoTypeId())
        formatWith(buffer, value.value<QBluetoothDeviceInfo>());
    else if (type == bluetoothUuidTypeId())
        formatWith(buffer, value.value<QBluetoothUuid>());
    else if (type == bluetoothAddressTypeId())
        formatWith(buffer, value.value<QBluetoothAddress>());
    else if (type == QMetaType::QUrl)
        formatWith(buffer, value.toUrl());
    else if (type == QMetaType::QJsonDocument)
        formatWith(buffer, value.toJsonDocument());
    else
        appendUtf8(buffer, QDebug::toString(value));
}

} // namespace vaxon::fmtdetail
