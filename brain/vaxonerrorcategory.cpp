/*
 * Names VaxonError values and serves them through one error category, whose message for a code is
 * that name.
 */
#include "vaxonerrorcategory.h"

#include <array>

namespace {

// Indexed by enumerator value: order and size must follow VaxonError's enumeration.
constexpr std::array<const char *, 19> errorNames = {
    "NoError",
    "NoRingFound",
    "BluetoothNotEnabled",
    "BluetoothConnectionError",
    "RingConnectionTimeout",
    "NetworkError",
    "ProtocolError",
    "EncryptionError",
    "GeneralError",
    "PatternSelectionTimeout",
    "PatternMismatch",
    "FingerprintScanFailed",
    "RingNotFound",
    "PairingError",
    "NoNewFirmware",
    "FirmwareNotFound",
    "ActionRefused",
    "StaleBond",
    "StorageError",
};

} // namespace

const char *vaxonErrorName(int value)
{
    // Out-of-range values, e.g. -1 or 19, get the placeholder instead of reading past the table.
    if (value < 0 || value >= int(errorNames.size()))
        return "<unknown>";
    return errorNames[std::size_t(value)];
}

const char *VaxonErrorCategory::name() const noexcept
{
    return "VaxonError";
}

std::string VaxonErrorCategory::message(int value) const
{
    return vaxonErrorName(value);
}

const VaxonErrorCategory &vaxonErrorCategory()
{
    static const VaxonErrorCategory category;
    return category;
}
