/*
 * Runs on its own QThread. threadStarted creates the web service, the background task and the
 * back-off timer there, and threadFinished deletes them there. addFile, pendingCount,
 * pendingFileNames and clearAll may be called from any thread; they share m_pending with the
 * uploader only under m_mutex. checkUploads takes the oldest file, and uploads one at a time. The
 * result arrives queued: success deletes the file and checks again, failure re-queues or drops it
 * and starts the back-off.
 */
#include "pendingloguploader.h"

#include "connectivitymanager.h"
#include "logging.h"
#include "loggerinitializer.h"
#include "task/immediatebgtask.h"
#include "webservice/dashboardloggerwebservice.h"
#include "webservice/dashboardpropertyproviderinterface.h"

#include <QMutexLocker>
#include <QTimer>

namespace AppLoggerDetail {

PendingLogUploader::PendingLogUploader(std::shared_ptr<DashboardPropertyProviderInterface> propertyProvider)
    : m_propertyProvider(std::move(propertyProvider))
{
    m_thread.setObjectName(QStringLiteral("LogUploader"));
    // This is moved before the thread starts, so queued slot calls run on m_thread; the direct
    // connections run the start and finish handlers on that thread too.
    moveToThread(&m_thread);
    // Both run on the uploader's thread: the client and the task belong to it.
    connect(&m_thread, &QThread::started, this, &PendingLogUploader::threadStarted, Qt::DirectConnection);
    connect(&m_thread, &QThread::finished, this, &PendingLogUploader::threadFinished, Qt::DirectConnection);
    m_thread.start();
}

PendingLogUploader::~PendingLogUploader()
{
    // Waiting ensures threadFinished has already deleted the thread's objects before the members
    // go.
    m_thread.quit();
    m_thread.wait();
    m_current.reset();
    m_pending.clear();
    m_webService.reset();
}

void PendingLogUploader::addFile(const LoggerFilePtr &file, bool checkNow)
{
    LoggerFilePtr pushedOut;
    {
        QMutexLocker lock(&m_mutex);
        m_pending.append(file);
        // Example: the 25th file pushes the oldest out. That file is deleted without being
        // uploaded.
        if (m_pending.size() > MaxPending)
            pushedOut = m_pending.takeFirst();
    }
    // Deleting logs a line: never while holding the queue's lock.
    if (pushedOut)
        pushedOut->closeAndDelete();
    // Queued, so the check runs on the uploader's thread whichever thread calls this.
    if (checkNow)
        QMetaObject::invokeMethod(this, &PendingLogUploader::checkUploads, Qt::QueuedConnection);
}

int PendingLogUploader::pendingCount() const
{
    QMutexLocker lock(&m_mutex);
    return int(m_pending.size());
}

QStringList PendingLogUploader::pendingFileNames() const
{
    QMutexLocker lock(&m_mutex);
    QStringList names;
    for (const auto &file : m_pending)
        names.append(file->fileName());
    return names;
}

void PendingLogUploader::clearAll()
{
    QList<LoggerFilePtr> files;
    {
        QMutexLocker lock(&m_mutex);
        // Files are deleted outside the lock. The file being uploaded is not among them.
        files.swap(m_pending);
    }
    for (const auto &file : std::as_const(files))
        file->closeAndDelete();
}

void PendingLogUploader::checkUploads()
{
    // m_uploading and the service's own flag keep uploads to one at a time.
    if (m_backingOff || !m_webService || m_webService->isUploading() || m_uploading)
        return;
    const ConnectivityManager *connectivity = ConnectivityManager::instance();
    // A metered network waits, like no network.
    if (!connectivity || !connectivity->cachedNetworkAvailable() || connectivity->cachedNetworkMetered())
        return;
    if (m_lowPowerMode)
        return;

    {
        QMutexLocker lock(&m_mutex);
        if (m_pending.isEmpty())
            return;
        // The oldest file goes first. While it uploads it is held in m_current, outside the queue.
        m_current = m_pending.takeFirst();
    }
    m_backgroundTask->beginTask();
    QFile &file = m_current->file();
    // The file is read from its start whatever its current position.
    file.seek(0);
    const QByteArray content = file.readAll();
    m_uploading = true;
    m_webService->upload(content);
}

void PendingLogUploader::threadStarted()
{
    LogRecursionGuard guard;
    m_webService = std::make_unique<DashboardLoggerWebService>(m_propertyProvider);
    m_webService->streamName = QByteArrayLiteral("software");
    // With no provider, the source id is empty.
    m_webService->sourceId = m_propertyProvider ? m_propertyProvider->deviceUUID().toLatin1() : QByteArray();
    connect(m_webService.get(), &CloudLoggerInterface::uploadFinished, this,
            &PendingLogUploader::logUploadFinished, Qt::QueuedConnection);
    connect(m_webService.get(), &CloudLoggerInterface::uploadFailed, this, &PendingLogUploader::logUploadFailed,
            Qt::QueuedConnection);

    // Deleting first avoids leaking on a second start; deleting a null pointer does nothing.
    delete m_backgroundTask;
    m_backgroundTask = new ImmediateBgTask(this);
    m_backgroundTask->setObjectName(QStringLiteral("PendingLogUploader"));
    connect(m_backgroundTask, &ImmediateBgTask::aboutToExpire, m_backgroundTask, &ImmediateBgTask::endTask);

    delete m_backOffTimer;
    m_backOffTimer = new QTimer(this);
    m_backOffTimer->setObjectName(QStringLiteral("LogUploadBackOffTimer"));
    m_backOffTimer->setSingleShot(true);
    // The pause lasts BackOffMs, which is 30 minutes.
    m_backOffTimer->setInterval(BackOffMs);
    // The pause only ends; the next upload waits for the next hand-over.
    connect(m_backOffTimer, &QTimer::timeout, this, [this] { m_backingOff = false; });
}

void PendingLogUploader::threadFinished()
{
    m_webService.reset();
    delete m_backgroundTask;
    m_backgroundTask = nullptr;
    delete m_backOffTimer;
    m_backOffTimer = nullptr;
}

void PendingLogUploader::logUploadFinished()
{
    LogRecursionGuard guard;
    m_uploading = false;
    if (m_current) {
        // A successful upload deletes the local file.
        m_current->closeAndDelete();
        m_current.reset();
    }
    m_backgroundTask->endTask();
    // Continues with the next queued file.
    checkUploads();
}

void PendingLogUploader::logUploadFailed()
{
    LoggerFilePtr dropped;
    {
        QMutexLocker lock(&m_mutex);
        if (m_current) {
            // Example: with 16 files waiting the failed one is dropped; with 15 it goes back to
            // the front, making 16.
            if (m_pending.size() >= RequeueLimit)
                dropped = m_current;
            else
                m_pending.prepend(m_current);
        }
        m_current.reset();
    }
    if (dropped)
        dropped->closeAndDelete();
    m_uploading = false;
    // While backing off, checkUploads returns early. When the timer ends, only a later addFile
    // with checkNow, a low-power exit or a finished upload tries again.
    m_backingOff = true;
    m_backOffTimer->start();
    m_backgroundTask->endTask();
}

void PendingLogUploader::lowPowerModeChanged(bool lowPowerMode)
{
    LogRecursionGuard guard;
    const bool wasLowPower = m_lowPowerMode;
    m_lowPowerMode = lowPowerMode;
    // Only leaving low-power mode triggers a check; entering it just blocks further uploads.
    if (wasLowPower && !lowPowerMode) {
        SPDLOG_INFO("Logger exited low power mode");
        checkUploads();
    }
}

} // namespace AppLoggerDetail
