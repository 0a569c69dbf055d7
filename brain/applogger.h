#pragma once

#include "loggerfile.h"
#include "loggerinitializer.h"

#include <QMutex>
#include <QObject>
#include <QTimer>

#include <spdlog/details/null_mutex.h>
#include <spdlog/sinks/base_sink.h>

#include <atomic>
#include <memory>
#include <string>

class DashboardPropertyProviderInterface;

namespace AppLoggerDetail {
class PendingLogUploader;
}

// Writes the application's log files under "logs/" in the data folder: one
// indented JSON document {"message", "timestamp"} per log message, a new file
// past MaxFileSize bytes and whenever the auto-upload timer fires; finished
// files go to the uploader. Only a real folder of the user's is used: anything
// else at "logs/" (a link to another folder, say) is set aside at start-up.
class AppLogger : public QObject, public spdlog::sinks::base_sink<spdlog::details::null_mutex>
{
    Q_OBJECT
public:
    static constexpr qint64 MaxFileSize = 262144;
    // Old files kept at start-up beyond the newest one.
    static constexpr int MaxKeptAtStart = 16;
    static constexpr int FirstAutoUploadMs = 10000;
    static constexpr int AutoUploadIntervalMs = 60000;
    static constexpr const char *Pattern = "[%Y-%m-%d %H:%M:%S.%e %z] [%s:%#] [%l:%t:%!] %v";

    explicit AppLogger(std::shared_ptr<DashboardPropertyProviderInterface> propertyProvider);
    ~AppLogger() override;

    static AppLogger *instance();

    // The function that start-up installs with LoggerInitializer::setLogCallback:
    // it passes each message to the logger while it exists and drops every
    // message once stopAcceptingMessages has been called (after the event loop).
    static LoggerInitializer::LogCallback logCallback(std::weak_ptr<AppLogger> logger);
    // Returns once no message is being handed to a logger any more.
    static void stopAcceptingMessages();

    // Finishes the current file at once (the application is being suspended).
    void triggerAutoUpload();
    // Starts the 60 s auto-upload timer unless it runs (the application is active).
    void armAutoUpload();

    AppLoggerDetail::PendingLogUploader *uploader() const { return m_uploader.get(); }
    // Name of the file being written, empty when none is open.
    QString currentFileName() const;

public slots:
    void setSerialNumber(const QString &serialNumber);

signals:
    void lowPowerModeUpdated(bool lowPowerMode);

protected:
    void sink_it_(const spdlog::details::log_msg &msg) override;
    void flush_() override {}

private slots:
    void onAutoUploadTimer();

private:
    void loadExistingFiles();
    bool takeOwnLogFolder(const QString &directory);
    void reportWriteFailure(const QString &fileName, const QString &reason);
    bool createLogFile();
    void followPowerMode();

    std::string m_serialNumber;
    mutable QMutex m_mutex;
    QTimer m_autoUploadTimer;
    std::unique_ptr<AppLoggerDetail::PendingLogUploader> m_uploader;
    AppLoggerDetail::LoggerFilePtr m_currentFile;
    bool m_lowPowerMode = false;
    // A failed write (a full disk) is reported once until a write works again.
    bool m_writeFailureReported = false;
};
