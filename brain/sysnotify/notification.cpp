/*
 * Implements the two implicitly shared notification value types and a process-wide map from id
 * text to number. Getters read through d. Writes go through QSharedDataPointer's non-const d,
 * which first detaches a copy that is still shared. Setters then call the virtual
 * onNotificationChanged hook so a subclass can publish the change. Each newly built Notification
 * takes the default id and reserves its number through assignId, so the registry holds that text
 * once any Notification exists. toLogString prints the enum fields by their Q_ENUM names.
 */
#include "sysnotify/notification.h"

#include "logging.h"
#include "sysnotify/notificationenums.h"

#include <QDebug>
#include <QHash>

namespace SysNotify {

namespace {

// Function-local static, so the map exists on first use, even when a Notification is constructed
// during static initialisation. Entries are never removed, which keeps every handed-out number
// unique.
QHash<QString, qint32> &idRegistry()
{
    static QHash<QString, qint32> registry;
    return registry;
}

// Streams the int through QDebug as the given Q_ENUM, so the log shows the enum's name for the
// value instead of the bare number. noquote keeps QDebug from adding quotes around the text.
template <typename Enum>
QString debugText(int value)
{
    QString text;
    QDebug(&text).noquote() << Enum(value);
    return text;
}

// The id that every new NotificationData starts with. Its number is reserved in the registry as
// soon as the first one is built.
const QString DefaultId = QStringLiteral("AppDefault");

} // namespace

// A text seen before keeps its number. A new text gets size plus one. For example, with
// "AppDefault" already at 1, a first "upload" gets 2, and a later "upload" returns 2 again.
// Because nothing is ever removed, size plus one is always unused.
qint32 assignId(const QString &notificationId)
{
    auto &registry = idRegistry();
    const auto found = registry.constFind(notificationId);
    if (found != registry.constEnd())
        return found.value();
    const qint32 number = qint32(registry.size()) + 1;
    registry.insert(notificationId, number);
    SPDLOG_INFO("Notification ID {} assigned {}", notificationId, number);
    return number;
}

// The shared fields of a button group. Equality and ordering compare all three of them.
class NotificationButtonsData : public QSharedData
{
public:
    QString groupName;
    QStringList buttonList;
    QStringList buttonActions;
};

NotificationButtons::NotificationButtons() : d(new NotificationButtonsData) {}
NotificationButtons::NotificationButtons(const QString &groupName) : d(new NotificationButtonsData)
{
    d->groupName = groupName;
}
NotificationButtons::NotificationButtons(const NotificationButtons &other) = default;
NotificationButtons &NotificationButtons::operator=(const NotificationButtons &other) = default;
NotificationButtons::~NotificationButtons() = default;

QString NotificationButtons::groupName() const { return d->groupName; }
void NotificationButtons::setGroupName(const QString &name) { d->groupName = name; }
QStringList NotificationButtons::buttonList() const { return d->buttonList; }
void NotificationButtons::setButtonList(const QStringList &labels) { d->buttonList = labels; }
QStringList NotificationButtons::buttonActions() const { return d->buttonActions; }
void NotificationButtons::setButtonActions(const QStringList &actions) { d->buttonActions = actions; }

// Each list is joined with ", ", so labels ["OK", "Later"] appear as "OK, Later".
QString NotificationButtons::toLogString() const
{
    return QStringLiteral("NotificationButtons(Group=%1, Buttons=%2 Actions=%3")
        .arg(d->groupName, d->buttonList.join(QStringLiteral(", ")), d->buttonActions.join(QStringLiteral(", ")));
}

bool NotificationButtons::operator==(const NotificationButtons &other) const
{
    return d->groupName == other.d->groupName && d->buttonList == other.d->buttonList
        && d->buttonActions == other.d->buttonActions;
}

// Orders by group name, then labels, then actions, each compared lexicographically. Two values
// that are not less than each other in either direction are therefore equal under operator==.
bool NotificationButtons::operator<(const NotificationButtons &other) const
{
    if (d->groupName != other.d->groupName)
        return d->groupName < other.d->groupName;
    if (d->buttonList != other.d->buttonList)
        return d->buttonList < other.d->buttonList;
    return d->buttonActions < other.d->buttonActions;
}

// Absent until setProgress is called. While absent, the accessors report 0 and false.
struct Progress
{
    int current = 0;
    int maximum = 0;
    bool indeterminate = false;
};

class NotificationData : public QSharedData
{
public:
    QString notificationId = DefaultId;
    // Runs for every default-constructed NotificationData, so the default id always has a number.
    // Copies made on detach copy this field instead of calling assignId again.
    qint32 numericId = assignId(DefaultId);
    QString title;
    QString description;
    // The defaults Default, Public and None are all 0, the same values that reset() writes.
    int priority = NotificationEnums::Default;
    std::optional<Progress> progress;
    int visibility = NotificationEnums::Public;
    int category = NotificationEnums::None;
    NotificationButtons buttons;
    Notification::ActionCallback actionCallback;
    // Written only by setOngoing, which does not call the hook.
    int ongoing = 0;
    QImage customIcon;
};

Notification::Notification() : d(new NotificationData) {}
Notification::Notification(const Notification &other) = default;
Notification &Notification::operator=(const Notification &other) = default;
Notification::~Notification() = default;

QString Notification::notificationId() const { return d->notificationId; }
qint32 Notification::numericId() const { return d->numericId; }
QString Notification::title() const { return d->title; }
QString Notification::description() const { return d->description; }
int Notification::priority() const { return d->priority; }
bool Notification::containsProgress() const { return d->progress.has_value(); }
int Notification::currentProgress() const { return d->progress ? d->progress->current : 0; }
int Notification::maxProgress() const { return d->progress ? d->progress->maximum : 0; }
bool Notification::progressIndeterminate() const { return d->progress ? d->progress->indeterminate : false; }
int Notification::visibility() const { return d->visibility; }
int Notification::category() const { return d->category; }
NotificationButtons Notification::buttons() const { return d->buttons; }
Notification::ActionCallback Notification::actionCallback() const { return d->actionCallback; }
int Notification::ongoing() const { return d->ongoing; }
QImage Notification::customIcon() const { return d->customIcon; }

// Looks up or reserves the number before storing both fields, so numericId always matches
// notificationId. Setting the current id again returns early and fires no hook.
void Notification::setNotificationId(const QString &id)
{
    if (id == d->notificationId)
        return;
    const qint32 number = assignId(id);
    d->numericId = number;
    d->notificationId = id;
    onNotificationChanged();
}

// Generates setters that skip both the write and the hook when the value is unchanged. For
// example, setPriority(2) called twice notifies only once.
#define VAXON_NOTIFICATION_SETTER(setter, field, type)                                                  \
    void Notification::setter(type value)                                                              \
    {                                                                                                  \
        if (value == d->field)                                                                         \
            return;                                                                                    \
        d->field = value;                                                                              \
        onNotificationChanged();                                                                       \
    }

VAXON_NOTIFICATION_SETTER(setTitle, title, const QString &)
VAXON_NOTIFICATION_SETTER(setDescription, description, const QString &)
VAXON_NOTIFICATION_SETTER(setPriority, priority, int)
VAXON_NOTIFICATION_SETTER(setVisibility, visibility, int)
VAXON_NOTIFICATION_SETTER(setCategory, category, int)
#undef VAXON_NOTIFICATION_SETTER

void Notification::setCustomIcon(const QImage &icon)
{
    // There is no equality check here, so setting the same image still fires the hook.
    d->customIcon = icon;
    onNotificationChanged();
}

void Notification::setProgress(int maximum, int current, bool indeterminate)
{
    // The parameters come in the order maximum, current, but Progress stores current first; the
    // braces place each one in its own field. The hook fires even when the values are unchanged.
    d->progress = Progress{current, maximum, indeterminate};
    onNotificationChanged();
}

void Notification::removeProgress()
{
    // Fires the hook only when progress was present to remove.
    if (!d->progress)
        return;
    d->progress.reset();
    onNotificationChanged();
}

void Notification::setButtons(const NotificationButtons &buttons)
{
    d->buttons = buttons;
    onNotificationChanged();
}

void Notification::setActionCallback(ActionCallback callback)
{
    // Stored without calling the hook, so no change is announced.
    d->actionCallback = std::move(callback);
}

// Drops both the buttons and their callback. With notify false, nothing is announced.
void Notification::clearButtons(bool notify)
{
    d->actionCallback = nullptr;
    d->buttons = NotificationButtons();
    if (notify)
        onNotificationChanged();
}

void Notification::setOngoing(int ongoing)
{
    // Stored without calling the hook.
    d->ongoing = ongoing;
}

// Clears every field except the id and its number, and calls no hook, so observers see no change
// signal.
void Notification::reset()
{
    d->title.clear();
    d->description.clear();
    d->priority = 0;
    d->visibility = 0;
    d->category = 0;
    d->progress.reset();
    d->buttons = NotificationButtons();
    d->actionCallback = nullptr;
    d->ongoing = 0;
    d->customIcon = QImage();
}

// The title and enum names are formatted into one line for the log.
QString Notification::toLogString() const
{
    return QStringLiteral("Notification(ID=%1, Title=%2 Priority=%3 Visibility=%4 Category=%5)")
        .arg(d->notificationId, d->title, debugText<NotificationEnums::Priority>(d->priority),
             debugText<NotificationEnums::Visibility>(d->visibility),
             debugText<NotificationEnums::Category>(d->category));
}

} // namespace SysNotify
