/*
 * Runs the bug-report flow. It collects the application log and stored ring logs into a
 * web-service request, tracks user files to attach, optionally downloads and translates a fresh
 * ring log and stores it, and uploads. m_sentRows holds the store rows the current request
 * carries, so that only those are removed after a successful upload. construct must run once the
 * object is owned by a std::shared_ptr, because it calls shared_from_this.
 */
#include "controllers/bugreportcontroller.h"

#include "app.h"
#include "connectors/taskconnectors.h"
#include "controllers/issuereport.h"
#include "controllers/ringlogdownloader.h"
#include "crashdumpsink.h"
#include "logging.h"
#include "models/ringlogsqldatabase.h"
#include "ring.h"
#include "ringbluetooth.h"
#include "tracecontext.h"
#include "webservice/asyncreply.h"
#include "webservice/logtranslator.h"
#include "webservice/reportissuemodel.h"
#include "webservice/reportissuewebservice.h"

#include <QFile>
#include <QPointer>

#include <exception>

// Uses the process-wide shared ring log store.
BugReportController::BugReportController(Status &status, vaxon::Ring &ring, App &app, Brain &brain)
    : BugReportController(status, ring, app, brain, RingLogSqlDatabase::shared())
{
}

BugReportController::BugReportController(Status &status, vaxon::Ring &ring, App &app, Brain &brain,
                                         std::shared_ptr<RingLogSqlDatabase> store)
    : Controller(Constants::ControllerIdInternal::BugReport, status, ring, app, brain)
    , m_store(std::move(store))
{
    VAXON_TRACE_SCOPE();
    m_client = std::make_shared<ReportIssueWebService>(app.accountStore(), createNetworkAccessManager());
    m_connector = std::make_shared<LoggingConnector>(app, ring);
    m_connector->baseConstruct();
    m_downloader = RingLogDownloader::create(m_connector);
    m_attachments = new ReportIssueModel(this);

    connect(m_connector.get(), &RingConnector::connectorStateChanges, this,
            &BugReportController::updateConnectionInProgress);
    ReportIssueWebService *client = m_client.get();
    connect(client, &ReportIssueWebServiceInterface::uploadProgressChanged, this,
            [this, client] { m_uploadProgress = client->uploadProgress(); });
    connect(client, &ReportIssueWebServiceInterface::uploadFailed, this, &BugReportController::uploadFailedWith);
    connect(client, &ReportIssueWebServiceInterface::uploadFinished, this, &BugReportController::uploadSucceeded);
    // The error reason follows the client's own value through a binding.
    m_errorReason.setBinding([client] { return client->bindableErrorReason().value(); });
    bindClientEmail();
}

BugReportController::~BugReportController()
{
    // A translation still running is cancelled so its callback does no work.
    if (m_translation)
        m_translation->cancel();
    // Drops every connection from the client to this object, as m_client is a shared_ptr whose
    // client may be held beyond this destructor.
    m_client->disconnect(this);
}

void BugReportController::construct()
{
    ReportIssueWebService *client = m_client.get();
    m_issueId.setBinding([client] { return client->bindableIssueId().value(); });
    attachConnector(this, m_connector.get(), &m_app);
    // The downloader holds only a weak reference, so it never keeps this controller alive.
    m_downloader->setObserver(std::weak_ptr<RingLogDownloaderObserver>(shared_from_this()));
}

QAbstractListModel *BugReportController::reportAttachments() const
{
    return m_attachments;
}

void BugReportController::bindClientEmail()
{
    // The client's reset drops the binding with the address: tie it again.
    m_client->bindableEmail().setBinding([this] { return m_email.value(); });
}

void BugReportController::setLastError(const Error &error)
{
    if (error == m_lastError)
        return;
    m_lastError = error;
    emit lastErrorChanged();
}

void BugReportController::updateConnectionInProgress()
{
    // True only while a download is active and the connector's state is at or below Discovering in
    // enum order; once it passes Discovering, this turns false.
    m_connectionInProgress = m_downloadActive.value() && m_connector->connectorState() <= RingConnector::Discovering;
}

std::shared_ptr<ReportIssueMediaItem> BugReportController::ringLogItem(const RingLogRecord &record) const
{
    const QByteArray translated = record.translatedLog();
    // The label tells whether a translation exists, and the size counts raw and translated bytes
    // together.
    const QString name = translated.isEmpty() ? tr("Raw ring logs") : tr("Ring logs");
    return ReportIssueMediaItem::make(false, name, record.created.toString(Qt::TextDate), QUrl(),
                                      record.logContents().size() + translated.size());
}

