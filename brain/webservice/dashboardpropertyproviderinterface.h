#pragma once

#include "webservice/orgloginresponsedata.h"

#include <QByteArray>
#include <QDateTime>
#include <QNetworkRequest>
#include <QObject>
#include <QString>

// The account store as the rest of the program sees it: this installation's
// id, the signed-in dashboard user with the access credential, the
// organisation. notifyCredentialsChanged follows every sign-in state change.
class DashboardPropertyProviderInterface : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString serviceUrl READ serviceUrl CONSTANT)
    Q_PROPERTY(QString organizationUUID READ organizationUUID NOTIFY notifyCredentialsChanged)
    Q_PROPERTY(QString userUUID READ userUUID NOTIFY notifyCredentialsChanged)
    Q_PROPERTY(QString deviceUUID READ deviceUUID CONSTANT)
    Q_PROPERTY(bool userIsLoggedIn READ userIsLoggedIn NOTIFY notifyCredentialsChanged)
public:
    using QObject::QObject;

    // Base address (scheme and host) of the organisation dashboard service.
    virtual QString serviceUrl() const = 0;
    virtual QString organizationUUID() const = 0;
    virtual QString userUUID() const = 0;
    // This installation's id, fixed for its lifetime.
    virtual QString deviceUUID() const = 0;
    virtual QByteArray accessCredential() const = 0;
    virtual QDateTime credentialExpiry() const = 0;
    virtual QString userEmail() const = 0;
    virtual QString userFirstName() const = 0;
    virtual QString userLastName() const = 0;
    virtual QString organizationName() const = 0;
    virtual QString userLogin() const = 0;
    virtual QString userPassword() const = 0;
    virtual bool userIsLoggedIn() const = 0;
    // Called on each support-request upload before it is sent.
    virtual void decorateRequest(QNetworkRequest &request) const = 0;

public slots:
    virtual void deauthorizeUser() = 0;
    virtual void userLoggedIn(const OrgLoginResponseData &response) = 0;
    virtual void vaxonExpired() = 0;

signals:
    void notifyCredentialsChanged();
};
