/*
 * Downloads a firmware image, or a binary blob found by hash, through ReleaseRequesters and keeps
 * the outcome for its users. Each load goes through beginRequest, which bumps m_requestCounter and
 * resets state, and then loadNormal. loadNormal starts the request, binds m_downloadProgress to
 * the reply's progress and passes a callback tagged with the request number to finished().
 * finished() drops any answer whose number is no longer current, which is how cancelled, replaced
 * and cleared requests are ignored.
 */
#include "webservice/releaseimageloader.h"

#include "logging.h"
#include "tracecontext.h"
#include "webservice/fotametaloader.h"
#include "webservice/releaserequesters.h"

#include <QPointer>

#include <spdlog/fmt/bin_to_hex.h>


ReleaseImageLoader::ReleaseImageLoader(QObject *parent)
    : QObject(parent)
{
}

ReleaseImageLoader::~ReleaseImageLoader()
{
    // The callback's QPointer guard also keeps a late answer from reaching a destroyed loader.
    if (m_reply)
        m_reply->cancel();
}

void ReleaseImageLoader::cancelReply()
{
    if (auto reply = std::exchange(m_reply, nullptr))
        reply->cancel();
}

void ReleaseImageLoader::beginRequest()
{
    if (m_reply) {
        cancelReply();
        m_releaseId = -1;
    }
    // Any callback still pending for an earlier request now carries a stale number, and finished()
    // ignores it.
    ++m_requestCounter;
    setProgressReported(0.0f); // also ends a binding to the old reply
    m_loadInProgress = true;
    emit loadInProgressChanged();
    m_image.reset();
    m_lastError.reset();
    emit imageMetaDataChanged();
}

void ReleaseImageLoader::setProgressReported(float value)
{
    // The bindable reports only real changes; every step reports once.
    const bool changes = m_downloadProgress.value() != value;
    m_downloadProgress.setValue(value);
    if (!changes)
        emit downloadProgressChanged();
}

void ReleaseImageLoader::loadReleaseVersion(bool allowMfg, int releaseId)
{
    VAXON_TRACE_SCOPE();
    SPDLOG_INFO("Load release image. Allow MFG={}, image ID {}", allowMfg, releaseId);
    beginRequest();
    m_releaseId = releaseId;
    m_hash.clear();
    m_dataType = -1;
    loadNormal(m_requestCounter);
}

void ReleaseImageLoader::loadBinaryBlob(const QString &hash, int dataType)
{
    VAXON_TRACE_SCOPE();
    SPDLOG_INFO("Load binary blob. Hash={}, data type={}", hash, dataType);
    beginRequest();
    m_releaseId = -1;
    m_hash = hash;
    m_dataType = dataType;
    loadNormal(m_requestCounter);
}

void ReleaseImageLoader::loadNormal(std::uint64_t requestNumber)
{
    int type = FotaMetaLoader::firmwareFileType();
    const QString name = objectName();
    // The loader's objectName picks the image type, so bootloader and secure-element loaders need
    // no separate code.
    if (name == QLatin1String(BootloaderLoaderName)) {
        type = BootloaderImageType;
        SPDLOG_INFO("Using bootloader image type (23) for BootloaderImageLoader");
    } else if (name == QLatin1String(SecureElementLoaderName)) {
        type = SecureElementImageType;
        SPDLOG_INFO("Using secure element image type (25) for SecureElementImageLoader");
    }

    // The callback may outlive this object, so it holds only a QPointer and the request number.
    QPointer<ReleaseImageLoader> guard(this);
    auto done = [guard, requestNumber](std::variant<Error, FirmwareImage> result) {
        VAXON_TRACE_SCOPE();
        if (guard)
            guard->finished(requestNumber, std::move(result));
    };
    ReleaseRequesters *client = ReleaseRequesters::instance();
    if (m_hash.isEmpty()) {
        SPDLOG_INFO("Loading release image with ID={}, type={}", m_releaseId, type);
        m_reply = client ? client->requestFirmware({type, m_releaseId}, done) : nullptr;
    } else {
        SPDLOG_INFO("Loading binary blob hash={} with data type={}", m_hash, m_dataType);
        m_reply = client ? client->requestBinaryBlob(m_hash, m_dataType, done) : nullptr;
    }
    // A weak pointer keeps the binding from holding the reply alive; once the reply is gone,
    // progress reads 0.
    std::weak_ptr<AsyncReply> reply = m_reply;
    m_downloadProgress.setBinding([reply] {
        const auto held = reply.lock();
        return held ? held->bindableProgress().value() : 0.0f;
    });
}

void ReleaseImageLoader::finished(std::uint64_t requestNumber, std::variant<Error, FirmwareImage> result)
{
    // Clearing and each new load increment the counter first, so only the newest request's answer
    // gets through.
    if (requestNumber != m_requestCounter)
        return; // a newer request or a clear came in between

    if (auto *image = std::get_if<FirmwareImage>(&result)) {
        m_image = *image;
        const QByteArray head = image->data.left(32);
        SPDLOG_INFO("Successfully loaded release image, size={} bytes, first 32 bytes: {:sn}", image->size(),
                    spdlog::to_hex(head.cbegin(), head.cend()));
        m_loadInProgress = false;
        setProgressReported(1.0f);
        emit imageMetaDataChanged();
    } else {
        const Error &error = std::get<Error>(result);
        SPDLOG_ERROR("Failed to load release image: {}", error.toString());
        m_lastError = error;
        // A failure also forgets which image was asked for, so the loader ends up as if nothing
        // had been loaded except for m_lastError.
        m_reply.reset();
        m_loadInProgress = false;
        m_releaseId = -1;
        m_dataType = -1;
        m_hash.clear();
        setProgressReported(0.0f);
    }
    emit loadInProgressChanged();
    emit imageDownloadFinished();
    // Both outcomes end with progress at 1.0. On failure the value passes through 0.0 first, so
    // each step is reported.
    setProgressReported(1.0f);
}

void ReleaseImageLoader::clearReleaseVersion()
{
    VAXON_TRACE_SCOPE();
    SPDLOG_INFO("clearReleaseVersion");
    // Incremented before the cancel, so any answer that still arrives is dropped by finished().
    ++m_requestCounter;
    cancelReply();
    m_loadInProgress = false;
    m_image.reset();
    m_lastError.reset();
    m_releaseId = -1;
    m_dataType = -1;
    m_hash.clear();
    setProgressReported(0.0f);
    emit loadInProgressChanged();
    emit imageMetaDataChanged();
}
