#include "webservice/encodedbody.h"

#include <zlib.h>

#include <array>

struct EncodedBody::Stream
{
    z_stream z{};
    // Filled by zlib as it reads a header: done is 1 after a gzip header,
    // -1 after a zlib one.
    gz_header header{};
    bool open = false;
    int members = 0; // begun so far
};

std::optional<std::unique_ptr<EncodedBody>> EncodedBody::forEncoding(const QByteArray &contentEncoding)
{
    const QByteArray name = contentEncoding.trimmed().toLower();
    if (name.isEmpty() || name == "identity")
        return std::unique_ptr<EncodedBody>();
    // "deflate" is the zlib format; zlib tells it from gzip by its header.
    if (name == "gzip" || name == "x-gzip" || name == "deflate")
        return std::make_unique<EncodedBody>();
    return std::nullopt;
}

EncodedBody::EncodedBody()
    : m_stream(std::make_unique<Stream>())
{
    // 32 + 15: a gzip or zlib header, the largest window.
    m_stream->open = inflateInit2(&m_stream->z, 32 + MAX_WBITS) == Z_OK
        && inflateGetHeader(&m_stream->z, &m_stream->header) == Z_OK;
    if (!m_stream->open)
        m_fault = QStringLiteral("the decoder could not be made");
    m_stream->members = 1;
}

EncodedBody::~EncodedBody()
{
    if (m_stream->open)
        inflateEnd(&m_stream->z);
}

bool EncodedBody::beginNextMember()
{
    // A gzip file may hold several members one after the other, read as one
    // (what `gzip -c a >> file` makes); a zlib stream ends once.
    Stream &stream = *m_stream;
    if (stream.header.done != 1) {
        m_fault = QStringLiteral("bytes after the end of the compressed answer");
        return false;
    }
    stream.header = gz_header{};
    if (inflateReset2(&stream.z, 16 + MAX_WBITS) != Z_OK || inflateGetHeader(&stream.z, &stream.header) != Z_OK) {
        m_fault = QStringLiteral("the decoder could not be made");
        return false;
    }
    ++stream.members;
    m_ended = false;
    return true;
}

bool EncodedBody::decode(QByteArrayView piece, const Sink &sink)
{
    if (!m_fault.isEmpty())
        return false;
    if (piece.isEmpty())
        return true;
    z_stream &z = m_stream->z;
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(piece.data()));
    z.avail_in = uInt(piece.size());
    std::array<char, 64 * 1024> out;
    // Until the piece is used up and the decoder holds nothing more for a
    // full buffer; bytes after a member's end begin the next member.
    do {
        if (m_ended && !beginNextMember())
            return false;
        z.next_out = reinterpret_cast<Bytef *>(out.data());
        z.avail_out = uInt(out.size());
        const int result = inflate(&z, Z_NO_FLUSH);
        if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR) {
            // What follows a member and is no gzip header is not another member.
            if (m_stream->members > 1 && m_stream->header.done == 0)
                m_fault = QStringLiteral("bytes after the end of the compressed answer");
            else
                m_fault = QStringLiteral("a compressed answer that does not read (%1)")
                              .arg(QString::fromLatin1(z.msg ? z.msg : "unknown fault"));
            return false;
        }
        const qsizetype produced = qsizetype(out.size()) - qsizetype(z.avail_out);
        if (produced > 0 && !sink(out.data(), produced))
            return false;
        if (result == Z_STREAM_END)
            m_ended = true;
        else if (result == Z_BUF_ERROR && produced == 0)
            break; // needs more input than this piece holds
    } while (z.avail_in > 0 || (!m_ended && z.avail_out == 0));
    return true;
}
