/*
 * Collects failure reports and uploads them one at a time to the support service. beginIssue
 * starts a report with app and device metadata. reportCurrentIssue queues it in a FailureDatabase
 * on disk, or in a memory list when that cannot be opened. A single-shot timer drives retryUpload,
 * which takes the next queued report, prepares the web client and, when the report carries a ring
 * log, has that log translated first. A report leaves the queue only once its upload finishes or
 * has been refused often enough. The static entry points reach the live instance through
 * g_instance.
 */
#include "controllers/failurereportcontroller.h"

#include "app.h"
#include "crashdumpsink.h"
#include "devicemanager.h"
#include "logging.h"
#include "models/ringlogrecord.h"
#include "ring.h"
#include "ringbluetooth.h"
#include "tracecontext.h"
#include "webservice/answerforlog.h"
#include "webservice/asyncreply.h"
#include "webservice/dashboardpropertyprovider.h"
#include "webservice/logtranslator.h"
#include "webservice/reportissuewebservice.h"

#include <QDir>
#include <QJSEngine>
#include <QPointer>
#include <QQmlEngine>
#include <QStandardPaths>

#include <stdexcept>

namespace {

// Points at the last constructed controller. QPointer turns null by itself when that object is
// destroyed, so the static entry points then do nothing.
QPointer<FailureReportController> g_instance;

QString defaultQueuePath()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QDir().mkpath(folder);
    return folder + QStringLiteral("/ringlogs.db");
}

// Prefers the running App's account store and falls back to the shared DashboardPropertyProvider
// when there is no App.
std::shared_ptr<DashboardPropertyProviderInterface> accountStore()
{
    if (App *app = App::instance())
        return app->accountStore();
    return DashboardPropertyProvider::instance();
}

// The value under the key; an absent key is added empty, so that it reaches
// the request's tags all the same.
QString takeKey(QMap<QString, QString> &map, const QString &key)
{
    // QMap::insert replaces, so a present value is written back unchanged. Example: without
    // "SerialMacString" the map gains that key with an empty value and "" is returned.
    return map.insert(key, map.value(key)).value();
}

} // namespace

FailureReportController::FailureReportController(QObject *parent)
    : FailureReportController(defaultQueuePath(), parent)
{
}

FailureReportController::FailureReportController(const QString &queuePath, QObject *parent)
    : QObject(parent)
{
    VAXON_TRACE_SCOPE();
    try {
        m_queue = std::make_unique<FailureDatabase>(queuePath, nullptr);
    } catch (const std::exception &exception) {
        // Failure reports are a diagnostic aid: without their queue the
        // application still starts, and this run's reports wait in memory.
        SPDLOG_ERROR("Failure queue unavailable ({}): reports of this run are kept in memory only",
                     exception.what());
    }
    m_retryTimer.setSingleShot(true);
    m_retryTimer.setObjectName(QStringLiteral("failure_Upload_retry"));
    connect(&m_retryTimer, &QTimer::timeout, this, &FailureReportController::retryUpload);

    m_client = std::make_shared<ReportIssueWebService>(accountStore(), createNetworkAccessManager());
    connect(m_client.get(), &ReportIssueWebServiceInterface::uploadFailed, this,
            &FailureReportController::uploadFailed);
    connect(m_client.get(), &ReportIssueWebServiceInterface::uploadFinished, this,
            &FailureReportController::uploadFinished);

    // The first round, after FirstUploadDelayMs, sends whatever the queue already holds.
    m_retryTimer.start(FirstUploadDelayMs);
    g_instance = this;
}

FailureReportController::~FailureReportController()
{
    if (g_instance == this)
        g_instance = nullptr;
    // Cancelling a running translation and disconnecting the client keep late callbacks away from
    // this controller; the translation callback also checks its QPointer.
    if (m_translation)
        m_translation->cancel();
    m_client->disconnect(this);
}

FailureReportController *FailureReportController::instance()
{
    return g_instance.data();
}

FailureReportController *FailureReportController::create(QQmlEngine *qmlEngine, QJSEngine *)
{
    // QML gets the existing controller when there is one; otherwise a new one is made as a child
    // of the QML engine. C++ ownership keeps the JavaScript engine from deleting it.
    FailureReportController *controller = instance();
    if (!controller)
        controller = new FailureReportController(qmlEngine);
    QJSEngine::setObjectOwnership(controller, QJSEngine::CppOwnership);
    return controller;
}

