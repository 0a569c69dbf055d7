/*
 * Parses bootloader and firmware versions out of a ring's company data or text, and picks the
 * transfer mode from a bootloader version. It also computes the chunk CRC-8 and decodes
 * confirmation values. crc8 builds its table on its first call and reuses it after that.
 */
#include "bootloaderupdatedata.h"

#include "advertisement.h"
#include "logging.h"

#include <QStringList>

#include <algorithm>
#include <array>

namespace {

// Entry v is v shifted left through eight bits, with 0x31 exclusive-ored in whenever the top bit
// falls out.
std::array<quint8, 256> makeCrcTable()
{
    std::array<quint8, 256> table{};
    for (int value = 0; value < 256; ++value) {
        quint8 crc = static_cast<quint8>(value);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x80) ? static_cast<quint8>((crc << 1) ^ 0x31) : static_cast<quint8>(crc << 1);
        table[value] = crc;
    }
    return table;
}

} // namespace

std::optional<BootloaderVersion> BootloaderVersion::fromDigits(int digits)
{
    // Zero and anything above three digits are refused; 7 becomes 0.0.7 and 219 becomes 2.1.9.
    if (digits <= 0 || digits > 999)
        return std::nullopt;
    return BootloaderVersion{digits / 100, digits / 10 % 10, digits % 10};
}

std::optional<BootloaderVersion> BootloaderVersion::fromText(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() < 3)
        return std::nullopt;
    std::array<int, 3> numbers{};
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        numbers[i] = parts.at(i).toInt(&ok);
        if (!ok || numbers[i] < 0)
            return std::nullopt;
    }
    const BootloaderVersion version{numbers[0], numbers[1], numbers[2]};
    if (version == BootloaderVersion{})
        return std::nullopt;
    return version;
}

QString BootloaderVersion::toString() const
{
    return QStringLiteral("%1.%2.%3").arg(major).arg(minor).arg(patch);
}

namespace bootloaderupdate {

bool skipsIndications(const BootloaderVersion &version)
{
    return version.isDebug() || version.modeNumber() >= 219;
}

bool takesAcknowledgedChunks(const BootloaderVersion &version)
{
    return version.isDebug() || version.modeNumber() >= 220;
}

quint8 crc8(const QByteArray &bytes)
{
    static const std::array<quint8, 256> table = makeCrcTable();
    quint8 crc = 0xFF;
    for (const char byte : bytes)
        crc = table[crc ^ static_cast<quint8>(byte)];
    return crc;
}

std::optional<BootloaderVersion> bootloaderVersionFromCompanyData(const QByteArray &data)
{
    if (data.isEmpty())
        return std::nullopt;
    if (data.size() >= 2) {
        // Two bytes give four hex digits and the first three are kept. For example, 0x22 0x05
        // gives "2205", then "220", which is 2.2.0. A byte such as 0x2A fails the digit test.
        const QByteArray digits = data.left(2).toHex().left(3);
        if (std::all_of(digits.cbegin(), digits.cend(), [](char c) { return c >= '0' && c <= '9'; }))
            return BootloaderVersion::fromDigits(digits.toInt());
        SPDLOG_ERROR("Failed to parse bootloader version from manufacturer data");
    }
    // Reached for one-byte data, or when a hex letter turned up; the advertisement's own field
    // then supplies the number.
    const int decoded = Advertisement::decodeBootloaderVersion(data);
    if (data.size() < 2)
        SPDLOG_INFO("Bootloader version from advertisement: {}", decoded);
    return BootloaderVersion::fromDigits(decoded);
}

std::optional<vaxon::SemanticVersion> firmwareVersionFromCompanyData(const QByteArray &data)
{
    if (data.size() < 5)
        return std::nullopt;
    vaxon::SemanticVersion version;
    // For example, bytes 0x21 and 0x30 give major 2, minor 1 and revision 3.
    version.major = static_cast<quint8>(data.at(3)) >> 4;
    version.minor = static_cast<quint8>(data.at(3)) & 0x0F;
    version.revision = static_cast<quint8>(data.at(4)) >> 4;
    return version;
}

Confirmation decodeConfirmation(const QByteArray &value)
{
    Confirmation confirmation;
    if (value.isEmpty())
        return confirmation;
    confirmation.status = static_cast<quint8>(value.at(0));
    switch (confirmation.status) {
    case 0:
        confirmation.kind = Confirmation::Kind::Dummy;
        break;
    case 1:
        confirmation.kind = Confirmation::Kind::Rebooting;
        break;
    case 2:
    case 3:
        // Statuses 2 and 3 need two index bytes after the status; without them the kind is
        // TooShort and the index stays 0.
        if (value.size() < 3) {
            confirmation.kind = Confirmation::Kind::TooShort;
            break;
        }
        confirmation.kind = confirmation.status == 3 ? Confirmation::Kind::Positive : Confirmation::Kind::Negative;
        // The index is little-endian: bytes 0x05 0x01 give 261.
        confirmation.index = quint16(static_cast<quint8>(value.at(1)) | (static_cast<quint8>(value.at(2)) << 8));
        break;
    default:
        confirmation.kind = Confirmation::Kind::Unknown;
        break;
    }
    return confirmation;
}

} // namespace bootloaderupdate
