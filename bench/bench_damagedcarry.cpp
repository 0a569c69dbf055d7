// Time the window's thread spends opening a damaged store: a table of
// 100,000 rows one of whose interior pages is overwritten. Opening the file
// sets it aside and carries every row that still reads into a fresh file,
// all before the store is usable.
#include "models/db_utils/sqlitestorefile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

constexpr int kRows = 100000;
const QString kConnection = QStringLiteral("bench-damaged");

// Writes the table through SQLite, then overwrites the middle interior page
// below its root. Returns the damaged file's bytes.
QByteArray makeDamagedFile(const QString &path)
{
    qint64 pageSize = 0;
    qint64 interior = 0;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench-make"));
        db.setDatabaseName(path);
        db.open();
        QSqlQuery query(db);
        query.exec(QStringLiteral("CREATE TABLE big (id INTEGER PRIMARY KEY, number INTEGER, label TEXT)"));
        query.exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                                  "INSERT INTO big (number, label) "
                                  "SELECT i * 7, printf('row %08d of the big table, padded', i) FROM n")
                       .arg(kRows));
        query.exec(QStringLiteral("PRAGMA page_size"));
        query.next();
        pageSize = query.value(0).toLongLong();
        query.exec(QStringLiteral("SELECT pageno FROM dbstat WHERE name='big' AND pagetype='internal' "
                                  "AND path != '/' ORDER BY path"));
        QList<qint64> pages;
        while (query.next())
            pages << query.value(0).toLongLong();
        interior = pages.isEmpty() ? 0 : pages.at(pages.size() / 2);
        query = QSqlQuery();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bench-make"));
    QFile file(path);
    if (interior < 2 || !file.open(QIODevice::ReadWrite))
        return {};
    QByteArray bytes = file.readAll();
    bytes.replace((interior - 1) * pageSize, pageSize, QByteArray(int(pageSize), '\xA5'));
    return bytes;
}

void BM_OpenDamaged100000Rows(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("store.db"));
    const QByteArray damaged = makeDamagedFile(dir.filePath(QStringLiteral("pristine.db")));
    if (damaged.isEmpty()) {
        state.SkipWithError("no damaged file");
        return;
    }
    qint64 kept = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (const QString &name : QDir(dir.path()).entryList({QStringLiteral("store.db*")}))
            QFile::remove(dir.filePath(name));
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(damaged);
        file.close();
        state.ResumeTiming();

        SqliteStoreFile::Opened opened = SqliteStoreFile::open(kConnection, path);

        state.PauseTiming();
        {
            QSqlQuery count(opened.database);
            count.exec(QStringLiteral("SELECT COUNT(*) FROM big"));
            count.next();
            kept = count.value(0).toLongLong();
        }
        opened.database.close();
        opened.database = QSqlDatabase();
        QSqlDatabase::removeDatabase(kConnection);
        state.ResumeTiming();
    }
    state.counters["rows_kept"] = double(kept);
    state.counters["file_bytes"] = double(damaged.size());
}

} // namespace

BENCHMARK(BM_OpenDamaged100000Rows)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv); // the SQL driver plugin is found through it
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
