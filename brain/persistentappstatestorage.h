#pragma once

#include "error.h"
#include "models/db_utils/sqlitestorefile.h"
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
    // damaged file is set aside and made anew; a file that reads but cannot
    // be written is read and used, its writes kept in memory until it takes
    // them (tried again at each write and at exit);
    // a file that cannot be used leaves the store in memory for this run
    // (see fileProblem()).
    //
    // No read or write throws for what the disk does. A file SQLite finds
    // damaged later is set aside the same way and the store goes on with a
    // fresh one. A write the file refuses (a full disk, a read-only file or
    // folder) is logged once per cause and kept in memory: reads return it,
    // and every later write first tries again each change still waiting, on
    // its own, so that one that does not fit keeps no other from the file.
    // The writes of a transaction wait, and are stored, together. A file
    // deleted or replaced while the program runs gets every setting the
    // program holds at its next write, or at exit.
    explicit PersistentAppStateStorage(const QString &path);
    // The same on a connection SqliteStoreFile::open made on path.
    PersistentAppStateStorage(const QString &path, const SqliteStoreFile::Opened &opened);
    // Tries once more to store what waits (storeBeforeExit).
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
    // The program is about to end: what the file refused is tried once more,
    // and a file deleted while the program ran is made again with every
    // setting. What still cannot be stored is logged.
    void storeBeforeExit();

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
    // Writes stored together (key -> blob; an empty blob deletes the key):
    // one call's write, or one transaction's.
    using Changes = QMap<QString, QByteArray>;

    void createTables();
    // Runs the statement with its values. Damage found by it sets the file
    // aside first and runs it once more on the fresh file; a file deleted or
    // replaced under the connection is followed (followMovedFile) for one
    // more try.
    bool run(QSqlQuery &query, const QString &statement, const QVariantList &values);
    // The file is set aside and made anew (SqliteStoreFile::reopenDamaged):
    // holds says whether it holds rows of the user's that the program does
    // not, which are carried into the fresh file and whose loss is told.
    void replaceDamagedFile(const QSqlError &error,
                            SqliteStoreFile::Holds holds = SqliteStoreFile::Holds::UserData);
    // Opens the connection again on what is at the path now and writes to it
    // every row the connection still reads of the file it had.
    bool followMovedFile();
    // Stores the blob (empty: deletes the key); a refusal keeps it unsaved.
    void write(const QString &key, const QByteArray &blob);
    bool writeToFile(const QString &key, const QByteArray &blob);
    // Stores the changes as one: all of them, or none.
    bool storeChanges(const Changes &changes);
    // Tries each group of changes the file refused earlier, on its own.
    void storeUnsaved();
    void keepUnsaved(const Changes &changes);
    // A later write of the key supersedes what waits for it.
    void forgetUnsaved(const QString &key);
    int unsavedKeyCount() const;
    void noteRefusal(const QSqlError &error);
    void noteReadOnly();
    // Whether writes may go to the file: one that refused them at opening
    // is tried again, and opened for writing once it takes them.
    bool takesWrites();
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
    // The file refused writes at opening and has not taken one since.
    bool m_readOnly = false;
    // Why it refuses them (the disk is full, or it is read-only).
    QString m_refusal;
    // The store lives in memory: there is no file to follow.
    bool m_inMemory = false;
    // Writes the file refused, oldest first; a key is in one group at most.
    QList<Changes> m_unsaved;
    // The refusals' causes logged since the file last took everything.
    QSet<QString> m_loggedRefusals;
    QSet<QString> m_loggedReadFailures;
    // The writes of the open transaction, and whether one of them (or the
    // transaction itself) failed: then all of them wait as unsaved, together.
    bool m_inTransaction = false;
    Changes m_transactionWrites;
    bool m_transactionFailed = false;
    // An SQL transaction is open on the connection (the program's, or one
    // storing waiting changes): the connection may not be opened again.
    bool m_fileTransaction = false;
    QMap<QString, QSet<QString>> m_scopes;
    QMap<QString, QSet<QString>> m_scopesOfKey;
    QMap<QString, QSet<QString>> m_listedScopeKeys;
    QMap<QString, std::shared_ptr<PropertyData>> m_bindables;
};
