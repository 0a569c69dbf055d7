#pragma once

// One failure report being collected: the queued fields of a FailureObject
// plus the failure itself. The flows fill it while they run; only
// FailureReportController::beginIssue makes one.

#include "error.h"
#include "models/failuredatabase.h"

#include <QList>
#include <QPair>
#include <QString>

#include <memory>

class IssueReport : public FailureObject, public std::enable_shared_from_this<IssueReport>
{
public:
    // Created now (UTC), with the description "Missing issue description".
    IssueReport();

    // Appends the line and CR LF to the description.
    void appendLogDetail(const QString &line);
    // Keeps a copy and sets "ErrorObject" to its text form.
    void setError(const Error &error);
    // Sets "ErrorCategory" unless a category is already set.
    void setErrorCategory(const QString &category);
    void setFirmwareRevision(const QString &revision);
    void setSoftwareRevision(const QString &revision);

    Error error;
};

// The application facts attached to every report, in this order:
// "app_version", "app_gitHash", "platform", "os".
QList<QPair<QString, QString>> ReportMetadata();
