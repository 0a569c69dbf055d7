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
// Its extended code for the latter: the path no longer names the file the
// connection has open.
constexpr int SqliteReadOnlyDbMoved = 1032;

int primaryCode(const QSqlError &error)
{
    bool ok = false;
    const int code = error.nativeErrorCode().toInt(&ok);
    return ok ? code & 0xff : -1;
}

int extendedCode(const QSqlError &error)
{
    bool ok = false;
    const int code = error.nativeErrorCode().toInt(&ok);
    return ok ? code : -1;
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
    // A damaged file is set aside and made anew; one that cannot be used
    // leaves this run's settings in memory: the program starts either way.
    : PersistentAppStateStorage(path, SqliteStoreFile::open(ConnectionName, path))
{
}

PersistentAppStateStorage::PersistentAppStateStorage(const QString &path, const SqliteStoreFile::Opened &opened)
    : database(opened.database)
    , m_path(path)
    , m_fileProblem(opened.problem)
    , m_readOnly(opened.readOnly)
    , m_refusal(opened.refusal)
    , m_inMemory(opened.inMemory)
{
    VAXON_TRACE_SCOPE();
    // A file that refuses writes keeps the tables it has.
    if (!m_readOnly)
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
    storeBeforeExit();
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
        // A file that refused writes at opening is tried again by
        // takesWrites(); within a transaction the connection stays on its
        // file.
        if (primaryCode(error) != SqliteReadOnly || m_readOnly || m_inMemory || m_inTransaction || m_fileTransaction)
            return false;
        if (extendedCode(error) == SqliteReadOnlyDbMoved) {
            failed = QSqlQuery();
            return followMovedFile();
        }
        // The file may have been made writable again.
        if (!SqliteStoreFile::reopenForWriting(database, m_path))
            return false;
        createTables();
        return true;
    });
}

bool PersistentAppStateStorage::followMovedFile()
{
    // The connection still reads the file it has open, deleted or replaced:
    // what it holds is what the program knows, and the file now at the path
    // gets all of it, not only the writes from here on.
    struct Row
    {
        QString key;
        QByteArray contents;
    };
    QList<Row> held;
    QList<QVariantList> searches;
    {
        QSqlQuery read(database);
        if (read.exec(QStringLiteral("SELECT id, contents FROM settings"))) {
            while (read.next())
                held.append(Row{read.value(0).toString(), read.value(1).toByteArray()});
        }
        if (read.exec(QStringLiteral("SELECT search_id, search_text FROM recent_searches"))) {
            while (read.next())
                searches.append(QVariantList{read.value(0), read.value(1)});
        }
    }
    database.close();
    if (!database.open())
        return false;
    {
        // A damaged file in its place (junk, a cut copy) is set aside as any
        // damaged store file is, and a fresh one made. Nothing of the store's
        // is only in it: every row the program knows is held here.
        QSqlQuery check(database);
        if (!check.exec(QStringLiteral("SELECT COUNT(*) FROM sqlite_master"))
            && SqliteStoreFile::isDamage(check.lastError())) {
            const QSqlError damage = check.lastError();
            check = QSqlQuery();
            replaceDamagedFile(damage, SqliteStoreFile::Holds::Copies);
        }
    }
    createTables();
    // The registries may differ in the file now there.
    m_listedScopeKeys.clear();
    if (held.isEmpty() && searches.isEmpty())
        return true;

    // One transaction: one round of disk flushes, and the new file takes
    // all of it or nothing. Its own rows stay unless the program holds
    // another value for the key.
    bool carried = database.transaction();
    QSqlError error = database.lastError();
    if (carried) {
        m_fileTransaction = true;
        QSqlQuery write(database);
        carried = write.prepare(QStringLiteral("INSERT OR REPLACE INTO settings(id, contents) VALUES (?, ?)"));
        for (qsizetype i = 0; carried && i < held.size(); ++i) {
            write.addBindValue(held.at(i).key);
            write.addBindValue(held.at(i).contents);
            carried = write.exec();
        }
        if (carried)
            carried = write.prepare(QStringLiteral("INSERT OR IGNORE INTO recent_searches(search_id, search_text) VALUES (?, ?)"));
        for (qsizetype i = 0; carried && i < searches.size(); ++i) {
            write.addBindValue(searches.at(i).at(0));
            write.addBindValue(searches.at(i).at(1));
            carried = write.exec();
        }
        error = write.lastError();
        write.finish();
        if (carried && !database.commit()) {
            carried = false;
            error = database.lastError();
        }
        if (!carried)
            database.rollback();
        m_fileTransaction = false;
    }
    if (!carried) {
        // They wait, as any refused write does, behind what already waits
        // for the same keys.
        Changes waiting;
        for (const Row &row : std::as_const(held)) {
            if (!unsavedValue(row.key))
                waiting.insert(row.key, row.contents);
        }
        if (!waiting.isEmpty())
            m_unsaved.append(waiting);
        noteRefusal(error);
        return true;
    }
    SPDLOG_WARN("Store file {} was deleted or replaced while the program ran: the {} setting(s) held written to the "
                "file now there", m_path, held.size());
    return true;
}

