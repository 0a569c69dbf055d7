#pragma once

#include "loggerfile.h"

#include <QList>
#include <QMutex>
#include <QObject>
#include <QThread>

#include <atomic>
#include <memory>

class CloudLoggerInterface;
class DashboardPropertyProviderInterface;
class ImmediateBgTask;
class QTimer;

namespace AppLoggerDetail {

// Uploads finished log files, oldest first, one at a time, on its own thread
// "LogUploader". A failed upload puts the file back and pauses uploading for
// 30 minutes; the queue holds at most MaxPending files.
class PendingLogUploader : public QObject
{
    Q_OBJECT
public:
    static constexpr int MaxPending = 24;
    // A failed file is dropped instead of re-queued when this many wait.
    static constexpr int RequeueLimit = 16;
    static constexpr int BackOffMs = 30 * 60 * 1000;

    explicit PendingLogUploader(std::shared_ptr<DashboardPropertyProviderInterface> propertyProvider);
    ~PendingLogUploader() override;

    // Hands over a finished file; with checkNow, an upload is tried on the
    // uploader's thread.
    void addFile(const LoggerFilePtr &file, bool checkNow);

    // State, readable from any thread.
    int pendingCount() const;
    QStringList pendingFileNames() const;
    bool isBackingOff() const { return m_backingOff.load(); }
    bool isUploading() const { return m_uploading.load(); }
    QThread *uploaderThread() { return &m_thread; }

public slots:
    void clearAll();
    void lowPowerModeChanged(bool lowPowerMode);

private slots:
    void checkUploads();
    void threadStarted();
    void threadFinished();
    void logUploadFailed();
    void logUploadFinished();

private:
    QThread m_thread;
    mutable QMutex m_mutex;
    std::shared_ptr<DashboardPropertyProviderInterface> m_propertyProvider;
    std::unique_ptr<CloudLoggerInterface> m_webService;
    std::atomic<bool> m_backingOff{false};
    QList<LoggerFilePtr> m_pending;
    LoggerFilePtr m_current;
    std::atomic<bool> m_uploading{false};
    ImmediateBgTask *m_backgroundTask = nullptr;
    QTimer *m_backOffTimer = nullptr;
    bool m_lowPowerMode = false;
};

} // namespace AppLoggerDetail
