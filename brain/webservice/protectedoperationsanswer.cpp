// The protected-operations service's answer to "authorize", read apart from
// the transfer so that the decoding can be exercised on its own.
#include "webservice/protectedoperationsservice.h"

#include "logging.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Missing, null or not a string: empty bytes; decoding is lenient.
QByteArray bytesMember(const QJsonObject &object, const char *name)
{
    const QJsonValue value = object.value(QLatin1String(name));
    if (!value.isString())
        return {};
    return QByteArray::fromBase64(value.toString().toLatin1());
}

} // namespace

std::variant<QString, ProtectedOperationsService::AuthorizationAnswer>
ProtectedOperationsService::parseAuthorizationAnswer(const QByteArray &body)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        SPDLOG_ERROR("[POPS] Failed to parse authorization response: {}", parseError.errorString());
        return QStringLiteral("Invalid JSON response: %1").arg(parseError.errorString());
    }
    const QJsonObject object = document.object();
    if (!object.contains("status")) {
        SPDLOG_ERROR("[POPS] Authorization response missing status field");
        return QStringLiteral("Invalid response format");
    }
    AuthorizationAnswer answer;
    answer.status = object.value("status").toBool(false);
    answer.nonce = bytesMember(object, "nonce");
    answer.aad = bytesMember(object, "aad");
    answer.ciphertext = bytesMember(object, "ciphertext");
    answer.tag = bytesMember(object, "tag");
    return answer;
}