std::shared_ptr<IssueReport> FailureReportController::currentIssue()
{
    FailureReportController *controller = instance();
    return controller ? controller->m_currentIssue : nullptr;
}

void FailureReportController::beginIssue(const QString &title)
{
    if (FailureReportController *controller = instance())
        controller->begin(title);
}

void FailureReportController::clearCurrentIssue()
{
    if (FailureReportController *controller = instance())
        controller->m_currentIssue.reset();
}

void FailureReportController::reportCurrentIssue()
{
    if (FailureReportController *controller = instance())
        controller->report();
}

void FailureReportController::begin(const QString &title)
{
    auto issue = std::make_shared<IssueReport>();
    // The title goes in first, so a ReportMetadata pair with the same key overwrites it; the
    // device keys come last.
    issue->keyValues.insert(QStringLiteral("title"), title);
    for (const auto &[key, value] : ReportMetadata())
        issue->keyValues.insert(key, value);
    App *app = App::instance();
    DeviceManager *devices = app ? app->deviceManager() : nullptr;
    if (vaxon::Ring *device = devices ? devices->activeDevice() : nullptr) {
        // The MAC is added only for a paired ring; the serial number is added for any active ring.
        if (device->isPaired())
            issue->keyValues.insert(QStringLiteral("SerialMacString"), device->bluetooth()->macAddress());
        issue->keyValues.insert(QStringLiteral("SerialNumberString"), device->serialNumber());
    }
    m_currentIssue = std::move(issue);
}

void FailureReportController::report()
{
    if (!m_currentIssue) {
        SPDLOG_INFO("No pending report created ?");
        return;
    }
    SPDLOG_ERROR("LOG SYNC");
    // Flushing first pushes buffered log lines to the sinks before logDetail is filled from
    // crashdumpSnapshot. That fill happens only when no detail was set.
    spdlog::default_logger_raw()->flush();
    IssueReport &issue = *m_currentIssue;
    if (issue.logDetail.isEmpty())
        issue.logDetail = crashdumpSnapshot();
    if (!issue.error.trace().isEmpty())
        issue.logDetail += "\n\nStacktrace:\n" + issue.error.trace();
    // The report is queued before the pending check. A report made during an upload therefore
    // stays queued and goes out in a later round, which uploadFinished starts.
    enqueue(issue);
    m_currentIssue.reset();
    if (m_uploadPending) {
        SPDLOG_INFO("Upload already pending. Could not add");
        return;
    }
    SPDLOG_INFO("Enqueued upload (failed={})", m_lastUploadFailed);
    m_retryTimer.start(NextUploadDelayMs);
}

void FailureReportController::retryUpload()
{
    if (m_uploadPending)
        return;
    m_uploadPending = true;
    // After a failure the client still holds the prepared request, so it is sent again as is, with
    // no new queue read and no new translation.
    if (m_lastUploadFailed) {
        m_lastUploadFailed = false;
        emit reportBeingUploadedForInternalApp();
        m_client->upload();
        return;
    }
    m_translation.reset();
    m_client->reset();
    std::optional<FailureObject> next = nextQueued();
    if (!next) {
        SPDLOG_INFO("No more issues to upload");
        m_uploadPending = false;
        m_lastUploadFailed = false;
        return;
    }
    startUpload(std::move(*next));
}

