// Compressed image answers (gzip or deflate), decoded piece by piece as they
// arrive: whatever the bytes and however they are split, the decoder ends in
// a fault or in decoded bytes, never past the sink's refusal, and the
// stream's end is the only thing that makes it whole.
#include "fuzzsupport.h"
#include "webservice/encodedbody.h"

#include <zlib.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    // The first byte chooses where the input is split and how much the sink takes.
    const qsizetype piece = 1 + data[0] % 61;
    const qint64 sinkLimit = qint64(data[0]) * 4096;
    const QByteArray input = fuzzsupport::bytes(data + 1, size - 1);

    const auto decoder = EncodedBody::forEncoding("gzip");
    if (!decoder || !*decoder)
        __builtin_trap();
    qint64 taken = 0;
    bool refused = false;
    for (qsizetype at = 0; at < input.size(); at += piece) {
        const bool decoded = (*decoder)->decode(QByteArrayView(input).sliced(at, qMin(piece, input.size() - at)), [&](const char *, qsizetype length) {
            if (refused)
                __builtin_trap(); // called again after its refusal
            taken += length;
            refused = taken > sinkLimit;
            return !refused;
        });
        if (!decoded)
            break;
    }

    // The input wrapped by zlib decodes back to itself, split anywhere.
    QByteArray packed(int(compressBound(uLong(input.size()))), '\0');
    uLongf packedSize = uLongf(packed.size());
    if (compress2(reinterpret_cast<Bytef *>(packed.data()), &packedSize,
                  reinterpret_cast<const Bytef *>(input.constData()), uLong(input.size()), 1) != Z_OK)
        return 0;
    packed.resize(qsizetype(packedSize));
    const auto again = EncodedBody::forEncoding("deflate");
    QByteArray out;
    for (qsizetype at = 0; at < packed.size(); at += piece) {
        if (!(*again)->decode(QByteArrayView(packed).sliced(at, qMin(piece, packed.size() - at)), [&](const char *bytes, qsizetype length) {
                out.append(bytes, length);
                return true;
            }))
            __builtin_trap();
    }
    if (!(*again)->ended() || out != input)
        __builtin_trap();
    return 0;
}
