/*
 * Turns a fetched firmware record into a downloaded image. firmwareMetaFetched checks the record,
 * replaces the loader, routes the loader's progress and finish signals here and starts the load by
 * the record's id. imageDownloadFinished then pairs the stored record with the loader's standard
 * image, or reports an Error. downloadProgress reads straight through to whichever loader is
 * current.
 */
#include "components/firmwaredownloadercomponent.h"

#include "logging.h"
#include "tracecontext.h"
#include "webservice/releaseimageloader.h"

#include <QCoreApplication>

FirmwareDownloaderComponent::FirmwareDownloaderComponent(QObject *parent)
    : QObject(parent)
{
}

FirmwareDownloaderComponent::~FirmwareDownloaderComponent() = default;

float FirmwareDownloaderComponent::downloadProgress() const
{
    // Reads 0 until the first valid record creates a loader; a null record later keeps the earlier
    // loader, so its progress still shows.
    return m_loader ? m_loader->downloadProgress() : 0.0f;
}

void FirmwareDownloaderComponent::firmwareMetaFetched(const FirmwareMeta &meta)
{
    VAXON_TRACE_SCOPE();
    SPDLOG_INFO("Firmware meta is {}", meta);
    // A null record starts nothing: any earlier loader and stored record stay in place, and only
    // the failure signal goes out.
    if (meta.isNull()) {
        SPDLOG_ERROR("Could not download image ?");
        emit downloadFailed(Error(VaxonErrorCodes::VaxonError::NetworkError,
                                  QCoreApplication::translate("FirmwareDownloaderComponent",
                                                              "Could not request firmware information"),
                                  QString()));
        return;
    }
    // The previous loader goes with its connections: its late answer is not heard.
    m_loader = std::make_shared<ReleaseImageLoader>();
    connect(m_loader.get(), &ReleaseImageLoader::downloadProgressChanged, this,
            &FirmwareDownloaderComponent::downloadProgressChanged);
    connect(m_loader.get(), &ReleaseImageLoader::imageDownloadFinished, this,
            &FirmwareDownloaderComponent::imageDownloadFinished);
    // Stored before the load starts, so a finish reported during loadReleaseVersion would already
    // find this record.
    m_meta = meta;
    m_loader->loadReleaseVersion(false, meta.id());
}

void FirmwareDownloaderComponent::imageDownloadFinished()
{
    VAXON_TRACE_SCOPE();
    // Both no loader and no standard image lead into the failure path below.
    const std::optional<FirmwareImage> image = m_loader ? m_loader->standardImage() : std::nullopt;
    // Taken and cleared: a second finish without a new record pairs with a null record.
    const FirmwareMeta meta = std::exchange(m_meta, FirmwareMeta());
    if (image) {
        SPDLOG_INFO("Finished download of image {} with meta {}", *image, meta);
        emit downloadFinished(meta, *image);
        return;
    }
    SPDLOG_ERROR("Could not acquire image ?");
    // A download the computer could not keep says so; anything else reads as
    // the network's failure.
    if (const std::optional<Error> error = m_loader ? m_loader->lastError() : std::optional<Error>();
        error && error->errorCode() == VaxonErrorCodes::VaxonError::StorageError) {
        emit downloadFailed(*error);
        return;
    }
    emit downloadFailed(Error(VaxonErrorCodes::VaxonError::NetworkError,
                              QCoreApplication::translate("FirmwareDownloaderComponent", "Image download failed"),
                              QString()));
}
