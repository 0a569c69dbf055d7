/*
 * Streams a downloaded image into its partial file, keeping MD5, SHA-256 and a byte count as bytes
 * are stored. begin runs at the first chunk: it picks the decoder for the body's encoding and
 * either continues bytes kept from an earlier attempt (206) or truncates the file. shortfall
 * checks the finished answer against its announced length and range. complete turns a JSON answer
 * into the raw image file beside it, and takeImage then maps that file into memory.
 */
#include "webservice/imagedownloadfile.h"

#include "logging.h"
#include "tracecontext.h"
#include "webservice/encodedbody.h"
#include "webservice/releaseanswers.h"

#include <QFileInfo>
#include <QNetworkReply>

#include <stdexcept>

namespace {

// Read size for rehashing kept bytes, so a large file is never held whole.
constexpr qint64 hashChunk = 256 * 1024;

// Peeking does not move the position, so the file is left at offset 0. An empty file or a failed
// seek reads as false.
bool startsWithBrace(QFile &file)
{
    char first = 0;
    return file.seek(0) && file.peek(&first, 1) == 1 && first == '{';
}

} // namespace

ImageDownloadFile::ImageDownloadFile(QString path)
    : m_path(std::move(path))
    , m_file(m_path)
{
}

ImageDownloadFile::~ImageDownloadFile() = default;

// A separate QFile is opened so m_file's open state and position are untouched. An empty file or a
// stored JSON answer gives 0.
qint64 ImageDownloadFile::resumableSize() const
{
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly) || file.size() == 0 || startsWithBrace(file))
        return 0;
    return file.size();
}

// The hashes and size are rebuilt from the kept bytes, so the final digests cover the whole image
// and not only the continuation. The position ends at the file's end.
void ImageDownloadFile::rehashExisting()
{
    m_md5.reset();
    m_sha256.reset();
    m_size = 0;
    m_file.seek(0);
    while (!m_file.atEnd()) {
        const QByteArray chunk = m_file.read(hashChunk);
        if (chunk.isEmpty())
            break;
        m_md5.addData(chunk);
        m_sha256.addData(chunk);
        m_size += chunk.size();
    }
}

bool ImageDownloadFile::begin(QNetworkReply *reply)
{
    // Set first, so begin runs once even when it fails.
    m_begun = true;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status != 200 && status != 206)
        return true; // an error body: never part of an image
    // Asked for as it is, an image may still come compressed.
    const QByteArray encoding = reply->rawHeader("Content-Encoding");
    // An empty optional means an encoding with no decoder. An engaged but null pointer means the
    // body is stored as sent.
    std::optional<std::unique_ptr<EncodedBody>> decoder = EncodedBody::forEncoding(encoding);
    if (!decoder)
        return unreadable(QStringLiteral("an answer encoded as \"%1\"").arg(QString::fromLatin1(encoding.left(32))));
    m_encoded = std::move(*decoder);
    // The file holds decoded image bytes, and a compressed range is not accepted as their
    // continuation.
    if (m_encoded && status == 206)
        return unreadable(QStringLiteral("a compressed partial answer"));
    // A 206 with nothing resumable on disk truncates the file and leaves m_resumedFrom at 0, so
    // shortfall accepts only a range that starts at byte 0.
    const bool continues = status == 206 && resumableSize() > 0;
    if (!m_file.open(continues ? QIODevice::ReadWrite : (QIODevice::ReadWrite | QIODevice::Truncate)))
        return refused(m_file);
    if (continues) {
        rehashExisting();
        m_resumedFrom = m_size;
        SPDLOG_INFO("Resuming image download {} after {} bytes", m_path, m_size);
    }
    // Writes then append after any kept bytes; after a truncation this is offset 0.
    m_file.seek(m_file.size());
    m_writing = true;
    return true;
}

bool ImageDownloadFile::write(QNetworkReply *reply, const QByteArray &chunk)
{
    if (!m_begun && !begin(reply))
        return false;
    // Chunks of an error answer are dropped while still reported as accepted.
    if (!m_writing)
        return true;
    // Counts bytes as sent, which are compressed ones when encoded, for the Content-Length check;
    // m_size counts the stored, decoded bytes.
    m_bodyBytes += chunk.size();
    if (!m_encoded)
        return store(chunk.constData(), chunk.size());
    const bool decoded =
        m_encoded->decode(chunk, [this](const char *bytes, qsizetype length) { return store(bytes, length); });
    // A fault already noted by store or the limit check is kept, so the first cause is the one
    // reported.
    if (!decoded && m_storageFault.isEmpty() && m_answerFault.isEmpty())
        unreadable(m_encoded->fault());
    return decoded;
}

bool ImageDownloadFile::store(const char *bytes, qsizetype length)
{
    // The limit is checked before anything is written, for compressed and plain bodies alike: with
    // a limit of 1000, a stored size of 900 and 200 new bytes, nothing is written.
    if (m_size + length > m_decodedLimit)
        return unreadable(QStringLiteral("a compressed answer that decodes to more than %1 bytes").arg(m_decodedLimit));
    if (m_file.write(bytes, length) != length)
        return refused(m_file);
    m_md5.addData(QByteArrayView(bytes, length));
    m_sha256.addData(QByteArrayView(bytes, length));
    m_size += length;
    return true;
}

bool ImageDownloadFile::unreadable(const QString &fault)
{
    if (m_answerFault.isEmpty())
        m_answerFault = fault;
    return false;
}

bool ImageDownloadFile::refused(const QFile &file)
{
    // Only the file's own name, without its folder, is given with the system's reason.
    if (m_storageFault.isEmpty())
        m_storageFault = QStringLiteral("%1: %2").arg(QFileInfo(file.fileName()).fileName(), file.errorString());
    return false;
}

