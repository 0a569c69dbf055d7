#pragma once

#include <QByteArray>
#include <QObject>

// The application's small general crypto helpers.
class QCrypto : public QObject
{
    Q_OBJECT

public:
    // The most random bytes one call may ask for: the generator's limit per
    // request.
    static constexpr int MaxRandomBytes = 1024;

    // HMAC-SHA-256 of the message under the key (32 bytes); an mbedTLS failure
    // is thrown as an Error with code EncryptionError.
    static QByteArray HMACSign(const QByteArray &key, const QByteArray &message);

    // n random bytes from this thread's own HMAC-DRBG; more than
    // MaxRandomBytes, a negative n or a generator failure throws
    // std::runtime_error "Could not randomize buffer".
    static QByteArray randomBytes(int n);
};
