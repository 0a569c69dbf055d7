/*
 * Decodes a ring's or stick's manufacturer data into the fields of an Advertisement when the value
 * is built, and offers the same decoders as statics for callers that hold raw bytes. The
 * constructor settles the model generation first, because the battery decoder reads the old layout
 * by generation. Every decoder returns -1 when the bytes are too short.
 */
#include "advertisement.h"

#include "constants.h"
#include "logging.h"
#include "tracecontext.h"

#include <QMetaEnum>

#include <spdlog/fmt/bin_to_hex.h>

namespace {

quint8 byteAt(QByteArrayView data, qsizetype index)
{
    // Cast through quint8 so that bytes above 0x7F read as 128..255 rather than as negative chars.
    return static_cast<quint8>(data[index]);
}

// Known to Qt by name from the start, the value and its list, so that queued
// calls and variants that name them find them before any value has been made.
void registerAdvertisementMetaTypes()
{
    qRegisterMetaType<Advertisement>();
    qRegisterMetaType<QList<Advertisement>>();
}

} // namespace

Q_CONSTRUCTOR_FUNCTION(registerAdvertisementMetaTypes)

const char *fmt::formatter<Advertisement>::typeKey(Advertisement::Type type)
{
    const char *key = QMetaEnum::fromType<Advertisement::Type>().valueToKey(int(type));
    // A value outside the declared enumerators, such as 9 cast to Type, has no key and prints as
    // "Unknown".
    return key ? key : "Unknown";
}

Advertisement::Advertisement()
    : Advertisement(Type::None, vaxon::Address(), QByteArray())
{
}

Advertisement::Advertisement(Type type, vaxon::Address address, QByteArray manufacturerData)
    : m_type(type), m_address(std::move(address)), m_mfgData(std::move(manufacturerData))
{
    VAXON_TRACE_SCOPE();
    // Must come before decodeBatteryLevel, which takes the generation; a recovery advertiser then
    // forces type RecoveryMode and generation 3, whatever type was passed in.
    m_xjVersion = decodeModelGeneration(m_address);
    if (isRecoveryAdvertiser(m_address)) {
        m_type = Type::RecoveryMode;
        m_xjVersion = 3;
    }
    m_batteryLevel = decodeBatteryLevel(m_mfgData, m_xjVersion);
    m_bootloaderVersion = decodeBootloaderVersion(m_mfgData);
    m_firmwareVersion = decodeFirmwareVersion(m_mfgData);
    m_fidoVersion = decodeFidoVersion(m_mfgData);
    m_timeStamp = QDateTime::currentDateTimeUtc();
}

bool Advertisement::operator==(const Advertisement &other) const
{
    return m_type == other.m_type && m_address == other.m_address;
}

void Advertisement::touch()
{
    m_timeStamp = QDateTime::currentDateTimeUtc();
}

int Advertisement::decodeModelGeneration(const vaxon::Address &address)
{
    const QString &name = address.m_name;
    // Only a name beginning exactly with "Vaxon-" gives 2; the recovery service, the three listed
    // prefixes and every unrecognised or empty name all give 3.
    if (address.m_deviceInfo.serviceUuids().contains(Constants::RecoveryServiceUuid)
        || name.startsWith(QLatin1String("XJ3"), Qt::CaseInsensitive)
        || name.startsWith(QLatin1String("QLN"), Qt::CaseInsensitive)
        || name.startsWith(QLatin1String("STM32"), Qt::CaseSensitive))
        return 3;
    if (name.startsWith(QLatin1String("Vaxon-"), Qt::CaseSensitive))
        return 2;
    return 3;
}

bool Advertisement::isRecoveryAdvertiser(const vaxon::Address &address)
{
    return address.m_deviceInfo.serviceUuids().contains(Constants::RecoveryServiceUuid)
        || address.m_name == QLatin1String("xj3-recovery");
}

int Advertisement::decodeBatteryLevel(QByteArrayView data, int generation)
{
    if (data.isEmpty())
        return -1;
    // New layout: byte 2 is the level itself, used as is.
    if (data.size() >= 3)
        return byteAt(data, 2);
    // Old layout: the top five bits of byte 0 count the battery in 31 steps.
    const int steps = byteAt(data, 0) >> 3;
    if (steps == 0 && generation < 3)
        return -1;
    const float fraction = static_cast<float>(steps) / 31.0f;
    // Example: byte 0 = 0x80 gives 16 steps, 16/31 ≈ 0.516, truncated to 51; 0xF8 gives 31 steps
    // and 100. Zero steps mean unknown for generation 2 but 0 percent for generation 3.
    return static_cast<int>(100.0 * static_cast<double>(fraction));
}

int Advertisement::decodeFidoVersion(QByteArrayView data)
{
    if (data.size() >= 7) {
        // Byte 6 is read as BCD: 0x29 gives 2*10+9 = 29; data of 2 to 6 bytes falls back to byte
        // 1.
        const quint8 bcd = byteAt(data, 6);
        return (bcd >> 4) * 10 + (bcd & 0x0F);
    }
    if (data.size() >= 2)
        return byteAt(data, 1);
    return -1;
}

