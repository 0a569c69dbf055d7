#pragma once

#include "error.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

// What a controller hears of a ring-log download. Every call arrives on the
// GUI thread.
class RingLogDownloaderObserver
{
public:
    struct DownloadResult
    {
        // Every byte received, in order; after a failure the part received so far.
        QByteArray logs;
        // Of the ring, taken when it connected (empty if it never did).
        QByteArray serialNumber;
        QByteArray firmwareRevision;
        // Set when the download failed.
        std::optional<Error> error;
    };

    virtual ~RingLogDownloaderObserver();

    virtual void downloadCancelled() = 0;
    virtual void downloadRequested() = 0;
    virtual void deviceConnecting(QString deviceName) = 0;
    virtual void downloadStarted() = 0;
    // Only when the value differs from the previous one.
    virtual void downloadProgressChanged(float progress) = 0;
    virtual void downloadFinished(DownloadResult result) = 0;
};

// Fetches the log buffer of a ring.
class RingLogDownloaderInterface
{
public:
    virtual ~RingLogDownloaderInterface();

    virtual void setObserver(std::weak_ptr<RingLogDownloaderObserver> observer) = 0;
    virtual bool isDownloading() const = 0;
    // 0.0 to 1.0.
    virtual float progress() const = 0;
    // Throws std::invalid_argument while a download runs or without a living observer.
    virtual void requestDownload() = 0;
    virtual void cancelDownload() = 0;
};
