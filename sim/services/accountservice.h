#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QUuid>

namespace vaxon::sim {

class LocalWebServices;
struct ReceivedRequest;
struct ServiceAnswer;

// The organisation dashboard's sign-in:
//   GET  /api/v1/organizations/lookup?name=<organisation name>
//        → 200 {"uuid": "<organisation uuid>", "name": "<name>"}
//   POST /api/v1/organizations/<organisation uuid>/login   JSON {"login", "password"}
//        → 200 {"accessToken", "expiresAt" (ISO 8601 UTC), "user": {"uuid", "email",
//               "firstName", "lastName"}, "organization": {"uuid", "name"}}
// Refusals carry {"message": "<text for the user>"}: 404 for an unknown
// organisation, 401 for a wrong login or password, 400 for an unreadable body.
class AccountService
{
public:
    static constexpr const char *LookupPath = "/api/v1/organizations/lookup";
    static constexpr const char *OrganizationsPrefix = "/api/v1/organizations/";

    struct User
    {
        QString login;
        QString password;
        QUuid uuid;
        QString email;
        QString firstName;
        QString lastName;
    };
    struct Organization
    {
        QString name;
        QUuid uuid;
        QList<User> users;
    };
    struct Login
    {
        QUuid organization;
        QString login;
        bool accepted = false;
    };

    explicit AccountService(LocalWebServices &server);

    void addOrganization(const Organization &organization) { m_organizations.append(organization); }
    // Validity of the access tokens issued from now on.
    void setTokenLifetime(qint64 seconds) { m_tokenLifetime = seconds; }

    QList<Login> logins() const { return m_logins; }
    // Whether the token was issued by this service and has not expired.
    bool acceptsToken(const QByteArray &token) const;

    // The organisation and user of the try-it mode.
    static Organization demoOrganization();

private:
    ServiceAnswer lookup(const ReceivedRequest &request);
    ServiceAnswer login(const ReceivedRequest &request);

    QList<Organization> m_organizations;
    QList<Login> m_logins;
    QMap<QByteArray, QDateTime> m_tokens;
    qint64 m_tokenLifetime = 10 * 24 * 3600;
};

} // namespace vaxon::sim
