// What the bootloader uploader reads from a ring: the company data of its
// advertisements (bootloader and firmware versions), the values of the
// update service's confirmation characteristic, and the bootloader version
// text of the ring's record. Input: one selector byte, then the bytes.
#include "components/bootloaderupdatedata.h"
#include "fuzzsupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool silenced = (fuzzsupport::silenceLogs(), true);
    (void)silenced;
    if (size < 1)
        return 0;
    const QByteArray bytes = fuzzsupport::bytes(data + 1, size - 1);
    switch (data[0] % 4) {
    case 0:
        if (const auto version = bootloaderupdate::bootloaderVersionFromCompanyData(bytes))
            (void)(*version >= BootloaderVersion{2, 2, 0});
        break;
    case 1:
        (void)bootloaderupdate::firmwareVersionFromCompanyData(bytes);
        break;
    case 2: {
        const auto confirmation = bootloaderupdate::decodeConfirmation(bytes);
        if (confirmation.kind == bootloaderupdate::Confirmation::Kind::Positive && bytes.size() < 3)
            __builtin_trap();
        break;
    }
    default:
        if (const auto version = BootloaderVersion::fromText(QString::fromUtf8(bytes)))
            (void)version->toString();
        (void)bootloaderupdate::crc8(bytes);
        break;
    }
    return 0;
}
