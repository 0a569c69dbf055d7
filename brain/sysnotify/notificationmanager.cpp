/*
 * Supplies the process-wide notification manager, its QML singleton factory, the event type for
 * button actions, and the tray-balloon back end. Permission results go through a queued call, so
 * the signal arrives on a later turn of the event loop. An action event runs the notification's
 * callback only for an action that the notification's buttons list. The back end shows balloons
 * through the icon given to setTrayIcon. When no tray can show messages, it keeps the notification
 * instead of showing it.
 */
#include "sysnotify/notificationmanager.h"

#include "logging.h"
#include "sysnotify/notificationenums.h"

#include <QCoreApplication>
#include <QPixmap>
#include <QPointer>
#include <QQmlEngine>
#include <QSystemTrayIcon>

#include <exception>
#include <memory>
#include <mutex>

namespace SysNotify {

namespace {

// A QPointer, so the reference turns null once the icon is destroyed, and trayIcon() then returns
// null instead of a dangling pointer.
QPointer<QSystemTrayIcon> &trayIconReference()
{
    static QPointer<QSystemTrayIcon> icon;
    return icon;
}

// Error gives Critical, Progress and Status give Information, and Reminder gives Warning. None,
// Promo, Recommendation and any unknown value show no icon.
QSystemTrayIcon::MessageIcon balloonIconFor(int category)
{
    switch (category) {
    case NotificationEnums::Error:
        return QSystemTrayIcon::Critical;
    case NotificationEnums::Progress:
    case NotificationEnums::Status:
        return QSystemTrayIcon::Information;
    case NotificationEnums::Reminder:
        return QSystemTrayIcon::Warning;
    default:
        return QSystemTrayIcon::NoIcon;
    }
}

} // namespace

void setTrayIcon(QSystemTrayIcon *icon)
{
    trayIconReference() = icon;
}

QSystemTrayIcon *trayIcon()
{
    return trayIconReference().data();
}

NotificationActionEvent::NotificationActionEvent(const Notification &notification, const QString &action)
    : QEvent(eventType())
    , notification(notification)
    , action(action)
{
}

QEvent::Type NotificationActionEvent::eventType()
{
    static std::once_flag once;
    static QEvent::Type type = QEvent::None;
    // call_once registers the type exactly once, even on concurrent first calls. Every later call
    // returns the stored id.
    std::call_once(once, [] { type = QEvent::Type(QEvent::registerEventType()); });
    return type;
}

NotificationManager::NotificationManager()
{
    // Ensures the event type is registered by the time the manager exists.
    NotificationActionEvent::eventType();
}

NotificationManager::~NotificationManager() = default;

namespace {

// When set, instance() returns this manager instead of the desktop one. It is not owned here.
NotificationManager *replacementManager = nullptr;

} // namespace

NotificationManager *NotificationManager::instance()
{
    if (replacementManager)
        return replacementManager;
    // Lives until the process exits; never deleted by anyone else.
    static NotificationManager *manager = new NotificationManagerWin32;
    return manager;
}

void NotificationManager::setInstance(NotificationManager *manager)
{
    replacementManager = manager;
}

NotificationManager *NotificationManager::create(QQmlEngine *, QJSEngine *)
{
    NotificationManager *manager = instance();
    // CppOwnership keeps the QML engine from deleting the shared instance. The engine arguments
    // are unused.
    QQmlEngine::setObjectOwnership(manager, QQmlEngine::CppOwnership);
    return manager;
}

void NotificationManager::setNotificationPermissionAsked(bool asked)
{
    m_permissionAsked.setValue(asked);
}

void NotificationManager::notify_notificationPermissionRequested(bool value)
{
    SPDLOG_INFO("Notify permission requested via queued connection");
    // The queued call runs on a later event-loop turn in this object's thread, so the caller
    // returns before the signal is emitted. notificationPermissionResult is virtual, so a subclass
    // may intercept the result.
    QMetaObject::invokeMethod(
        this,
        [this, value] {
            SPDLOG_INFO("Notify requested");
            notificationPermissionResult(value);
        },
        Qt::QueuedConnection);
    SPDLOG_INFO("Permission notifed");
}

void NotificationManager::notificationPermissionResult(bool value)
{
    emit notificationPermissionRequested(value);
}

bool NotificationManager::event(QEvent *event)
{
    if (event->type() != NotificationActionEvent::eventType())
        return QObject::event(event);
    auto *action = static_cast<NotificationActionEvent *>(event);
    const auto callback = action->notification.actionCallback();
    // An action missing from the notification's buttonActions is ignored, as is a notification
    // without a callback.
    if (callback && action->notification.buttons().buttonActions().contains(action->action)) {
        try {
            callback(QString(action->action));
        } catch (const std::exception &exception) {
            SPDLOG_CRITICAL("Button handler threw exception: {} for {}/{}", exception.what(), action->action,
                            action->notification.toLogString());
        }
    }
    return true;
}

NotificationManagerWin32::NotificationManagerWin32()
{
    // This back end counts the permission as already asked.
    setNotificationPermissionAsked(true);
}

qint32 NotificationManagerWin32::show(const Notification &notification)
{
    QSystemTrayIcon *icon = trayIcon();
    // Any one failing condition makes the notification undelivered: no icon set, no system tray,
    // or no message support.
    if (!icon || !QSystemTrayIcon::isSystemTrayAvailable() || !QSystemTrayIcon::supportsMessages()) {
        // Kept rather than lost: a session without a tray shows nothing.
        SPDLOG_INFO("No system tray to show {}; kept undelivered", notification.toLogString());
        m_undelivered.append(notification);
        ++m_undeliveredCount;
        // Keeps at most MaxUndelivered entries. For example, a 17th entry pushes out the oldest,
        // leaving 16 in the list while undeliveredCount reads 17.
        while (m_undelivered.size() > MaxUndelivered)
            m_undelivered.removeFirst();
        return 0;
    }
    // Handles count up from 1, so a shown balloon never returns 0, the value that means nothing
    // was shown.
    const qint32 handle = m_nextHandle++;
    // A custom icon takes the place of the category icon.
    if (notification.customIcon().isNull()) {
        icon->showMessage(notification.title(), notification.description(), balloonIconFor(notification.category()),
                          BalloonTimeoutMs);
    } else {
        icon->showMessage(notification.title(), notification.description(),
                          QIcon(QPixmap::fromImage(notification.customIcon())), BalloonTimeoutMs);
    }
    return handle;
}

void NotificationManagerWin32::close(qint32)
{
}

bool NotificationManagerWin32::notificationsPermitted() const
{
    // Depends only on platform support, not on whether a tray icon has been set.
    return QSystemTrayIcon::supportsMessages();
}

void NotificationManagerWin32::registerButtonGroup(const NotificationButtons &)
{
}

void NotificationManagerWin32::requestNotificationPermission()
{
    // Always reports the permission as granted, through the queued path.
    notify_notificationPermissionRequested(true);
}

} // namespace SysNotify
