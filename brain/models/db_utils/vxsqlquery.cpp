/*
 * Wraps QSqlQuery's prepare and exec. Each failure takes the text of lastError, logs it at
 * critical level and passes it as the detail of a GeneralError through Error's throwAsException.
 */
#include "models/db_utils/vxsqlquery.h"

#include "models/db_utils/sqlerrortext.h"

#include "error.h"
#include "logging.h"

#include <QSqlError>

void VXSqlQuery::prepareOrThrow(const QString &statement)
{
    if (prepare(statement))
        return;
    // Read before anything else runs on this query, so the detail describes the prepare that
    // failed.
    const QString detail = sqlErrorText(lastError());
    SPDLOG_CRITICAL("Failed to prepare query - {}", detail);
    Error(VaxonErrorCodes::VaxonError::GeneralError, QStringLiteral("Failed to prepare SQL query"), detail)
        .throwAsException();
}

void VXSqlQuery::executeOrThrow(const QString &statement)
{
    // exec with text runs the statement at once and drops any earlier preparation and bound
    // values.
    if (exec(statement))
        return;
    const QString detail = sqlErrorText(lastError());
    SPDLOG_CRITICAL("Failed to execute query - {}", detail);
    Error(VaxonErrorCodes::VaxonError::GeneralError, QStringLiteral("Failed to execute SQL query"), detail)
        .throwAsException();
}

void VXSqlQuery::executeOrThrow()
{
    // The no-argument exec runs whatever was last prepared, with the values bound to it.
    if (exec())
        return;
    const QString detail = sqlErrorText(lastError());
    SPDLOG_CRITICAL("Failed to execute query - {}", detail);
    Error(VaxonErrorCodes::VaxonError::GeneralError, QStringLiteral("Failed to execute SQL query"), detail)
        .throwAsException();
}
