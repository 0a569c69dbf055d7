#pragma once

#include "controllers/ringlogdownloaderinterface.h"

#include <QObject>
#include <QPointer>

#include <memory>
#include <optional>

class RingLogCloudLogger;

// Runs a ring diagnosis for the pages: downloads the ring's log, then has it
// translated and uploaded, and ends with one signal that says which half went
// wrong, if any. A partial download is uploaded all the same.
//
// The flow neither owns the downloader nor the cloud logger; it becomes the
// downloader's observer and follows both through their signals and calls.
class RingDiagnosticFlow : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isDownloading READ isDownloading NOTIFY downloadingChanged)
    Q_PROPERTY(float downloadProgress READ downloadProgress NOTIFY downloadProgressChanged)
    Q_PROPERTY(bool isUploading READ isUploading NOTIFY uploadPendingChanged)
    Q_PROPERTY(float uploadProgress READ uploadProgress NOTIFY uploadProgressChanged)

public:
    enum FlowState { Idle = 0, Downloading = 1, Uploading = 2 };

    // Makes the flow the downloader's observer.
    RingDiagnosticFlow(std::shared_ptr<RingLogDownloaderInterface> downloader, RingLogCloudLogger *cloudLogger,
                       QObject *parent = nullptr);
    ~RingDiagnosticFlow() override;

    bool isDownloading() const;
    float downloadProgress() const;
    bool isUploading() const;
    float uploadProgress() const;
    FlowState flowState() const { return m_state; }

public slots:
    void start();
    void cancel();
    void uploadFinished();
    void uploadFailed(Error error);

signals:
    void downloadingChanged();
    void downloadProgressChanged();
    void processFinished();
    void processFailed(QString message);
    void uploadPendingChanged();
    void uploadProgressChanged();
    void connectionCancelled();

private:
    class DownloadObserver;

    void downloadEnded(RingLogDownloaderObserver::DownloadResult result);

    FlowState m_state = Idle;
    std::optional<Error> m_downloadError;
    std::weak_ptr<RingLogDownloaderInterface> m_downloader;
    QPointer<RingLogCloudLogger> m_cloudLogger;
    std::shared_ptr<DownloadObserver> m_observer;
};
