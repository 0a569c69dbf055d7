// The sign-in service's answer bodies, read apart from the transfers so that
// the decoding can be exercised on its own.
#include "webservice/loginwebservice.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>

#include <optional>

namespace {

// Gives the body's top-level JSON object, or nothing when the body is not valid JSON or its top
// level is an array or a scalar.
std::optional<QJsonObject> jsonObject(const QByteArray &body)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

QString invalidAnswer()
{
    return QCoreApplication::translate("LoginWebService", "Invalid answer from the sign-in service");
}

} // namespace

std::variant<QString, OrgLookupResponse> LoginWebService::parseLookupAnswer(const QByteArray &body)
{
    const auto object = jsonObject(body);
    // A body that is not an object, or that has no parseable uuid, yields a null QUuid and so the
    // generic invalid-answer message; the name may still be empty.
    const QUuid uuid = object ? QUuid(object->value("uuid").toString()) : QUuid();
    if (uuid.isNull())
        return invalidAnswer();
    return OrgLookupResponse{uuid, object->value("name").toString()};
}

std::variant<QString, OrgLoginResponseData> LoginWebService::parseLoginAnswer(const QByteArray &body,
                                                                              const OrgLoginRequestData &request)
{
    const auto object = jsonObject(body);
    if (!object)
        return invalidAnswer();
    // Missing user or organization members give empty objects, so each field below reads as empty
    // or null rather than failing here; the check further down decides.
    const QJsonObject user = object->value("user").toObject();
    const QJsonObject organization = object->value("organization").toObject();
    OrgLoginResponseData data;
    data.accessCredential = object->value("accessToken").toString().toUtf8();
    data.userUuid = QUuid(user.value("uuid").toString());
    data.email = user.value("email").toString();
    data.firstName = user.value("firstName").toString();
    data.lastName = user.value("lastName").toString();
    data.organizationUuid = QUuid(organization.value("uuid").toString());
    data.expiry = QDateTime::fromString(object->value("expiresAt").toString(), Qt::ISODateWithMs);
    data.organizationName = organization.value("name").toString();
    // The service's organisation name is used when present; otherwise the name the user gave is
    // kept.
    if (data.organizationName.isEmpty())
        data.organizationName = request.organizationName;
    data.login = request.userName;
    data.password = request.password;
    // Only the token, the user uuid and a valid expiry are required; email, names and organisation
    // uuid may be empty.
    if (data.accessCredential.isEmpty() || data.userUuid.isNull() || !data.expiry.isValid())
        return invalidAnswer();
    // A missing organisation uuid falls back to the one the request was sent to.
    if (data.organizationUuid.isNull())
        data.organizationUuid = request.organizationUuid;
    return data;
}
