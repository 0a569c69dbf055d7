#pragma once

// Shared set-up of the ring-model tests: the persistent store in a folder of
// the test's own, emptied between cases, and a look at it with the sqlite3
// command-line shell.

#include "isolatedtestmain.h"
#include "persistentappstatestorage.h"

#include <QApplication>
#include <QProcess>
#include <QSqlQuery>
#include <QStringList>
#include <QTemporaryDir>
#include <QtTest>

namespace devicestest {

inline std::shared_ptr<PersistentAppStateStorage> store()
{
    return PersistentAppStateStorage::instance();
}

// Deletes every row: the next case starts from an empty store.
inline void clearStore()
{
    QSqlQuery query(store()->database);
    QVERIFY(query.exec(QStringLiteral("DELETE FROM settings")));
}

// The ring model's keys as sqlite3 lists them ("select id from settings"):
// the ring slots and the device manager's, not those of other owners (the
// settings' language, the store's records of which keys form a scope).
inline QStringList storedKeys()
{
    QProcess sqlite;
    sqlite.start(QStringLiteral("sqlite3"),
                 {store()->database.databaseName(), QStringLiteral("select id from settings order by id")});
    if (!sqlite.waitForFinished(30000) || sqlite.exitCode() != 0)
        return {QStringLiteral("<sqlite3 failed: %1>").arg(QString::fromUtf8(sqlite.readAllStandardError()))};
    QStringList keys;
    for (const QString &line : QString::fromUtf8(sqlite.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("ring")) || line.startsWith(QLatin1String("devicemanager.")))
            keys << line;
    }
    return keys;
}

} // namespace devicestest

#define VAXON_DEVICES_TEST_MAIN(TestClass) VAXON_ISOLATED_TEST_MAIN(TestClass, QApplication, "VaxonTest")
