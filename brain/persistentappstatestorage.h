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
    // folder, created on the first call. Throws when the file cannot be
    // opened; the next call then tries again.
    static std::shared_ptr<PersistentAppStateStorage> instance();

    // Opens (creating if need be) the database file and its tables. A
    // damaged file is set aside and made anew; a file that cannot be used
    // leaves the store in memory for this run (see fileProblem()).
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
    void beginTransaction() override;
    void commitTransaction() override;
    void rollbackTransaction() override;

    QSet<QString> storedScopeKeys(const QString &scope);
    // The scope's registry as stored, read once and kept up to date.
    const QSet<QString> &listedScopeKeys(const QString &scope);
    void listInScopeRegistry(const QString &scope, const QList<QString> &keys);

    std::optional<Error> m_fileProblem;
    QMap<QString, QSet<QString>> m_scopes;
    QMap<QString, QSet<QString>> m_scopesOfKey;
    QMap<QString, QSet<QString>> m_listedScopeKeys;
    QMap<QString, std::shared_ptr<PropertyData>> m_bindables;
};
