/*
 * Serves two POST routes whose JSON body holds a "meta" object and a sealed block. openBody is the
 * first step of both handlers: it parses the body, decodes the block's Base64 parts and opens them
 * with m_cipher. Any failure there, or in decoding the plaintext, adds to m_rejected and answers
 * 400 without recording anything. Every decoded authorisation is recorded, and it is granted
 * unless its package is in m_denied.
 */
#include "services/popsservice.h"

#include "logging.h"
#include "services/localwebservices.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace vaxon::sim {

namespace {

ServiceAnswer badRequest(const char *message)
{
    return {400, QJsonDocument(QJsonObject{{"message", QString::fromLatin1(message)}}).toJson(QJsonDocument::Compact)};
}

std::optional<QByteArray> strictBase64(const QJsonValue &value)
{
    if (!value.isString())
        return std::nullopt;
    // AbortOnBase64DecodingErrors makes any character outside the Base64 alphabet fail the whole
    // value instead of being skipped, so a garbled part gives nullopt rather than shorter bytes.
    const auto decoded = QByteArray::fromBase64Encoding(value.toString().toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return *decoded;
}

QString base64(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toBase64());
}

} // namespace

PopsService::PopsService(LocalWebServices &server, QByteArray key)
    : m_cipher(std::move(key))
{
    // Both lambdas capture this, so the service must stay alive for as long as the server can
    // dispatch to these routes.
    server.addRoute("POST", QString::fromLatin1(AuthorizePath), [this](const ReceivedRequest &r) { return authorize(r); });
    server.addRoute("POST", QString::fromLatin1(NotifyPath), [this](const ReceivedRequest &r) { return notify(r); });
}

std::optional<QByteArray> PopsService::openBody(const ReceivedRequest &request, QByteArray *meta)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(request.body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject body = document.object();
    // Both "meta" and "request" must be objects. Only then is *meta overwritten, and that happens
    // even if the block later fails to open.
    if (!body.value("meta").isObject() || !body.value("request").isObject())
        return std::nullopt;
    *meta = QJsonDocument(body.value("meta").toObject()).toJson(QJsonDocument::Compact);
    const QJsonObject block = body.value("request").toObject();
    SealedBlock sealed;
    const auto nonce = strictBase64(block.value("nonce"));
    const auto ciphertext = strictBase64(block.value("ciphertext"));
    const auto tag = strictBase64(block.value("tag"));
    if (!nonce || !ciphertext || !tag)
        return std::nullopt;
    sealed.nonce = *nonce;
    sealed.ciphertext = *ciphertext;
    sealed.tag = *tag;
    // "aad" is optional: when the key is absent the block keeps its default aad, but a present
    // value that is not strict Base64 rejects the whole body.
    if (block.contains("aad")) {
        const auto aad = strictBase64(block.value("aad"));
        if (!aad)
            return std::nullopt;
        sealed.aad = *aad;
    }
    return m_cipher.open(sealed);
}

ServiceAnswer PopsService::authorize(const ReceivedRequest &request)
{
    QByteArray meta;
    const auto plaintext = openBody(request, &meta);
    const auto ringRequest = plaintext ? PopsRequest::decode(*plaintext) : std::nullopt;
    if (!ringRequest) {
        ++m_rejected;
        SPDLOG_WARN("Protected-operations service: unreadable or unauthentic authorisation request");
        return badRequest("Malformed or unauthentic request");
    }
    // A refused package is still recorded, with granted false, and is answered 200 with status
    // false rather than 400.
    Authorization authorization{meta, *ringRequest, !m_denied.contains(ringRequest->package)};
    m_authorizations.append(authorization);
    SPDLOG_INFO("Protected-operations service: package {} of ring {} {}", ringRequest->package, ringRequest->serial,
                authorization.granted ? "granted" : "refused");
    if (!authorization.granted)
        return {200, QByteArrayLiteral("{\"status\":false}")};
    // The grant is sealed with the ring's serial as associated data, so the answer's "aad" field
    // returns that serial in Base64.
    const SealedBlock grant = m_cipher.seal(PopsGrant{ringRequest->package, ringRequest->challenge}.encode(),
                                            ringRequest->serial.toUtf8());
    QJsonObject answer{{"status", true},
                       {"nonce", base64(grant.nonce)},
                       {"aad", base64(grant.aad)},
                       {"ciphertext", base64(grant.ciphertext)},
                       {"tag", base64(grant.tag)}};
    return {200, QJsonDocument(answer).toJson(QJsonDocument::Compact)};
}

ServiceAnswer PopsService::notify(const ReceivedRequest &request)
{
    QByteArray meta;
    const auto plaintext = openBody(request, &meta);
    const auto event = plaintext ? decodePopsNotification(*plaintext) : std::nullopt;
    if (!event) {
        ++m_rejected;
        SPDLOG_WARN("Protected-operations service: unreadable or unauthentic notification");
        return badRequest("Malformed or unauthentic notification");
    }
    // Only events that opened and decoded reach m_notifications, and the reply is an empty JSON
    // object.
    m_notifications.append(*event);
    SPDLOG_INFO("Protected-operations service: lifecycle event {}", *event);
    return {200, QByteArrayLiteral("{}")};
}

} // namespace vaxon::sim
