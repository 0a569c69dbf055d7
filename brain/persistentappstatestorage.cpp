#include "persistentappstatestorage.h"

#include <QDataStream>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>

#include "logging.h"
#include "models/db_utils/sqlerrortext.h"
#include "models/db_utils/sqlitestorefile.h"
#include "models/db_utils/storetrouble.h"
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

// SQLite's primary result code for a write the file does not take because
// the file is read-only, or was deleted or replaced under the connection.
constexpr int SqliteReadOnly = 8;

int primaryCode(const QSqlError &error)
{
    bool ok = false;
    const int code = error.nativeErrorCode().toInt(&ok);
    return ok ? code & 0xff : -1;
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
    : m_path(path)
{
    VAXON_TRACE_SCOPE();
    // A damaged file is set aside and made anew; one that cannot be used
    // leaves this run's settings in memory: the program starts either way.
    SqliteStoreFile::Opened opened = SqliteStoreFile::open(ConnectionName, path);
    database = opened.database;
    m_fileProblem = opened.problem;
    createTables();
}

void PersistentAppStateStorage::createTables()
{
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

bool PersistentAppStateStorage::run(QSqlQuery &query, const QString &statement, const QVariantList &values)
{
    return SqliteStoreFile::runWithRecovery(database, query, statement, values, [this](QSqlQuery &failed) {
        const QSqlError error = failed.lastError();
        if (SqliteStoreFile::isDamage(error)) {
            failed = QSqlQuery();
            replaceDamagedFile(error);
            return true;
        }
        if (primaryCode(error) != SqliteReadOnly || m_inTransaction)
            return false;
        // The file may have been deleted or replaced while the program ran:
        // what is at the path now gets the write.
        failed = QSqlQuery();
        database.close();
        if (!database.open())
            return false;
        createTables();
        return true;
    });
}

void PersistentAppStateStorage::replaceDamagedFile(const QSqlError &error)
{
    // The transaction, if any, ends with the file: its writes wait as unsaved.
    if (m_inTransaction)
        m_transactionFailed = true;
    const SqliteStoreFile::Opened opened = SqliteStoreFile::reopenDamaged(database, m_path, sqlErrorText(error));
    database = opened.database;
    if (opened.problem)
        m_fileProblem = opened.problem;
    createTables();
    // The registries of the set-aside file are gone with it.
    m_listedScopeKeys.clear();
}

void PersistentAppStateStorage::noteRefusal(const QSqlError &error)
{
    const QString cause = error.text();
    if (m_loggedRefusals.contains(cause))
        return;
    m_loggedRefusals.insert(cause);
    SPDLOG_ERROR("Store file {} refuses writes ({}): {} change(s) kept in memory until it takes them", m_path,
                 sqlErrorText(error), m_unsaved.size() + m_transactionWrites.size());
    StoreTrouble::instance()->reportCannotSave(m_path);
}

std::optional<QByteArray> PersistentAppStateStorage::unsavedValue(const QString &key) const
{
    if (const auto pending = m_transactionWrites.constFind(key); pending != m_transactionWrites.cend())
        return *pending;
    if (const auto unsaved = m_unsaved.constFind(key); unsaved != m_unsaved.cend())
        return *unsaved;
    return std::nullopt;
}

bool PersistentAppStateStorage::writeToFile(const QString &key, const QByteArray &blob)
{
    QSqlQuery query;
    const bool stored =
        blob.isEmpty()
            ? run(query, QStringLiteral("DELETE FROM settings WHERE id=?"), {key})
            : run(query, QStringLiteral("INSERT OR REPLACE INTO settings(id, contents) VALUES (?, ?)"), {key, blob});
    if (!stored)
        noteRefusal(query.lastError());
    return stored;
}

void PersistentAppStateStorage::storeUnsaved()
{
    if (m_unsaved.isEmpty() || m_inTransaction)
        return;
    const qsizetype waiting = m_unsaved.size();
    while (!m_unsaved.isEmpty()) {
        const auto first = m_unsaved.cbegin();
        if (!writeToFile(first.key(), first.value()))
            return;
        m_unsaved.erase(first);
    }
    SPDLOG_INFO("Store file {} took the {} change(s) it had refused", m_path, waiting);
    m_loggedRefusals.clear();
}

void PersistentAppStateStorage::write(const QString &key, const QByteArray &blob)
{
    if (m_inTransaction) {
        m_transactionWrites.insert(key, blob);
        if (!m_transactionFailed && !writeToFile(key, blob))
            m_transactionFailed = true;
        return;
    }
    storeUnsaved();
    if (!m_unsaved.isEmpty()) {
        // The file still refuses: this write waits behind the others.
        m_unsaved.insert(key, blob);
        return;
    }
    if (writeToFile(key, blob)) {
        m_loggedRefusals.clear();
        return;
    }
    m_unsaved.insert(key, blob);
}

int PersistentAppStateStorage::unsavedCount()
{
    QMutexLocker locker(&m_storeLock);
    return int(m_unsaved.size());
}

QByteArray PersistentAppStateStorage::querySettings(const QString &key)
{
    VAXON_TRACE_SCOPE();
    QMutexLocker locker(&m_storeLock);
    rejectEmptyKey(key);
    if (const std::optional<QByteArray> unsaved = unsavedValue(key))
        return *unsaved;
    QSqlQuery query;
    if (!run(query, QStringLiteral("SELECT contents FROM settings WHERE id=?"), {key})) {
        // Read as absent; each cause is logged once.
        const QString cause = query.lastError().text();
        if (!m_loggedReadFailures.contains(cause)) {
            m_loggedReadFailures.insert(cause);
            SPDLOG_ERROR("Store file {} cannot be read ({}): keys read as absent", m_path, debugText(query.lastError()));
        }
        return QByteArray();
    }
    if (query.next())
        return query.value(0).toByteArray();
    if (SqliteStoreFile::isDamage(query.lastError())) {
        // The row's page is damaged: the file goes, and the key reads as absent.
        replaceDamagedFile(query.lastError());
    }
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
    write(key, blob);
}

void PersistentAppStateStorage::removeKey(const QString &key)
{
    VAXON_TRACE_SCOPE();
    QMutexLocker locker(&m_storeLock);
    write(key, QByteArray());
}

bool PersistentAppStateStorage::hasKey(const QString &key)
{
    QMutexLocker locker(&m_storeLock);
    if (const std::optional<QByteArray> unsaved = unsavedValue(key))
        return !unsaved->isEmpty();
    QSqlQuery query;
    if (!run(query, QStringLiteral("SELECT 1 FROM settings WHERE id=? LIMIT 1"), {key}))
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
    if (m_inTransaction) {
        // SQLite has no nested transactions.
        SPDLOG_CRITICAL("Can't start transaction");
        VAXON_THROW(std::runtime_error("A transaction is already open"));
    }
    m_inTransaction = true;
    m_transactionWrites.clear();
    m_transactionFailed = false;
    // What the file refused earlier goes first, outside the transaction.
    storeUnsaved();
    if (!m_unsaved.isEmpty() || !database.transaction()) {
        // The writes are still tried one by one; the transaction's end
        // keeps them all unsaved.
        m_transactionFailed = true;
        if (m_unsaved.isEmpty())
            noteRefusal(database.lastError());
    }
}

void PersistentAppStateStorage::commitTransaction()
{
    VAXON_TRACE_SCOPE();
    m_inTransaction = false;
    if (!m_transactionFailed && database.commit()) {
        m_transactionWrites.clear();
        return;
    }
    if (!m_transactionFailed)
        noteRefusal(database.lastError());
    // Whatever part of it reached the file goes back; the whole transaction
    // waits as unsaved and is stored as one again by the next write.
    database.rollback();
    for (auto write = m_transactionWrites.cbegin(); write != m_transactionWrites.cend(); ++write)
        m_unsaved.insert(write.key(), write.value());
    m_transactionWrites.clear();
    m_transactionFailed = false;
    m_listedScopeKeys.clear();
    storeUnsaved();
}

void PersistentAppStateStorage::rollbackTransaction()
{
    VAXON_TRACE_SCOPE();
    m_inTransaction = false;
    // Registry rows written in the transaction go with it: read them again.
    m_listedScopeKeys.clear();
    m_transactionWrites.clear();
    m_transactionFailed = false;
    if (!database.rollback())
        SPDLOG_WARN("Store transaction not rolled back: {}", debugText(database.lastError()));
}
