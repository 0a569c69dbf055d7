#include "persistentappstatestorage.h"

#include <QDataStream>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>

#include "logging.h"
#include "models/db_utils/sqlitestorefile.h"
#include "tracecontext.h"

#include <stdexcept>

const QString PersistentAppStateStorage::ConnectionName = QStringLiteral("PersistentAppStateStorage");
const QString PersistentAppStateStorage::FileName = QStringLiteral("appstate_v2.db");
const QString PersistentAppStateStorage::ScopeRegistryKeyPrefix = QStringLiteral("appstate.scope.");

namespace {

const QString settingsTableStatement = QStringLiteral(
    "\nCREATE TABLE IF NOT EXISTS \"settings\" (\n"
    "    \"id\"\tTEXT,\n"
    "    \"contents\"\tBLOB,\n"
    "    PRIMARY KEY(\"id\")\n"
    ")\n");

const QString recentSearchesTableStatement = QStringLiteral(
    "\nCREATE TABLE IF NOT EXISTS recent_searches (\n"
    "    search_id\tINTEGER,\n"
    "    search_text\tTEXT,\n"
    "    PRIMARY KEY(search_id AUTOINCREMENT)\n"
    ")\n");

// The Qt debug rendering of an SQL error, as the log lines show it.
QString debugText(const QSqlError &error)
{
    QString text;
    QDebug(&text) << error;
    return text;
}

void rejectEmptyKey(const QString &key)
{
    if (key.isEmpty())
        VAXON_THROW(std::invalid_argument("Key is empty"));
}

// Prepares the statement; logs and throws the query's error when it fails.
void prepareOrThrow(QSqlQuery &query, const QString &statement, bool logErrorText = false)
{
    if (query.prepare(statement))
        return;
    const QSqlError error = query.lastError();
    SPDLOG_CRITICAL("Could not compile schema: {}", logErrorText ? error.text() : debugText(error));
    VAXON_THROW(std::runtime_error(error.text().toStdString()));
}

void execOrThrow(QSqlQuery &query, bool logErrorText = false)
{
    if (query.exec())
        return;
    const QSqlError error = query.lastError();
    SPDLOG_CRITICAL("Could not execute: {}", logErrorText ? error.text() : debugText(error));
    VAXON_THROW(std::runtime_error(error.text().toStdString()));
}

} // namespace

std::shared_ptr<PersistentAppStateStorage> PersistentAppStateStorage::instance()
{
    // A throwing constructor leaves the static uninitialised, so the next
    // call tries again.
    static const std::shared_ptr<PersistentAppStateStorage> storage = std::make_shared<PersistentAppStateStorage>(
        QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QLatin1Char('/') + FileName);
    return storage;
}

PersistentAppStateStorage::PersistentAppStateStorage(const QString &path)
{
    VAXON_TRACE_SCOPE();
    // A damaged file is set aside and made anew; one that cannot be used
    // leaves this run's settings in memory: the program starts either way.
    SqliteStoreFile::Opened opened = SqliteStoreFile::open(ConnectionName, path);
    database = opened.database;
    m_fileProblem = opened.problem;

    // Both tables in one transaction: a new file costs one round of disk
    // flushes, not one per table.
    const bool grouped = database.transaction();
    QSqlQuery query(database);
    if (query.prepare(settingsTableStatement) && query.exec())
        SPDLOG_INFO("Created log database");
    else
        SPDLOG_INFO("Database already created {}", debugText(query.lastError()));

    if (query.prepare(recentSearchesTableStatement) && query.exec())
        SPDLOG_INFO("Created search database");
    else
        SPDLOG_INFO("Database already created {}", debugText(query.lastError()));
    query.finish();
    if (grouped && !database.commit()) {
        SPDLOG_ERROR("Store tables not committed: {}", debugText(database.lastError()));
        database.rollback();
    }
}

PersistentAppStateStorage::~PersistentAppStateStorage()
{
    m_bindables.clear();
    database.close();
    // The connection may only be removed once no handle refers to it.
    database = QSqlDatabase();
    QSqlDatabase::removeDatabase(ConnectionName);
}

QByteArray PersistentAppStateStorage::querySettings(const QString &key)
{
    VAXON_TRACE_SCOPE();
    QMutexLocker locker(&m_storeLock);
    rejectEmptyKey(key);
    QSqlQuery query(database);
    prepareOrThrow(query, QStringLiteral("SELECT contents FROM settings WHERE id=?"));
    query.addBindValue(key);
    execOrThrow(query);
    if (query.next())
        return query.value(0).toByteArray();
    return QByteArray();
}

void PersistentAppStateStorage::saveSettings(const QString &key, const QByteArray &blob)
{
    VAXON_TRACE_SCOPE();
    QMutexLocker locker(&m_storeLock);
    rejectEmptyKey(key);
    if (!blob.isEmpty()) {
        // Listed in its scopes' registries before its row exists: a crash in
        // between leaves a listed key without a row, which clearing skips.
        for (const QString &scope : m_scopesOfKey.value(key)) {
            if (!listedScopeKeys(scope).contains(key))
                listInScopeRegistry(scope, {key});
        }
    }
    QSqlQuery query(database);
    if (blob.isEmpty()) {
        prepareOrThrow(query, QStringLiteral("DELETE FROM settings WHERE id=?"));
        query.addBindValue(key);
    } else {
        prepareOrThrow(query, QStringLiteral("INSERT OR REPLACE INTO settings(id, contents) VALUES (?, ?)"));
        query.addBindValue(key);
        query.addBindValue(blob);
    }
    execOrThrow(query);
}

