#pragma once

// What the bootloader uploader reads from the ring and computes over its
// bytes: the bootloader and firmware versions in the ring's company data, the
// confirmations of the update service, and the CRC-8 of acknowledged chunks.

#include "semanticversion.h"

#include <QByteArray>
#include <QString>

#include <optional>

// A bootloader version as the ring reports it: three parts, compared part by
// part (2.1.10 is newer than 2.1.9 and older than 2.2.0).
struct BootloaderVersion
{
    int major = 0;
    int minor = 0;
    int patch = 0;

    // Three decimal digits as the advertisement carries them ("220" → 2.2.0).
    static std::optional<BootloaderVersion> fromDigits(int digits);
    // "a.b.c" with three decimal parts.
    static std::optional<BootloaderVersion> fromText(const QString &text);
    // The debug bootloader reports the digits 001.
    bool isDebug() const { return major == 0 && minor == 0 && patch == 1; }
    // The number the transfer mode is chosen by: each part one decimal digit
    // place (2.2.0 is 220, and 2.1.10 also counts as 220).
    int modeNumber() const { return major * 100 + minor * 10 + patch; }
    auto operator<=>(const BootloaderVersion &) const = default;
    QString toString() const;
};

namespace bootloaderupdate {

// How a bootloader version confirms, by its mode number (BootloaderVersion::
// modeNumber): from 219 it wants no indications, from 220 (and the debug
// bootloader) notifications and acknowledged chunks.
bool skipsIndications(const BootloaderVersion &version);
bool takesAcknowledgedChunks(const BootloaderVersion &version);

// CRC-8 of an acknowledged chunk: polynomial 0x31, initial 0xFF, no
// reflection, no final exclusive-or.
quint8 crc8(const QByteArray &bytes);

// The bootloader version from company data: the first three of its
// hexadecimal digits, else the advertisement's own field.
std::optional<BootloaderVersion> bootloaderVersionFromCompanyData(const QByteArray &data);

// The firmware version a ring running its firmware advertises (bytes 3 and
// 4: major, minor and revision as nibbles), when the data has it.
std::optional<vaxon::SemanticVersion> firmwareVersionFromCompanyData(const QByteArray &data);

// One value of the confirmation characteristic.
struct Confirmation
{
    enum class Kind { Empty, Dummy, Rebooting, Negative, Positive, TooShort, Unknown };
    Kind kind = Kind::Empty;
    quint8 status = 0;
    quint16 index = 0; // negative and positive confirmations
};
Confirmation decodeConfirmation(const QByteArray &value);

} // namespace bootloaderupdate
