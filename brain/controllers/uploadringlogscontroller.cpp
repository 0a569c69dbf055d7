/*
 * Runs one pass that downloads a ring log and uploads it, plus an optional live log stream.
 * Observers receives the downloader's callbacks and moves the controller from Connecting through
 * DownloadingLogs to UploadingLogs, then hands the logs to the cloud logger. The logger's finished
 * or failed signal brings the controller back to Nothing. Progress is a binding that follows the
 * download or upload figure depending on the state. Stream messages go through streamInfo and
 * streamError, which do nothing while no live stream is connected.
 */
#include "controllers/uploadringlogscontroller.h"

#include "app.h"
#include "brain.h"
#include "connectors/taskconnectors.h"
#include "controllers/liveringlogstream.h"
#include "controllers/ringlogcloudlogger.h"
#include "controllers/ringlogdownloader.h"
#include "logging.h"
#include "models/ringlogsqldatabase.h"
#include "ring.h"
#include "connectorring.h"
#include "tracecontext.h"
#include "webservice/asyncreply.h"
#include "webservice/dashboardloggerwebservice.h"
#include "webservice/dashboardpropertyprovider.h"
#include "webservice/logtranslator.h"

#include <stdexcept>

// The controller's ear on the downloader.
class UploadRingLogsController::Observers : public RingLogDownloaderObserver
{
public:
    // Holds a plain reference, so it must not outlive the controller, which keeps it in
    // m_observer.
    explicit Observers(UploadRingLogsController &controller)
        : c(controller)
    {
    }

    void downloadCancelled() override {}

    void downloadRequested() override
    {
        c.streamInfo(QStringLiteral("Searching for ring..."));
        c.m_statusString = QStringLiteral("Searching for ring");
        // When the app has no paired ring, the page is asked to show the device chooser, and the
        // choice comes back through ringLogDeviceChosen.
        if (!c.m_ring->isAppPaired())
            emit c.switchToDevicePage();
    }

    void deviceConnecting(QString deviceName) override
    {
        c.m_statusString = QStringLiteral("Connecting to: %1").arg(deviceName);
        c.streamInfo(QStringLiteral("Connecting to %1").arg(deviceName));
    }

    void downloadStarted() override
    {
        c.m_state = DownloadingLogs;
        c.m_statusString = QStringLiteral("Downloading ...");
        c.streamInfo(QStringLiteral("Downloading logs..."));
        // Revision and serial are read when the download starts, so they describe the ring that
        // actually connected.
        c.m_firmwareRevision = c.m_ring->firmwareRevision();
        c.m_serialNumber = c.m_ring->serialNumber().toUtf8();
        c.streamInfo(QStringLiteral("Firmware revision: %1").arg(QString::fromUtf8(c.m_firmwareRevision)));
        c.streamInfo(QStringLiteral("Serial number: %1").arg(QString::fromUtf8(c.m_serialNumber.value())));
    }

    void downloadProgressChanged(float progress) override { c.m_downloadProgress = progress; }

    void downloadFinished(DownloadResult result) override
    {
        // Only an error with no logs fails the pass: logs that arrived together with an error are
        // still uploaded.
        if (result.error && result.logs.isEmpty()) {
            c.streamError(QStringLiteral("Download failed: %1").arg(result.error->toString()));
            c.setLastError(*result.error);
            c.m_state = Nothing;
            c.m_statusString = QStringLiteral("Failed");
            return;
        }
        c.streamInfo(QStringLiteral("Uploading logs..."));
        c.m_state = UploadingLogs;
        c.m_statusString = QStringLiteral("Uploading log ...");
        // The upload takes serial and revision from the result, not the values read at
        // downloadStarted.
        c.m_cloudLogger->start(result.serialNumber, result.logs, result.firmwareRevision);
    }

private:
    UploadRingLogsController &c;
};

