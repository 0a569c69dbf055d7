#include "applogger.h"

#include "connectivitymanager.h"
#include "constants.h"
#include "crashdumpsink.h"
#include "logging.h"
#include "pendingloguploader.h"
#include "setasidefile.h"
#include "task/platformbatterymanager.h"
#include "webservice/dashboardpropertyproviderinterface.h"

#include <QDateTime>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutexLocker>

#include <spdlog/pattern_formatter.h>

#include <cstdio>
#include <thread>

namespace {
std::atomic<AppLogger *> liveInstance{nullptr};
std::atomic<bool> acceptingMessages{true};
// Messages being handed to a logger right now, on the logging thread.
std::atomic<int> deliveriesInFlight{0};

struct DeliveryCount
{
    DeliveryCount() { ++deliveriesInFlight; }
    ~DeliveryCount() { --deliveriesInFlight; }
};
} // namespace

AppLogger::AppLogger(std::shared_ptr<DashboardPropertyProviderInterface> propertyProvider)
{
    SPDLOG_INFO("Construct app logger");
    set_level(spdlog::level::trace);
    set_formatter(std::make_unique<spdlog::pattern_formatter>(Pattern, spdlog::pattern_time_type::local,
                                                              std::string("\r\n")));
    liveInstance = this;

    SPDLOG_INFO("uniqueAppId = {}", propertyProvider ? propertyProvider->deviceUUID() : QString());
    // The uploader reads the network state from its own thread; make sure the
    // manager exists, created here on the GUI thread.
    ConnectivityManager::instance();
    m_uploader = std::make_unique<AppLoggerDetail::PendingLogUploader>(std::move(propertyProvider));

    loadExistingFiles();

    m_autoUploadTimer.setParent(this);
    m_autoUploadTimer.setSingleShot(true);
    m_autoUploadTimer.setObjectName(QStringLiteral("autoUploadTimer"));
    connect(&m_autoUploadTimer, &QTimer::timeout, this, &AppLogger::onAutoUploadTimer);
    m_autoUploadTimer.start(FirstAutoUploadMs);

    connect(this, &AppLogger::lowPowerModeUpdated, m_uploader.get(),
            &AppLoggerDetail::PendingLogUploader::lowPowerModeChanged, Qt::QueuedConnection);
    QTimer::singleShot(100, this, &AppLogger::followPowerMode);
}

AppLogger::~AppLogger()
{
    m_autoUploadTimer.stop();
    // The timer is a member: take it out of the child list before QObject's
    // destructor would delete it.
    m_autoUploadTimer.setParent(nullptr);
    liveInstance = nullptr;
    {
        QMutexLocker lock(&m_mutex);
        m_currentFile.reset();
    }
    m_uploader.reset();
}

AppLogger *AppLogger::instance()
{
    return liveInstance.load();
}

LoggerInitializer::LogCallback AppLogger::logCallback(std::weak_ptr<AppLogger> logger)
{
    return [logger = std::move(logger)](const spdlog::details::log_msg &msg) {
        DeliveryCount counted;
        if (!acceptingMessages.load())
            return;
        if (auto live = logger.lock())
            live->log(msg);
    };
}

void AppLogger::stopAcceptingMessages()
{
    acceptingMessages = false;
    // A message being written holds the logger. Wait for it, so that the
    // logger is destroyed by whoever releases it next, on that thread, and not
    // by the logging thread when its write ends.
    while (deliveriesInFlight.load() > 0)
        std::this_thread::yield();
}

void AppLogger::loadExistingFiles()
{
    const QString directory = Constants::logDirectory();
    if (!takeOwnLogFolder(directory))
        return;
    if (!QDir().mkpath(directory))
        SPDLOG_ERROR("Log folder {} cannot be made: this run's log is not kept", directory);
    QStringList names = QDir(directory).entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    // Files set aside by an earlier start stay where they are.
    names.removeIf([](const QString &name) { return name.endsWith(QLatin1String(SetAsideFile::Suffix)); });

    QList<AppLoggerDetail::LoggerFilePtr> kept;
    for (const QString &name : names) {
        const QString path = directory + name;
        auto file = std::make_shared<AppLoggerDetail::LoggerFile>(path);
        if (file->openReadWrite()) {
            if (kept.size() > MaxKeptAtStart)
                kept.takeFirst()->closeAndDelete();
            SPDLOG_INFO("Added log {}", path);
            kept.append(file);
        } else {
            // Whatever it holds, it is not ours to lose: keep it out of the way.
            SPDLOG_ERROR("Failed to open log file {}: {}", path, file->errorString());
            QString moveError;
            const QString target = SetAsideFile::moveAside(path, &moveError);
            if (target.isEmpty())
                SPDLOG_ERROR("Log file {} cannot be set aside ({}): left as it is", path, moveError);
            else
                SPDLOG_ERROR("Log file {} kept as {}", path, target);
        }
    }

    if (names.size() > 1) {
        for (qsizetype i = 0; i + 1 < kept.size(); ++i)
            m_uploader->addFile(kept.at(i), false);
    }
    if (kept.isEmpty()) {
        SPDLOG_INFO("No log file created yet");
        return;
    }
    const auto newest = kept.last();
    if (newest->size() >= MaxFileSize) {
        SPDLOG_INFO("Upload the latest log file {}", newest->fileName());
        m_uploader->addFile(newest, false);
    } else {
        SPDLOG_INFO("Re-use the latest log file {}", newest->fileName());
        newest->file().seek(newest->size());
        m_currentFile = newest;
    }
}

