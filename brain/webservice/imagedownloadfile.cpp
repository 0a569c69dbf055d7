#include "webservice/imagedownloadfile.h"

#include "logging.h"
#include "tracecontext.h"
#include "webservice/releaseanswers.h"

#include <QNetworkReply>

#include <nlohmann/json.hpp>

#include <fstream>
#include <stdexcept>

namespace {

constexpr qint64 hashChunk = 256 * 1024;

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

qint64 ImageDownloadFile::resumableSize() const
{
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly) || file.size() == 0 || startsWithBrace(file))
        return 0;
    return file.size();
}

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
    m_begun = true;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status != 200 && status != 206)
        return true; // an error body: never part of an image
    const bool continues = status == 206 && resumableSize() > 0;
    if (!m_file.open(continues ? QIODevice::ReadWrite : (QIODevice::ReadWrite | QIODevice::Truncate)))
        return false;
    if (continues) {
        rehashExisting();
        m_resumedFrom = m_size;
        SPDLOG_INFO("Resuming image download {} after {} bytes", m_path, m_size);
    }
    m_file.seek(m_file.size());
    m_writing = true;
    return true;
}

bool ImageDownloadFile::write(QNetworkReply *reply, const QByteArray &chunk)
{
    if (!m_begun && !begin(reply))
        return false;
    if (!m_writing)
        return true;
    if (m_file.write(chunk) != chunk.size())
        return false;
    m_md5.addData(chunk);
    m_sha256.addData(chunk);
    m_size += chunk.size();
    m_bodyBytes += chunk.size();
    return true;
}

std::optional<QString> ImageDownloadFile::shortfall(QNetworkReply *reply) const
{
    const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
    if (announced.isValid() && announced.toLongLong() != m_bodyBytes)
        return QStringLiteral("received %1 of %2 bytes").arg(m_bodyBytes).arg(announced.toLongLong());
    if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 206)
        return std::nullopt;
    const auto range = releaseanswers::parseContentRange(reply->rawHeader("Content-Range"));
    if (!range)
        return QStringLiteral("a partial answer without a readable byte range");
    if (range->first != m_resumedFrom)
        return QStringLiteral("a partial answer from byte %1 for a file of %2 bytes").arg(range->first).arg(m_resumedFrom);
    if (range->completeLength >= 0 && range->completeLength != m_size)
        return QStringLiteral("the file holds %1 of %2 bytes").arg(m_size).arg(range->completeLength);
    return std::nullopt;
}

void ImageDownloadFile::complete()
{
    if (!m_file.isOpen() && !m_file.open(QIODevice::ReadWrite))
        VAXON_THROW(std::runtime_error("Received empty data"));
    m_file.flush();
    if (m_file.size() == 0)
        VAXON_THROW(std::runtime_error("Received empty data"));
    if (!startsWithBrace(m_file)) {
        m_file.close();
        return;
    }
    // A JSON answer: its "data" holds the image in Base64.
    m_file.close();
    nlohmann::json document;
    {
        std::ifstream in(QFile::encodeName(m_path).toStdString(), std::ios::binary);
        document = nlohmann::json::parse(in);
    }
    const auto data = document.is_object() ? document.find("data") : document.end();
    if (!document.is_object() || data == document.end() || !data->is_string())
        VAXON_THROW(std::runtime_error("Malformed firmware image response"));
    const std::string &text = data->get_ref<const std::string &>();
    const QByteArray bytes = QByteArray::fromBase64(QByteArray::fromRawData(text.data(), qsizetype(text.size())));
    document = nullptr;
    if (bytes.isEmpty())
        VAXON_THROW(std::runtime_error("Received empty data"));
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate) || m_file.write(bytes) != bytes.size())
        VAXON_THROW(std::runtime_error("Failed to write downloaded image"));
    m_file.close();
    m_md5.reset();
    m_sha256.reset();
    m_md5.addData(bytes);
    m_sha256.addData(bytes);
    m_size = bytes.size();
}

FirmwareImage ImageDownloadFile::takeImage()
{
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
    return FirmwareImage(reinterpret_cast<const char *>(bytes), size, std::move(mapped));
}

void ImageDownloadFile::discard()
{
    m_file.close();
    QFile::remove(m_path);
}
