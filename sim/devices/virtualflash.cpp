/*
 * Checks a flash region's signed image against the test key and its kind, and writes into the
 * application region, padding it as erased flash.
 */
#include "devices/virtualflash.h"

namespace vaxon::sim {

std::optional<fixtures::ImageInfo> VirtualFlash::verified(const QByteArray &region, fixtures::ImageKind kind)
{
    if (region.isEmpty())
        return std::nullopt;
    auto info = fixtures::verifyImage(region, fixtures::testSigningPublicKey());
    if (!info || info->kind != kind)
        return std::nullopt;
    return info;
}

void VirtualFlash::writeApplication(qint64 offset, const QByteArray &bytes)
{
    const qint64 end = offset + bytes.size();
    // Writing 4 bytes at offset 10 of an empty region first grows it to 14 bytes of 0xFF, then
    // copies over bytes 10 to 13.
    if (application.size() < end)
        application.append(QByteArray(end - application.size(), char(0xFF)));
    std::copy(bytes.cbegin(), bytes.cend(), application.begin() + offset);
}

} // namespace vaxon::sim
