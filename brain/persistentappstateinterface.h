#pragma once

#include <QBindable>
#include <QByteArray>
#include <QDataStream>
#include <QList>
#include <QMutexLocker>
#include <QObject>
#include <QRecursiveMutex>
#include <QString>
#include <QVariant>

#include <nlohmann/json.hpp>

#include <exception>
#include <type_traits>
#include <utility>
#include <vector>

// The program's one key/blob store. Keys are dotted texts with an owner
// prefix; a key ending in ".cbor" holds a CBOR record (loadCBor/saveCBor),
// every other key a QDataStream-encoded QVariant (queryVariant/saveVariant).
class PersistentAppStateInterface : public QObject
{
    Q_OBJECT

public:
    // Every QDataStream blob is written and read with this stream version, so
    // that a newer Qt cannot silently change the stored encoding.
    static constexpr QDataStream::Version StreamVersion = QDataStream::Qt_6_4;

    PersistentAppStateInterface();
    ~PersistentAppStateInterface() override;

    // The stored blob, or an empty array when the key is absent.
    virtual QByteArray querySettings(const QString &key) = 0;
    // Stores the blob under the key; an empty blob deletes the key.
    virtual void saveSettings(const QString &key, const QByteArray &blob) = 0;
    // Adds keys to a named group that clearScope deletes together.
    virtual void addScopeProperties(const QString &scope, const QList<QString> &keys) = 0;
    // Deletes every key of the scope in one transaction, then emits scopeCleared.
    virtual void clearScope(const QString &scope) = 0;
    virtual void removeKey(const QString &key) = 0;
    // A bindable on the key's live value; every change is written to the store.
    virtual QBindable<QVariant> variantBindable(const QString &key, QVariant defaultValue) = 0;
    virtual void beginTransaction() = 0;
    virtual void commitTransaction() = 0;
    virtual void rollbackTransaction() = 0;

    // The stored value, or the default when the key is absent or its blob
    // cannot be decoded (the latter is logged; the blob is left in place).
    QVariant queryVariant(const QString &key, const QVariant &defaultValue);
    // Stores the value; a null value deletes the key.
    void saveVariant(const QString &key, const QVariant &value);

    // Fills target from the CBOR record under key. False when the key is
    // absent or anything failed (logged); never throws. A failed read may
    // leave the target partly filled.
    template<typename T>
    bool loadCBor(const QString &key, T &target);
    // Stores value as a CBOR record {"object": <value's JSON>}; failures are
    // logged and rethrown.
    template<typename T>
    void saveCBor(const QString &key, const T &value);

    // Runs body as one transaction under the store lock: commits when it
    // returns, rolls back and rethrows when it throws. Returns what body returns.
    template<typename Body>
    decltype(auto) runInTransaction(Body &&body);

signals:
    void scopeCleared(const QString &scope);

protected:
    QRecursiveMutex m_storeLock;

    // Records nest no deeper than this; a deeper blob is refused unread.
    static constexpr int MaxCborDepth = 32;

private:
    // Throws std::invalid_argument when the blob's items nest deeper than
    // MaxCborDepth; leaves every other fault to the reader.
    static void checkCborNesting(const QByteArray &blob);
    static void logCaughtCBorException(const std::exception &exception, const char *function);
    static void logUnknownCBorException(const char *text);
};

template<typename T>
bool PersistentAppStateInterface::loadCBor(const QString &key, T &target)
{
    try {
        const QByteArray blob = querySettings(key);
        if (blob.isEmpty())
            return false;
        // The reader recurses once per nesting level: a stored record nested
        // deeper than any of ours is refused before it could exhaust the stack.
        checkCborNesting(blob);
        // Strict decoding: exactly one CBOR item, tags refused.
        nlohmann::json document = nlohmann::json::from_cbor(blob.cbegin(), blob.cend());
        // A missing member reads as null and fails the conversion.
        document["object"].get_to(target);
        return true;
    } catch (const std::exception &exception) {
        logCaughtCBorException(exception, "PersistentAppStateInterface::loadCBor");
    } catch (...) {
        logUnknownCBorException("Unknown exception type caught");
    }
    return false;
}

template<typename T>
void PersistentAppStateInterface::saveCBor(const QString &key, const T &value)
{
    try {
        nlohmann::json document = nlohmann::json::object();
        document["object"] = value;
        const std::vector<std::uint8_t> bytes = nlohmann::json::to_cbor(document);
        saveSettings(key, QByteArray(reinterpret_cast<const char *>(bytes.data()),
                                     static_cast<qsizetype>(bytes.size())));
    } catch (const std::exception &exception) {
        logCaughtCBorException(exception, "PersistentAppStateInterface::saveCBor");
        throw;
    } catch (...) {
        logUnknownCBorException("Unknown exception thrown");
        throw;
    }
}

template<typename Body>
decltype(auto) PersistentAppStateInterface::runInTransaction(Body &&body)
{
    QMutexLocker locker(&m_storeLock);
    beginTransaction();
    try {
        if constexpr (std::is_void_v<std::invoke_result_t<Body>>) {
            std::forward<Body>(body)();
            commitTransaction();
        } else {
            auto result = std::forward<Body>(body)();
            commitTransaction();
            return result;
        }
    } catch (...) {
        rollbackTransaction();
        throw;
    }
}
