#pragma once

#include "webservice/credentialstore.h"

#include <QHash>
#include <QMutex>

// Secrets held in memory for this run only: the credential store of a
// session that must not touch the host's keyring (tests, the try-it mode).
class SessionCredentialStore : public CredentialStore
{
public:
    QByteArray readSecret(const QString &key) override
    {
        QMutexLocker lock(&m_mutex);
        return m_secrets.value(key);
    }

    void writeSecret(const QString &key, const QByteArray &secret) override
    {
        QMutexLocker lock(&m_mutex);
        if (secret.isEmpty())
            m_secrets.remove(key);
        else
            m_secrets.insert(key, secret);
    }

    QHash<QString, QByteArray> secrets()
    {
        QMutexLocker lock(&m_mutex);
        return m_secrets;
    }

private:
    QMutex m_mutex;
    QHash<QString, QByteArray> m_secrets;
};
