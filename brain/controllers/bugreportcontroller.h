/*
 * Declares the controller behind the bug-report screen. QML reads and edits the description and
 * e-mail, watches the attachments model, the ring-log download and upload progress and the last
 * error, and drives each step through the public slots. The object is built in two stages: the
 * constructor, then construct(), because construct() relies on the shared pointer that already
 * owns it. As a RingLogDownloaderObserver it receives the downloader's callbacks for request,
 * connection, progress, finish and cancel. It also inherits screen-saver disabling through
 * EnableScreenSaverDisabler.
 */
#pragma once

#include "controller.h"
#include "controllers/ringlogdownloaderinterface.h"
#include "enablescreensaverdisabler.h"
#include "error.h"

#include <QAbstractListModel>
#include <QList>
#include <QObject>
#include <QProperty>
#include <QSet>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <memory>

// Q_MOC_INCLUDE adds this header only to the moc-generated code, so the meta-object code gets full
// types that this header only forward-declares.
Q_MOC_INCLUDE("connectors/taskconnectors.h")

class AsyncReply;
class LoggingConnector;
class ReportIssueMediaItem;
class ReportIssueModel;
class ReportIssueWebService;
class RingLogDownloader;
class RingLogRecord;
class RingLogSqlDatabase;

// The user's own bug report: description, e-mail address, the application
// log, the ring logs kept from earlier downloads, a fresh download from the
// ring and files from the computer, sent as one support request.
class BugReportController : public Controller,
                            public std::enable_shared_from_this<BugReportController>,
                            public EnableScreenSaverDisabler<BugReportController>,
                            public RingLogDownloaderObserver
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("")
    Q_PROPERTY(QString issueDescription READ issueDescription WRITE setIssueDescription NOTIFY issueDescriptionChanged)
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY emailChanged)
    Q_PROPERTY(QAbstractListModel *reportAttachments READ reportAttachments CONSTANT)
    Q_PROPERTY(QString issueId READ issueId NOTIFY issueIdChanged)
    Q_PROPERTY(LoggingConnector *loggingConnector READ loggingConnector CONSTANT)
    Q_PROPERTY(float downloadProgress READ downloadProgress BINDABLE bindableDownloadProgress)
    Q_PROPERTY(bool connectionInProgress READ connectionInProgress BINDABLE bindableConnectionInProgress)
    Q_PROPERTY(float uploadProgress READ uploadProgress BINDABLE bindableUploadProgress)
    Q_PROPERTY(QString errorReason READ errorReason BINDABLE bindableErrorReason)
    Q_PROPERTY(Error lastError READ lastError NOTIFY lastErrorChanged)

public:
    BugReportController(Status &status, vaxon::Ring &ring, App &app, Brain &brain);
    // The same with the ring-log store given (tests use a file of their own).
    BugReportController(Status &status, vaxon::Ring &ring, App &app, Brain &brain,
                        std::shared_ptr<RingLogSqlDatabase> store);
    ~BugReportController() override;

    // Second stage: needs the shared pointer that owns this object.
    void construct();

    QString issueDescription() const { return m_issueDescription.value(); }
    // Assigning to a bindable property drops any binding on it and emits issueDescriptionChanged
    // only when the text actually differs; setEmail behaves the same way.
    void setIssueDescription(const QString &text) { m_issueDescription = text; }
    QString email() const { return m_email.value(); }
    void setEmail(const QString &email) { m_email = email; }
    // Handed to QML as the attachments list model; the property is CONSTANT, so QML reads the
    // pointer once.
    QAbstractListModel *reportAttachments() const;
    QString issueId() const { return m_issueId.value(); }
    LoggingConnector *loggingConnector() const { return m_connector.get(); }
    float downloadProgress() const { return m_downloadProgress.value(); }
    // downloadProgress, connectionInProgress, uploadProgress and errorReason have no NOTIFY
    // signal; QML tracks them through these bindables, which return the address of the property
    // itself.
    QBindable<float> bindableDownloadProgress() { return &m_downloadProgress; }
    bool connectionInProgress() const { return m_connectionInProgress.value(); }
    QBindable<bool> bindableConnectionInProgress() { return &m_connectionInProgress; }
    float uploadProgress() const { return m_uploadProgress.value(); }
    QBindable<float> bindableUploadProgress() { return &m_uploadProgress; }
    QString errorReason() const { return m_errorReason.value(); }
    QBindable<QString> bindableErrorReason() { return &m_errorReason; }
    Error lastError() const { return m_lastError; }

    // downloadActive is a plain QProperty, not a Q_PROPERTY, so it is not exposed to QML and has
    // no change signal.
    bool downloadActive() const { return m_downloadActive.value(); }
    // Both dereference their shared pointer without a check, so the pointer must be set before
    // either is called.
    ReportIssueWebService &supportClient() const { return *m_client; }
    RingLogDownloader &downloader() const { return *m_downloader; }

    // RingLogDownloaderObserver
    void downloadCancelled() override;
    void downloadRequested() override;
    void deviceConnecting(QString deviceName) override;
    void downloadStarted() override;
    void downloadProgressChanged(float progress) override;
    void downloadFinished(DownloadResult result) override;

