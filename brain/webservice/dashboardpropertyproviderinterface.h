#pragma once

#include <QObject>
#include <QString>

// The account store as the web-service clients see it.
class DashboardPropertyProviderInterface : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString serviceUrl READ serviceUrl CONSTANT)
    Q_PROPERTY(QString deviceUUID READ deviceUUID CONSTANT)
public:
    using QObject::QObject;

    // Base address (scheme and host) of the account and dashboard service.
    virtual QString serviceUrl() const = 0;
    // This installation's id, fixed for its lifetime.
    virtual QString deviceUUID() const = 0;
};
