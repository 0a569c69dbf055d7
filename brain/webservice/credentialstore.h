#pragma once

#include <QByteArray>
#include <QString>

// The operating system's store of secrets (passwords, access credentials),
// addressed by key. The account store keeps its secrets here, never in the
// application state database.
class CredentialStore
{
public:
    virtual ~CredentialStore() = default;

    // The secret stored under key; empty when there is none. Throws Error
    // when the store cannot be reached.
    virtual QByteArray readSecret(const QString &key) = 0;
    // Stores the secret under key; an empty secret deletes the key. Throws
    // Error when the store refuses.
    virtual void writeSecret(const QString &key, const QByteArray &secret) = 0;
};
