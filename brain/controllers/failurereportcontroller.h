#pragma once

// Collects the failure report of the flow that is running. The application
// shell creates the one instance at start-up; flows fill the current report.

#include "controllers/issuereport.h"

#include <QList>
#include <QObject>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

#include <memory>

class FailureReportController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    // The newest controller becomes the process-wide one. No default
    // argument: Qt 6.4 makes a QML singleton with a default constructor when
    // there is one, which would replace the app's controller; without one the
    // engine asks create() below.
    explicit FailureReportController(QObject *parent);
    ~FailureReportController() override;

    static FailureReportController *instance();
    // The QML singleton factory: the process-wide controller, never owned by
    // QML; an engine without one (a page test) gets one of its own.
    static FailureReportController *create(QQmlEngine *qmlEngine, QJSEngine *jsEngine);

    // The report being collected, or empty when none is (also when no
    // controller exists).
    static std::shared_ptr<IssueReport> currentIssue();

    // Starts a new current report with that title and the description
    // "Missing issue description", which stands until its holder sets another.
    void beginIssue(const QString &title);
    void clearCurrentIssue();
    // Moves the current report to the failure queue (uploading it belongs to
    // the reports subsystem); nothing when there is none.
    void reportCurrentIssue();
    QList<std::shared_ptr<IssueReport>> failureQueue() const { return m_failureQueue; }

signals:
    // An automatic failure report starts uploading / was accepted under that
    // id; internal builds show both in the main window.
    void reportBeingUploadedForInternalApp();
    void reportSentForInternalApp(const QString &reportId);

private:
    std::shared_ptr<IssueReport> m_currentIssue;
    QList<std::shared_ptr<IssueReport>> m_failureQueue;
};
