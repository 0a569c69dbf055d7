#pragma once

#include "error.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QProperty>

#include <cstdint>
#include <future>
#include <memory>
#include <optional>

class CloudLoggerInterface;
class LogTranslatorInterface;
class RingLogDatabaseInterface;

// Takes freshly downloaded ring logs into the ring-log store and works through
// the store from the oldest record: each record is translated, formatted as
// JSON arrays of log entries (a header of facts about the ring and the host,
// one entry per line, separators), cut into chunks of about 200 KiB and
// handed chunk by chunk to the log-upload service. A record leaves the store
// only after all its chunks were accepted; an interrupted record is sent again
// from its start on the next pass.
class RingLogCloudLogger : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool uploadPending READ uploadPending NOTIFY uploadPendingChanged)
    Q_PROPERTY(float uploadProgress READ uploadProgress NOTIFY uploadProgressChanged)
    Q_PROPERTY(bool skipFailedUploads READ skipFailedUploads WRITE setSkipFailedUploads BINDABLE
                   bindableSkipFailedUploads)

public:
    // The JSON text of one upload and the ring serial number it belongs to.
    struct Chunk
    {
        QByteArray json;
        QByteArray serialNumber;
    };

    // A chunk is closed once the sum of (line length + EntryOverhead) reaches ChunkLimit.
    static constexpr int ChunkLimit = 204800;
    static constexpr int EntryOverhead = 64;
    static constexpr float ProgressStep = 0.05f;

    RingLogCloudLogger(std::shared_ptr<CloudLoggerInterface> uploadService,
                       std::shared_ptr<RingLogDatabaseInterface> store,
                       std::shared_ptr<LogTranslatorInterface> translator, QObject *parent = nullptr);
    ~RingLogCloudLogger() override;

    bool uploadPending() const { return m_uploadPending; }
    float uploadProgress() const { return m_uploadProgress; }
    bool skipFailedUploads() const { return m_skipFailedUploads.value(); }
    void setSkipFailedUploads(bool skip) { m_skipFailedUploads = skip; }
    QBindable<bool> bindableSkipFailedUploads() { return &m_skipFailedUploads; }

    // The upload chunks of one record's translated text. Pure: safe on any thread.
    struct RecordFacts
    {
        QByteArray serialNumber;
        QByteArray firmwareRevision;
        QDateTime captureTime;
        QString deviceId;
        QString platform;
    };
    static QList<Chunk> formatChunks(const QByteArray &translatedText, const RecordFacts &facts);

signals:
    void finished();
    void uploadFailed(Error error);
    void uploadPendingChanged();
    void uploadProgressChanged();
    // The translated text of the record being processed, before it is formatted.
    void logProcessing(QByteArray translatedText);

public slots:
    void start(QByteArray serialNumber, QByteArray downloadedLogs, QByteArray firmwareRevision);
    void cancel();
    void clearLogs();
    void logsTranslated(QByteArray translatedText);
    void logTranslationFailed(Error error);
    void cloudUploadFinished();
    void cloudUploadFailed();
    void translateNextLogRecordOrFinish();

private:
    void translateNextStoredRecordOrFinish();
    void uploadNextLogChunk(bool takeTheBuild);
    void setUploadProgress(float value);
    void progressStep();
    void setPending(bool pending);
    void finishCancelled();
    void failPass(const Error &error);

    std::shared_ptr<CloudLoggerInterface> m_uploadService;
    std::shared_ptr<RingLogDatabaseInterface> m_store;
    std::shared_ptr<LogTranslatorInterface> m_translator;

    bool m_uploadPending = false;
    bool m_cancelRequested = false;
    float m_uploadProgress = 0.0f;
    Q_OBJECT_BINDABLE_PROPERTY_WITH_ARGS(RingLogCloudLogger, bool, m_skipFailedUploads, false)
    std::optional<qsizetype> m_currentChunkSize;
    // The record being processed: its store row and the facts of its header.
    int64_t m_currentRowId = 0;
    QByteArray m_serialNumber;
    QByteArray m_firmwareRevision;
    QDateTime m_captureTime;
    // Set while a translation is awaited; answers that nobody waits for are dropped.
    bool m_translationPending = false;
    std::optional<std::future<QList<Chunk>>> m_pendingBuild;
    QList<Chunk> m_pendingChunks;
};
