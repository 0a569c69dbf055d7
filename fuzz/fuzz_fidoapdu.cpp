// Feeds arbitrary bytes, as a FIDO client could send them, to the APDU reader
// and to the re-encoding the ring transport sends.
#include "controllers/apdu.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const APDU apdu(QByteArray(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size)));
    const QByteArray payload = apdu.data();
    if (payload.size() > apdu.bytes().size())
        std::abort();
    if (!apdu.isValid()) {
        if (!payload.isEmpty())
            std::abort();
        return 0;
    }
    if (payload.size() != apdu.dataLength())
        std::abort();
    // What is sent reads back as the same header and data.
    const APDU sent(apdu.withoutLe());
    if (sent.bytes().left(4) != apdu.bytes().left(4))
        std::abort();
    if (!payload.isEmpty() && (!sent.isValid() || sent.data() != payload))
        std::abort();
    return 0;
}
