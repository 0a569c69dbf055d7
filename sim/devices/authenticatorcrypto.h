#pragma once

// The virtual authenticator's own cryptography on mbedTLS: P-256 keys and
// ECDSA signatures, ECDH, SHA-256, HMAC-SHA-256, HKDF and AES-256-CBC. It
// shares nothing with the app's crypto so that each can judge the other.

#include <QByteArray>

#include <memory>
#include <optional>

namespace vaxon::sim::authcrypto {

QByteArray randomBytes(int count);
QByteArray sha256(const QByteArray &data);
QByteArray hmacSha256(const QByteArray &key, const QByteArray &data);
QByteArray hkdfSha256(const QByteArray &salt, const QByteArray &ikm, const QByteArray &info, int length);
// No padding: the length must be a multiple of 16.
std::optional<QByteArray> aes256CbcEncrypt(const QByteArray &key, const QByteArray &iv, const QByteArray &plain);
std::optional<QByteArray> aes256CbcDecrypt(const QByteArray &key, const QByteArray &iv, const QByteArray &cipher);

// One P-256 key pair: the private scalar and the public point's coordinates,
// 32 bytes each.
struct P256Key
{
    QByteArray d;
    QByteArray x;
    QByteArray y;

    static P256Key generate();
    // A DER ECDSA signature over SHA-256 of `message`.
    QByteArray sign(const QByteArray &message) const;
    // The x coordinate of d * (peer point), or nothing when the point is not
    // on the curve.
    std::optional<QByteArray> sharedSecret(const QByteArray &peerX, const QByteArray &peerY) const;
};

} // namespace vaxon::sim::authcrypto
