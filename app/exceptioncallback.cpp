/*
 * Files a traced exception's text with the failure reports from the GUI thread, blocks re-entry
 * and swallows anything thrown while filing.
 */
#include "exceptioncallback.h"

#include "controllers/failurereportcontroller.h"
#include "logging.h"

#include <QCoreApplication>
#include <QThread>

#include <exception>

void exceptionCallback(const std::string &text)
{
    // A traced exception raised inside this callback must not re-enter it.
    thread_local bool running = false;
    if (running)
        return;
    running = true;
    // Clears the flag on every way out, the early returns and the catch blocks included, so the
    // next exception is handled again.
    struct ClearOnExit
    {
        ~ClearOnExit() { running = false; }
    } clear;

    try {
        QCoreApplication *application = QCoreApplication::instance();
        // Without an application object nothing is filed either.
        if (!application || QThread::currentThread() != application->thread()) {
            SPDLOG_CRITICAL("Can't upload report. Exception occured from worker thread");
            return;
        }
        FailureReportController *reports = FailureReportController::instance();
        if (!reports)
            return;
        auto issue = FailureReportController::currentIssue();
        // An issue that is already open only gains the "Exception" key and is not reported here.
        // An issue opened here gets a description and is reported at once.
        const bool newIssue = !issue;
        if (newIssue) {
            reports->beginIssue(QStringLiteral("Exception in application"));
            issue = FailureReportController::currentIssue();
        }
        issue->keyValues.insert(QStringLiteral("Exception"), QString::fromStdString(text));
        if (newIssue) {
            issue->description = QStringLiteral("Exception thrown by application outside ring flow");
            reports->reportCurrentIssue();
        }
    } catch (const std::exception &exception) {
        SPDLOG_CRITICAL("Exception inside exception ? - {}", exception.what());
    } catch (...) {
        SPDLOG_CRITICAL("Exception inside exception ?");
    }
}
