/*
 * Implements the QML items. The first is a button group that accepts edits until registerGroup
 * freezes it. The second is a notification item that shows itself through the manager and keeps a
 * copy of its bound group's values. The copy is refreshed when the group registers and cleared
 * when the group is destroyed. Button clicks reach QML as buttonClicked.
 */
#include "sysnotify/notificationobject.h"

#include "logging.h"
#include "sysnotify/notificationmanager.h"

namespace SysNotify {

NotificationButtonsObject::NotificationButtonsObject(QQuickItem *parent)
    : QQuickItem(parent)
{
}

// Once registered, every internal setter is refused, and each refused attempt is logged.
bool NotificationButtonsObject::refuseChange()
{
    if (!m_registered)
        return false;
    SPDLOG_ERROR("Trying to modify immutable group {}", groupName());
    return true;
}

// buttonsChanged fires on every accepted write, even when the value is unchanged.
void NotificationButtonsObject::setGroupNameInternal(const QString &name)
{
    if (refuseChange())
        return;
    setGroupName(name);
    emit buttonsChanged();
}

void NotificationButtonsObject::setButtonListInternal(const QStringList &labels)
{
    if (refuseChange())
        return;
    setButtonList(labels);
    emit buttonsChanged();
}

void NotificationButtonsObject::setButtonActionsInternal(const QStringList &actions)
{
    if (refuseChange())
        return;
    setButtonActions(actions);
    emit buttonsChanged();
}

// A second call is logged and ignored. The manager receives a copy of the group's value part.
// buttonsRegistered then lets bound notifications take up the frozen contents.
void NotificationButtonsObject::registerGroup()
{
    if (m_registered) {
        SPDLOG_ERROR("Group registration called again on {}", groupName());
        return;
    }
    m_registered = true;
    const NotificationButtons value = *this;
    NotificationManager::instance()->registerButtonGroup(value);
    emit buttonsRegistered();
    SPDLOG_INFO("Registered {}", value.toLogString());
}

NotificationObject::NotificationObject(QQuickItem *parent)
    : QQuickItem(parent)
{
    SPDLOG_INFO("Create new object {}", toLogString());
}

NotificationObject::~NotificationObject()
{
    SPDLOG_INFO("Destroy object {}", toLogString());
    // A notification that is still open is closed when its item is destroyed.
    if (m_handle)
        NotificationManager::instance()->close(*m_handle);
}

void NotificationObject::open()
{
    // Stores whatever show returns, including 0 when nothing was shown, so a handle is present
    // afterwards.
    m_handle = NotificationManager::instance()->show(*this);
}

void NotificationObject::close()
{
    if (!m_handle)
        return;
    const qint32 handle = *m_handle;
    // The handle is cleared before the manager is called, so a second close does nothing.
    m_handle.reset();
    NotificationManager::instance()->close(handle);
}

void NotificationObject::setNotificationButtonObject(NotificationButtonsObject *buttons)
{
    if (buttons == m_buttons.data())
        return;
    // Disconnects the old group first, so its later destruction or registration no longer affects
    // this item.
    if (m_buttons) {
        disconnect(m_buttons, &QObject::destroyed, this, &NotificationObject::_p_buttonDestroyed);
        disconnect(m_buttons, &NotificationButtonsObject::buttonsRegistered, this,
                   &NotificationObject::_p_buttonRegistered);
    }
    m_buttons = buttons;
    if (!buttons) {
        clearButtons(true);
        return;
    }
    // Stores a copy, so later edits to the group reach the notification only through
    // _p_buttonRegistered.
    setButtons(*buttons);
    QPointer<NotificationObject> self(this);
    // The callback holds a QPointer, so an action that arrives after this item is gone emits
    // nothing.
    setActionCallback([self](const QString &action) {
        if (self)
            emit self->buttonClicked(action);
    });
    connect(buttons, &QObject::destroyed, this, &NotificationObject::_p_buttonDestroyed);
    connect(buttons, &NotificationButtonsObject::buttonsRegistered, this, &NotificationObject::_p_buttonRegistered);
}

void NotificationObject::_p_buttonDestroyed()
{
    m_buttons = nullptr;
    // Also drops the callback and announces the change.
    clearButtons(true);
}

void NotificationObject::_p_buttonRegistered()
{
    if (m_buttons)
        setButtons(*m_buttons);
}

} // namespace SysNotify