void PersistentAppStateStorage::replaceDamagedFile(const QSqlError &error, SqliteStoreFile::Holds holds)
{
    // The transaction, if any, ends with the file: its writes wait as unsaved.
    if (m_inTransaction)
        m_transactionFailed = true;
    const SqliteStoreFile::Opened opened = SqliteStoreFile::reopenDamaged(database, m_path, sqlErrorText(error), holds);
    database = opened.database;
    if (opened.problem)
        m_fileProblem = opened.problem;
    m_readOnly = opened.readOnly;
    m_refusal = opened.refusal;
    m_inMemory = opened.inMemory;
    // The opener tells the user only of what the file held of theirs.
    if (m_inMemory && holds == SqliteStoreFile::Holds::Copies)
        StoreTrouble::instance()->reportCannotSave(m_path);
    if (!m_readOnly)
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
    SPDLOG_ERROR("Store file {} refuses writes: {} ({}): {} change(s) kept in memory until it takes them", m_path,
                 SqliteStoreFile::refusalCause(error), sqlErrorText(error),
                 unsavedKeyCount() + m_transactionWrites.size());
    StoreTrouble::instance()->reportCannotSave(m_path);
}

void PersistentAppStateStorage::noteReadOnly()
{
    if (m_loggedRefusals.contains(m_refusal))
        return;
    m_loggedRefusals.insert(m_refusal);
    SPDLOG_ERROR("Store file {} refuses writes: {}: this run's changes are kept in memory until it takes them", m_path,
                 m_refusal);
    StoreTrouble::instance()->reportCannotSave(m_path);
}

bool PersistentAppStateStorage::takesWrites()
{
    if (!m_readOnly)
        return true;
    if (m_fileTransaction || !SqliteStoreFile::reopenForWriting(database, m_path, &m_refusal))
        return false;
    m_readOnly = false;
    // A file that was empty when it refused writes has no tables yet.
    createTables();
    return true;
}

std::optional<QByteArray> PersistentAppStateStorage::unsavedValue(const QString &key) const
{
    if (const auto pending = m_transactionWrites.constFind(key); pending != m_transactionWrites.cend())
        return *pending;
    for (const Changes &changes : m_unsaved) {
        if (const auto unsaved = changes.constFind(key); unsaved != changes.cend())
            return *unsaved;
    }
    return std::nullopt;
}

int PersistentAppStateStorage::unsavedKeyCount() const
{
    int count = 0;
    for (const Changes &changes : m_unsaved)
        count += int(changes.size());
    return count;
}

void PersistentAppStateStorage::forgetUnsaved(const QString &key)
{
    for (auto changes = m_unsaved.begin(); changes != m_unsaved.end();) {
        changes->remove(key);
        changes = changes->isEmpty() ? m_unsaved.erase(changes) : changes + 1;
    }
}