void FailureReportController::startUpload(FailureObject issue)
{
    m_uploadingId = issue.issueId;
    m_refusals = 0;
    // The request is built from the copy kept in m_uploadingReport. The queued entry stays until
    // uploadFinished or dropRefusedReport removes it by m_uploadingId.
    m_uploadingReport = issue;
    FailureObject &copy = *m_uploadingReport;
    SPDLOG_INFO("Upload description: {}", copy.description);
    emit reportBeingUploadedForInternalApp();

    m_client->setDescription(copy.description);
    m_client->addLogs(copy.logDetail);
    // takeKey leaves the MAC and firmware keys in place, so they also go out among the tags; only
    // the serial number is taken out, by the remove below.
    m_client->setRingMac(takeKey(copy.keyValues, QStringLiteral("SerialMacString")));
    m_client->setFirmwareVersion(takeKey(copy.keyValues, QStringLiteral("FirmwareRevisionString")));

    std::optional<RingLogRecord> record;
    if (!copy.ringLog.isEmpty()) {
        RingLogRecord made;
        made.created = copy.when;
        made.setRingSerial(takeKey(copy.keyValues, QStringLiteral("SerialNumberString")).toUtf8());
        made.setFirmwareRevision(copy.keyValues.value(QStringLiteral("FirmwareRevisionString")).toUtf8());
        made.setLogContents(copy.ringLog);
        // A ring log is attached only when the report has both a serial and a firmware revision;
        // otherwise the upload goes ahead without it.
        if (!made.ringSerial().isEmpty() && !made.firmwareRevision().isEmpty())
            record = std::move(made);
    }
    copy.keyValues.remove(QStringLiteral("SerialNumberString"));
    m_client->setTags(copy.keyValues);

    if (!record) {
        uploadNow();
        return;
    }
    QPointer<FailureReportController> self(this);
    // The ring log is translated for its firmware revision before sending. On success the
    // translated record is attached; on failure the error is only logged. Either way uploadNow
    // follows, and the QPointer drops the result if the controller is gone.
    m_translation = LogTranslatorInterface::performTranslation(
        record->logContents(), record->firmwareRevision(),
        [self, record = *record](std::variant<Error, QByteArray> result) mutable {
            if (!self)
                return;
            if (auto *text = std::get_if<QByteArray>(&result)) {
                record.setTranslatedLog(*text);
                self->m_client->addRingLog(record);
            } else {
                SPDLOG_ERROR("Translation failed: {}", std::get<Error>(result));
            }
            self->uploadNow();
        },
        [] { return new VaxonLogTranslatorInterface(createNetworkAccessManager()); });
}

void FailureReportController::uploadNow()
{
    SPDLOG_INFO("Start uploading report");
    m_client->upload();
}

void FailureReportController::uploadFinished(bool)
{
    SPDLOG_INFO("Upload finished");
    m_uploadPending = false;
    m_lastUploadFailed = false;
    removeQueued(m_uploadingId);
    m_uploadingReport.reset();
    emit reportSentForInternalApp(m_client->issueId());
    m_retryTimer.start(NextUploadDelayMs);
}

void FailureReportController::uploadFailed(Error error)
{
    SPDLOG_ERROR("Failure report upload failed - {}", error);
    m_uploadPending = false;
    m_lastUploadFailed = true;
    m_uploadingReport.reset();
    // A refusal (4xx) will not change by asking again: after a few the
    // report leaves the queue so that it does not block the later ones.
    const int status = m_client->lastHttpStatus();
    // Refusals count across resends of the same report and restart at zero when startUpload
    // prepares a new one. Any other failure, such as a 5xx, retries after RetryDelayMs with no
    // limit.
    if (status >= 400 && status < 500 && ++m_refusals >= MaxRefusals) {
        dropRefusedReport();
        return;
    }
    m_retryTimer.start(RetryDelayMs);
}

void FailureReportController::dropRefusedReport()
{
    // The service's reason may quote the report's e-mail or description: the
    // log gives only its length.
    SPDLOG_ERROR("Failure report {} refused {} times by the support service {}, dropped", m_uploadingId,
                 m_refusals, vaxon::web::lengthForLog(m_client->errorReason()));
    removeQueued(m_uploadingId);
    m_lastUploadFailed = false;
    m_refusals = 0;
    // Clearing m_lastUploadFailed and the client makes the next round read a new report instead of
    // resending this one.
    m_client->reset();
    m_retryTimer.start(NextUploadDelayMs);
}

void FailureReportController::enqueue(const FailureObject &issue)
{
    if (m_queue) {
        m_queue->appendIssue(issue);
        return;
    }
    // Without the database, each report takes the next value of m_memoryIds, so removeQueued can
    // find it.
    FailureObject copy = issue;
    copy.issueId = ++m_memoryIds;
    m_memoryQueue.append(copy);
}

std::optional<FailureObject> FailureReportController::nextQueued()
{
    if (m_queue)
        return m_queue->getNextIssue();
    if (m_memoryQueue.isEmpty())
        return std::nullopt;
    // The front entry is returned as a copy and stays queued until removeQueued removes it.
    return m_memoryQueue.constFirst();
}

void FailureReportController::removeQueued(uint64_t issueId)
{
    if (m_queue) {
        m_queue->removeIssue(issueId);
        return;
    }
    m_memoryQueue.removeIf([issueId](const FailureObject &issue) { return issue.issueId == issueId; });
}
