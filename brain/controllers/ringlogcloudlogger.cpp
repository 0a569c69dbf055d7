/*
 * Moves ring logs from the store to the cloud log service one record at a time. start stores a new
 * download and, unless a pass is running, begins one. Each pass reads the oldest record and sends
 * it to the translator. The translated text is formatted into JSON chunks on the global thread
 * pool, and the result is collected with a blocking get right away. Chunks are uploaded one by
 * one, each upload's finished signal sending the next. When a record runs out of chunks it is
 * removed by row id and the next record follows, until the store is empty and finished is emitted;
 * errors end the pass through failPass.
 */
#include "controllers/ringlogcloudlogger.h"

#include "logging.h"
#include "models/ringlogdatabaseinterface.h"
#include "tracecontext.h"
#include "webservice/cloudloggerinterface.h"
#include "webservice/dashboardpropertyprovider.h"
#include "webservice/logtranslator.h"

#include <QCoreApplication>
#include <QDebug>
#include <QSysInfo>
#include <QThreadPool>

#include <nlohmann/json.hpp>

#include <algorithm>

namespace {

// Sixty-four '=' characters. They are written before the header, between the header and the log,
// and at the end.
const QByteArray Separator(64, '=');

// Collects entries into JSON arrays, closing one when its size count reaches the limit.
class ChunkBuilder
{
public:
    explicit ChunkBuilder(QByteArray serialNumber)
        : m_serialNumber(std::move(serialNumber))
    {
    }

    // Empty lines are dropped, so "a\n\nb\n" split on newlines yields only the entries a and b.
    void add(const QByteArray &message)
    {
        if (message.isEmpty())
            return;
        // Invalid UTF-8 becomes replacement characters, so the text stays valid JSON.
        const std::string text = QString::fromUtf8(message).toStdString();
        // Each entry carries the time of formatting, not of capture; the capture time appears only
        // in the header line.
        m_entries.push_back({{"message", text}, {"timestamp", QDateTime::currentMSecsSinceEpoch()}});
        // An estimate: raw byte length plus a fixed 64 per entry, not the dumped JSON size. With
        // 100-byte lines each entry adds 164, so a chunk closes on its 1,249th entry (204,836 ≥
        // 204,800). The closing entry stays in that chunk.
        m_count += message.size() + RingLogCloudLogger::EntryOverhead;
        if (m_count >= RingLogCloudLogger::ChunkLimit)
            flush();
    }

    // Every chunk carries the same serial number; it becomes the upload's source id.
    void flush()
    {
        const std::string json = m_entries.dump();
        m_chunks.append({QByteArray::fromStdString(json), m_serialNumber});
        m_entries = nlohmann::json::array();
        m_count = 0;
    }

    QList<RingLogCloudLogger::Chunk> finish()
    {
        // No empty trailing array is sent. The chunk list is moved out, so the builder is spent
        // afterwards.
        if (!m_entries.empty())
            flush();
        return std::move(m_chunks);
    }

private:
    QByteArray m_serialNumber;
    nlohmann::json m_entries = nlohmann::json::array();
    qint64 m_count = 0;
    QList<RingLogCloudLogger::Chunk> m_chunks;
};

} // namespace

RingLogCloudLogger::RingLogCloudLogger(std::shared_ptr<CloudLoggerInterface> uploadService,
                                       std::shared_ptr<RingLogDatabaseInterface> store,
                                       std::shared_ptr<LogTranslatorInterface> translator, QObject *parent)
    : QObject(parent)
    , m_uploadService(std::move(uploadService))
    , m_store(std::move(store))
    , m_translator(std::move(translator))
{
    // All uploads go to this one stream; sourceId is set for each chunk.
    m_uploadService->streamName = QByteArrayLiteral("devices");
    // Translator and upload service both answer by signal, and these four slots move the pass
    // forward.
    connect(m_translator.get(), &LogTranslatorInterface::finished, this, &RingLogCloudLogger::logsTranslated);
    connect(m_translator.get(), &LogTranslatorInterface::failed, this, &RingLogCloudLogger::logTranslationFailed);
    connect(m_uploadService.get(), &CloudLoggerInterface::uploadFinished, this, &RingLogCloudLogger::cloudUploadFinished);
    connect(m_uploadService.get(), &CloudLoggerInterface::uploadFailed, this, &RingLogCloudLogger::cloudUploadFailed);
}

RingLogCloudLogger::~RingLogCloudLogger()
{
    // A formatting still running on the pool ends before its owner goes.
    if (m_pendingBuild && m_pendingBuild->valid())
        m_pendingBuild->wait();
}

