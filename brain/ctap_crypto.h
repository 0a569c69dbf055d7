#pragma once

#include <QByteArray>

// The cryptography of the CTAP 2.1 PIN/UV auth protocols (1 and 2) as passkey
// management needs it to obtain and use a pinUvAuthToken. Failures are thrown
// as std::runtime_error; nothing here logs a key, a secret or a token.

// The platform's ephemeral P-256 key pair of one key agreement, 32-byte
// big-endian values. The owner wipes it when the operation ends.
struct EcdhKeyPair
{
    QByteArray privateKey;
    QByteArray publicX;
    QByteArray publicY;

    void wipe();
};

// A fresh key pair from a CTR-DRBG seeded for this call.
EcdhKeyPair ctap2_ecdh();

// The shared secret Z: the x-coordinate of privateKey times the peer's point,
// 32 bytes. Every argument must be 32 bytes and the point on the curve.
QByteArray ctap2_ecdh_compute(const QByteArray &privateKey, const QByteArray &peerX,
                              const QByteArray &peerY);

namespace CtapCrypto {

constexpr int KeyLength = 32;

// 64 bytes: the HMAC key followed by the AES key derived from Z.
// Protocol 2: HKDF-SHA-256 with a zero salt and the infos "CTAP2 HMAC key" and
// "CTAP2 AES key". Protocol 1: SHA-256 of Z is both keys.
QByteArray deriveKeys(const QByteArray &sharedSecret, int protocol = 2);

// AES-256-CBC decryption of an encrypted pinUvAuthToken: 48 bytes are an IV and
// 32 bytes of ciphertext; 32 bytes or another multiple of 16 use a zero IV.
QByteArray decrypt(const QByteArray &ciphertext, const QByteArray &aesKey);

// The pinUvAuthParam of a message under the token: the HMAC-SHA-256, cut to
// its first 16 bytes under protocol 1.
QByteArray pinUvAuthParam(const QByteArray &pinUvAuthToken, const QByteArray &message,
                          int protocol);

// The platform public key as a COSE_Key (EC2, ECDH-ES+HKDF-256, P-256), 78
// bytes for 32-byte coordinates, keys in CTAP canonical order.
QByteArray encodeCosePublicKey(const EcdhKeyPair &keyPair);

// Reads x (key -2) and y (key -3) of an encoded COSE_Key; logs and returns
// false unless both are there and 32 bytes long.
bool extractCosePublicKey(const QByteArray &coseKey, QByteArray &x, QByteArray &y);

// Overwrites a secret's bytes with zeros, in every copy that shares them, and
// empties it.
void wipe(QByteArray &secret);

} // namespace CtapCrypto
