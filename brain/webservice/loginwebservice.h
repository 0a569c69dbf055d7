#pragma once

#include "webservice/orgloginresponsedata.h"

#include <QMetaType>
#include <QNetworkAccessManager>
#include <QObject>
#include <QString>
#include <QUuid>

#include <memory>
#include <variant>

class DashboardPropertyProviderInterface;

// What the login dialog asks for.
struct OrgLoginRequestData
{
    QString userName;
    QString password;
    QString organizationName;
    QUuid organizationUuid;
};
Q_DECLARE_METATYPE(OrgLoginRequestData)

// The organisation found by its name.
struct OrgLookupResponse
{
    QUuid organizationUuid;
    QString organizationName;
};
Q_DECLARE_METATYPE(OrgLookupResponse)

// The dashboard's sign-in, on the account store's service address:
//   GET  /api/v1/organizations/lookup?name=<name>        → {"uuid", "name"}
//   POST /api/v1/organizations/<uuid>/login  {"login", "password"}
//        → {"accessToken", "expiresAt", "user": {"uuid", "email", "firstName", "lastName"},
//           "organization": {"uuid", "name"}}
// Refusals carry {"message": <text for the user>}. Each request ends in exactly
// one of its two signals. The service has its own manager and an in-memory
// cookie jar: nothing of a half-finished sign-in reaches the shared store.
class LoginWebService : public QObject
{
    Q_OBJECT
public:
    static constexpr const char *LookupPath = "/api/v1/organizations/lookup";

    explicit LoginWebService(std::shared_ptr<DashboardPropertyProviderInterface> accountStore,
                             QObject *parent = nullptr);
    ~LoginWebService() override;

    // Answers read from the service's bodies; a QString is the user's message.
    static std::variant<QString, OrgLookupResponse> parseLookupAnswer(const QByteArray &body);
    static std::variant<QString, OrgLoginResponseData> parseLoginAnswer(const QByteArray &body,
                                                                        const OrgLoginRequestData &request);

    // Whether the last login error was the service refusing the login and
    // password (as opposed to a transfer or service failure).
    bool loginRefused() const { return m_loginRefused; }

public slots:
    void lookupOrganization(QString organizationName);
    void loginToOrganization(OrgLoginRequestData requestData);

signals:
    void organizationLookupError(QString message);
    void organizationFound(OrgLookupResponse response);
    void organizationLoginError(QString message);
    void organizationLoginSuccess(OrgLoginResponseData response);

private:
    bool serviceAddress(QUrl *url, QString *problem) const;

    QNetworkAccessManager m_manager;
    std::shared_ptr<DashboardPropertyProviderInterface> m_accountStore;
    bool m_loginRefused = false;
};
