/*
 * Collects three kinds of stored-data trouble and turns them into one user notice. For each kind,
 * the folder of its first report is kept under m_lock, and later reports of that kind change
 * nothing. report and listenerReady both queue announce onto the object's thread. announce marks
 * every pending, unannounced kind as announced and emits one notice holding all of their texts,
 * but only while a slot is connected to notice. A report made before any listener is kept until
 * listenerReady queues announce again.
 */
#include "models/db_utils/storetrouble.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMetaMethod>
#include <QMutexLocker>
#include <QStringList>

StoreTrouble *StoreTrouble::instance()
{
    // A static local is set up only once even when threads race, so the lambda runs once; the
    // object is never deleted.
    static StoreTrouble *const trouble = [] {
        auto *made = new StoreTrouble;
        // Announced from the main thread's event loop, whichever thread
        // reported first.
        if (QCoreApplication *application = QCoreApplication::instance())
            made->moveToThread(application->thread());
        return made;
    }();
    return trouble;
}

void StoreTrouble::reportCannotSave(const QString &path)
{
    report(Kind::CannotSave, path);
}

void StoreTrouble::reportUnreadableRecord(const QString &path)
{
    report(Kind::UnreadableRecord, path);
}

void StoreTrouble::reportDamageLoss(const QString &path)
{
    report(Kind::DamageLoss, path);
}

void StoreTrouble::report(Kind kind, const QString &path)
{
    {
        QMutexLocker locker(&m_lock);
        Report &first = reportOf(kind);
        // A repeated report of the same kind neither replaces the folder nor queues another
        // announce.
        if (!first.folder.isEmpty())
            return;
        // Only the directory is kept, made absolute, with native separators: a path
        // "/var/app/store.db" gives "/var/app", and on Windows the separators become backslashes.
        first.folder = QDir::toNativeSeparators(QFileInfo(path).absolutePath());
    }
    // Queued after the lock is released, so announce runs later in the object's thread even when
    // the report came from another thread.
    QMetaObject::invokeMethod(this, &StoreTrouble::announce, Qt::QueuedConnection);
}

QString StoreTrouble::folder(Kind kind) const
{
    QMutexLocker locker(&m_lock);
    return reportOf(kind).folder;
}

void StoreTrouble::listenerReady()
{
    QMetaObject::invokeMethod(this, &StoreTrouble::announce, Qt::QueuedConnection);
}

void StoreTrouble::announce()
{
    QString title;
    QStringList texts;
    {
        QMutexLocker locker(&m_lock);
        // With no slot connected, nothing is marked announced, so the report stays pending until
        // listenerReady queues another try.
        if (!isSignalConnected(QMetaMethod::fromSignal(&StoreTrouble::notice)))
            return;
        // The order of Kinds picks the title: with CannotSave and DamageLoss both pending, the
        // title is the CannotSave one and the two texts are joined by a blank line.
        for (const Kind kind : Kinds) {
            Report &pending = reportOf(kind);
            if (pending.folder.isEmpty() || pending.announced)
                continue;
            pending.announced = true;
            if (title.isEmpty())
                title = noticeTitle(kind);
            texts << noticeText(kind, pending.folder);
        }
    }
    // Emitted after the lock is released, so a directly connected slot that calls folder() does
    // not block on m_lock.
    if (!texts.isEmpty())
        emit notice(title, texts.join(QStringLiteral("\n\n")));
}

QString StoreTrouble::noticeTitle(Kind kind)
{
    if (kind == Kind::UnreadableRecord)
        return tr("Your paired device could not be loaded");
    if (kind == Kind::DamageLoss)
        return tr("Some saved data was lost");
    // Every kind other than the two above, so far only CannotSave, gets this title.
    return tr("Your changes cannot be saved");
}

QString StoreTrouble::noticeText(Kind kind, const QString &folder)
{
    if (kind == Kind::UnreadableRecord)
        return tr("Vaxon cannot read what it stored about your paired device in %1, so the device is not shown. "
                  "Pair it again to go on using it with this app.")
            .arg(folder);
    if (kind == Kind::DamageLoss)
        return tr("A file Vaxon keeps in %1 was damaged. Everything in it that could still be read was kept, "
                  "but some of it could not be read and is lost. The damaged file was kept in the same folder.")
            .arg(folder);
    return tr("Vaxon cannot save its data in %1: the disk may be full or the folder read-only. "
              "What you change now will be lost when the app closes.")
        .arg(folder);
}