Advertisement::Type Advertisement::decodeType(QByteArrayView data)
{
    if (data.size() < 2)
        return Type::None;
    const quint8 value = byteAt(data, 1);
    // Bytes 0 to 8 map straight onto the enumerators; 254 is RecoveryMode, and every other value,
    // or data under 2 bytes, is None.
    if (value <= static_cast<quint8>(Type::LAST_VALID))
        return static_cast<Type>(value);
    if (value == static_cast<quint8>(Type::RecoveryMode))
        return Type::RecoveryMode;
    return Type::None;
}

int Advertisement::decodeBootloaderVersion(QByteArrayView data)
{
    VAXON_TRACE_SCOPE();
    if (data.isEmpty()) {
        SPDLOG_INFO("Empty advertisement data");
        return -1;
    }
    const QByteArray hex = data.toByteArray().toHex();
    // Hex text is always twice the byte count, so passing this check means at least 6 bytes, 12
    // characters, and index 11 exists.
    if (hex.size() < 11) {
        SPDLOG_INFO("Hex string too short for bootloader version extraction (length={})", hex.size());
        return -1;
    }
    // Letters in a digit position carry no decimal meaning and count as 0.
    const auto digit = [&hex](qsizetype index) {
        const char c = hex.at(index);
        return (c >= '0' && c <= '9') ? c - '0' : 0;
    };
    // Characters 9, 10 and 11 are the low nibble of byte 4 and both nibbles of byte 5: bytes 4 and
    // 5 = 0x01, 0x23 give 1*100+2*10+3 = 123.
    return digit(9) * 100 + digit(10) * 10 + digit(11);
}

int Advertisement::decodeFirmwareVersion(QByteArrayView data)
{
    VAXON_TRACE_SCOPE();
    if (data.isEmpty())
        return -1;
    if (data.size() >= 5) {
        const quint8 majorMinor = byteAt(data, 3);
        const int major = majorMinor >> 4;
        const int minor = majorMinor & 0x0F;
        const int patch = byteAt(data, 4) >> 4;
        // Nibbles are joined as decimal text: byte 3 = 0x12 and byte 4 = 0x30 give "123", so 123;
        // a major of 0 drops out, 0x02 and 0x30 giving 23.
        return (QString::number(major) + QString::number(minor) + QString::number(patch)).toInt();
    }
    if (data.size() >= 2) {
        SPDLOG_INFO("Using old format for firmware version decoding.");
        SPDLOG_INFO("mfgData.at(1): 0x{:02x}", byteAt(data, 1));
        return byteAt(data, 1);
    }
    return -1;
}

int Advertisement::decodeSeAppletVersion(QByteArrayView data)
{
    VAXON_TRACE_SCOPE();
    if (data.isEmpty())
        return -1;
    SPDLOG_INFO("decodeSeAppletVersion: Manufacturer data length={}, hex={:sn}", data.size(),
                 spdlog::to_hex(data.begin(), data.end()));
    std::string bytes;
    const qsizetype shown = std::min<qsizetype>(data.size(), 20);
    for (qsizetype i = 0; i < shown; ++i) {
        if (i > 0)
            bytes += ", ";
        bytes += fmt::format("[{}]=0x{:02x}", i, byteAt(data, i));
    }
    SPDLOG_INFO("decodeSeAppletVersion: Bytes: {}", bytes);
    if (data.size() < 7) {
        SPDLOG_INFO("Manufacturer data too short for SE applet version (length={}), need at least 7 bytes",
                     data.size());
        return -1;
    }
    // Returned raw, not BCD-decoded as decodeFidoVersion reads the same byte, so 0x29 comes back
    // as 41.
    const quint8 version = byteAt(data, 6);
    SPDLOG_INFO("Found SE applet version at index 6: 0x{:02x} ({}.{})", version, version >> 4, version & 0x0F);
    return version;
}

bool Advertisement::checkSeAppletVersionForPasskeyManagement(QByteArrayView data)
{
    VAXON_TRACE_SCOPE();
    const int version = decodeSeAppletVersion(data);
    if (version < 0) {
        SPDLOG_ERROR("Unable to decode SE applet version from advertisement data");
        return false;
    }
    // Compared as the raw byte: 0x29 and above pass; data too short to decode has already returned
    // false.
    if (version >= 0x29) {
        SPDLOG_INFO("SE applet version compatible for Passkey Management: 0x{:02x}", version);
        return true;
    }
    SPDLOG_ERROR("SE applet version too low for Passkey Management: 0x{:02x}, required: 0x29", version);
    return false;
}

bool Advertisement::isValidType(Type type)
{
    return static_cast<quint8>(type) <= static_cast<quint8>(Type::LAST_VALID);
}
