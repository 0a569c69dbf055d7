#pragma once

#include <QObject>

namespace SysNotify {

// Carries the notification enums for QML and for the debug stream.
class NotificationEnums : public QObject
{
    Q_OBJECT
public:
    enum Priority { Low = -2, Default = 0, High = 2 };
    Q_ENUM(Priority)
    enum Visibility { Public = 0, Secret = 1, Private = 2 };
    Q_ENUM(Visibility)
    enum Category { None = 0, Error = 1, Progress = 2, Promo = 3, Recommendation = 4, Reminder = 5, Status = 6 };
    Q_ENUM(Category)

    using QObject::QObject;
};

} // namespace SysNotify
