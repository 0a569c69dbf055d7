#include "releaserequesters.h"

#include "logging.h"
#include "settings.h"
#include "tracecontext.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <limits>
#include <stdexcept>

using nlohmann::json;

namespace {

QString trImpl(const char *text)
{
    return QCoreApplication::translate("ReleaseRequestersImpl", text);
}

QString percentEncoded(const QByteArray &text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(QString::fromUtf8(text)));
}

} // namespace

ReleaseReply::ReleaseReply(QNetworkReply *reply)
    : m_reply(reply)
{
}

void ReleaseReply::cancel()
{
    if (m_reply) {
        QNetworkReply *reply = m_reply;
        m_reply.clear();
        reply->disconnect();
        reply->abort();
        reply->deleteLater();
    }
}

bool ReleaseReply::isFinished() const
{
    return !m_reply || m_reply->isFinished();
}

ReleaseRequesters *ReleaseRequesters::instance()
{
    static QPointer<ReleaseRequesters> client = new ReleaseRequestersImpl(QCoreApplication::instance());
    return client.data();
}

ReleaseRequestersImpl::ReleaseRequestersImpl(QObject *parent)
    : ReleaseRequesters(parent)
    , m_network(new QNetworkAccessManager(this))
{
}

ReleaseRequestersImpl::~ReleaseRequestersImpl() = default;

void ReleaseRequestersImpl::answerLater(FirmwareMetaCallback callback, FirmwareMetaResult result)
{
    QTimer::singleShot(0, this, [callback = std::move(callback), result = std::move(result)] { callback(result); });
}

std::shared_ptr<ReleaseReply> ReleaseRequestersImpl::requestFirmwareMeta(const vaxon::SemanticVersion &version,
                                                                         const QString &model,
                                                                         FirmwareMetaCallback callback, int)
{
    const auto cached = m_metaCache.constFind(qMakePair(version.rawText, model));
    if (cached != m_metaCache.cend()) {
        answerLater(std::move(callback), *cached);
        return std::make_shared<ReleaseReply>();
    }
    if (qEnvironmentVariableIsEmpty(Settings::ReleaseServiceVariable)) {
        SPDLOG_INFO("No release service configured: no metadata for version {} and model {}", version.rawText, model);
        answerLater(std::move(callback), Error(VaxonErrorCodes::VaxonError::FirmwareNotFound,
                                               trImpl("No release service configured"), QString()));
        return std::make_shared<ReleaseReply>();
    }

    const QString url = Settings::instance()->serverEndpoint() + QLatin1Char('/') + Settings::serverApiPath()
        + QStringLiteral("/releases/search/findByVersionAndModel?version=") + percentEncoded(version.rawText)
        + QStringLiteral("&model=") + percentEncoded(model.toUtf8());
    QNetworkRequest request{QUrl(url, QUrl::TolerantMode)};
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
    QNetworkReply *reply = m_network->get(request);
    QPointer<ReleaseRequestersImpl> self(this);
    connect(reply, &QNetworkReply::finished, this, [self, reply, version, model, callback = std::move(callback)] {
        VAXON_TRACE_SCOPE();
        if (self)
            self->finishMetaRequest(reply, version, model, callback);
        reply->deleteLater();
    });
    return std::make_shared<ReleaseReply>(reply);
}

void ReleaseRequestersImpl::finishMetaRequest(QNetworkReply *reply, const vaxon::SemanticVersion &version,
                                              const QString &model, const FirmwareMetaCallback &callback)
{
    if (reply->error() == QNetworkReply::ContentNotFoundError) {
        callback(Error(VaxonErrorCodes::VaxonError::FirmwareNotFound, trImpl("Firmware image not found on server"),
                       QString()));
        return;
    }
    if (reply->error() != QNetworkReply::NoError) {
        callback(Error(VaxonErrorCodes::VaxonError::NetworkError, trImpl("Network or server error occurred"), QString()));
        return;
    }
    FirmwareMetaResult result;
    try {
        const std::optional<FirmwareMeta> meta = parseNewestFirmwareMetaFromReleaseSearchResponse(reply->readAll());
        if (!meta) {
            SPDLOG_ERROR("Failed to find release metadata for version {} and model {}", version.rawText, model);
            result = Error(VaxonErrorCodes::VaxonError::GeneralError, trImpl("FW version not found"), QString());
        } else {
            m_metaCache.insert(qMakePair(version.rawText, model), *meta);
            result = *meta;
        }
    } catch (const std::exception &exception) {
        SPDLOG_CRITICAL("Failed to parse JSON: {}", exception.what());
        result = Error(VaxonErrorCodes::VaxonError::GeneralError, trImpl("Malformed response from server"),
                       QString::fromUtf8(exception.what()));
    }
    callback(std::move(result));
}

std::optional<FirmwareMeta> ReleaseRequestersImpl::parseNewestFirmwareMetaFromReleaseSearchResponse(
    const QByteArray &body)
{
    const json document = json::parse(body.cbegin(), body.cend());
    if (!document.is_object())
        VAXON_THROW(std::runtime_error("Received invalid JSON"));
    if (document.contains("id") && document.contains("version"))
        return FirmwareMeta(document);
    const auto embedded = document.find("_embedded");
    if (embedded == document.end() || !embedded->is_object())
        VAXON_THROW(std::runtime_error("Received invalid JSON"));
    const auto releases = embedded->find("releases");
    if (releases == embedded->end() || !releases->is_array())
        VAXON_THROW(std::runtime_error("Received invalid JSON"));

    const json *newest = nullptr;
    std::int64_t newestId = 0;
    for (const json &release : *releases) {
        if (!release.is_object())
            continue;
        const auto id = release.find("id");
        if (id == release.end() || !id->is_number_integer())
            continue;
        // The id as a signed 32-bit number, as the service numbers releases.
        const auto value = std::int64_t(std::int32_t(id->get<std::int64_t>()));
        if (!newest || value > newestId) {
            newest = &release;
            newestId = value;
        }
    }
    if (!newest)
        return std::nullopt;
    if (releases->size() > 1)
        SPDLOG_WARN("Multiple releases matched a version lookup (count={}); selecting release id {}", releases->size(),
                    newestId);
    return FirmwareMeta(*newest);
}