public slots:
    void beginBugReport();
    void closeBugReport();
    void removeUrl(QUrl url);
    void appendUrl(QUrl url);
    void startLogDownload();
    void stopLogDownload();
    void startLogUpload();
    void cancelLogUpload();
    void commitToUpload();
    void commitIssueDescription();
    void ringLogDeviceChosen(QString deviceName);

signals:
    void issueDescriptionChanged();
    void emailChanged();
    void issueIdChanged();
    void logDownloadFailed(QString reason);
    void logDownloadFinished();
    void issueReportFailed();
    void issueReportFinished();
    void lastErrorChanged();

private:
    void setLastError(const Error &error);
    void bindClientEmail();
    void updateConnectionInProgress();
    void attachRingLog(const RingLogRecord &record);
    std::shared_ptr<ReportIssueMediaItem> ringLogItem(const RingLogRecord &record) const;
    void uploadSucceeded(bool finished);
    void uploadFailedWith(const Error &error);

    // The collaborators are held by shared pointer, while m_attachments is a raw pointer that is
    // null until assigned.
    std::shared_ptr<RingLogSqlDatabase> m_store;
    std::shared_ptr<ReportIssueWebService> m_client;
    std::shared_ptr<LoggingConnector> m_connector;
    std::shared_ptr<RingLogDownloader> m_downloader;
    ReportIssueModel *m_attachments = nullptr;
    // A QSet keeps no order, so m_userFileOrder records the order of the user's files in a list.
    QSet<QUrl> m_userFiles;
    QList<QUrl> m_userFileOrder;
    // Store rows of the ring logs handed to the request: exactly these
    // leave the store once the request went out.
    QList<int64_t> m_sentRows;
    std::shared_ptr<AsyncReply> m_translation;
    Error m_lastError;

    // Properties declared by this macro emit their named signal when the stored value changes;
    // m_issueId has no public setter, so QML can only read it.
    Q_OBJECT_BINDABLE_PROPERTY(BugReportController, QString, m_issueDescription,
                               &BugReportController::issueDescriptionChanged)
    Q_OBJECT_BINDABLE_PROPERTY(BugReportController, QString, m_email, &BugReportController::emailChanged)
    Q_OBJECT_BINDABLE_PROPERTY(BugReportController, QString, m_issueId, &BugReportController::issueIdChanged)
    QProperty<bool> m_downloadActive{false};
    // The _WITH_ARGS form gives the starting value: both progress values start at 0 and
    // connectionInProgress starts false.
    Q_OBJECT_BINDABLE_PROPERTY_WITH_ARGS(BugReportController, float, m_downloadProgress, 0.0f)
    Q_OBJECT_BINDABLE_PROPERTY_WITH_ARGS(BugReportController, bool, m_connectionInProgress, false)
    Q_OBJECT_BINDABLE_PROPERTY_WITH_ARGS(BugReportController, float, m_uploadProgress, 0.0f)
    Q_OBJECT_BINDABLE_PROPERTY(BugReportController, QString, m_errorReason)
};
