#pragma once

// The failure reports queued in a failure queue file (by default the app's,
// ringlogs.db in its data folder), read through a connection of the test's own.
#include "models/failuredatabase.h"

#include <QList>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QVariant>

inline QString defaultFailureQueuePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/ringlogs.db");
}

inline QList<FailureObject> queuedFailureReports(const QString &queuePath = defaultFailureQueuePath())
{
    QList<FailureObject> reports;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("queueReader"));
        db.setDatabaseName(queuePath);
        if (db.open()) {
            QSqlQuery rows(QStringLiteral("SELECT description, kv_map, log_detail FROM failure_db ORDER BY issue_id"),
                           db);
            while (rows.next()) {
                FailureObject report;
                report.description = rows.value(0).toString();
                report.keyValues = FailureQueueCoding::decodeKeyValues(rows.value(1).toByteArray());
                report.logDetail = rows.value(2).toByteArray();
                reports.append(report);
            }
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("queueReader"));
    return reports;
}