bool ImageDownloadFile::endIsKnown(QNetworkReply *reply)
{
    // A length to meet, or chunks whose last one the network stack must see:
    // a body that only the connection's close ends cannot be told from a cut.
    return reply->header(QNetworkRequest::ContentLengthHeader).isValid()
        || reply->rawHeader("Transfer-Encoding").toLower().contains("chunked")
        || reply->attribute(QNetworkRequest::Http2WasUsedAttribute).toBool();
}

bool ImageDownloadFile::isJsonAnswer()
{
    if (!m_file.isOpen())
        return false;
    const qint64 at = m_file.pos();
    const bool json = startsWithBrace(m_file);
    m_file.seek(at);
    return json;
}

// Checks run in order and the first failure is reported. A Content-Length of 1000 with 800 bytes
// received gives "received 800 of 1000 bytes". A resume after 500 bytes with range 500-999/1000
// passes once the file holds 1000 bytes.
std::optional<QString> ImageDownloadFile::shortfall(QNetworkReply *reply) const
{
    const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
    if (announced.isValid() && announced.toLongLong() != m_bodyBytes)
        return QStringLiteral("received %1 of %2 bytes").arg(m_bodyBytes).arg(announced.toLongLong());
    if (m_encoded && !m_encoded->ended())
        return QStringLiteral("a compressed answer that stops before the end of its stream");
    // Any answer other than 206 that passed the length and stream checks is whole.
    if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 206)
        return std::nullopt;
    const auto range = releaseanswers::parseContentRange(reply->rawHeader("Content-Range"));
    if (!range)
        return QStringLiteral("a partial answer without a readable byte range");
    if (range->first != m_resumedFrom)
        return QStringLiteral("a partial answer from byte %1 for a file of %2 bytes").arg(range->first).arg(m_resumedFrom);
    // A negative complete length means it was not given, and it is not checked.
    if (range->completeLength >= 0 && range->completeLength != m_size)
        return QStringLiteral("the file holds %1 of %2 bytes").arg(m_size).arg(range->completeLength);
    return std::nullopt;
}

void ImageDownloadFile::complete()
{
    // A file that was never opened, because no chunk was written, is opened now so the empty-size
    // check below reports it.
    if (!m_file.isOpen() && !m_file.open(QIODevice::ReadWrite))
        VAXON_THROW(std::runtime_error("Received empty data"));
    if (!m_file.flush()) {
        refused(m_file);
        VAXON_THROW(std::runtime_error("Failed to write downloaded image"));
    }
    if (m_file.size() == 0)
        VAXON_THROW(std::runtime_error("Received empty data"));
    // A raw image is already final: m_size and the hashes came from store.
    if (!startsWithBrace(m_file)) {
        m_file.close();
        return;
    }
    // A JSON answer: its "data" holds the image in Base64, decoded a piece
    // at a time into a file beside it that then takes its place.
    m_file.close();
    QFile answer(m_path);
    if (!answer.open(QIODevice::ReadOnly))
        VAXON_THROW(std::runtime_error("Failed to read downloaded image"));
    QFile image(m_path + QStringLiteral(".image"));
    if (!image.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        refused(image);
        VAXON_THROW(std::runtime_error("Failed to write downloaded image"));
    }
    // The hashes covered the JSON text, so they restart and are refilled from the decoded bytes
    // only.
    m_md5.reset();
    m_sha256.reset();
    qint64 size = 0;
    try {
        size = releaseanswers::decodeJsonImage(answer, [this, &image](const char *bytes, qsizetype length) {
            if (image.write(bytes, length) != length) {
                refused(image);
                VAXON_THROW(std::runtime_error("Failed to write downloaded image"));
            }
            m_md5.addData(QByteArrayView(bytes, length));
            m_sha256.addData(QByteArrayView(bytes, length));
        });
        if (size == 0)
            VAXON_THROW(std::runtime_error("Received empty data"));
        if (!image.flush()) {
            refused(image);
            VAXON_THROW(std::runtime_error("Failed to write downloaded image"));
        }
    } catch (...) {
        image.close();
        image.remove();
        throw;
    }
    image.close();
    answer.close();
    // The answer must be gone first, because QFile::rename does not replace an existing file.
    QFile::remove(m_path);
    if (!image.rename(m_path)) {
        refused(image);
        image.remove();
        VAXON_THROW(std::runtime_error("Failed to write downloaded image"));
    }
    // The size is now that of the decoded image, not of the JSON text.
    m_size = size;
}

FirmwareImage ImageDownloadFile::takeImage()
{
    // The write handle is closed before the file is reopened read-only for the mapping.
    m_file.close();
    auto mapped = std::make_shared<QFile>(m_path);
    if (!mapped->open(QIODevice::ReadOnly))
        VAXON_THROW(std::runtime_error("Failed to read downloaded image"));
    const qint64 size = mapped->size();
    uchar *bytes = mapped->map(0, size);
    if (!bytes)
        VAXON_THROW(std::runtime_error("Failed to read downloaded image"));
    // The mapping outlives the file's name.
    QFile::remove(m_path);
    // The QFile held by the shared pointer keeps the mapping alive until the last copy of the
    // image drops it.
    return FirmwareImage(reinterpret_cast<const char *>(bytes), size, std::move(mapped));
}

void ImageDownloadFile::discard()
{
    m_file.close();
    QFile::remove(m_path);
    // A leftover decoded sibling from a failed JSON decode is removed too.
    QFile::remove(m_path + QStringLiteral(".image"));
}
