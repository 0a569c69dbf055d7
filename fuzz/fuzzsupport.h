#pragma once

// Included by each harness's one source file: a silent default logger (the code under test logs
// freely; writing it out would only slow the fuzzer down) and a store that
// keeps its blobs in memory.

#include "persistentappstateinterface.h"

#include <QCoreApplication>
#include <QHash>

#include <spdlog/sinks/null_sink.h>
#include <spdlog/spdlog.h>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace fuzzsupport {

inline void silenceLogs()
{
    spdlog::set_default_logger(std::make_shared<spdlog::logger>("fuzz", std::make_shared<spdlog::sinks::null_sink_mt>()));
}

inline QByteArray bytes(const uint8_t *data, std::size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}

class MemoryStore : public PersistentAppStateInterface
{
public:
    QByteArray querySettings(const QString &key) override { return m_blobs.value(key); }
    void saveSettings(const QString &key, const QByteArray &blob) override
    {
        if (blob.isEmpty())
            m_blobs.remove(key);
        else
            m_blobs.insert(key, blob);
    }
    void addScopeProperties(const QString &, const QList<QString> &) override {}
    void clearScope(const QString &) override {}
    void removeKey(const QString &key) override { m_blobs.remove(key); }
    QBindable<QVariant> variantBindable(const QString &, QVariant) override { return {}; }
    void beginTransaction() override {}
    void commitTransaction() override {}
    void rollbackTransaction() override {}

private:
    QHash<QString, QByteArray> m_blobs;
};

} // namespace fuzzsupport

// libFuzzer's start-up hook, defined once for each harness (each includes this
// header in its one source file).
extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzzsupport::silenceLogs();
    return 0;
}
