#pragma once

#include "error.h"
#include "persistentappstateinterface.h"

#include <QMap>
#include <QProperty>
#include <QSet>
#include <QSqlDatabase>

#include <memory>
#include <optional>

// The SQLite implementation of the key/blob store: table "settings" (id, contents)
// in one database file, plus the table "recent_searches" that the support
// pages use through the same connection. One instance serves the process.
class PersistentAppStateStorage : public PersistentAppStateInterface,
                                  public std::enable_shared_from_this<PersistentAppStateStorage>
{
    Q_OBJECT

public:
    // The live value of one bindable key; every change is written back.
    struct PropertyData : std::enable_shared_from_this<PropertyData>
    {
        QString key;
        QProperty<QVariant> value;
        QPropertyNotifier notifier;
    };

    // The process-wide store in "appstate_v2.db" of the application data
    // folder, created on the first call.
    static std::shared_ptr<PersistentAppStateStorage> instance();

    // Opens (creating if need be) the database file and its tables. A
    // damaged file is set aside and made anew; a file that cannot be used
    // leaves the store in memory for this run (see fileProblem()).
    //
    // No read or write throws for what the disk does. A file SQLite finds
    // damaged later is set aside the same way and the store goes on with a
    // fresh one. A write the file refuses (a full disk, a read-only file or
    // folder, the file deleted) is logged once per cause and kept in memory:
    // reads return it, and every later write first stores it again.
    explicit PersistentAppStateStorage(const QString &path);
    ~PersistentAppStateStorage() override;

    QByteArray querySettings(const QString &key) override;
    void saveSettings(const QString &key, const QByteArray &blob) override;
    void addScopeProperties(const QString &scope, const QList<QString> &keys) override;
    void clearScope(const QString &scope) override;
    void removeKey(const QString &key) override;
    QBindable<QVariant> variantBindable(const QString &key, QVariant defaultValue) override;

    // Whether a row exists for the key; false also when the query fails.
    bool hasKey(const QString &key);
    // How many written keys the file has not taken yet.
    int unsavedCount();

    // The store file's path.
    const QString &filePath() const { return m_path; }
    // What was wrong with the file at opening, if anything.
    std::optional<Error> fileProblem() const { return m_fileProblem; }

    // The open connection, for components that build Qt SQL models on it.
    QSqlDatabase database;

    static const QString ConnectionName;
    static const QString FileName;
    // Prefix of the keys under which each scope's written keys are listed,
    // so that a scope can be cleared of keys written in earlier runs.
    static const QString ScopeRegistryKeyPrefix;

private:
    void createTables();
    // Runs the statement with its values. Damage found by it sets the file
    // aside first and runs it once more on the fresh file; a file deleted or
    // replaced under the connection is opened again for one more try.
    bool run(QSqlQuery &query, const QString &statement, const QVariantList &values);
    void replaceDamagedFile(const QSqlError &error);
    // Stores the blob (empty: deletes the key); a refusal keeps it unsaved.
    void write(const QString &key, const QByteArray &blob);
    bool writeToFile(const QString &key, const QByteArray &blob);
    // Stores what the file refused earlier; stops at the first new refusal.
    void storeUnsaved();
    void noteRefusal(const QSqlError &error);
    // The value written but not in the file, if any (an empty blob: deleted).
    std::optional<QByteArray> unsavedValue(const QString &key) const;

    void beginTransaction() override;
    void commitTransaction() override;
    void rollbackTransaction() override;

    QSet<QString> storedScopeKeys(const QString &scope);
    // The scope's registry as stored, read once and kept up to date.
    const QSet<QString> &listedScopeKeys(const QString &scope);
    void listInScopeRegistry(const QString &scope, const QList<QString> &keys);

    QString m_path;
    std::optional<Error> m_fileProblem;
    // Writes the file refused, by key (an empty blob: the key deleted).
    QMap<QString, QByteArray> m_unsaved;
    // The refusals' causes logged since the file last took a write.
    QSet<QString> m_loggedRefusals;
    QSet<QString> m_loggedReadFailures;
    // The writes of the open transaction, and whether one of them (or the
    // transaction itself) failed: then all of them wait as unsaved.
    bool m_inTransaction = false;
    QMap<QString, QByteArray> m_transactionWrites;
    bool m_transactionFailed = false;
    QMap<QString, QSet<QString>> m_scopes;
    QMap<QString, QSet<QString>> m_scopesOfKey;
    QMap<QString, QSet<QString>> m_listedScopeKeys;
    QMap<QString, std::shared_ptr<PropertyData>> m_bindables;
};
