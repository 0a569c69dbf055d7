#pragma once

#include "sysnotify/notificationmanager.h"

#include <QList>
#include <QMap>
#include <QString>

// A notification manager that shows nothing and keeps every open, update and
// close with the notification's fields, in order. Opening a notification
// whose id is already open counts as an update of it (the same handle).
class RecordingNotificationManager : public SysNotify::NotificationManager
{
    Q_OBJECT
public:
    enum class Kind { Open, Update, Close };

    struct Event
    {
        Kind kind;
        qint32 handle;
        QString id;
        QString title;
        QString description;
        int category;
        int visibility;
        int priority;
        bool containsProgress;
        int currentProgress;
        int maxProgress;
        bool progressIndeterminate;
    };

    // Installs itself as the process-wide manager while it lives.
    RecordingNotificationManager();
    ~RecordingNotificationManager() override;

    qint32 show(const SysNotify::Notification &notification) override;
    void close(qint32 handle) override;
    bool notificationsPermitted() const override { return true; }
    void registerButtonGroup(const SysNotify::NotificationButtons &) override {}

    QList<Event> events() const { return m_events; }
    void clear() { m_events.clear(); }
    // The notifications on screen now, by id.
    QMap<QString, Event> openNotifications() const;

public slots:
    void requestNotificationPermission() override { notify_notificationPermissionRequested(true); }

private:
    static Event record(Kind kind, qint32 handle, const SysNotify::Notification &notification);

    QList<Event> m_events;
    QMap<qint32, SysNotify::Notification> m_open;
    qint32 m_nextHandle = 1;
};
