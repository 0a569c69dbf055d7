/*
 * Keeps the folder of the first cannot-save report of the run under m_lock and emits cannotSave
 * with it once, from the object's thread. report stores the folder and queues announce.
 * listenerReady queues announce again for a report that came before a listener.
 */
#include "models/db_utils/storewritetrouble.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMutexLocker>

StoreWriteTrouble *StoreWriteTrouble::instance()
{
    static StoreWriteTrouble *const trouble = [] {
        auto *made = new StoreWriteTrouble;
        // Announced from the main thread's event loop, whichever thread
        // reported first.
        if (QCoreApplication *application = QCoreApplication::instance())
            made->moveToThread(application->thread());
        return made;
    }();
    return trouble;
}

void StoreWriteTrouble::report(const QString &path)
{
    {
        QMutexLocker locker(&m_lock);
        // Only the first report counts; later ones return here without queuing anything.
        if (!m_folder.isEmpty())
            return;
        m_folder = QDir::toNativeSeparators(QFileInfo(path).absolutePath());
    }
    QMetaObject::invokeMethod(this, &StoreWriteTrouble::announce, Qt::QueuedConnection);
}

QString StoreWriteTrouble::folder() const
{
    QMutexLocker locker(&m_lock);
    return m_folder;
}

void StoreWriteTrouble::listenerReady()
{
    QMetaObject::invokeMethod(this, &StoreWriteTrouble::announce, Qt::QueuedConnection);
}

void StoreWriteTrouble::announce()
{
    QString folder;
    {
        QMutexLocker locker(&m_lock);
        // When no slot is connected, m_announced stays false, so a later listenerReady can still
        // emit.
        if (m_folder.isEmpty() || m_announced || !isSignalConnected(QMetaMethod::fromSignal(&StoreWriteTrouble::cannotSave)))
            return;
        m_announced = true;
        folder = m_folder;
    }
    // Emitted outside the lock, so a slot may call folder() without blocking.
    emit cannotSave(folder);
}

QString StoreWriteTrouble::noticeTitle()
{
    return tr("Your changes cannot be saved");
}

QString StoreWriteTrouble::noticeText(const QString &folder)
{
    return tr("Vaxon cannot save its data in %1: the disk may be full or the folder read-only. "
              "What you change now will be lost when the app closes.")
        .arg(folder);
}
