#pragma once

#include "models/ringlogrecord.h"
#include "webservice/reportissuewebserviceinterface.h"
#include "webservice/webrequest.h"

#include <QIODevice>
#include <QPointer>
#include <QSet>

#include <deque>
#include <optional>
#include <variant>

class DashboardPropertyProviderInterface;
class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;

// Reads a device it does not own; once the device is gone it reports the end
// of data instead of touching a deleted object.
class ProxyReadOnlyIODevice : public QIODevice
{
    Q_OBJECT
public:
    explicit ProxyReadOnlyIODevice(QIODevice *source, QObject *parent = nullptr);

    bool isSequential() const override;
    qint64 pos() const override;
    qint64 size() const override;
    bool seek(qint64 position) override;
    bool atEnd() const override;
    bool reset() override;
    qint64 bytesAvailable() const override;
    qint64 bytesToWrite() const override;
    bool canReadLine() const override;
    bool waitForReadyRead(int msecs) override;
    bool waitForBytesWritten(int msecs) override;

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 readLineData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *data, qint64 maxSize) override;

private:
    QPointer<QIODevice> m_source;
};

// One attachment waiting to go out.
struct ReportIssueUploadItem
{
    QString fileName;
    std::variant<QByteArray, std::unique_ptr<QIODevice>> content;
    qint64 size = 0;
};

struct SupportRequestResponse
{
    QString requestKey;
    QString issueId;
};

// Everything about the support request being built or uploaded.
struct PendingSupportRequest
{
    QString requestKey;
    QString description;
    std::deque<ReportIssueUploadItem> queue;
    int logsCounter = 0;
    int ringLogCounter = 0;
    QSet<QString> usedNames;
    bool requestCreated = false;
    qint64 totalBytes = 0;
    qint64 bytesDone = 0;
    qint64 currentSent = 0;
    qint64 currentTotal = 0;
    QByteArray body;
    std::optional<RingLogRecord> newestRingLog;
    std::optional<QString> macOverride;
    std::optional<QString> firmwareOverride;
    QMap<QString, QString> tags;
};

namespace ReportIssueRequestCreator {
// The request JSON (compact) for the pending request.
QByteArray createRequestJSON(const PendingSupportRequest &pending, const QString &email, const QString &deviceUuid,
                             const QString &userUuid);
// The answer to the request POST: its key, or an Error.
std::variant<Error, SupportRequestResponse> parseResponseJSON(const QByteArray &bytes);
// The file name as sent in the attachment's form part: quotes, backslashes,
// slashes and control characters become "_".
QString sanitizedFileName(const QString &name);
} // namespace ReportIssueRequestCreator

// Files a support request with the maker's support service:
//   POST <base>/api/requests                    the request JSON → {"key": ...}
//   POST <base>/api/requests/<key>/attachments  one multipart POST per attachment
class ReportIssueWebService : public ReportIssueWebServiceInterface
{
    Q_OBJECT
public:
    enum class UploadState { Idle = 0, CreatingRequest = 1, UploadingAttachments = 2, Failed = 3 };

    // Environment variable that points the service at another host.
    static constexpr const char *SupportServiceVariable = "VAXON_SUPPORT_SERVICE_URL";

    ReportIssueWebService(std::shared_ptr<DashboardPropertyProviderInterface> accountStore,
                          std::shared_ptr<QNetworkAccessManager> manager, QObject *parent = nullptr);
    ~ReportIssueWebService() override;

    void reset() override;
    void setDescription(QString description) override;
    void addLogs(QByteArray logs) override;
    void addRingLog(RingLogRecord record) override;
    void addFile(QString path, std::unique_ptr<QIODevice> device) override;
    void upload() override;
    void cancelUpload() override;
    bool isUploading() const override;
    float uploadProgress() const override { return m_uploadProgress; }
    QString issueId() const override { return m_issueId.value(); }
    void setRingMac(QString mac) override;
    void setFirmwareVersion(QString version) override;
    void setTags(QMap<QString, QString> tags) override;
    QBindable<QString> bindableIssueId() override { return &m_issueId; }
    QString email() const override { return m_email.value(); }
    void setEmail(QString email) override;
    QBindable<QString> bindableEmail() override { return &m_email; }
    QString errorReason() const override { return m_errorReason.value(); }
    QBindable<QString> bindableErrorReason() override { return &m_errorReason; }

    // The no-data limit of its requests, as the log client has it; their
    // deadline stays the transfer one.
    void setTransferTimeout(int milliseconds) { m_limits.noData = std::chrono::milliseconds(milliseconds); }

    UploadState state() const { return m_state; }
    // The HTTP status of the last answer (0 when none came: a network error).
    int lastHttpStatus() const { return m_lastHttpStatus; }
    const PendingSupportRequest &pending() const { return m_pending; }

private:
    void createRequestFormData();
    void createInitialRequestForm();
    void uploadNextFile();
    void connectReply(QNetworkReply *reply, qint64 declaredSize);
    void replyFinished();
    void replyUploadProgress(qint64 bytesSent, qint64 bytesTotal);
    void replyFailedWithError(const Error &error);
    void allUploadItemsFinished();
    void clearPendingReply();
    void recomputeProgress();
    void setUploadProgress(float value);
    void setIssueId(const QString &id);
    void decorate(QNetworkRequest &request) const;
    QString userUuid() const;

    UploadState m_state = UploadState::Idle;
    // Changes with every cancel and reset: a step that waited for the network
    // goes on only if nothing ended its upload meanwhile.
    quint64 m_uploadTicket = 0;
    std::shared_ptr<QNetworkAccessManager> m_manager;
    vaxon::web::RequestLimits m_limits = vaxon::web::TransferLimits;
    PendingSupportRequest m_pending;
    float m_uploadProgress = 0;
    int m_lastHttpStatus = 0;
    QPointer<QNetworkReply> m_pendingReply;
    std::shared_ptr<DashboardPropertyProviderInterface> m_accountStore;
    Q_OBJECT_BINDABLE_PROPERTY(ReportIssueWebService, QString, m_issueId, &ReportIssueWebService::issueIdChanged)
    Q_OBJECT_BINDABLE_PROPERTY(ReportIssueWebService, QString, m_email, &ReportIssueWebService::emailChanged)
    Q_OBJECT_BINDABLE_PROPERTY(ReportIssueWebService, QString, m_errorReason)
};
