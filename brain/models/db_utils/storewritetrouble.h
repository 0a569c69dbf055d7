#pragma once

#include <QMutex>
#include <QObject>
#include <QString>

// The one place where the stores report that the program cannot keep its data
// on disk: a store file that cannot be used, or a write the disk refused.
// The first report of a run becomes one notice to the user (cannotSave);
// later ones only count. A report may come from any thread and before anyone
// listens: the notice goes out from the event loop once a listener is there.
class StoreWriteTrouble : public QObject
{
    Q_OBJECT
public:
    // The process-wide instance, made on first use; it lives until the
    // process ends.
    static StoreWriteTrouble *instance();

    // The store's file at path cannot hold what the program saves.
    void report(const QString &path);
    // The folder of the first report; empty while there was none.
    QString folder() const;
    // A listener was connected: a report that came before it is announced.
    void listenerReady();

    // The notice's texts for the folder, in the user's language.
    static QString noticeTitle();
    static QString noticeText(const QString &folder);

signals:
    // At most once per run, from the event loop: the first report's folder.
    void cannotSave(const QString &folder);

private:
    StoreWriteTrouble() = default;
    void announce();

    mutable QMutex m_lock;
    QString m_folder;
    bool m_announced = false;
};