// The log folder must be a real folder of the user's: made a link, its
// target's files would be taken for old log files, uploaded and deleted.
// Anything else in its place is set aside (as the link itself, never what it
// points to) and the folder made anew. False when it could not be set aside:
// then nothing in it is used.
bool AppLogger::takeOwnLogFolder(const QString &directory)
{
    const QString folder = QDir::cleanPath(directory);
    const QString reason = AppLoggerDetail::foreignFolderReason(folder);
    if (reason.isEmpty())
        return true;
    QString moveError;
    const QString target = SetAsideFile::moveAside(folder, &moveError);
    if (target.isEmpty()) {
        SPDLOG_ERROR("Log folder {} is {} and cannot be set aside ({}): this run's log is not kept", folder, reason,
                     moveError);
        return false;
    }
    SPDLOG_ERROR("Log folder {} was {}: kept as {}, and a new one is made", folder, reason, target);
    return true;
}

bool AppLogger::createLogFile()
{
    // Checked again for each new file: what replaced the folder since start-up
    // is not written into.
    const QString reason = AppLoggerDetail::foreignFolderReason(QDir::cleanPath(Constants::logDirectory()));
    if (!reason.isEmpty()) {
        SPDLOG_ERROR("Could not create log file in {}: it is {}", Constants::logDirectory(), reason);
        return false;
    }
    const QString path = Constants::logDirectory() + QString::number(QDateTime::currentMSecsSinceEpoch());
    auto file = std::make_shared<AppLoggerDetail::LoggerFile>(path);
    if (!file->openReadWrite()) {
        SPDLOG_ERROR("Could not create log file in {}: {}", Constants::logDirectory(), file->errorString());
        return false;
    }
    // A file of that name left over (two files within one millisecond) is
    // appended to rather than overwritten.
    file->file().seek(file->size());
    m_currentFile = file;
    return true;
}

void AppLogger::sink_it_(const spdlog::details::log_msg &msg)
{
    LogRecursionGuard guard;
    if (guard.wasSet())
        return;

    spdlog::memory_buf_t formatted;
    formatter_->format(msg, formatted);
    formatted.append(std::string_view(" ["));
    {
        QMutexLocker lock(&m_mutex);
        formatted.append(m_serialNumber);
    }
    formatted.append(std::string_view("]"));

    QJsonObject record;
    record.insert(QStringLiteral("message"), QString::fromUtf8(formatted.data(), qsizetype(formatted.size())));
    record.insert(QStringLiteral("timestamp"), QJsonValue(qint64(QDateTime::currentMSecsSinceEpoch())));
    const QByteArray bytes = QJsonDocument(record).toJson(QJsonDocument::Indented);

    QMutexLocker lock(&m_mutex);
    if (!m_currentFile && !createLogFile())
        return;
    QFile &file = m_currentFile->file();
    const bool written = file.write(bytes) == bytes.size() && file.flush();
    if (!written)
        reportWriteFailure(file.fileName(), file.errorString());
    else
        m_writeFailureReported = false;
    if (m_currentFile->size() > MaxFileSize) {
        auto finished = std::move(m_currentFile);
        m_currentFile.reset();
        m_uploader->addFile(finished, true);
    }
}

// Called with the mutex held, on the logging worker. The application log
// cannot carry this line (it is what failed), so it goes to the crash-dump
// ring and to standard error.
void AppLogger::reportWriteFailure(const QString &fileName, const QString &reason)
{
    if (m_writeFailureReported)
        return;
    m_writeFailureReported = true;
    const std::string text
        = fmt::format("Failed to write log file {}: {}", fileName.toStdString(), reason.toStdString());
    try {
        crashdumpSink()->log(spdlog::details::log_msg(spdlog::source_loc{__FILE__, __LINE__, "AppLogger"},
                                                      "AppLogger", spdlog::level::err, text));
    } catch (...) {
    }
    std::fprintf(stderr, "%s\n", text.c_str());
}

void AppLogger::setSerialNumber(const QString &serialNumber)
{
    QMutexLocker lock(&m_mutex);
    m_serialNumber = serialNumber.toStdString();
}

QString AppLogger::currentFileName() const
{
    QMutexLocker lock(&m_mutex);
    return m_currentFile ? m_currentFile->fileName() : QString();
}

void AppLogger::triggerAutoUpload()
{
    m_autoUploadTimer.start(0);
}

void AppLogger::armAutoUpload()
{
    if (!m_autoUploadTimer.isActive())
        m_autoUploadTimer.start(AutoUploadIntervalMs);
}

void AppLogger::onAutoUploadTimer()
{
    LogRecursionGuard guard;
    QMutexLocker lock(&m_mutex);
    if (m_currentFile) {
        if (m_uploader->isBackingOff())
            return;
        auto finished = std::move(m_currentFile);
        m_currentFile.reset();
        m_uploader->addFile(finished, true);
    }
    m_autoUploadTimer.start(AutoUploadIntervalMs);
}

void AppLogger::followPowerMode()
{
    LogRecursionGuard guard;
    const auto battery = PlatformBatteryManager::instance();
    if (!battery)
        return;
    m_lowPowerMode = battery->lowPowerMode();
    SPDLOG_INFO("Logger power mode is {}", m_lowPowerMode);
    connect(battery.get(), &PlatformBatteryManager::lowPowerModeChanged, this, [this](bool lowPowerMode) {
        LogRecursionGuard guard;
        m_lowPowerMode = lowPowerMode;
        SPDLOG_INFO("Logger power mode is {}", lowPowerMode);
        emit lowPowerModeUpdated(lowPowerMode);
    });
    if (m_lowPowerMode)
        emit lowPowerModeUpdated(true);
}