void BugReportController::beginBugReport()
{
    VAXON_TRACE_SCOPE();
    m_issueDescription = QString();
    m_email = QString();
    m_attachments->clearItems();
    // Starts from an empty request: whatever an earlier flow queued and did
    // not send is dropped, so nothing goes out twice.
    m_client->reset();
    bindClientEmail();
    m_userFiles.clear();
    m_userFileOrder.clear();
    m_sentRows.clear();
    setLastError(Error());

    if (m_app.isPaired()) {
        m_client->setRingMac(m_ring.bluetooth()->macAddress());
        m_client->setFirmwareVersion(QString::fromUtf8(m_ring.firmwareRevision()));
    }
    QMap<QString, QString> tags;
    tags.insert(QStringLiteral("title"), QStringLiteral("Support request"));
    // QMap::insert replaces, so a metadata entry named title overrides the default above.
    for (const auto &[key, value] : ReportMetadata())
        tags.insert(key, value);

    QList<std::shared_ptr<ReportIssueMediaItem>> items;
    const QByteArray appLog = crashdumpSnapshot();
    m_client->addLogs(appLog);
    items.append(ReportIssueMediaItem::make(false, tr("Application logs"), QString(), QUrl(), appLog.size()));
    int64_t count = 0;
    // A failing count leaves count at 0, so the report carries no stored ring logs.
    try {
        count = m_store->countRecords();
    } catch (const std::exception &exception) {
        // The report goes without stored ring logs rather than not at all.
        SPDLOG_ERROR("Stored ring logs left out of the report: {}", exception.what());
    }
    // A record that fails to load is skipped alone, and its row is not added to m_sentRows, so it
    // is never removed after upload.
    for (int64_t index = 0; index < count; ++index) {
        try {
            const RingLogRecord record = m_store->query(index);
            m_client->addRingLog(record);
            m_sentRows.append(record.rowId);
            items.append(ringLogItem(record));
        } catch (const std::exception &exception) {
            SPDLOG_ERROR("Stored ring log {} left out of the report: {}", index, exception.what());
        }
    }
    m_attachments->setItems(items);
    m_client->setTags(tags);
}

void BugReportController::closeBugReport()
{
    stopLogDownload();
    m_client->cancelUpload();
    m_client->reset();
    // The abandoned report's ring logs stay stored for the next one.
    m_sentRows.clear();
    bindClientEmail();
    m_attachments->clearItems();
}

void BugReportController::commitIssueDescription()
{
    m_client->setDescription(m_issueDescription.value());
}

void BugReportController::appendUrl(QUrl url)
{
    // Adding the same URL twice is ignored. The file is opened only to check it is readable and to
    // read its size.
    if (m_userFiles.contains(url))
        return;
    QFile file(url.toLocalFile());
    if (!file.open(QIODevice::ReadOnly)) {
        SPDLOG_ERROR("Could not open {}", url.toString());
        return;
    }
    m_attachments->appendItem(ReportIssueMediaItem::make(true, file.fileName(), tr("User media"), url, file.size()));
    m_userFiles.insert(url);
    m_userFileOrder.append(url);
}

void BugReportController::removeUrl(QUrl url)
{
    if (!m_userFiles.contains(url))
        return;
    m_attachments->removeItemByUrl(url);
    m_userFiles.remove(url);
    // The ordered list shadows the set, so uploads follow the order files were added.
    m_userFileOrder.removeAll(url);
}

void BugReportController::commitToUpload()
{
    // Files no longer readable at commit are skipped without a message. Each opened QFile is
    // handed over to the client.
    for (const QUrl &url : std::as_const(m_userFileOrder)) {
        auto file = std::make_unique<QFile>(url.toLocalFile());
        if (!file->open(QIODevice::ReadOnly))
            continue;
        const QString path = file->fileName();
        m_client->addFile(path, std::move(file));
    }
}

void BugReportController::startLogUpload()
{
    m_client->upload();
}

void BugReportController::cancelLogUpload()
{
    m_client->cancelUpload();
}

