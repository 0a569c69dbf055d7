/*
 * Registers a POST handler on the upload path that requires stream and source query items and a
 * body, checks an optional bearer token through the callback from setTokenCheck, and appends each
 * accepted block to m_uploads.
 */
#include "services/logservice.h"

#include "services/localwebservices.h"

namespace vaxon::sim {

LogService::LogService(LocalWebServices &server)
{
    server.addRoute("POST", QString::fromLatin1(UploadPath), [this](const ReceivedRequest &request) -> ServiceAnswer {
        const QString stream = request.query.queryItemValue(QStringLiteral("stream"), QUrl::FullyDecoded);
        const QString source = request.query.queryItemValue(QStringLiteral("source"), QUrl::FullyDecoded);
        if (stream.isEmpty() || source.isEmpty() || request.body.isEmpty())
            return {400, QByteArrayLiteral("{\"error\":\"stream, source and a body are required\"}")};
        // Without an Authorization header the upload is accepted with an empty token; with one,
        // only the Bearer scheme is taken, and without a token check every token is refused.
        const QByteArray authorization = request.header("Authorization");
        QByteArray token;
        if (!authorization.isEmpty()) {
            if (!authorization.startsWith("Bearer "))
                return {401, QByteArrayLiteral("{\"error\":\"unsupported credentials\"}")};
            // 7 is the length of "Bearer ", so the token is all that follows.
            token = authorization.mid(7);
            if (!m_tokenCheck || !m_tokenCheck(token))
                return {401, QByteArrayLiteral("{\"error\":\"invalid or expired token\"}")};
        }
        m_uploads.append({stream, source, request.body, token});
        return {200, QByteArrayLiteral("{\"accepted\":") + QByteArray::number(request.body.size()) + "}"};
    });
}

} // namespace vaxon::sim
