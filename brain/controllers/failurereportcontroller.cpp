#include "controllers/failurereportcontroller.h"

#include <QJSEngine>
#include <QQmlEngine>

#include <QPointer>

#include <utility>

namespace {
QPointer<FailureReportController> g_instance;
}

FailureReportController::FailureReportController(QObject *parent)
    : QObject(parent)
{
    g_instance = this;
}

FailureReportController::~FailureReportController() = default;

FailureReportController *FailureReportController::instance()
{
    return g_instance.data();
}

FailureReportController *FailureReportController::create(QQmlEngine *qmlEngine, QJSEngine *)
{
    FailureReportController *controller = instance();
    if (!controller)
        controller = new FailureReportController(qmlEngine);
    QJSEngine::setObjectOwnership(controller, QJSEngine::CppOwnership);
    return controller;
}

std::shared_ptr<IssueReport> FailureReportController::currentIssue()
{
    FailureReportController *controller = instance();
    return controller ? controller->m_currentIssue : nullptr;
}

void FailureReportController::beginIssue(const QString &title)
{
    m_currentIssue = std::make_shared<IssueReport>(title);
    m_currentIssue->keyValues.insert(QStringLiteral("title"), title);
    m_currentIssue->description = QStringLiteral("Missing issue description");
}

void FailureReportController::reportCurrentIssue()
{
    if (!m_currentIssue)
        return;
    m_failureQueue.append(std::exchange(m_currentIssue, nullptr));
}

void FailureReportController::clearCurrentIssue()
{
    m_currentIssue.reset();
}
