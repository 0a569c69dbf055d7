#pragma once

#include <QSqlQuery>

// A QSqlQuery whose failures are logged and raised as Error values (code
// GeneralError, the QSqlError's debug text as detail) instead of being
// returned as false, so that a failed statement never passes silently.
class VXSqlQuery : public QSqlQuery
{
public:
    using QSqlQuery::QSqlQuery;

    void prepareOrThrow(const QString &statement);
    // Runs the statement text directly, without a preparation step.
    void executeOrThrow(const QString &statement);
    // Runs the prepared statement with the values bound so far.
    void executeOrThrow();
};