// Uses only its arguments and the current time, which lets logsTranslated run it off the main
// thread.
QList<RingLogCloudLogger::Chunk> RingLogCloudLogger::formatChunks(const QByteArray &translatedText,
                                                                  const RecordFacts &facts)
{
    ChunkBuilder builder(facts.serialNumber);
    builder.add(Separator);
    builder.add("Ring logs captured on " + facts.captureTime.toString(Qt::TextDate).toUtf8());
    builder.add("Ring logs transmitted on " + QDateTime::currentDateTime().toString(Qt::TextDate).toUtf8());
    builder.add("Ring Serial Number is " + facts.serialNumber);
    builder.add("Firmware revision is " + facts.firmwareRevision);
    builder.add("App ID is " + facts.deviceId.toLatin1());
    builder.add("Platform is " + facts.platform.toUtf8());
    builder.add(Separator);
    for (const QByteArray &line : translatedText.split('\n'))
        builder.add(line);
    builder.add(Separator);
    return builder.finish();
}

void RingLogCloudLogger::setUploadProgress(float value)
{
    qDebug() << __func__ << value;
    // Exact equality works because the value only moves by fixed steps or is set to 0 or 1. Equal
    // values emit nothing.
    if (value == m_uploadProgress)
        return;
    m_uploadProgress = value;
    emit uploadProgressChanged();
}

void RingLogCloudLogger::progressStep()
{
    // Capped at 1: after about 20 steps of 0.05 the bar stays full, however many chunks follow.
    setUploadProgress(std::min(1.0f, m_uploadProgress + ProgressStep));
}

void RingLogCloudLogger::setPending(bool pending)
{
    if (m_uploadPending == pending)
        return;
    m_uploadPending = pending;
    emit uploadPendingChanged();
}

void RingLogCloudLogger::start(QByteArray serialNumber, QByteArray downloadedLogs, QByteArray firmwareRevision)
{
    VAXON_TRACE_SCOPE();
    // The download is stored even while a pass is running; the running pass reads the store until
    // it is empty, so it reaches the new record too.
    RingLogRecord record;
    record.setLogContents(downloadedLogs);
    record.setFirmwareRevision(firmwareRevision);
    record.setRingSerial(serialNumber);
    record.created = QDateTime::currentDateTimeUtc();
    setUploadProgress(0.0f);
    try {
        m_store->append(record);
    } catch (const std::exception &exception) {
        // The log goes out all the same; it is only not kept for a retry.
        SPDLOG_ERROR("RingLogCloudLogger: Ring log not stored: {}", exception.what());
    }
    if (m_uploadPending) {
        SPDLOG_ERROR("Upload already in progress ?");
        return;
    }
    setPending(true);
    translateNextLogRecordOrFinish();
}

void RingLogCloudLogger::translateNextLogRecordOrFinish()
{
    // A store that fails ends the pass with an error; the program goes on.
    try {
        translateNextStoredRecordOrFinish();
    } catch (const std::exception &exception) {
        SPDLOG_ERROR("RingLogCloudLogger: Ring log store failed: {}", exception.what());
        // Clearing the flag makes a late translator answer for the abandoned record be ignored.
        m_translationPending = false;
        failPass(Error(VaxonError::GeneralError, tr("The stored ring logs could not be read"),
                       QString::fromUtf8(exception.what())));
    }
}

void RingLogCloudLogger::translateNextStoredRecordOrFinish()
{
    qDebug() << __func__;
    // Cancellation is checked before each record and before each chunk.
    if (m_cancelRequested) {
        SPDLOG_WARN("RingLogCloudLogger: Cancel requested");
        finishCancelled();
        return;
    }
    // Always reads row 0, the oldest record. The loop repeats only after an undecodable row was
    // set aside.
    while (m_store->countRecords() != 0) {
        RingLogRecord record;
        QByteArray logContents;
        try {
            record = m_store->query(0);
            m_serialNumber = record.ringSerial();
            m_firmwareRevision = record.firmwareRevision();
            logContents = record.logContents();
        } catch (const nlohmann::json::exception &e) {
            // A row that does not decode would stop every later pass at the
            // same place: it is kept in a file and the queue goes on.
            SPDLOG_ERROR("RingLogCloudLogger: Stored ring log does not decode: {}", e.what());
            // An empty result means the row could not be moved out, and looping on it would never
            // end, so the pass fails instead.
            if (m_store->setAside(0).isEmpty()) {
                failPass(Error(VaxonError::GeneralError,
                               tr("A stored ring log could not be read"), QString::fromUtf8(e.what())));
                return;
            }
            continue;
        }
        qDebug() << "RingLogCloudLogger: Translate logs of serial" << m_serialNumber << "and rev" << m_firmwareRevision;
        // The removal after upload uses this row id, and the header uses this capture time.
        m_currentRowId = record.rowId;
        m_captureTime = record.created;
        // The translator always receives a non-empty revision.
        const QByteArray revision = m_firmwareRevision.isEmpty() ? QByteArrayLiteral("unknown") : m_firmwareRevision;
        m_translationPending = true;
        // Returns at once; the pass goes on in logsTranslated or logTranslationFailed.
        m_translator->translateLogs(logContents, revision);
        return;
    }
    SPDLOG_INFO("RingLogCloudLogger: No more records or chunks to upload");
    setPending(false);
    emit finished();
}