void PersistentAppStateStorage::removeKey(const QString &key)
{
    VAXON_TRACE_SCOPE();
    QMutexLocker locker(&m_storeLock);
    QSqlQuery query(database);
    prepareOrThrow(query, QStringLiteral("DELETE FROM settings WHERE id=?"), true);
    query.addBindValue(key);
    execOrThrow(query, true);
}

bool PersistentAppStateStorage::hasKey(const QString &key)
{
    QMutexLocker locker(&m_storeLock);
    QSqlQuery query(database);
    if (!query.prepare(QStringLiteral("SELECT 1 FROM settings WHERE id=? LIMIT 1")))
        return false;
    query.addBindValue(key);
    if (!query.exec())
        return false;
    return query.next();
}

QSet<QString> PersistentAppStateStorage::storedScopeKeys(const QString &scope)
{
    const QStringList keys = queryVariant(ScopeRegistryKeyPrefix + scope, QStringList()).toStringList();
    return QSet<QString>(keys.cbegin(), keys.cend());
}

const QSet<QString> &PersistentAppStateStorage::listedScopeKeys(const QString &scope)
{
    auto listed = m_listedScopeKeys.find(scope);
    if (listed == m_listedScopeKeys.end())
        listed = m_listedScopeKeys.insert(scope, storedScopeKeys(scope));
    return *listed;
}

void PersistentAppStateStorage::listInScopeRegistry(const QString &scope, const QList<QString> &keys)
{
    QSet<QString> listed = listedScopeKeys(scope);
    for (const QString &key : keys)
        listed.insert(key);
    QStringList sorted(listed.cbegin(), listed.cend());
    sorted.sort();
    saveVariant(ScopeRegistryKeyPrefix + scope, sorted);
    m_listedScopeKeys.insert(scope, listed);
}

void PersistentAppStateStorage::addScopeProperties(const QString &scope, const QList<QString> &keys)
{
    VAXON_TRACE_SCOPE();
    QMutexLocker locker(&m_storeLock);
    QSet<QString> &registered = m_scopes[scope];
    for (const QString &key : keys) {
        registered.insert(key);
        m_scopesOfKey[key].insert(scope);
    }

    // The store also remembers which keys of a scope have rows, so that a key
    // written in an earlier run still goes when the scope is cleared before
    // its owner has registered it again in this run. A key is listed when it
    // is first written (saveSettings); one that already has a row (written
    // before its scope was registered) is listed now. Registering alone
    // writes nothing: a first start registers about ten scopes, and each
    // write would cost a transaction and its disk flushes.
    QList<QString> unlisted;
    for (const QString &key : keys) {
        if (!listedScopeKeys(scope).contains(key) && !unlisted.contains(key) && hasKey(key))
            unlisted.append(key);
    }
    if (!unlisted.isEmpty())
        listInScopeRegistry(scope, unlisted);
}

void PersistentAppStateStorage::clearScope(const QString &scope)
{
    VAXON_TRACE_SCOPE();
    // A scope registered in this run counts even with no keys (its owner
    // still expects scopeCleared); otherwise the keys remembered from earlier
    // runs decide.
    const bool registeredThisRun = m_scopes.contains(scope);
    QSet<QString> keys = m_scopes.value(scope);
    keys.unite(storedScopeKeys(scope));
    if (!registeredThisRun && keys.isEmpty()) {
        SPDLOG_WARN("No properties defined for scope {}", scope);
        return;
    }
    SPDLOG_INFO("Clearing scope {}", scope);
    runInTransaction([&] {
        for (const QString &key : std::as_const(keys))
            removeKey(key);
    });
    emit scopeCleared(scope);
}

QBindable<QVariant> PersistentAppStateStorage::variantBindable(const QString &key, QVariant defaultValue)
{
    VAXON_TRACE_SCOPE();
    if (const auto existing = m_bindables.value(key))
        return QBindable<QVariant>(&existing->value);

    auto data = std::make_shared<PropertyData>();
    data->key = key;
    data->value.setValue(queryVariant(key, defaultValue));
    PropertyData *raw = data.get();
    data->notifier = data->value.addNotifier([this, raw] { saveVariant(raw->key, raw->value.value()); });
    m_bindables.insert(key, data);
    return QBindable<QVariant>(&raw->value);
}

void PersistentAppStateStorage::beginTransaction()
{
    VAXON_TRACE_SCOPE();
    if (!database.transaction()) {
        SPDLOG_CRITICAL("Can't start transaction");
        VAXON_THROW(std::runtime_error(database.lastError().text().toStdString()));
    }
}

void PersistentAppStateStorage::commitTransaction()
{
    VAXON_TRACE_SCOPE();
    if (!database.commit()) {
        SPDLOG_CRITICAL("Can't commit transaction");
        VAXON_THROW(std::runtime_error(database.lastError().text().toStdString()));
    }
}

void PersistentAppStateStorage::rollbackTransaction()
{
    VAXON_TRACE_SCOPE();
    // Registry rows written in the transaction go with it: read them again.
    m_listedScopeKeys.clear();
    if (!database.rollback()) {
        SPDLOG_CRITICAL("Can't rollback transaction");
        VAXON_THROW(std::runtime_error(database.lastError().text().toStdString()));
    }
}
