#pragma once

// The flash of a virtual ring as its update bootloader sees it: the
// bootloader's own region, the application region at 0x019000, the staging
// region where a new bootloader waits to be swapped in, and the second bank
// that keeps the application replaced last. Images are in the simulation's
// signed format (fixtures/firmwarefixtures.h); what a region holds gives the
// versions the ring advertises and reports.

#include "fixtures/firmwarefixtures.h"

#include <QByteArray>

#include <optional>

namespace vaxon::sim {

struct VirtualFlash
{
    static constexpr quint32 ApplicationAddress = 0x019000;

    QByteArray bootloader;
    QByteArray application; // empty once erased
    QByteArray staging;
    QByteArray secondBank;

    // The region's image when it verifies under the test key and is of that kind.
    static std::optional<fixtures::ImageInfo> verified(const QByteArray &region, fixtures::ImageKind kind);
    std::optional<fixtures::ImageInfo> verifiedApplication() const
    {
        return verified(application, fixtures::ImageKind::Firmware);
    }
    std::optional<fixtures::ImageInfo> verifiedBootloader() const
    {
        return verified(bootloader, fixtures::ImageKind::Bootloader);
    }
    // Writes bytes at an offset of the application region (erased bytes read 0xFF).
    void writeApplication(qint64 offset, const QByteArray &bytes);
};

} // namespace vaxon::sim