void BugReportController::startLogDownload()
{
    SPDLOG_INFO("Start log download");
    try {
        m_downloader->requestDownload();
    } catch (const std::exception &exception) {
        // The pages never start a second download; one that does is ignored.
        SPDLOG_WARN("Log download not started: {}", exception.what());
    }
}

void BugReportController::stopLogDownload()
{
    SPDLOG_INFO("Stop log download");
    // A pending translation is cancelled and dropped, so its result never reaches the report.
    m_downloader->cancelDownload();
    if (m_translation) {
        m_translation->cancel();
        m_translation.reset();
    }
}

void BugReportController::ringLogDeviceChosen(QString deviceName)
{
    m_connector->discoveryDialogItemChosen(deviceName);
}

void BugReportController::downloadCancelled() {}

void BugReportController::downloadRequested()
{
    m_downloadActive = true;
    updateConnectionInProgress();
}

void BugReportController::deviceConnecting(QString) {}

void BugReportController::downloadStarted() {}

void BugReportController::downloadProgressChanged(float)
{
    // The argument is unused; the progress is read back from the downloader.
    m_downloadProgress = m_downloader->progress();
}

void BugReportController::attachRingLog(const RingLogRecord &record)
{
    // The row just written is the newest one: remember it, so that only the
    // logs this request carries leave the store after the upload. A store
    // that fails keeps nothing; the report still carries the log.
    try {
        m_store->append(record);
        const int64_t count = m_store->countRecords();
        if (count > 0)
            m_sentRows.append(m_store->query(count - 1).rowId);
    } catch (const std::exception &exception) {
        SPDLOG_ERROR("Downloaded ring log not kept in the store: {}", exception.what());
    }
    m_client->addRingLog(record);
    m_attachments->appendItem(ringLogItem(record));
}

void BugReportController::downloadFinished(DownloadResult result)
{
    // Results arriving when no download was requested, or after one finished, are ignored.
    if (!m_downloadActive.value())
        return;
    m_downloader->cancelDownload();
    if (!result.logs.isEmpty()) {
        QPointer<BugReportController> self(this);
        // The controller may be destroyed before the translation answers, so the callback checks
        // self. It captures the result by value.
        m_translation = LogTranslatorInterface::performTranslation(
            result.logs, result.firmwareRevision,
            [self, result](std::variant<Error, QByteArray> translation) {
                if (!self)
                    return;
                // The download counts as active until the translation answers, so the connection
                // indicator follows the whole process.
                self->m_downloadActive = false;
                self->updateConnectionInProgress();
                self->m_translation.reset();
                RingLogRecord record;
                record.created = QDateTime::currentDateTimeUtc();
                record.setRingSerial(result.serialNumber);
                record.setFirmwareRevision(result.firmwareRevision);
                record.setLogContents(result.logs);
                if (auto *text = std::get_if<QByteArray>(&translation))
                    record.setTranslatedLog(*text);
                else
                    SPDLOG_ERROR("Could not translate log: {}", std::get<Error>(translation));
                self->attachRingLog(record);
                emit self->logDownloadFinished();
            },
            [] { return new VaxonLogTranslatorInterface(createNetworkAccessManager()); });
        return;
    }
    m_downloadActive = false;
    updateConnectionInProgress();
    if (result.error) {
        setLastError(*result.error);
        QString reason;
        // Only the two ring-search errors get their own text; every other code reads as a
        // Bluetooth error.
        switch (result.error->errorCode()) {
        case VaxonError::NoRingFound: reason = tr("No device found"); break;
        case VaxonError::RingNotFound: reason = tr("Ring not found"); break;
        default: reason = tr("Bluetooth error"); break;
        }
        emit logDownloadFailed(reason);
        return;
    }
    // No logs and no error: the download ends with nothing attached.
    emit logDownloadFinished();
}

void BugReportController::uploadFailedWith(const Error &error)
{
    setLastError(error);
    emit issueReportFailed();
}

void BugReportController::uploadSucceeded(bool finished)
{
    // Exactly the ring logs that went out leave the store; logs written
    // meanwhile by others stay.
    for (const int64_t row : std::exchange(m_sentRows, {})) {
        try {
            m_store->removeRecord(row);
        } catch (const std::exception &exception) {
            SPDLOG_ERROR("Sent ring log {} not removed from the store: {}", row, exception.what());
        }
    }
    // When finished is false, the stored logs are still removed, but no completion is signalled.
    if (finished)
        emit issueReportFinished();
}
