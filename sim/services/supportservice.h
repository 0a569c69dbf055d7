#pragma once

#include "services/multipartform.h"

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>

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
    // Requests and attachments answered with an error status by a failure mode.
    int refusals() const { return m_refusals; }

    // Failure modes, each for the next `count` matching requests (-1: all):
    // an attachment of that file name is answered with `status` (not kept);
    void failAttachment(const QString &fileName, int status = 500, int count = 1);
    // the `k`-th attachment that arrives from now on (1-based, whatever its
    // request) is answered with `status` and `body` as plain text, not JSON;
    void failAttachmentNumber(int k, int status = 502, const QByteArray &body = QByteArrayLiteral("Bad gateway"));
    // creating a request is answered with `status`;
    void refuseRequests(int status = 400, int count = 1);
    // creating a request gets no answer at all (the connection stays open).
    void stayQuiet(int count = 1);
    // "/api/requests/<key>/attachments"
    static QString attachmentsPath(const QString &key);

private:
    ServiceAnswer createRequest(const ReceivedRequest &request);
    ServiceAnswer attach(const ReceivedRequest &request);

    struct Failure
    {
        QString fileName; // empty: request creation
        int status = 500;
        int count = 1;
    };
    std::optional<int> takeFailure(const QString &fileName);

    LocalWebServices &m_server;
    QList<SupportRequest> m_requests;
    QList<Failure> m_failures;
    int m_refusals = 0;
    int m_attachmentsReceived = 0;
    int m_failAttachmentNumber = 0;
    int m_failAttachmentStatus = 0;
    QByteArray m_failAttachmentBody;
};

} // namespace vaxon::sim
