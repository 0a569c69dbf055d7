#pragma once

// The automatic failure reports: the flows collect one IssueReport at a time;
// a reported issue goes to the persistent failure queue and is uploaded as a
// support request, one report after the other, retried on a timer until it
// succeeds. The application shell creates the one instance at start-up.

#include "controllers/issuereport.h"
#include "error.h"
#include "models/failuredatabase.h"
#include "propertymonitor.h"

#include <QList>
#include <QObject>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

class AsyncReply;
class QQmlEngine;
class QJSEngine;
class ReportIssueWebService;

class FailureReportController : public QObject,
                                public PropertyMonitor,
                                public std::enable_shared_from_this<FailureReportController>
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    // A report the support service refuses (4xx) this often is dropped.
    static constexpr int MaxRefusals = 3;
    static constexpr int FirstUploadDelayMs = 10'000;
    static constexpr int NextUploadDelayMs = 1'000;
    static constexpr int RetryDelayMs = 300'000;

    // The newest controller becomes the process-wide one. No default
    // argument: Qt 6.4 makes a QML singleton with a default constructor when
    // there is one, which would replace the app's controller; without one the
    // engine asks create() below. The queue is "ringlogs.db" in the
    // application data folder.
    explicit FailureReportController(QObject *parent);
    // The same with the queue in another file.
    FailureReportController(const QString &queuePath, QObject *parent);
    ~FailureReportController() override;

    static FailureReportController *instance();
    // The QML singleton factory: the process-wide controller, never owned by
    // QML; an engine without one (a page test) gets one of its own.
    static FailureReportController *create(QQmlEngine *qmlEngine, QJSEngine *jsEngine);

    // The operations of the flows, on the process-wide controller.
    static void beginIssue(const QString &title);
    // The report being collected, or empty when none is (also when no
    // controller exists).
    static std::shared_ptr<IssueReport> currentIssue();
    static void clearCurrentIssue();
    static void reportCurrentIssue();

    // False when the queue file could not be opened: reports then wait in
    // memory for this run only.
    bool hasPersistentQueue() const { return m_queue != nullptr; }
    ReportIssueWebService &supportClient() const { return *m_client; }
    QTimer &retryTimer() { return m_retryTimer; }

signals:
    // A queued report starts uploading / was accepted under that id; internal
    // builds show both in the main window.
    void reportBeingUploadedForInternalApp();
    void reportSentForInternalApp(const QString &reportId);

public slots:
    void uploadFinished(bool finished);
    void uploadFailed(Error error);
    void retryUpload();

private:
    void begin(const QString &title);
    void report();
    void startUpload(FailureObject issue);
    void uploadNow();
    void dropRefusedReport();

    // The queue, in the file or (without one) in memory.
    void enqueue(const FailureObject &issue);
    std::optional<FailureObject> nextQueued();
    void removeQueued(uint64_t issueId);

    std::unique_ptr<FailureDatabase> m_queue;
    QList<FailureObject> m_memoryQueue;
    uint64_t m_memoryIds = 0;
    std::shared_ptr<ReportIssueWebService> m_client;
    std::shared_ptr<IssueReport> m_currentIssue;
    bool m_uploadPending = false;
    bool m_lastUploadFailed = false;
    uint64_t m_uploadingId = 0;
    std::optional<FailureObject> m_uploadingReport;
    int m_refusals = 0;
    std::shared_ptr<AsyncReply> m_translation;
    QTimer m_retryTimer;
};
