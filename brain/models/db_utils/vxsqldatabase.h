#pragma once

#include "models/db_utils/sqlerrortext.h"

#include "error.h"
#include "logging.h"

#include <QSqlDatabase>

#include <exception>

// Runs a piece of work inside one transaction of a database.
class VXSqlDatabase
{
public:
    VXSqlDatabase() = delete;

    // Begins a transaction, runs work and commits. An exception of work rolls
    // the transaction back and is rethrown unchanged; nothing is committed.
    // A failing begin or commit raises an Error (GeneralError).
    template<typename Work>
    static void callOnTransaction(QSqlDatabase &db, Work &&work)
    {
        if (!db.transaction()) {
            const QString detail = sqlErrorText(db.lastError());
            SPDLOG_CRITICAL("Failed to prepare SQL transaction - {}", detail);
            Error(VaxonErrorCodes::VaxonError::GeneralError, QStringLiteral("Failed to prepare SQL transaction"),
                  detail)
                .throwAsException();
        }
        try {
            work();
        } catch (const std::exception &exception) {
            SPDLOG_CRITICAL("SQL Transaction failed because of exception {}", exception.what());
            if (!db.rollback())
                SPDLOG_CRITICAL("Failed to rollback SQL transaction - {}", sqlErrorText(db.lastError()));
            throw;
        } catch (...) {
            // Not an exception of ours or of Qt SQL; still leave no open transaction.
            SPDLOG_CRITICAL("SQL Transaction failed because of exception {}", "unknown exception");
            if (!db.rollback())
                SPDLOG_CRITICAL("Failed to rollback SQL transaction - {}", sqlErrorText(db.lastError()));
            throw;
        }
        if (!db.commit()) {
            const QString detail = sqlErrorText(db.lastError());
            SPDLOG_CRITICAL("Failed to commit transaction - {}", detail);
            Error(VaxonErrorCodes::VaxonError::GeneralError, QStringLiteral("Failed to commit SQL transaction"), detail)
                .throwAsException();
        }
    }
};
