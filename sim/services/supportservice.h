#pragma once

#include "services/multipartform.h"

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>

namespace vaxon::sim {

class LocalWebServices;
struct ReceivedRequest;
struct ServiceAnswer;

// The support-request service:
//   POST /api/requests                   JSON {"description", "title", "tags": {name: text}}
//        → 200 {"key": "<request key>"}
//   POST /api/requests/<key>/attachments multipart/form-data, one part named "file" with a filename
//        → 200 {"attached": <bytes>}
// A request it cannot read gets 400, an unknown key 404; error bodies are
// {"Message": "<why>"}.
class SupportService
{
public:
    static constexpr const char *RequestsPath = "/api/requests";

    struct SupportRequest
    {
        QString key;
        QJsonObject json;
        QList<FormPart> attachments;
    };

    explicit SupportService(LocalWebServices &server);

    QList<SupportRequest> requests() const { return m_requests; }
    // "/api/requests/<key>/attachments"
    static QString attachmentsPath(const QString &key);

private:
    ServiceAnswer createRequest(const ReceivedRequest &request);
    ServiceAnswer attach(const ReceivedRequest &request);

    QList<SupportRequest> m_requests;
};

} // namespace vaxon::sim
