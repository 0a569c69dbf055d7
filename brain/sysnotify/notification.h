#pragma once

// Values that describe one system notification and one group of action
// buttons. Both are implicitly shared: copies share their data until one of
// them is modified.

#include <QImage>
#include <QMetaType>
#include <QSharedDataPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace SysNotify {

// The numeric id of a notification id text: numbers start at 1 in the order in
// which distinct texts are first seen and are never reused. GUI thread only.
qint32 assignId(const QString &notificationId);

class NotificationButtonsData;

class NotificationButtons
{
public:
    NotificationButtons();
    explicit NotificationButtons(const QString &groupName);
    NotificationButtons(const NotificationButtons &other);
    NotificationButtons &operator=(const NotificationButtons &other);
    ~NotificationButtons();

    QString groupName() const;
    void setGroupName(const QString &name);
    QStringList buttonList() const;
    void setButtonList(const QStringList &labels);
    QStringList buttonActions() const;
    void setButtonActions(const QStringList &actions);
    int buttonCount() const { return int(buttonList().size()); }

    // "NotificationButtons(Group=..., Buttons=a, b Actions=x, y"
    QString toLogString() const;

    bool operator==(const NotificationButtons &other) const;
    bool operator!=(const NotificationButtons &other) const { return !(*this == other); }
    bool operator<(const NotificationButtons &other) const;

private:
    QSharedDataPointer<NotificationButtonsData> d;
};

class NotificationData;

class Notification
{
public:
    using ActionCallback = std::function<void(const QString &action)>;

    Notification();
    Notification(const Notification &other);
    Notification &operator=(const Notification &other);
    virtual ~Notification();

    QString notificationId() const;
    qint32 numericId() const;
    QString title() const;
    QString description() const;
    int priority() const;
    bool containsProgress() const;
    int currentProgress() const;
    int maxProgress() const;
    bool progressIndeterminate() const;
    int visibility() const;
    int category() const;
    NotificationButtons buttons() const;
    ActionCallback actionCallback() const;
    int ongoing() const;
    QImage customIcon() const;

    void setNotificationId(const QString &id);
    void setTitle(const QString &title);
    void setDescription(const QString &description);
    void setPriority(int priority);
    void setVisibility(int visibility);
    void setCategory(int category);
    void setCustomIcon(const QImage &icon);
    void setProgress(int maximum, int current, bool indeterminate);
    void removeProgress();
    void setButtons(const NotificationButtons &buttons);
    void setActionCallback(ActionCallback callback);
    void clearButtons(bool notify);
    void setOngoing(int ongoing);
    void reset();

    // "Notification(ID=..., Title=... Priority=... Visibility=... Category=...)"
    QString toLogString() const;

protected:
    // Called after every change made through the setters above (not by
    // setActionCallback, setOngoing, reset, nor clearButtons(false)).
    virtual void onNotificationChanged() {}

private:
    QSharedDataPointer<NotificationData> d;
};

} // namespace SysNotify

Q_DECLARE_METATYPE(SysNotify::Notification)
Q_DECLARE_METATYPE(SysNotify::NotificationButtons)
