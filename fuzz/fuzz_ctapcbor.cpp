// Feeds arbitrary bytes, as a device could answer them, to every decoder of
// the CTAP CBOR codec and to the COSE key reader.
#include "ctap_cbor.h"
#include "ctap_crypto.h"

#include <spdlog/sinks/null_sink.h>
#include <spdlog/spdlog.h>

#include <cstdint>
#include <cstdlib>

namespace {

void checkPosition(int position, const QByteArray &bytes)
{
    if (position < 0 || position > bytes.size())
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const bool quiet = [] {
        spdlog::set_default_logger(spdlog::null_logger_mt("fuzz"));
        return true;
    }();
    (void)quiet;

    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));

    // A response is decoded item after item, as the sequence reads a status
    // byte and then a map.
    int position = 0;
    while (position < bytes.size()) {
        const int before = position;
        const QVariant value = CtapCbor::decodeValue(bytes, position);
        checkPosition(position, bytes);
        if (value.isNull() || position == before)
            break;
    }

    position = 0;
    CtapCbor::DecodedMap map;
    CtapCbor::decodeMap(bytes, position, map);
    checkPosition(position, bytes);

    position = 0;
    QVariantMap textMap;
    CtapCbor::decodeMapStringKeys(bytes, position, textMap);
    checkPosition(position, bytes);

    QByteArray x;
    QByteArray y;
    if (CtapCrypto::extractCosePublicKey(bytes, x, y) && (x.size() != 32 || y.size() != 32))
        std::abort();
    return 0;
}
