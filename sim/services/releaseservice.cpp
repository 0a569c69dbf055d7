#include "services/releaseservice.h"

#include "services/localwebservices.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace vaxon::sim {

ReleaseService::ReleaseService(LocalWebServices &server)
{
    server.addRoute("GET", QString::fromLatin1(SearchPath), [this](const ReceivedRequest &request) -> ServiceAnswer {
        const QString version = request.query.queryItemValue(QStringLiteral("version"), QUrl::FullyDecoded);
        const QString model = request.query.queryItemValue(QStringLiteral("model"), QUrl::FullyDecoded);
        if (version.isEmpty() || model.isEmpty())
            return {400, QByteArrayLiteral("{\"error\":\"version and model are required\"}")};
        QJsonArray releases;
        for (const Release &release : m_releases) {
            if (release.version != version || release.model != model)
                continue;
            releases.append(QJsonObject{
                {QStringLiteral("id"), release.id},
                {QStringLiteral("version"), release.version},
                {QStringLiteral("releaseNotes"), release.releaseNotes},
                {QStringLiteral("releaseMeta"),
                 QJsonObject{{QStringLiteral("protocol_version"), release.protocolVersion},
                             {QStringLiteral("fingerprint_template_version"), release.fingerprintTemplateVersion}}},
            });
        }
        const QJsonObject body{{QStringLiteral("_embedded"), QJsonObject{{QStringLiteral("releases"), releases}}}};
        return {200, QJsonDocument(body).toJson(QJsonDocument::Compact)};
    });
}

} // namespace vaxon::sim
