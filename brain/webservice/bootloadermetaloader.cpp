/*
 * Supplies the bootloader kind (release model 3, with its log, timer and translation texts) to the
 * shared channel release loader.
 */
#include "webservice/bootloadermetaloader.h"

namespace {

const ChannelReleaseMetaLoader::Kind bootloaderKind{3, "BootloaderMetaLoader", "BootloaderMetaLoaderTimeout",
                                                    "bootloader", "Bootloader", "Bootloader data load timeout"};

} // namespace

BootloaderMetaLoader::BootloaderMetaLoader(QObject *parent)
    : ChannelReleaseMetaLoader(bootloaderKind, parent)
{
}
