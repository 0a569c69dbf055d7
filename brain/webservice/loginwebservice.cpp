/*
 * Sends the dashboard's two sign-in requests, an organisation lookup by name and a login by
 * organisation uuid, to the address the account store reports. Each public call first checks that
 * address, and a bad one is reported through the request's error signal from the event loop. Each
 * reply is read in its finished handler: transfer or size failures go through refusalMessage, and
 * good bodies go to the static parsers, whose result picks the success or the error signal. The
 * manager frees its replies itself and keeps cookies in its own jar.
 */
#include "webservice/loginwebservice.h"

#include "logging.h"
#include "settings.h"
#include "webservice/answerforlog.h"
#include "webservice/answerlimit.h"
#include "webservice/dashboardpropertyproviderinterface.h"
#include "webservice/publiccookiejar.h"
#include "webservice/webrequest.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QUrlQuery>

namespace {

// The service's own message from a refusal body, else the transfer's error
// text. An answer cut at its size limit is not the service's word.
QString refusalMessage(QNetworkReply *reply, const QByteArray &body)
{
    if (vaxon::web::answerTooLarge(reply))
        return QCoreApplication::translate("LoginWebService", "Invalid answer from the sign-in service");
    // A body that is not JSON, or not an object, gives an empty object here, so the service's
    // message is used only when it is a non-empty string.
    const QJsonValue message = QJsonDocument::fromJson(body).object().value("message");
    if (message.isString() && !message.toString().isEmpty())
        return message.toString();
    return reply->errorString();
}

} // namespace

LoginWebService::LoginWebService(std::shared_ptr<DashboardPropertyProviderInterface> accountStore, QObject *parent)
    : QObject(parent)
    , m_accountStore(std::move(accountStore))
{
    // The manager frees each reply after its finished signal, so the handlers below only read
    // them.
    m_manager.setAutoDeleteReplies(true);
    m_manager.setCookieJar(new LoginCookieJar(&m_manager));
}

LoginWebService::~LoginWebService() = default;

bool LoginWebService::serviceAddress(QUrl *url, QString *problem) const
{
    // Without an account store the address is empty and fails the check below.
    const QString base = m_accountStore ? m_accountStore->serviceUrl() : QString();
    QString reason;
    if (!Settings::isAcceptableServiceUrl(base, &reason)) {
        SPDLOG_ERROR("Login refused: unusable service address ({})", reason);
        *problem = tr("The sign-in service address is not usable");
        return false;
    }
    *url = QUrl(base);
    return true;
}

void LoginWebService::lookupOrganization(QString organizationName)
{
    QUrl url;
    QString problem;
    if (!serviceAddress(&url, &problem)) {
        // Queued so that the error signal comes after lookupOrganization returns, the same as a
        // network answer, and a caller that connects right after the call still hears it.
        QMetaObject::invokeMethod(this, [this, problem] { emit organizationLookupError(problem); }, Qt::QueuedConnection);
        return;
    }
    url.setPath(QString::fromLatin1(LookupPath));
    QUrlQuery query;
    // The name is percent-encoded before QUrlQuery takes it, so delimiters such as & and = in the
    // name reach the service encoded.
    query.addQueryItem(QStringLiteral("name"), QString::fromUtf8(QUrl::toPercentEncoding(organizationName)));
    url.setQuery(query);
    // The name is the user's own typing (often an e-mail address): the log
    // shows its length, and the failure without the address that carries it.
    SPDLOG_INFO("Looking up organization {}", vaxon::web::lengthForLog(organizationName));
    QNetworkReply *reply = vaxon::web::get(m_manager, QNetworkRequest(url), vaxon::web::LookupLimits);
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        const QByteArray body = reply->readAll();
        // An answer cut at its size limit counts as a failure even when the transfer itself
        // reports no error.
        if (reply->error() != QNetworkReply::NoError || vaxon::web::answerTooLarge(reply)) {
            SPDLOG_WARN("Organization lookup failed: {} - {}", vaxon::web::replyErrorForLog(reply),
                        vaxon::web::answerForLog(body));
            emit organizationLookupError(refusalMessage(reply, body));
            return;
        }
        const auto parsed = parseLookupAnswer(body);
        if (const auto *message = std::get_if<QString>(&parsed))
            emit organizationLookupError(*message);
        else
            emit organizationFound(std::get<OrgLookupResponse>(parsed));
    });
}

void LoginWebService::loginToOrganization(OrgLoginRequestData requestData)
{
    QUrl url;
    QString problem;
    if (!serviceAddress(&url, &problem)) {
        QMetaObject::invokeMethod(this, [this, problem] { emit organizationLoginError(problem); }, Qt::QueuedConnection);
        return;
    }
    url.setPath(QStringLiteral("/api/v1/organizations/%1/login")
                    .arg(requestData.organizationUuid.toString(QUuid::WithoutBraces)));
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    const QJsonObject body{{"login", requestData.userName}, {"password", requestData.password}};
    // The login and the organisation's name are the user's own typing: only
    // the name's length reaches the log.
    SPDLOG_INFO("Signing in to organization {}", vaxon::web::lengthForLog(requestData.organizationName));
    QNetworkReply *reply =
        vaxon::web::post(m_manager, request, QJsonDocument(body).toJson(QJsonDocument::Compact), vaxon::web::LookupLimits);
    // requestData is captured by value so that the parser can fill in the login, the password and
    // a missing organisation name or uuid from it.
    connect(reply, &QNetworkReply::finished, this, [this, reply, requestData] {
        const QByteArray answer = reply->readAll();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // Set on every finish, before the error check, so loginRefused reflects only the latest
        // login: true for 401 or 403, false for any other status, including 0 when no HTTP answer
        // came.
        m_loginRefused = status == 401 || status == 403;
        if (reply->error() != QNetworkReply::NoError || vaxon::web::answerTooLarge(reply)) {
            SPDLOG_WARN("Organization login failed: {} - {}", vaxon::web::replyErrorForLog(reply),
                        vaxon::web::answerForLog(answer));
            emit organizationLoginError(refusalMessage(reply, answer));
            return;
        }
        const auto parsed = parseLoginAnswer(answer, requestData);
        if (const auto *message = std::get_if<QString>(&parsed))
            emit organizationLoginError(*message);
        else
            emit organizationLoginSuccess(std::get<OrgLoginResponseData>(parsed));
    });
}
