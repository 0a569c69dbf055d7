#pragma once

#include <QMutex>
#include <QObject>
#include <QString>

#include <iterator>

// The one place where the stores report stored data the user would lose
// without knowing: a store file that cannot keep what the program saves (it
// cannot be used, or the disk refused a write), a stored record that no
// longer reads, so that what it held is not shown, or a damaged store file
// of which not everything could be carried into its fresh file. The first report of each
// kind in a run becomes one notice to the user; later ones only count. A
// report may come from any thread and before anyone listens: the notice goes
// out from the event loop once a listener is there.
class StoreTrouble : public QObject
{
    Q_OBJECT
public:
    enum class Kind {
        CannotSave,
        UnreadableRecord,
        DamageLoss,
    };

    // The process-wide instance, made on first use; it lives until the
    // process ends.
    static StoreTrouble *instance();

    // The store's file at path cannot hold what the program saves.
    void reportCannotSave(const QString &path);
    // A record of the user's in the store's file at path does not read.
    void reportUnreadableRecord(const QString &path);
    // The store's file at path was damaged, and part of what it held could
    // not be read into the fresh file made in its place.
    void reportDamageLoss(const QString &path);
    // The folder of the kind's first report; empty while there was none.
    QString folder(Kind kind) const;
    // A listener was connected: reports that came before it are announced.
    void listenerReady();

    // The notice's texts for the kind and folder, in the user's language.
    static QString noticeTitle(Kind kind);
    static QString noticeText(Kind kind, const QString &folder);

signals:
    // From the event loop, once per kind and run. Kinds reported before
    // the listener was there come in one notice, so none hides another.
    void notice(const QString &title, const QString &text);

private:
    struct Report
    {
        QString folder;
        bool announced = false;
    };

    StoreTrouble() = default;
    void report(Kind kind, const QString &path);
    void announce();
    static constexpr Kind Kinds[] = {Kind::CannotSave, Kind::UnreadableRecord, Kind::DamageLoss};
    Report &reportOf(Kind kind) { return m_reports[int(kind)]; }
    const Report &reportOf(Kind kind) const { return m_reports[int(kind)]; }

    mutable QMutex m_lock;
    Report m_reports[std::size(Kinds)];
};
