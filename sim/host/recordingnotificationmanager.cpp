/*
 * Records notifications instead of showing them. show looks for an open notification with the same
 * id: if one exists, it replaces it under the old handle and records an Update; otherwise it opens
 * it under a new handle and records an Open. close drops an open handle and records a Close with
 * the fields that notification last had. openNotifications rebuilds Open events from what is still
 * held. The constructor installs the object as the process-wide manager, and the destructor
 * uninstalls it only if it is still the one installed.
 */
#include "host/recordingnotificationmanager.h"

RecordingNotificationManager::RecordingNotificationManager()
{
    setNotificationPermissionAsked(true);
    SysNotify::NotificationManager::setInstance(this);
}

RecordingNotificationManager::~RecordingNotificationManager()
{
    // Another manager may have installed itself since. Clearing only this object's own
    // registration leaves that one in place.
    if (SysNotify::NotificationManager::instance() == this)
        SysNotify::NotificationManager::setInstance(nullptr);
}

RecordingNotificationManager::Event RecordingNotificationManager::record(Kind kind, qint32 handle,
                                                                         const SysNotify::Notification &notification)
{
    return Event{kind,
                 handle,
                 notification.notificationId(),
                 notification.title(),
                 notification.description(),
                 notification.category(),
                 notification.visibility(),
                 notification.priority(),
                 notification.containsProgress(),
                 notification.currentProgress(),
                 notification.maxProgress(),
                 notification.progressIndeterminate()};
}

qint32 RecordingNotificationManager::show(const SysNotify::Notification &notification)
{
    // This is a linear scan by id. Showing "sync" twice gives handle 1 both times, with an Open
    // event and then an Update event.
    for (auto it = m_open.begin(); it != m_open.end(); ++it) {
        if (it.value().notificationId() == notification.notificationId()) {
            it.value() = notification;
            m_events.append(record(Kind::Update, it.key(), notification));
            return it.key();
        }
    }
    // Handles start at 1 and only grow, so a closed handle is never handed out again.
    const qint32 handle = m_nextHandle++;
    m_open.insert(handle, notification);
    m_events.append(record(Kind::Open, handle, notification));
    return handle;
}

void RecordingNotificationManager::close(qint32 handle)
{
    const auto found = m_open.find(handle);
    // Closing an unknown or already closed handle records nothing.
    if (found == m_open.end())
        return;
    m_events.append(record(Kind::Close, handle, found.value()));
    m_open.erase(found);
}

QMap<QString, RecordingNotificationManager::Event> RecordingNotificationManager::openNotifications() const
{
    QMap<QString, Event> result;
    for (auto it = m_open.cbegin(); it != m_open.cend(); ++it)
        result.insert(it.value().notificationId(), record(Kind::Open, it.key(), it.value()));
    return result;
}
