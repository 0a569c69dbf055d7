/*
 * Wraps mbedTLS AES-GCM: seal encrypts under a fresh random 12-byte nonce and returns ciphertext
 * with a 16-byte tag, while open checks the lengths and authenticates before returning any
 * plaintext. The request, grant and notification codecs build and parse the plaintexts inside
 * these blocks. Request and grant share a head of four magic bytes, version byte 1, a
 * little-endian package number and a 16-byte challenge.
 */
#include "services/popscipher.h"

#include <QRandomGenerator>
#include <QtEndian>

#include <mbedtls/gcm.h>

namespace vaxon::sim {

namespace {

constexpr int ChallengeSize = 16;

// Each byte is drawn separately from the system generator.
QByteArray randomBytes(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = char(QRandomGenerator::system()->bounded(256));
    return bytes;
}

const unsigned char *bytesOf(const QByteArray &bytes)
{
    return reinterpret_cast<const unsigned char *>(bytes.constData());
}

// "<magic>" 01 <package LE32> <challenge>: the common head of request and grant.
QByteArray encodeHead(const char *magic, quint32 package, const QByteArray &challenge)
{
    QByteArray out(magic, 4);
    out.append(char(1));
    char number[4];
    qToLittleEndian(package, number);
    out.append(number, 4);
    out.append(challenge);
    return out;
}

bool decodeHead(const QByteArray &plaintext, const char *magic, quint32 *package, QByteArray *challenge)
{
    // The head is 25 bytes (4 magic, 1 version, 4 package, 16 challenge); shorter input, other
    // magic or another version is rejected.
    constexpr int headSize = 4 + 1 + 4 + ChallengeSize;
    if (plaintext.size() < headSize || !plaintext.startsWith(magic) || plaintext.at(4) != 1)
        return false;
    *package = qFromLittleEndian<quint32>(plaintext.constData() + 5);
    *challenge = plaintext.mid(9, ChallengeSize);
    return true;
}

} // namespace

QByteArray PopsCipher::defaultKey()
{
    return QByteArray::fromHex("5a0f3c9e81d24b67a3e915c07d28f46b9c31e5a70b84d2f61e3a97c50d286b4f");
}

PopsCipher::PopsCipher(QByteArray key)
    : m_key(std::move(key))
{
}

SealedBlock PopsCipher::seal(const QByteArray &plaintext, const QByteArray &aad) const
{
    SealedBlock block;
    block.nonce = randomBytes(NonceSize);
    block.aad = aad;
    block.ciphertext.resize(plaintext.size());
    block.tag.resize(TagSize);
    mbedtls_gcm_context gcm;
    mbedtls_gcm_init(&gcm);
    // The key length in bits follows the key given, so a 32-byte key selects AES-256.
    mbedtls_gcm_setkey(&gcm, MBEDTLS_CIPHER_ID_AES, bytesOf(m_key), unsigned(m_key.size() * 8));
    mbedtls_gcm_crypt_and_tag(&gcm, MBEDTLS_GCM_ENCRYPT, size_t(plaintext.size()), bytesOf(block.nonce), NonceSize,
                              bytesOf(aad), size_t(aad.size()), bytesOf(plaintext),
                              reinterpret_cast<unsigned char *>(block.ciphertext.data()), TagSize,
                              reinterpret_cast<unsigned char *>(block.tag.data()));
    mbedtls_gcm_free(&gcm);
    return block;
}

std::optional<QByteArray> PopsCipher::open(const SealedBlock &block) const
{
    if (block.nonce.size() != NonceSize || block.tag.size() != TagSize)
        return std::nullopt;
    // Sized to the ciphertext, as GCM keeps the length unchanged.
    QByteArray plaintext(block.ciphertext.size(), Qt::Uninitialized);
    mbedtls_gcm_context gcm;
    mbedtls_gcm_init(&gcm);
    int result = mbedtls_gcm_setkey(&gcm, MBEDTLS_CIPHER_ID_AES, bytesOf(m_key), unsigned(m_key.size() * 8));
    if (result == 0) {
        result = mbedtls_gcm_auth_decrypt(&gcm, size_t(block.ciphertext.size()), bytesOf(block.nonce), NonceSize,
                                          bytesOf(block.aad), size_t(block.aad.size()), bytesOf(block.tag), TagSize,
                                          bytesOf(block.ciphertext),
                                          reinterpret_cast<unsigned char *>(plaintext.data()));
    }
    mbedtls_gcm_free(&gcm);
    // Any failure, including a tag mismatch, gives nothing, so callers never see unauthenticated
    // plaintext.
    if (result != 0)
        return std::nullopt;
    return plaintext;
}

QByteArray PopsRequest::encode() const
{
    return encodeHead("VXPR", package, challenge) + serial.toUtf8();
}

std::optional<PopsRequest> PopsRequest::decode(const QByteArray &plaintext)
{
    PopsRequest request;
    if (!decodeHead(plaintext, "VXPR", &request.package, &request.challenge))
        return std::nullopt;
    // The serial is everything after the 25-byte head and may be empty.
    request.serial = QString::fromUtf8(plaintext.mid(9 + ChallengeSize));
    return request;
}

QByteArray PopsGrant::encode() const
{
    return encodeHead("VXPG", package, challenge);
}

std::optional<PopsGrant> PopsGrant::decode(const QByteArray &plaintext)
{
    PopsGrant grant;
    // A grant must be exactly the 25-byte head; any trailing byte rejects it.
    if (!decodeHead(plaintext, "VXPG", &grant.package, &grant.challenge) || plaintext.size() != 9 + ChallengeSize)
        return std::nullopt;
    return grant;
}

QByteArray encodePopsNotification(const QString &event)
{
    // The explicit length 5 keeps the version byte after the four magic bytes.
    return QByteArray("VXPN\x01", 5) + event.toUtf8();
}

std::optional<QString> decodePopsNotification(const QByteArray &plaintext)
{
    if (plaintext.size() < 5 || !plaintext.startsWith("VXPN") || plaintext.at(4) != 1)
        return std::nullopt;
    return QString::fromUtf8(plaintext.mid(5));
}

} // namespace vaxon::sim