void PersistentAppStateStorage::keepUnsaved(const Changes &changes)
{
    for (auto write = changes.cbegin(); write != changes.cend(); ++write)
        forgetUnsaved(write.key());
    if (!changes.isEmpty())
        m_unsaved.append(changes);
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

bool PersistentAppStateStorage::storeChanges(const Changes &changes)
{
    if (changes.size() == 1)
        return writeToFile(changes.firstKey(), changes.first());
    if (!database.transaction()) {
        noteRefusal(database.lastError());
        return false;
    }
    m_fileTransaction = true;
    bool stored = true;
    for (auto write = changes.cbegin(); stored && write != changes.cend(); ++write)
        stored = writeToFile(write.key(), write.value());
    if (stored && !database.commit()) {
        noteRefusal(database.lastError());
        stored = false;
    }
    if (!stored)
        database.rollback();
    m_fileTransaction = false;
    return stored;
}

void PersistentAppStateStorage::storeUnsaved()
{
    if (m_unsaved.isEmpty() || m_inTransaction || m_readOnly)
        return;
    // Each group on its own: a large value the disk has no room for keeps
    // no small change from the file.
    const int waiting = unsavedKeyCount();
    for (qsizetype i = 0; i < m_unsaved.size();) {
        // A copy: storing may add to the list (a file found moved).
        const Changes changes = m_unsaved.at(i);
        if (storeChanges(changes))
            m_unsaved.removeAt(i);
        else
            ++i;
    }
    if (m_unsaved.isEmpty()) {
        SPDLOG_INFO("Store file {} took the {} change(s) it had refused", m_path, waiting);
        m_loggedRefusals.clear();
    }
}

void PersistentAppStateStorage::write(const QString &key, const QByteArray &blob)
{
    if (m_inTransaction) {
        m_transactionWrites.insert(key, blob);
        if (!m_transactionFailed && !writeToFile(key, blob))
            m_transactionFailed = true;
        return;
    }
    // This write supersedes what waits for the key.
    forgetUnsaved(key);
    if (!takesWrites()) {
        noteReadOnly();
        keepUnsaved({{key, blob}});
        return;
    }
    storeUnsaved();
    if (writeToFile(key, blob)) {
        if (m_unsaved.isEmpty())
            m_loggedRefusals.clear();
        return;
    }
    keepUnsaved({{key, blob}});
}

int PersistentAppStateStorage::unsavedCount()
{
    QMutexLocker locker(&m_storeLock);
    return unsavedKeyCount();
}

void PersistentAppStateStorage::storeBeforeExit()
{
    QMutexLocker locker(&m_storeLock);
    if (m_inTransaction)
        return;
    // A file that refused writes at opening may take them now.
    if (!m_unsaved.isEmpty())
        takesWrites();
    // A file deleted while the program ran, with no write since: made again
    // with everything the program holds.
    if (!m_readOnly && !m_inMemory && !QFileInfo::exists(m_path))
        followMovedFile();
    storeUnsaved();
    if (const int unsaved = unsavedKeyCount(); unsaved > 0)
        SPDLOG_ERROR("Store file {} did not take {} change(s) of this run: they are lost", m_path, unsaved);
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
    // What the file refused earlier goes first, outside the transaction;
    // what it still refuses does not hold this transaction back.
    const bool writable = takesWrites();
    storeUnsaved();
    m_inTransaction = true;
    m_transactionWrites.clear();
    m_transactionFailed = false;
    if (!writable) {
        // Every write waits; the transaction's end keeps them together.
        noteReadOnly();
        m_transactionFailed = true;
    } else if (database.transaction()) {
        m_fileTransaction = true;
    } else {
        // The writes are only kept; the transaction's end keeps them
        // together as unsaved.
        m_transactionFailed = true;
        noteRefusal(database.lastError());
    }
}

void PersistentAppStateStorage::commitTransaction()
{
    VAXON_TRACE_SCOPE();
    m_inTransaction = false;
    if (!m_transactionFailed && database.commit()) {
        m_fileTransaction = false;
        // What waited for these keys is superseded.
        for (auto write = m_transactionWrites.cbegin(); write != m_transactionWrites.cend(); ++write)
            forgetUnsaved(write.key());
        m_transactionWrites.clear();
        if (m_unsaved.isEmpty())
            m_loggedRefusals.clear();
        return;
    }
    if (!m_transactionFailed)
        noteRefusal(database.lastError());
    // Whatever part of it reached the file goes back; the whole transaction
    // waits as unsaved and is stored as one again: all of it or nothing.
    if (m_fileTransaction)
        database.rollback();
    m_fileTransaction = false;
    keepUnsaved(m_transactionWrites);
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
    if (!m_fileTransaction)
        return;
    m_fileTransaction = false;
    if (!database.rollback())
        SPDLOG_WARN("Store transaction not rolled back: {}", debugText(database.lastError()));
}
