/*
 * Seals protected-operation requests and notifications with a PopsCipher and checks grants against
 * the requests they answer. It converts between the protocol's AES-GCM struct and SealedBlock.
 * install hands copies of this object to the ring state's callbacks, and the copies share one
 * refusal counter through m_refused. As a result, refusedGrants on the original also counts
 * refusals made through those copies.
 */
#include "ringprotectedoperations.h"

#include "ringprotocolstate.h"

#include <QRandomGenerator>

#include <cstring>

namespace vaxon::sim {

RingProtectedOperations::RingProtectedOperations(QString serial, QByteArray key)
    : m_serial(std::move(serial))
    , m_cipher(std::move(key))
{
}

void RingProtectedOperations::install(RingProtocolState &state)
{
    // Capturing copies keeps the callbacks working after this object is gone, and the shared
    // m_refused pointer keeps their refusal counts together.
    state.challengeMaker = [self = *this](int package) { return self.makeRequest(package); };
    state.grantVerifier = [self = *this](const commonDataTypes_AesGcmEncrypted &request,
                                         const commonDataTypes_AesGcmEncrypted &grant) {
        return self.acceptsGrant(request, grant);
    };
}

SealedBlock RingProtectedOperations::toSealed(const commonDataTypes_AesGcmEncrypted &block)
{
    SealedBlock sealed;
    // The nonce and tag are fixed arrays copied whole, while aad and ciphertext are copied only
    // when their has_ flags are set and otherwise stay empty.
    sealed.nonce = QByteArray(reinterpret_cast<const char *>(block.nonce), sizeof block.nonce);
    if (block.has_aad)
        sealed.aad = QByteArray(reinterpret_cast<const char *>(block.aad.data), block.aad.length);
    if (block.has_ciphertext)
        sealed.ciphertext = QByteArray(reinterpret_cast<const char *>(block.ciphertext.data), block.ciphertext.length);
    sealed.tag = QByteArray(reinterpret_cast<const char *>(block.tag), sizeof block.tag);
    return sealed;
}

commonDataTypes_AesGcmEncrypted RingProtectedOperations::fromSealed(const SealedBlock &sealed)
{
    commonDataTypes_AesGcmEncrypted block;
    // Zeroing first leaves unused bytes and has_ flags at zero. Every copy is clamped to its fixed
    // buffer, so an over-long aad or ciphertext is cut, and a short nonce or tag leaves trailing
    // zeros.
    std::memset(&block, 0, sizeof block);
    std::memcpy(block.nonce, sealed.nonce.constData(), std::min<size_t>(sizeof block.nonce, sealed.nonce.size()));
    if (!sealed.aad.isEmpty()) {
        block.has_aad = true;
        block.aad.length = std::min<size_t>(sizeof block.aad.data, sealed.aad.size());
        std::memcpy(block.aad.data, sealed.aad.constData(), block.aad.length);
    }
    // The ciphertext is always marked present, even when it is empty.
    block.has_ciphertext = true;
    block.ciphertext.length = std::min<size_t>(sizeof block.ciphertext.data, sealed.ciphertext.size());
    std::memcpy(block.ciphertext.data, sealed.ciphertext.constData(), block.ciphertext.length);
    std::memcpy(block.tag, sealed.tag.constData(), std::min<size_t>(sizeof block.tag, sealed.tag.size()));
    return block;
}

commonDataTypes_AesGcmEncrypted RingProtectedOperations::makeRequest(int package) const
{
    // Sixteen random bytes from the system generator form the challenge that a grant must repeat.
    QByteArray challenge(16, Qt::Uninitialized);
    for (auto &byte : challenge)
        byte = char(QRandomGenerator::system()->bounded(256));
    const PopsRequest request{quint32(package), challenge, m_serial};
    // The first 32 UTF-8 bytes of the serial serve as the associated data.
    return fromSealed(m_cipher.seal(request.encode(), m_serial.toUtf8().left(32)));
}

bool RingProtectedOperations::acceptsGrant(const commonDataTypes_AesGcmEncrypted &request,
                                           const commonDataTypes_AesGcmEncrypted &grant) const
{
    const auto requestText = m_cipher.open(toSealed(request));
    const auto grantText = m_cipher.open(toSealed(grant));
    // A block that fails to open or decode gives nullopt, and so a refusal.
    const auto asked = requestText ? PopsRequest::decode(*requestText) : std::nullopt;
    const auto granted = grantText ? PopsGrant::decode(*grantText) : std::nullopt;
    // Both the package number and the challenge must match, so a grant that repeats an earlier
    // request's challenge is refused.
    const bool accepted = asked && granted && asked->package == granted->package
                          && asked->challenge == granted->challenge;
    // m_refused points to shared storage, which is why the count can be raised inside a const
    // method.
    if (!accepted)
        ++*m_refused;
    return accepted;
}

commonDataTypes_AesGcmEncrypted RingProtectedOperations::makeNotification(const QString &event) const
{
    return fromSealed(m_cipher.seal(encodePopsNotification(event), m_serial.toUtf8().left(32)));
}

} // namespace vaxon::sim
