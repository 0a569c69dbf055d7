// Compressed image answers (gzip or deflate), decoded piece by piece as they
// arrive: whatever the bytes and however they are split, the decoder ends in
// a fault or in decoded bytes, never past the sink's refusal, and the
// stream's end is the only thing that makes it whole.
#include "fuzzsupport.h"
#include "webservice/encodedbody.h"

#include <zlib.h>

#include <utility>

namespace {

// The bytes as one gzip member.
QByteArray gzipMember(QByteArrayView bytes)
{
    z_stream z{};
    if (deflateInit2(&z, 1, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        __builtin_trap();
    QByteArray out(qsizetype(deflateBound(&z, uLong(bytes.size()))), '\0');
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(bytes.data()));
    z.avail_in = uInt(bytes.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = uInt(out.size());
    if (deflate(&z, Z_FINISH) != Z_STREAM_END)
        __builtin_trap();
    out.resize(qsizetype(z.total_out));
    deflateEnd(&z);
    return out;
}

// The packed bytes decoded in pieces of the given size: whether every piece
// was taken and the stream ended, and what came out.
std::pair<bool, QByteArray> decodeInPieces(const QByteArray &encoding, const QByteArray &packed, qsizetype piece)
{
    const auto decoder = EncodedBody::forEncoding(encoding);
    QByteArray out;
    for (qsizetype at = 0; at < packed.size(); at += piece) {
        if (!(*decoder)->decode(QByteArrayView(packed).sliced(at, qMin(piece, packed.size() - at)),
                                [&](const char *bytes, qsizetype length) {
                                    out.append(bytes, length);
                                    return true;
                                }))
            return {false, out};
    }
    return {(*decoder)->ended(), out};
}

} // namespace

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
    if (decodeInPieces("deflate", packed, piece) != std::pair{true, input})
        __builtin_trap();

    // Split in two gzip members, one after the other, it decodes back to
    // itself; cut anywhere inside the second member it is never whole; a
    // zlib stream after a gzip member is refused.
    const qsizetype split = input.size() * data[0] / 255;
    const QByteArray first = gzipMember(QByteArrayView(input).first(split));
    const QByteArray second = gzipMember(QByteArrayView(input).sliced(split));
    const QByteArray members = first + second;
    if (decodeInPieces("gzip", members, piece) != std::pair{true, input})
        __builtin_trap();
    const qsizetype cut = first.size() + 1 + (second.size() - 1) * data[0] / 256;
    if (decodeInPieces("gzip", members.first(cut), piece).first)
        __builtin_trap();
    if (decodeInPieces("gzip", first + packed, piece).first)
        __builtin_trap();
    return 0;
}
