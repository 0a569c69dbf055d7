#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace vaxon::sim {

// One AES-GCM block as ring and protected-operations service exchange it.
struct SealedBlock
{
    QByteArray nonce;      // 12 bytes
    QByteArray aad;        // may be empty
    QByteArray ciphertext;
    QByteArray tag;        // 16 bytes
};

// AES-256-GCM under the key that the virtual ring and the local
// protected-operations service share (mbedTLS). The application in between
// never sees this key: it passes the blocks on as opaque bytes.
class PopsCipher
{
public:
    static constexpr int NonceSize = 12;
    static constexpr int TagSize = 16;
    static constexpr int KeySize = 32;

    // The key both sides use unless a test gives another.
    static QByteArray defaultKey();

    explicit PopsCipher(QByteArray key = defaultKey());

    // Seals the plaintext under a fresh random nonce.
    SealedBlock seal(const QByteArray &plaintext, const QByteArray &aad) const;
    // The plaintext, or nothing when the block is malformed (nonce or tag of
    // the wrong length) or does not authenticate under this key.
    std::optional<QByteArray> open(const SealedBlock &block) const;

private:
    QByteArray m_key;
};

// The plaintexts inside the blocks (the maker's own layout):
//   request      "VXPR" 01 <package id, 4 bytes little-endian> <16-byte challenge> <ring serial, UTF-8>
//   grant        "VXPG" 01 <package id, 4 bytes little-endian> <16-byte challenge>
//   notification "VXPN" 01 <event text, UTF-8>
// The additional data of request and notification is the ring serial.
struct PopsRequest
{
    quint32 package = 0;
    QByteArray challenge;
    QString serial;

    QByteArray encode() const;
    static std::optional<PopsRequest> decode(const QByteArray &plaintext);
};

struct PopsGrant
{
    quint32 package = 0;
    QByteArray challenge;

    QByteArray encode() const;
    static std::optional<PopsGrant> decode(const QByteArray &plaintext);
};

QByteArray encodePopsNotification(const QString &event);
std::optional<QString> decodePopsNotification(const QByteArray &plaintext);

} // namespace vaxon::sim
