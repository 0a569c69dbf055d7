#pragma once

#include "error.h"
#include "webservice/sessioncredentialstore.h"

#include <atomic>

// The host's credential store in memory, for tests. It can refuse every call,
// as a locked or absent keyring does, and counts what it was asked.
class MemoryCredentialStore : public SessionCredentialStore
{
public:
    QByteArray readSecret(const QString &key) override
    {
        ++m_reads;
        if (m_refusing)
            throw Error(VaxonError::GeneralError, QStringLiteral("Could not read %1 from the credential store").arg(key),
                        QStringLiteral("The keyring is locked"));
        return SessionCredentialStore::readSecret(key);
    }

    void writeSecret(const QString &key, const QByteArray &secret) override
    {
        ++m_writes;
        if (m_refusing)
            throw Error(VaxonError::GeneralError, QStringLiteral("Could not write %1 to the credential store").arg(key),
                        QStringLiteral("The keyring is locked"));
        SessionCredentialStore::writeSecret(key, secret);
    }

    void setRefusing(bool refusing) { m_refusing = refusing; }
    int reads() const { return m_reads; }
    int writes() const { return m_writes; }

private:
    std::atomic<bool> m_refusing{false};
    std::atomic<int> m_reads{0};
    std::atomic<int> m_writes{0};
};
