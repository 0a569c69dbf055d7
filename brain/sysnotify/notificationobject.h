/*
 * Declares the two QML items. Each is a QQuickItem that is also the matching value type, so the
 * item itself can be handed to the manager as a Notification or NotificationButtons. Notification
 * properties read the inherited getters and write through the inherited setters.
 * notificationChanged is emitted from the onNotificationChanged hook. Button group properties
 * write through guarded setters that refuse edits after registration.
 */
#pragma once

// The QML elements of the notification module: a button group that is
// registered once and then frozen, and a notification that pages open and
// close.

#include "sysnotify/notification.h"

#include <QImage>
#include <QPointer>
#include <QQuickItem>

#include <optional>

namespace SysNotify {

// Group name, labels and actions can be written from QML only until registerGroup. Each accepted
// write emits buttonsChanged, which also refreshes buttonCount.
class NotificationButtonsObject : public QQuickItem, public NotificationButtons
{
    Q_OBJECT
    Q_PROPERTY(QString groupName READ groupName WRITE setGroupNameInternal NOTIFY buttonsChanged)
    Q_PROPERTY(int buttonCount READ buttonCount NOTIFY buttonsChanged)
    Q_PROPERTY(QStringList buttonList READ buttonList WRITE setButtonListInternal NOTIFY buttonsChanged)
    Q_PROPERTY(QStringList buttonActions READ buttonActions WRITE setButtonActionsInternal NOTIFY buttonsChanged)
public:
    explicit NotificationButtonsObject(QQuickItem *parent = nullptr);

    bool isRegistered() const { return m_registered; }

    // The QML writers for the three properties. Each is refused once the group is registered.
    void setGroupNameInternal(const QString &name);
    void setButtonListInternal(const QStringList &labels);
    void setButtonActionsInternal(const QStringList &actions);

public slots:
    void registerGroup();

signals:
    void buttonsChanged();
    void buttonsRegistered();

private:
    bool refuseChange();

    // Set by the first registerGroup and never cleared.
    bool m_registered = false;
};

// Every property shares notificationChanged, so any announced change makes QML re-read all of
// them.
class NotificationObject : public QQuickItem, public Notification
{
    Q_OBJECT
    Q_PROPERTY(QString notificationId READ notificationId WRITE setNotificationId NOTIFY notificationChanged)
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY notificationChanged)
    Q_PROPERTY(QString description READ description WRITE setDescription NOTIFY notificationChanged)
    Q_PROPERTY(int priority READ priority WRITE setPriority NOTIFY notificationChanged)
    Q_PROPERTY(int maxProgress READ maxProgress NOTIFY notificationChanged)
    Q_PROPERTY(int currentProgress READ currentProgress NOTIFY notificationChanged)
    Q_PROPERTY(bool progressIndeterminate READ progressIndeterminate NOTIFY notificationChanged)
    Q_PROPERTY(bool containsProgress READ containsProgress NOTIFY notificationChanged)
    Q_PROPERTY(int visibility READ visibility WRITE setVisibility NOTIFY notificationChanged)
    Q_PROPERTY(int category READ category WRITE setCategory NOTIFY notificationChanged)
    Q_PROPERTY(SysNotify::NotificationButtonsObject *notificationButtons READ notificationButtonObject WRITE
                   setNotificationButtonObject NOTIFY notificationChanged)
    Q_PROPERTY(QImage customIcon READ customIcon WRITE setCustomIcon NOTIFY notificationChanged)
public:
    explicit NotificationObject(QQuickItem *parent = nullptr);
    ~NotificationObject() override;

    NotificationButtonsObject *notificationButtonObject() const { return m_buttons.data(); }
    void setNotificationButtonObject(NotificationButtonsObject *buttons);

    // The handle of the last open(), absent while closed.
    std::optional<qint32> handle() const { return m_handle; }

signals:
    void notificationChanged();
    void buttonClicked(const QString &action);

public slots:
    // Made slots so QML can call them. Each forwards to the base, whose hook then emits
    // notificationChanged.
    void removeProgress() { Notification::removeProgress(); }
    void open();
    void close();
    void setProgress(int maximum, int current, bool indeterminate)
    {
        Notification::setProgress(maximum, current, indeterminate);
    }
    void _p_buttonDestroyed();
    void _p_buttonRegistered();

protected:
    // Turns each announced change into the property signal. setOngoing, reset and
    // setActionCallback do not call the hook, so they emit nothing.
    void onNotificationChanged() override { emit notificationChanged(); }

private:
    // Present from open() until close(). It holds 0 when show() displayed nothing.
    std::optional<qint32> m_handle;
    // Turns null when the group item is destroyed. The destroyed connection also clears the copied
    // buttons.
    QPointer<NotificationButtonsObject> m_buttons;
};

} // namespace SysNotify
