#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace vaxon::sim {

class LocalWebServices;

// The dashboard's log-upload endpoint:
//   POST /api/logs/v1/upload?stream=<stream name>&source=<source id>
// body = the log block. Answers 200 {"accepted": <bytes>}; a request without
// stream or source, or without a body, gets 400.
class LogService
{
public:
    static constexpr const char *UploadPath = "/api/logs/v1/upload";

    struct Upload
    {
        QString stream;
        QString source;
        QByteArray body;
    };

    explicit LogService(LocalWebServices &server);

    // Blocks accepted so far, in arrival order.
    QList<Upload> uploads() const { return m_uploads; }

private:
    QList<Upload> m_uploads;
};

} // namespace vaxon::sim