namespace {

// Throws if the application or brain is missing, so the delegating constructor cannot proceed
// without them.
std::shared_ptr<ConnectorRing> primaryRing()
{
    App *app = App::instance();
    Brain *brain = Brain::instance();
    if (!app || !brain)
        throw std::logic_error("UploadRingLogsController needs the application and its primary ring");
    return ConnectorRing::of(brain->ring(), *app);
}

} // namespace

UploadRingLogsController::UploadRingLogsController(QObject *parent)
    : UploadRingLogsController(primaryRing(),
                               std::make_shared<DashboardLoggerWebService>(App::instance()->accountStore()),
                               RingLogSqlDatabase::shared(),
                               std::make_shared<VaxonLogTranslatorInterface>(createNetworkAccessManager()), parent)
{
}

UploadRingLogsController::UploadRingLogsController(std::shared_ptr<ConnectorRing> ring,
                                                   std::shared_ptr<CloudLoggerInterface> uploadService,
                                                   std::shared_ptr<RingLogDatabaseInterface> store,
                                                   std::shared_ptr<LogTranslatorInterface> translator, QObject *parent)
    : QObject(parent)
    , m_ring(std::move(ring))
    , m_uploadService(std::move(uploadService))
{
    VAXON_TRACE_SCOPE();
    m_statusString = QStringLiteral("Disconnected");
    // The connector is built and base-constructed before the downloader, which is created over it.
    m_connector = std::make_shared<LoggingConnector>(m_ring);
    m_connector->baseConstruct();
    m_downloader = RingLogDownloader::create(m_connector);
    m_observer = std::make_shared<Observers>(*this);
    m_downloader->setObserver(m_observer);
    m_cloudLogger = std::make_unique<RingLogCloudLogger>(m_uploadService, std::move(store), std::move(translator));

    // The queued finish and failure handlers run on a later event-loop pass, after the emitting
    // call returns. logProcessing is direct, so each translated chunk is streamed at once.
    connect(m_cloudLogger.get(), &RingLogCloudLogger::finished, this, &UploadRingLogsController::logUploadFinished,
            Qt::QueuedConnection);
    connect(m_cloudLogger.get(), &RingLogCloudLogger::uploadFailed, this, &UploadRingLogsController::logUploadFailed,
            Qt::QueuedConnection);
    connect(m_cloudLogger.get(), &RingLogCloudLogger::logProcessing, this, &UploadRingLogsController::streamLines,
            Qt::DirectConnection);
    RingLogCloudLogger *cloud = m_cloudLogger.get();
    connect(cloud, &RingLogCloudLogger::uploadProgressChanged, this,
            [this, cloud] { m_uploadProgress = cloud->uploadProgress(); });
    // Example: in DownloadingLogs with download progress 0.4, progress reads 0.4. In UploadingLogs
    // it follows the upload figure, and in Nothing or Connecting it reads 0.
    m_progress.setBinding([this] {
        switch (m_state.value()) {
        case DownloadingLogs: return m_downloadProgress.value();
        case UploadingLogs: return m_uploadProgress.value();
        case Nothing:
        case Connecting: break;
        }
        return 0.0f;
    });
    m_cloudLogger->setSkipFailedUploads(true);
}

UploadRingLogsController::~UploadRingLogsController()
{
    // The stream's destructor takes its copy off the application log.
    m_stream.reset();
}

RingConnector *UploadRingLogsController::connector() const
{
    return m_connector.get();
}

void UploadRingLogsController::setLastError(const Error &error)
{
    // Equal errors emit nothing, so clearing at each start signals only when an error was showing.
    if (error == m_lastError)
        return;
    m_lastError = error;
    emit lastErrorChanged();
}

void UploadRingLogsController::streamInfo(const QString &text)
{
    if (m_stream)
        m_stream->logger().info("{}", text.toStdString());
}

void UploadRingLogsController::streamError(const QString &text)
{
    if (m_stream)
        m_stream->logger().error("{}", text.toStdString());
}

