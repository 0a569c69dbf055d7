/*
 * Runs the support-request service on the shared local server. Created requests and their accepted
 * attachments collect in m_requests in arrival order. Failure modes are set before requests
 * arrive: name-keyed entries in m_failures, which takeFailure consumes, with an empty name
 * standing for request creation; one pending attachment number, checked against a running count;
 * and silence, which goes to the server's own fault list.
 */
#include "services/supportservice.h"

#include "logging.h"
#include "services/localwebservices.h"

#include <QJsonDocument>

namespace vaxon::sim {

namespace {

ServiceAnswer refusal(int status, const QString &message)
{
    return {status, QJsonDocument(QJsonObject{{"Message", message}}).toJson(QJsonDocument::Compact)};
}

} // namespace

SupportService::SupportService(LocalWebServices &server)
    : m_server(server)
{
    server.addRoute("POST", QString::fromLatin1(RequestsPath), [this](const ReceivedRequest &r) { return createRequest(r); });
    // The prefix route takes every POST below the requests path, so attach itself must turn away
    // any path other than <key>/attachments.
    server.addPrefixRoute("POST", QString::fromLatin1(RequestsPath) + '/',
                          [this](const ReceivedRequest &r) { return attach(r); });
}

QString SupportService::attachmentsPath(const QString &key)
{
    return QString::fromLatin1(RequestsPath) + '/' + key + QStringLiteral("/attachments");
}

void SupportService::failAttachment(const QString &fileName, int status, int count)
{
    m_failures.append({fileName, status, count});
}

void SupportService::refuseRequests(int status, int count)
{
    m_failures.append({QString(), status, count});
}

void SupportService::stayQuiet(int count)
{
    // This goes to the server's fault list, not m_failures, so takeFailure never sees it.
    ServiceFault fault;
    fault.kind = ServiceFault::Silence;
    fault.path = QString::fromLatin1(RequestsPath);
    fault.count = count;
    m_server.injectFault(fault);
}

void SupportService::failAttachmentNumber(int k, int status, const QByteArray &body)
{
    // The number counts from the attachments seen so far: with 3 already received and k = 2, the
    // fifth one fails. Only one number is pending, and a later call replaces it. Zero means none,
    // since the counter is at least 1 once it has been incremented.
    m_failAttachmentNumber = m_attachmentsReceived + k;
    m_failAttachmentStatus = status;
    m_failAttachmentBody = body;
}

// Returns the status of the first entry for that name, or nothing. A positive count is used up one
// per hit, and the entry is removed at zero. A count of zero or below is never decremented, so it
// fails every match. Each hit adds one to m_refusals.
std::optional<int> SupportService::takeFailure(const QString &fileName)
{
    for (qsizetype i = 0; i < m_failures.size(); ++i) {
        Failure &failure = m_failures[i];
        if (failure.fileName != fileName)
            continue;
        const int status = failure.status;
        if (failure.count > 0 && --failure.count == 0)
            m_failures.removeAt(i);
        ++m_refusals;
        return status;
    }
    return std::nullopt;
}

ServiceAnswer SupportService::createRequest(const ReceivedRequest &request)
{
    // This is checked before the body is read, so a refusal applies even to a malformed request.
    if (const auto status = takeFailure(QString())) {
        SPDLOG_INFO("Support service: request refused with {}", *status);
        return refusal(*status, QStringLiteral("Request refused"));
    }
    if (!request.header("Content-Type").startsWith("application/json"))
        return refusal(400, QStringLiteral("Expected a JSON body"));
    const QJsonDocument document = QJsonDocument::fromJson(request.body);
    const QJsonObject json = document.object();
    if (!document.isObject() || !json.value("description").isString() || !json.value("title").isString()
        || !json.value("tags").isObject())
        return refusal(400, QStringLiteral("A request needs a description, a title and tags"));
    const QJsonObject tags = json.value("tags").toObject();
    for (auto tag = tags.begin(); tag != tags.end(); ++tag) {
        if (!tag.value().isString())
            return refusal(400, QStringLiteral("Tag %1 is not text").arg(tag.key()));
    }
    // Keys count up from SR-1001: the first stored request gets SR-1001 and the second SR-1002.
    // Refused requests take no number.
    const QString key = QStringLiteral("SR-%1").arg(m_requests.size() + 1001);
    m_requests.append({key, json, {}});
    SPDLOG_INFO("Support service: request {} created", key);
    return {200, QJsonDocument(QJsonObject{{"key", key}}).toJson(QJsonDocument::Compact)};
}

ServiceAnswer SupportService::attach(const ReceivedRequest &request)
{
    // Strips the requests path and its slash, so "/api/requests/SR-1001/attachments" gives
    // ["SR-1001", "attachments"]. Any other shape answers 404.
    const QStringList segments = request.path.mid(int(qstrlen(RequestsPath)) + 1).split('/');
    if (segments.size() != 2 || segments.at(1) != QStringLiteral("attachments"))
        return refusal(404, QStringLiteral("No such resource"));
    const QString key = segments.at(0);
    auto target = std::find_if(m_requests.begin(), m_requests.end(), [&](const auto &r) { return r.key == key; });
    if (target == m_requests.end())
        return refusal(404, QStringLiteral("No support request %1").arg(key));
    const auto parts = parseMultipartForm(request.header("Content-Type"), request.body);
    if (!parts || parts->size() != 1 || parts->first().name != "file" || !parts->first().fileName
        || parts->first().fileName->isEmpty())
        return refusal(400, QStringLiteral("An attachment is one form part named file with a file name"));
    // Only well-formed attachments to a known request are counted. The numbered failure is checked
    // before the name-keyed ones, so when both apply only the numbered one fires and the name
    // entry keeps its count.
    if (++m_attachmentsReceived == m_failAttachmentNumber) {
        m_failAttachmentNumber = 0;
        ++m_refusals;
        SPDLOG_INFO("Support service: attachment number {} refused with {}", m_attachmentsReceived,
                    m_failAttachmentStatus);
        return {m_failAttachmentStatus, m_failAttachmentBody, QByteArrayLiteral("text/plain")};
    }
    if (const auto status = takeFailure(QString::fromUtf8(*parts->first().fileName))) {
        SPDLOG_INFO("Support service: attachment {} refused with {}", *parts->first().fileName, *status);
        return refusal(*status, QStringLiteral("Attachment refused"));
    }
    // Only attachments that pass every failure mode are kept. The answer reports the part's body
    // size in bytes.
    target->attachments.append(parts->first());
    SPDLOG_INFO("Support service: {} bytes attached to {} as {}", parts->first().body.size(), key,
                *parts->first().fileName);
    return {200, QByteArrayLiteral("{\"attached\":") + QByteArray::number(parts->first().body.size()) + "}"};
}

} // namespace vaxon::sim
