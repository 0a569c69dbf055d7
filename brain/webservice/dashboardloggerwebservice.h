#pragma once

#include "webservice/cloudloggerinterface.h"
#include "webservice/webrequest.h"

#include <QPointer>

#include <memory>

class DashboardPropertyProviderInterface;
class QNetworkAccessManager;
class QNetworkReply;

// Sends log blocks to the dashboard's log service:
//   POST <account service>/api/logs/v1/upload?stream=<streamName>&source=<sourceId>
//   Content-Type: application/octet-stream, body = the block as given.
// Any 2xx answer accepts the block. A request that gets no answer within the
// transfer time-out ends as failed, so the producer is never left waiting.
class DashboardLoggerWebService : public CloudLoggerInterface
{
    Q_OBJECT
public:
    static constexpr const char *UploadPath = "/api/logs/v1/upload";
    static constexpr int DefaultTransferTimeoutMs = 60000;

    explicit DashboardLoggerWebService(std::shared_ptr<DashboardPropertyProviderInterface> provider);
    ~DashboardLoggerWebService() override;

    void upload(QByteArray data) override;
    bool isUploading() const override;

    void setTransferTimeout(int milliseconds) { m_transferTimeoutMs = milliseconds; }
    // How long a block may take in all; once it is handed over whole, how
    // long its answer may take to come.
    void setDeadline(int milliseconds) { m_deadline = std::chrono::milliseconds(milliseconds); }

private slots:
    void replyFinished();

private:
    void failLater();

    std::shared_ptr<DashboardPropertyProviderInterface> m_provider;
    // The constructing thread's shared manager.
    std::shared_ptr<QNetworkAccessManager> m_manager;
    QPointer<QNetworkReply> m_reply;
    int m_transferTimeoutMs = DefaultTransferTimeoutMs;
    std::chrono::milliseconds m_deadline = vaxon::web::TransferLimits.deadline;
};