void UploadRingLogsController::downloadLogs()
{
    VAXON_TRACE_SCOPE();
    // Only the Nothing state accepts a press; during any running pass it is ignored.
    if (m_state.value() != Nothing)
        return;
    // A download of an earlier pass may still be winding down after a
    // cancel: the press is refused rather than stacked on it.
    if (m_downloader->isDownloading()) {
        SPDLOG_WARN("Ring log download refused: the previous download is still ending");
        setLastError(Error(VaxonError::GeneralError, tr("The previous download is still ending"), QString()));
        return;
    }
    setLastError(Error());
    // On an exception the state returns to Nothing, so the next press is accepted again.
    m_state = Connecting;
    try {
        m_downloader->requestDownload();
    } catch (const std::exception &exception) {
        SPDLOG_ERROR("Caught exception: {}", exception.what());
        m_state = Nothing;
        setLastError(Error(VaxonError::GeneralError, tr("The download could not start"),
                           QString::fromUtf8(exception.what())));
    }
}

void UploadRingLogsController::logUploadFinished()
{
    // The end of a cancelled pass's upload does not end a pass started since.
    if (m_state.value() != UploadingLogs)
        return;
    m_state = Nothing;
    streamInfo(QStringLiteral("Upload finished"));
    m_statusString = QStringLiteral("Log upload finished");
}

void UploadRingLogsController::logUploadFailed(Error error)
{
    // Same rule as logUploadFinished: a failure from a cancelled pass is dropped.
    if (m_state.value() != UploadingLogs)
        return;
    setLastError(error);
    m_state = Nothing;
    streamError(QStringLiteral("Upload failed: %1").arg(error.toString()));
    m_statusString = QStringLiteral("Log upload failed");
}

void UploadRingLogsController::streamLines(QByteArray translatedText)
{
    if (!m_stream)
        return;
    // QByteArray::split keeps empty parts, so a trailing newline still writes one empty line.
    for (const QByteArray &line : translatedText.split('\n'))
        m_stream->logger().info("{}", line.toStdString());
}

void UploadRingLogsController::cancelWithReason(QString)
{
    // With no pass running, neither the connector nor the page is touched.
    if (m_state.value() == Nothing)
        return;
    // A download that is still ending after this is caught by the isDownloading check in
    // downloadLogs.
    m_connector->disconnectFromDevice();
    m_downloader->cancelDownload();
    // A running upload stops after its current chunk; the log stays stored.
    m_cloudLogger->cancel();
    m_state = Nothing;
    emit switchToMainPage();
}

void UploadRingLogsController::ringLogDeviceChosen(QString deviceName)
{
    m_connector->discoveryDialogItemChosen(deviceName);
    emit switchToMainPage();
}

void UploadRingLogsController::clearLogDb()
{
    m_cloudLogger->clearLogs();
}

void UploadRingLogsController::connectLogger()
{
    VAXON_TRACE_SCOPE();
    // "localhost:9000" gives port 9000, and "localhost:abc" gives port 0. "localhost" or "a:b:c"
    // has the wrong number of parts and is rejected.
    const QStringList parts = loggerAddress().split(QLatin1Char(':'), Qt::KeepEmptyParts);
    if (parts.size() != 2) {
        emit loggerError(tr("Invalid address"));
        return;
    }
    const int port = parts.at(1).toInt(); // 0 when it is not a number
    const std::string host = parts.at(0).toStdString();
    std::unique_ptr<LiveRingLogStream> stream;
    try {
        stream = std::make_unique<LiveRingLogStream>(host, port, includeAppLogs());
    } catch (const std::exception &e) {
        emit loggerError(QString::fromUtf8(e.what()));
        return;
    }
    // A new stream replaces a running one.
    m_stream = std::move(stream);
    // Set only on success; a failed attempt leaves any earlier stream running.
    m_loggerConnected = true;
}

void UploadRingLogsController::disconnectLogger()
{
    // The unique pointer is the stream's sole owner, so this destroys it.
    m_stream.reset();
    m_loggerConnected = false;
}
