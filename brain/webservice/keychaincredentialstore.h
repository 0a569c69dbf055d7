#pragma once

#include "webservice/credentialstore.h"

// The credential store of the host through QtKeychain (Secret Service or
// KWallet on Linux, the credential manager on Windows). Each call waits for
// its keychain job in a local event loop.
class KeychainCredentialStore : public CredentialStore
{
public:
    explicit KeychainCredentialStore(QString serviceName = QStringLiteral("Vaxon"));

    QByteArray readSecret(const QString &key) override;
    void writeSecret(const QString &key, const QByteArray &secret) override;

private:
    const QString m_serviceName;
};
