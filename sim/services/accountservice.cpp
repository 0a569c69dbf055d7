/*
 * Serves the organisation sign-in on the local web services. The constructor routes the exact
 * lookup path to lookup and every POST under the organisations prefix to login. lookup matches an
 * organisation by name, ignoring case. login takes the organisation uuid from the path, checks the
 * JSON credentials against that organisation's users, and records every attempt in m_logins. On
 * success it issues a random token whose expiry acceptsToken later checks. Every refusal uses the
 * one JSON shape built by refusal.
 */
#include "services/accountservice.h"

#include "logging.h"
#include "services/localwebservices.h"
#include "webservice/answerforlog.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace vaxon::sim {

namespace {

// The body is compact JSON with a single field, e.g. {"message":"Unknown organization"}.
ServiceAnswer refusal(int status, const QString &message)
{
    return {status, QJsonDocument(QJsonObject{{"message", message}}).toJson(QJsonDocument::Compact)};
}

QString uuidText(const QUuid &uuid)
{
    return uuid.toString(QUuid::WithoutBraces);
}

} // namespace

AccountService::AccountService(LocalWebServices &server)
{
    server.addRoute("GET", QString::fromLatin1(LookupPath), [this](const ReceivedRequest &r) { return lookup(r); });
    server.addPrefixRoute("POST", QString::fromLatin1(OrganizationsPrefix),
                          [this](const ReceivedRequest &r) { return login(r); });
}

AccountService::Organization AccountService::demoOrganization()
{
    return {QStringLiteral("Pendravale Demo"),
            QUuid(QStringLiteral("6f1c2a9e-4b7d-4e3a-8c51-2d9f0e7b3a64")),
            {{QStringLiteral("demo@example.com"), QStringLiteral("demo-password"),
              QUuid(QStringLiteral("0b8e4f21-93c6-4a7d-b2e5-7c1d9a3f6e08")), QStringLiteral("demo@example.com"),
              QStringLiteral("Dana"), QStringLiteral("Demo")}}};
}

bool AccountService::acceptsToken(const QByteArray &token) const
{
    const auto found = m_tokens.find(token);
    // A token passes only while its expiry is still after the current UTC time. An unknown token,
    // or one whose expiry has been reached, is refused.
    return found != m_tokens.end() && found.value() > QDateTime::currentDateTimeUtc();
}

ServiceAnswer AccountService::lookup(const ReceivedRequest &request)
{
    // FullyDecoded turns percent escapes back into text, so "Pendravale%20Demo" matches
    // "pendravale demo". If several names are equal ignoring case, the first one wins.
    const QString name = request.query.queryItemValue(QStringLiteral("name"), QUrl::FullyDecoded);
    for (const auto &organization : m_organizations) {
        if (organization.name.compare(name, Qt::CaseInsensitive) == 0) {
            const QJsonObject answer{{"uuid", uuidText(organization.uuid)}, {"name", organization.name}};
            return {200, QJsonDocument(answer).toJson(QJsonDocument::Compact)};
        }
    }
    return refusal(404, QStringLiteral("No organization named %1").arg(name));
}

ServiceAnswer AccountService::login(const ReceivedRequest &request)
{
    // The remainder after the prefix is split on slashes: "<uuid>/login" gives two parts. Extra
    // segments or a trailing slash give more parts and a 404.
    const QStringList segments = request.path.mid(int(qstrlen(OrganizationsPrefix))).split('/');
    if (segments.size() != 2 || segments.at(1) != QStringLiteral("login"))
        return refusal(404, QStringLiteral("No such resource"));
    // Text that is not a uuid yields a null QUuid. The null check below keeps it from matching an
    // organisation whose uuid is also null.
    const QUuid organizationUuid(segments.at(0));
    const auto organization = std::find_if(m_organizations.cbegin(), m_organizations.cend(),
                                           [&](const auto &o) { return !organizationUuid.isNull() && o.uuid == organizationUuid; });
    if (organization == m_organizations.cend())
        return refusal(404, QStringLiteral("Unknown organization"));
    // An unparseable body gives a null document whose object() is empty, so the check below
    // answers 400. Both fields must be JSON strings.
    const QJsonDocument document = QJsonDocument::fromJson(request.body);
    const QJsonObject body = document.object();
    if (!document.isObject() || !body.value("login").isString() || !body.value("password").isString())
        return refusal(400, QStringLiteral("A login and a password are required"));
    const QString login = body.value("login").toString();
    // The login is compared ignoring case, the password exactly.
    const auto user = std::find_if(organization->users.cbegin(), organization->users.cend(), [&](const User &u) {
        return u.login.compare(login, Qt::CaseInsensitive) == 0 && u.password == body.value("password").toString();
    });
    // Refused and accepted attempts are both recorded, with the login as typed.
    m_logins.append({organization->uuid, login, user != organization->users.cend()});
    if (user == organization->users.cend()) {
        SPDLOG_INFO("Account service: login {} refused", vaxon::web::lengthForLog(login));
        return refusal(401, QStringLiteral("Wrong login or password"));
    }
    // Id128 gives 32 hex digits with no braces or dashes. The same bytes key m_tokens and are
    // returned as accessToken.
    const QByteArray token = QUuid::createUuid().toByteArray(QUuid::Id128);
    // With the default lifetime of 10 * 24 * 3600 seconds, the expiry lies ten days after the
    // sign-in.
    const QDateTime expiry = QDateTime::currentDateTimeUtc().addSecs(m_tokenLifetime);
    m_tokens.insert(token, expiry);
    SPDLOG_INFO("Account service: login {} signed in to {}", vaxon::web::lengthForLog(login),
                organization->name);
    const QJsonObject answer{
        {"accessToken", QString::fromLatin1(token)},
        {"expiresAt", expiry.toString(Qt::ISODateWithMs)},
        {"user",
         QJsonObject{{"uuid", uuidText(user->uuid)},
                     {"email", user->email},
                     {"firstName", user->firstName},
                     {"lastName", user->lastName}}},
        {"organization", QJsonObject{{"uuid", uuidText(organization->uuid)}, {"name", organization->name}}}};
    return {200, QJsonDocument(answer).toJson(QJsonDocument::Compact)};
}

} // namespace vaxon::sim
