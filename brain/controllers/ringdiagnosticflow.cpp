/*
 * Runs a two-step diagnostic: ring logs are downloaded through a downloader held weakly, then
 * uploaded by the cloud logger, and one outcome is reported. The nested observer turns downloader
 * events into this object's signals and passes the finished download to downloadEnded. The state
 * goes Idle, Downloading, Uploading, Idle, and each step's handlers act only in their own state. A
 * download error is kept until the upload ends, so uploading partial logs still ends in
 * processFailed.
 */
#include "controllers/ringdiagnosticflow.h"

#include "controllers/ringlogcloudlogger.h"
#include "logging.h"
#include "tracecontext.h"

#include <QDebug>

// The flow's ear on the downloader.
class RingDiagnosticFlow::DownloadObserver : public RingLogDownloaderObserver
{
public:
    explicit DownloadObserver(RingDiagnosticFlow &flow)
        : m_flow(flow)
    {
    }

    void downloadCancelled() override
    {
        emit m_flow.downloadingChanged();
        emit m_flow.connectionCancelled();
    }
    void downloadRequested() override { emit m_flow.downloadingChanged(); }
    void deviceConnecting(QString) override {}
    void downloadStarted() override {}
    void downloadProgressChanged(float) override { emit m_flow.downloadProgressChanged(); }
    // The result is moved on to the flow, which ignores it unless a download is running.
    void downloadFinished(DownloadResult result) override { m_flow.downloadEnded(std::move(result)); }

private:
    RingDiagnosticFlow &m_flow;
};

RingDiagnosticFlow::RingDiagnosticFlow(std::shared_ptr<RingLogDownloaderInterface> downloader,
                                       RingLogCloudLogger *cloudLogger, QObject *parent)
    : QObject(parent)
    , m_downloader(downloader)
    , m_cloudLogger(cloudLogger)
    , m_observer(std::make_shared<DownloadObserver>(*this))
{
    // The downloader receives the shared observer; the flow itself keeps only a weak reference to
    // the downloader.
    downloader->setObserver(m_observer);
    connect(cloudLogger, &RingLogCloudLogger::finished, this, &RingDiagnosticFlow::uploadFinished);
    connect(cloudLogger, &RingLogCloudLogger::uploadFailed, this, &RingDiagnosticFlow::uploadFailed);
    connect(cloudLogger, &RingLogCloudLogger::uploadPendingChanged, this, &RingDiagnosticFlow::uploadPendingChanged);
    connect(cloudLogger, &RingLogCloudLogger::uploadProgressChanged, this, &RingDiagnosticFlow::uploadProgressChanged);
}

RingDiagnosticFlow::~RingDiagnosticFlow() = default;

// A downloader that no longer exists reads as not downloading, with progress 0.
bool RingDiagnosticFlow::isDownloading() const
{
    const auto downloader = m_downloader.lock();
    return downloader && downloader->isDownloading();
}

float RingDiagnosticFlow::downloadProgress() const
{
    const auto downloader = m_downloader.lock();
    return downloader ? downloader->progress() : 0.0f;
}

bool RingDiagnosticFlow::isUploading() const
{
    return m_cloudLogger && m_cloudLogger->uploadPending();
}

float RingDiagnosticFlow::uploadProgress() const
{
    return m_cloudLogger ? m_cloudLogger->uploadProgress() : 0.0f;
}

// Starts only from Idle and clears the previous download error. With the downloader gone, the call
// returns and the flow stays Idle.
void RingDiagnosticFlow::start()
{
    qDebug() << __func__;
    if (m_state != Idle) {
        SPDLOG_ERROR("Attempting to start already started flow");
        return;
    }
    const auto downloader = m_downloader.lock();
    if (!downloader)
        return;
    m_state = Downloading;
    m_downloadError.reset();
    downloader->requestDownload();
}

// Cancelling a download returns to Idle before asking the downloader to stop, so a finished result
// arriving afterwards is ignored. An upload is only asked to cancel, and its end still comes
// through uploadFinished or uploadFailed.
void RingDiagnosticFlow::cancel()
{
    if (m_state == Downloading) {
        // The flow is free for a new start once the download is called off.
        m_state = Idle;
        if (const auto downloader = m_downloader.lock())
            downloader->cancelDownload();
    } else if (m_state == Uploading && m_cloudLogger) {
        m_cloudLogger->cancel();
    }
}

// Progress and downloading signals fire even for an ignored result. A result with an error is
// still uploaded, and the error is kept for the final message.
void RingDiagnosticFlow::downloadEnded(RingLogDownloaderObserver::DownloadResult result)
{
    emit downloadingChanged();
    emit downloadProgressChanged();
    if (m_state != Downloading)
        return;
    m_downloadError = result.error;
    m_state = Uploading;
    if (m_cloudLogger)
        m_cloudLogger->start(result.serialNumber, result.logs, result.firmwareRevision);
}

void RingDiagnosticFlow::uploadFinished()
{
    if (m_state != Uploading)
        return;
    // Takes the stored error and clears it, so the next flow starts clean.
    const std::optional<Error> downloadError = std::exchange(m_downloadError, std::nullopt);
    m_state = Idle;
    if (downloadError)
        emit processFailed(tr("Could not download all logs from the Ring but some has been uploaded: %1")
                               .arg(downloadError->text(), 0, QLatin1Char(' ')));
    else
        emit processFinished();
}

// When the download also failed, the message names the download error rather than the upload's.
void RingDiagnosticFlow::uploadFailed(Error error)
{
    if (m_state != Uploading)
        return;
    const std::optional<Error> downloadError = std::exchange(m_downloadError, std::nullopt);
    m_state = Idle;
    if (downloadError)
        emit processFailed(tr("Some data could not be downloaded from the Ring and network error occurred: %1")
                               .arg(downloadError->text(), 0, QLatin1Char(' ')));
    else
        emit processFailed(tr("Error occurred during network upload: %1").arg(error.text(), 0, QLatin1Char(' ')));
}
