#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

namespace vaxon::sim {

class LocalWebServices;

// The dashboard's log-upload endpoint:
//   POST /api/logs/v1/upload?stream=<stream name>&source=<source id>
// body = the log block, optionally with "Authorization: Bearer <access token>"
// of a signed-in account. Answers 200 {"accepted": <bytes>}; a request without
// stream or source, or without a body, gets 400; a token the account service
// did not issue (or that expired) gets 401. Blocks without a token are taken
// as the installation's own.
class LogService
{
public:
    static constexpr const char *UploadPath = "/api/logs/v1/upload";

    struct Upload
    {
        QString stream;
        QString source;
        QByteArray body;
        QByteArray token; // empty: sent without credentials
    };

    explicit LogService(LocalWebServices &server);

    // Decides whether an access token is valid (the account service's check).
    void setTokenCheck(std::function<bool(const QByteArray &)> check) { m_tokenCheck = std::move(check); }

    // Blocks accepted so far, in arrival order.
    QList<Upload> uploads() const { return m_uploads; }

private:
    QList<Upload> m_uploads;
    std::function<bool(const QByteArray &)> m_tokenCheck;
};

} // namespace vaxon::sim
