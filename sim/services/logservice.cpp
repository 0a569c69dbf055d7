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
        m_uploads.append({stream, source, request.body});
        return {200, QByteArrayLiteral("{\"accepted\":") + QByteArray::number(request.body.size()) + "}"};
    });
}

} // namespace vaxon::sim
