#pragma once

#include "sysnotify/notification.h"

#include <QEvent>
#include <QList>
#include <QObject>
#include <QProperty>

class QJSEngine;
class QQmlEngine;
class QSystemTrayIcon;

namespace SysNotify {

// Hands the tray icon whose balloon messages show the notifications; the
// reference clears itself when the icon is destroyed.
void setTrayIcon(QSystemTrayIcon *icon);
QSystemTrayIcon *trayIcon();

// The event a back end that shows buttons posts to the manager when the user
// picks an action.
class NotificationActionEvent : public QEvent
{
public:
    NotificationActionEvent(const Notification &notification, const QString &action);
    static QEvent::Type eventType();

    Notification notification;
    QString action;
};

// Shows, closes and authorises the operating system's notifications. One
// process-wide instance (instance()), never owned by a QML engine.
class NotificationManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool notificationsPermitted READ notificationsPermitted CONSTANT)
    Q_PROPERTY(bool progressSupported READ progressSupported CONSTANT)
    Q_PROPERTY(bool notificationPermissionAsked READ notificationPermissionAsked WRITE
                   setNotificationPermissionAsked BINDABLE bindableNotificationPermissionAsked)
public:
    ~NotificationManager() override;

    static NotificationManager *instance();
    // Puts another manager in the desktop one's place (tests, try-it mode; not
    // owned); null brings the desktop manager back.
    static void setInstance(NotificationManager *manager);
    static NotificationManager *create(QQmlEngine *engine, QJSEngine *scriptEngine);

    // A handle for close(); 0 when nothing was shown.
    virtual qint32 show(const Notification &notification) = 0;
    virtual void close(qint32 handle) = 0;
    virtual bool notificationsPermitted() const = 0;
    virtual void registerButtonGroup(const NotificationButtons &buttons) = 0;

    bool progressSupported() const { return false; }

    bool notificationPermissionAsked() const { return m_permissionAsked.value(); }
    void setNotificationPermissionAsked(bool asked);
    QBindable<bool> bindableNotificationPermissionAsked() { return &m_permissionAsked; }

    // Delivers the permission result on a later turn of the event loop.
    void notify_notificationPermissionRequested(bool value);

public slots:
    virtual void requestNotificationPermission() = 0;

signals:
    void notificationPermissionRequested(bool permitted);

protected:
    NotificationManager();
    virtual void notificationPermissionResult(bool value);
    bool event(QEvent *event) override;

private:
    QProperty<bool> m_permissionAsked{false};
};

// The desktop back end: each notification is a balloon message of the tray
// icon. Where no tray icon can show messages nothing is shown (handle 0) and
// the notification is kept in undelivered(), so it is not lost silently.
class NotificationManagerWin32 : public NotificationManager
{
    Q_OBJECT
public:
    static constexpr int BalloonTimeoutMs = 10000;

    NotificationManagerWin32();

    qint32 show(const Notification &notification) override;
    void close(qint32 handle) override;
    bool notificationsPermitted() const override;
    void registerButtonGroup(const NotificationButtons &buttons) override;

    // The newest notifications that found no tray to show them, at most
    // MaxUndelivered; older ones are dropped.
    QList<Notification> undelivered() const { return m_undelivered; }
    // How many found no tray since the start, the dropped ones included.
    int undeliveredCount() const { return m_undeliveredCount; }
    static constexpr int MaxUndelivered = 16;

public slots:
    void requestNotificationPermission() override;

private:
    qint32 m_nextHandle = 1;
    QList<Notification> m_undelivered;
    int m_undeliveredCount = 0;
};

} // namespace SysNotify