void RingLogCloudLogger::logsTranslated(QByteArray translatedText)
{
    // exchange both tests and clears the flag, so a second or unrequested answer is dropped.
    if (!std::exchange(m_translationPending, false))
        return;
    progressStep();
    qDebug() << "Got" << translatedText.size() << "translated bytes";
    emit logProcessing(translatedText);
    RecordFacts facts{m_serialNumber, m_firmwareRevision, m_captureTime,
                      DashboardPropertyProvider::instance()->deviceUUID(), QSysInfo::prettyProductName()};
    // QThreadPool needs a copyable callable and packaged_task is move-only, so the task is shared
    // while the future stays here.
    auto task = std::make_shared<std::packaged_task<QList<Chunk>()>>(
        [text = translatedText, facts = std::move(facts)] { return formatChunks(text, facts); });
    m_pendingBuild = task->get_future();
    QThreadPool::globalInstance()->start([task] { (*task)(); });
    // With true, the next step blocks on the future, so the chunks exist before the first upload.
    uploadNextLogChunk(true);
}

void RingLogCloudLogger::logTranslationFailed(Error error)
{
    if (!std::exchange(m_translationPending, false))
        return;
    // With skipping on, a failed translation counts as an empty one: the record still gets a
    // header-only upload and leaves the store.
    if (m_skipFailedUploads.value()) {
        SPDLOG_WARN("Failed to translate log. Skipping it");
        // Set again so that the exchange in logsTranslated accepts this call.
        m_translationPending = true;
        logsTranslated(QByteArray());
        return;
    }
    failPass(error);
}

void RingLogCloudLogger::uploadNextLogChunk(bool takeTheBuild)
{
    progressStep();
    if (m_cancelRequested) {
        qDebug() << "RingLogCloudLogger: Cancel requested";
        finishCancelled();
        return;
    }
    // Only the call from logsTranslated takes the build; the calls after each upload work on the
    // remaining list.
    if (takeTheBuild && m_pendingBuild) {
        m_pendingChunks = m_pendingBuild->get();
        m_pendingBuild.reset();
    }
    // One chunk at a time: the next one goes out only when cloudUploadFinished calls back.
    if (!m_pendingChunks.isEmpty()) {
        const Chunk chunk = m_pendingChunks.takeFirst();
        // A value here marks an upload in flight; the two cloud slots ignore signals while it is
        // empty.
        m_currentChunkSize = chunk.json.size();
        qDebug() << "RingLogCloudLogger: Upload" << chunk.json.size() << "bytes for" << chunk.serialNumber;
        m_uploadService->sourceId = chunk.serialNumber;
        m_uploadService->upload(chunk.json);
        return;
    }
    qDebug() << "All chunks uploaded. Check if we need to upload next record";
    // The record processed is removed by its row: a record added meanwhile,
    // or a store cleared elsewhere, never costs another record.
    try {
        if (!m_store->removeRecord(m_currentRowId))
            SPDLOG_WARN("RingLogCloudLogger: Uploaded record {} was no longer in the store", m_currentRowId);
    } catch (const std::exception &exception) {
        SPDLOG_ERROR("RingLogCloudLogger: Uploaded record {} not removed: {}", m_currentRowId, exception.what());
    }
    translateNextLogRecordOrFinish();
}

void RingLogCloudLogger::cloudUploadFinished()
{
    if (!m_currentChunkSize)
        return;
    m_currentChunkSize.reset();
    uploadNextLogChunk(false);
}

void RingLogCloudLogger::cloudUploadFailed()
{
    if (!m_currentChunkSize)
        return;
    m_currentChunkSize.reset();
    // The record stays in the store, and failPass drops the chunks not yet sent.
    failPass(Error(VaxonError::NetworkError, tr("Cloud upload failed"), QString()));
}

void RingLogCloudLogger::failPass(const Error &error)
{
    // Leaves the logger ready for a new start, so a cancel asked during the failed pass does not
    // carry over.
    m_cancelRequested = false;
    m_pendingChunks.clear();
    setUploadProgress(0.0f);
    setPending(false);
    emit uploadFailed(error);
}

void RingLogCloudLogger::finishCancelled()
{
    // Cancelling reports finished with full progress, not failure; the current record is left in
    // the store.
    if (m_pendingBuild) {
        m_pendingBuild->wait();
        m_pendingBuild.reset();
    }
    m_pendingChunks.clear();
    m_cancelRequested = false;
    setUploadProgress(1.0f);
    setPending(false);
    emit finished();
}

void RingLogCloudLogger::cancel()
{
    // Only a running pass can be cancelled. The flag is read at the next record or chunk step, so
    // an upload already sent completes first.
    if (m_uploadPending)
        m_cancelRequested = true;
}

void RingLogCloudLogger::clearLogs()
{
    // Refused during a pass, because the running pass reads and removes rows in the same store.
    if (m_uploadPending) {
        SPDLOG_ERROR("Upload still pending");
        return;
    }
    try {
        m_store->clear();
    } catch (const std::exception &exception) {
        SPDLOG_ERROR("RingLogCloudLogger: Ring log store not cleared: {}", exception.what());
    }
}
