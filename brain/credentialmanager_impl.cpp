/*
 * Runs one CTAP 2 credential-management exchange with the ring over BLE. A scan finds the bonded
 * ring's FIDO advertisement and a U2F channel connects to it. getInfo, key agreement and a
 * pinUvAuth token request follow, and then the enumerator either lists every relying party's
 * credentials or deletes a single credential. Each request records a pending command, and the next
 * received frame is routed by that command to its handler, which sends the following request or
 * ends the operation. Every ending passes through finishEnumerationSuccess, handleDeleteResponse
 * or finishWithError, which disconnect the channel, wipe the key material and return the state to
 * Idle.
 */
#include "credentialmanager_impl.h"

#include "app.h"
#include "credentialsequence.h"
#include "logging.h"
#include "ring.h"

#include <QCryptographicHash>

#include <stdexcept>

namespace {
using namespace CredentialManagement;
namespace Seq = CredentialSequence;

// Reads the CTAP status byte at the front of a response. Every caller rejects an empty message
// first, because at(0) needs that byte to exist.
quint8 statusOf(const QByteArray &message)
{
    return quint8(message.at(0));
}
} // namespace

CredentialEnumerator::CredentialEnumerator(vaxon::Ring *ring, App *app, Scanner *scanner, QObject *parent)
    : QObject(parent)
    , m_ring(ring)
    , m_app(app)
    , m_scanner(scanner)
{
    m_operationTimer.setObjectName(QStringLiteral("CredentialOperationTimer"));
    m_operationTimer.setSingleShot(true);
    // Restarted for each request in send() and connectToRing() and stopped on every received
    // frame, so the timeout covers one pending step at a time.
    m_operationTimer.setInterval(kOperationTimeoutMs);
    connect(&m_operationTimer, &QTimer::timeout, this, &CredentialEnumerator::onTimeout);
    m_scanTimer.setObjectName(QStringLiteral("CredentialScanTimer"));
    m_scanTimer.setSingleShot(true);
    m_scanTimer.setInterval(kScanTimeoutMs);
    // The scan has its own limit: if no matching advertisement arrives within kScanTimeoutMs, the
    // operation fails as "device not found".
    connect(&m_scanTimer, &QTimer::timeout, this,
        [this] { finishWithError(tr("Device not found. Please try again.")); });
}

CredentialEnumerator::~CredentialEnumerator()
{
    m_operationTimer.stop();
    m_scanTimer.stop();
    // Destruction stops the scan only if one is still running, and it does not go through
    // finishWithError, so no failure signal is emitted.
    if (m_scanning)
        stopScanner();
    m_scanning = false;
    disconnectChannel();
    m_pendingCommand = NoRequest;
    wipeSecrets();
    if (m_state != State::Idle)
        setState(State::Idle);
}

void CredentialEnumerator::setState(State state)
{
    if (state == m_state)
        return;
    m_state = state;
    emit stateUpdated(state);
}

void CredentialEnumerator::startListing()
{
    // An empty delete id is what marks a run as a listing; the UV token handler and
    // finishWithError both branch on it.
    m_deleteCredentialId.clear();
    m_deleteRpId.clear();
    startOperation();
}

void CredentialEnumerator::startDeletion(const QByteArray &credentialId, const QString &rpId)
{
    m_deleteCredentialId = credentialId;
    m_deleteRpId = rpId;
    startOperation();
}

void CredentialEnumerator::startOperation()
{
    // Every per-run field is reset, including any previous channel, so a new operation can start
    // over one that is still half done.
    m_credentials.clear();
    m_rpQueue.clear();
    m_rpHashes.clear();
    m_currentRp.clear();
    m_remaining = 0;
    // -1 means that no RP count has arrived yet.
    m_rpsToRequest = -1;
    m_pendingCommand = NoRequest;
    disconnectChannel();
    // Only the bonded ring is accepted.
    m_targetDevice = m_ring ? m_ring->bondAddress() : vaxon::Address();
    m_scanning = true;
    // The scan timer starts before the scanner check, so the finishWithError call below also stops
    // it.
    m_scanTimer.start();
    if (!m_scanner) {
        finishWithError(tr("Bluetooth is unavailable"));
        return;
    }
    SPDLOG_INFO("Looking for the ring's FIDO advertisement");
    m_scanner->setScannerObserver(this);
    m_scanner->ensure();
    // ensure() may already have ended the run through scanner_ensured(false), which clears
    // m_scanning, so discovery starts only if the run is still active. A bond address without a
    // name leaves the scan unrestricted.
    if (m_scanning)
        m_scanner->discover(m_targetDevice.name().isEmpty() ? std::nullopt : std::optional(m_targetDevice));
}

void CredentialEnumerator::stopScanner()
{
    m_scanning = false;
    // Discovery is cancelled only while this enumerator is still the scanner's observer, so a scan
    // that another observer started keeps running.
    if (m_scanner && m_scanner->scannerObserver() == this)
        m_scanner->discoverCancel();
}

void CredentialEnumerator::scanner_ensured(bool available)
{
    if (!available)
        finishWithError(tr("Bluetooth is unavailable"));
}

void CredentialEnumerator::scanner_discovered(const Advertisement &advertisement)
{
    if (!m_scanning)
        return;
    // An advertisement of type None ends the search as "not found".
    if (advertisement.type() == Advertisement::Type::None) {
        finishWithError(tr("Device not found. Please try again."));
        return;
    }
    if (!m_targetDevice.name().isEmpty()) {
        const QBluetoothDeviceInfo target = m_targetDevice.deviceInfo();
        // getAddress() returns a copy: keep the device info, not a reference into it.
        const QBluetoothDeviceInfo found = advertisement.getAddress().deviceInfo();
        // Compares Bluetooth addresses when both device infos are valid and names otherwise.
        // Another device's advertisement is ignored, and the scan continues.
        const bool same = target.isValid() && found.isValid() ? target.address() == found.address()
                                                               : m_targetDevice.name() == advertisement.getAddress().name();
        if (!same)
            return;
    }
    // The scan timer and the scan stop before connecting, so from here on the operation timer
    // alone guards the connection.
    m_scanTimer.stop();
    stopScanner();
    connectToRing(advertisement);
}

void CredentialEnumerator::scanner_discoverCanceled()
{
    if (m_scanning)
        finishWithError(tr("Device not found. Please try again."));
}

void CredentialEnumerator::connectToRing(const Advertisement &advertisement)
{
    setState(State::Searching);
    // Deleted on the event loop: the channel may be released from inside one
    // of its own callbacks.
    m_channel = std::shared_ptr<LowEnergyChannelU2F>(new LowEnergyChannelU2F(), SharedPtrDeleterQ());
    SPDLOG_INFO("Connecting to ring via FIDO advertisement");
    m_channel->connectToDevice(advertisement, shared_from_this());
    m_operationTimer.start();
}

void CredentialEnumerator::deviceConnected()
{
    SPDLOG_INFO("BLE FIDO channel connected, starting authentication");
    m_operationTimer.stop();
    // A connect callback outside Searching is ignored, although the operation timer has already
    // been stopped.
    if (m_state != State::Searching) {
        SPDLOG_WARN("Device connected but in wrong state: {}", m_state);
        return;
    }
    SPDLOG_INFO("Device connected, proceeding to requestGetInfo()");
    setState(State::Authenticating);
    send(GetInfo, Seq::getInfoRequest());
}

void CredentialEnumerator::deviceDisconnected()
{
    SPDLOG_INFO("BLE FIDO channel disconnected");
    m_operationTimer.stop();
    // A disconnect during Idle or Disconnecting is the expected end of an operation; in any other
    // state it becomes a failure.
    if (m_state == State::Idle || m_state == State::Disconnecting)
        return;
    SPDLOG_WARN("Ring disconnected unexpectedly");
    finishWithError(tr("Ring disconnected unexpectedly"));
}

void CredentialEnumerator::deviceError(const QString &message)
{
    SPDLOG_ERROR("BLE FIDO channel error: {}", message);
    // These two channel errors are shown to the user as "device not found"; any other error keeps
    // its own text.
    if (message.contains(QLatin1String("Service discovery timeout")) || message.contains(QLatin1String("does not advertise")))
        finishWithError(tr("Device not found. Please try again."));
    else
        finishWithError(message);
}

void CredentialEnumerator::deviceFrameReceived(const QByteArray &message)
{
    m_operationTimer.stop();
    // The pending command is cleared before dispatch, so a handler that sends the next request
    // sets a new one, and an unexpected frame is only logged.
    const int command = std::exchange(m_pendingCommand, NoRequest);
    switch (command) {
    case GetInfo: handleGetInfoResponse(message); break;
    case KeyAgreement: handleKeyAgreementResponse(message); break;
    case UVToken: handleUVTokenResponse(message); break;
    case EnumerateRPsBegin:
    case EnumerateRPsGetNextRP: handleEnumerateRPsResponse(message); break;
    case EnumerateCredentialsBegin:
    case EnumerateCredentialsGetNextCredential: handleEnumerateCredsResponse(message); break;
    case DeleteCredential: handleDeleteResponse(message); break;
    default: SPDLOG_WARN("Received response with no pending command"); break;
    }
}

void CredentialEnumerator::onTimeout()
{
    SPDLOG_ERROR("Operation timed out in state {} (pending command: {})", m_state, m_pendingCommand);
    finishWithError(tr("Operation timed out"));
}

void CredentialEnumerator::send(int command, const QByteArray &request)
{
    // Without a channel the run fails at once instead of waiting for a reply that cannot arrive.
    if (!m_channel) {
        finishWithError(tr("BLE channel not available"));
        return;
    }
    // The command is recorded before the frame goes out, so a reply delivered during sendFrame is
    // still routed to its handler.
    m_pendingCommand = command;
    m_channel->sendFrame(request);
    m_operationTimer.start();
}

void CredentialEnumerator::handleGetInfoResponse(const QByteArray &message)
{
    if (message.isEmpty()) {
        finishWithError(tr("Empty getInfo response"));
        return;
    }
    if (statusOf(message) != Seq::StatusOk) {
        SPDLOG_ERROR("getInfo failed with status: 0x{:02x}", statusOf(message));
        finishWithError(tr("Failed to get authenticator info"));
        return;
    }
    const auto info = Seq::readInfo(message);
    if (!info) {
        finishWithError(tr("Failed to parse getInfo response"));
        return;
    }
    // When the device lists its protocols, chooseProtocol picks one given the current m_protocol.
    // Otherwise m_protocol keeps its value.
    if (info->pinUvAuthProtocols) {
        QStringList offered;
        for (quint64 protocol : *info->pinUvAuthProtocols)
            offered << QString::number(protocol);
        SPDLOG_INFO("Supported PIN protocols: {}", offered.join(QStringLiteral(", ")));
        const quint8 chosen = Seq::chooseProtocol(*info->pinUvAuthProtocols, m_protocol);
        if (chosen == 2 && info->pinUvAuthProtocols->contains(2))
            SPDLOG_INFO("Using PIN protocol v2");
        else if (chosen == 1 && info->pinUvAuthProtocols->contains(1))
            SPDLOG_WARN("Falling back to PIN protocol v1");
        m_protocol = chosen;
    }
    requestKeyAgreement();
}

void CredentialEnumerator::requestKeyAgreement()
{
    setState(State::Authenticating);
    try {
        // The previous key pair is wiped before a new ephemeral pair replaces it. A failure here
        // ends the run before any key agreement is sent.
        m_keyPair.wipe();
        m_keyPair = ctap2_ecdh();
        SPDLOG_INFO("Generated ephemeral key pair for ECDH");
    } catch (const std::exception &error) {
        SPDLOG_ERROR("Failed to generate key pair: {}", error.what());
        finishWithError(tr("Cryptographic operation failed"));
        return;
    }
    send(KeyAgreement, Seq::keyAgreementRequest(m_protocol));
}

void CredentialEnumerator::handleKeyAgreementResponse(const QByteArray &message)
{
    if (message.isEmpty()) {
        finishWithError(tr("Empty key agreement response"));
        return;
    }
    if (statusOf(message) != Seq::StatusOk) {
        SPDLOG_ERROR("Key agreement failed with status: 0x{:02x}", statusOf(message));
        finishWithError(tr("Key agreement failed"));
        return;
    }
    const auto key = Seq::readKeyAgreement(message);
    if (!key) {
        finishWithError(tr("Failed to parse key agreement response"));
        return;
    }
    if (!key->keyPresent) {
        finishWithError(tr("Key agreement not found in response"));
        return;
    }
    // Both coordinates must be present for the ECDH computation.
    if (key->x.isEmpty() || key->y.isEmpty()) {
        finishWithError(tr("Invalid COSE key format"));
        return;
    }
    SPDLOG_INFO("Received authenticator public key: X={} bytes, Y={} bytes", key->x.size(), key->y.size());
    try {
        QByteArray sharedSecret = ctap2_ecdh_compute(m_keyPair.privateKey, key->x, key->y);
        SPDLOG_INFO("Computed ECDH shared secret: {} bytes", sharedSecret.size());
        QByteArray keys = CtapCrypto::deriveKeys(sharedSecret, m_protocol);
        CtapCrypto::wipe(sharedSecret);
        CtapCrypto::wipe(m_aesKey);
        // The AES key is the second block of KeyLength bytes of the derived material; for example,
        // with KeyLength 32 that is bytes 32..63. The shared secret and the derived block are
        // wiped right after this copy is taken.
        m_aesKey = QByteArray(keys.constData() + CtapCrypto::KeyLength, CtapCrypto::KeyLength);
        CtapCrypto::wipe(keys);
        SPDLOG_INFO("Derived AES key: {} bytes", m_aesKey.size());
    } catch (const std::exception &error) {
        SPDLOG_ERROR("ECDH computation failed: {}", error.what());
        finishWithError(tr("Key exchange failed"));
        return;
    }
    requestUVToken();
}

void CredentialEnumerator::requestUVToken()
{
    setState(State::Authenticating);
    send(UVToken, Seq::uvTokenRequest(m_protocol, m_keyPair));
}

void CredentialEnumerator::handleUVTokenResponse(const QByteArray &message)
{
    if (message.isEmpty()) {
        finishWithError(tr("Empty UV token response"));
        return;
    }
    if (statusOf(message) != Seq::StatusOk) {
        SPDLOG_ERROR("UV auth failed with status: 0x{:02x}", statusOf(message));
        finishWithError(tr("User verification failed. Please ensure biometric/PIN is set up."));
        return;
    }
    bool present = false;
    const auto encrypted = Seq::readEncryptedToken(message, present);
    if (!encrypted) {
        finishWithError(tr("Failed to parse UV token response"));
        return;
    }
    if (!present) {
        finishWithError(tr("UV token not found in response"));
        return;
    }
    SPDLOG_INFO("Received encrypted UV token, length: {}", encrypted->size());
    try {
        QByteArray token = CtapCrypto::decrypt(*encrypted, m_aesKey);
        // A decrypted token of any length other than KeyLength is wiped and refused, and the
        // previous token stays in place until the run ends.
        if (token.size() != CtapCrypto::KeyLength) {
            SPDLOG_ERROR("Decrypted token has invalid length: {}", token.size());
            CtapCrypto::wipe(token);
            finishWithError(tr("Invalid UV token received"));
            return;
        }
        CtapCrypto::wipe(m_pinUvAuthToken);
        m_pinUvAuthToken = token;
    } catch (const std::exception &error) {
        SPDLOG_ERROR("Failed to decrypt UV token: {}", error.what());
        finishWithError(tr("Token decryption failed"));
        return;
    }
    SPDLOG_INFO("UV token decrypted successfully, length: {}", m_pinUvAuthToken.size());
    // An empty delete id starts RP enumeration; otherwise the token goes straight to the deletion
    // request.
    if (m_deleteCredentialId.isEmpty()) {
        setState(State::Enumerating);
        send(EnumerateRPsBegin, Seq::enumerateRPsBeginRequest(m_pinUvAuthToken, m_protocol));
    } else {
        startCredentialDeletion();
    }
}

void CredentialEnumerator::handleEnumerateRPsResponse(const QByteArray &message)
{
    if (message.isEmpty()) {
        finishWithError(tr("Empty RP enumeration response"));
        return;
    }
    // The status is read once and then decides between the end of the list, failure and a normal
    // entry.
    const quint8 status = statusOf(message);
    // 0x2E ends the list; so does 0x30 (what CTAP authenticators answer a
    // GetNextRP past the end) when the device gave no count to stop at.
    if (status == Seq::StatusNoCredentials
        || (status == Seq::StatusNotAllowed && m_rpsToRequest < 0 && !m_rpQueue.isEmpty())) {
        SPDLOG_INFO("No more RPs to enumerate");
        nextRelyingParty();
        return;
    }
    if (status != Seq::StatusOk) {
        SPDLOG_ERROR("RP enumeration failed with status: 0x{:02x}", status);
        finishWithError(tr("Failed to enumerate relying parties"));
        return;
    }
    auto entry = Seq::readRp(message);
    if (!entry) {
        finishWithError(tr("Failed to parse RP response"));
        return;
    }
    // An incomplete entry is not queued, but it still counts toward the requests left below.
    if (Seq::completeRp(*entry)) {
        SPDLOG_INFO("Found RP: {}", entry->rpId);
        m_rpQueue << entry->rpId;
        m_rpHashes.insert(entry->rpId, entry->rpIdHash);
    }
    // The count of enumerateRPsBegin says how many GetNextRP requests follow;
    // the one after the last would only fetch an error.
    if (entry->totalRPs && m_rpsToRequest < 0)
        m_rpsToRequest = int(std::min<quint64>(*entry->totalRPs, 0x7FFFFFFF)) - 1;
    else if (m_rpsToRequest > 0)
        --m_rpsToRequest;
    // For example, totalRPs 3 on the first reply sets the counter to 2, and two GetNextRP replies
    // bring it to 0, after which credential enumeration begins. A total of 1 gives 0 at once.
    // Without any total, the counter stays at -1 and requests continue until an end status
    // arrives.
    if (m_rpsToRequest == 0) {
        SPDLOG_INFO("No more RPs to enumerate");
        nextRelyingParty();
        return;
    }
    send(EnumerateRPsGetNextRP, Seq::enumerateRPsGetNextRequest(m_pinUvAuthToken, m_protocol));
}

void CredentialEnumerator::startCredentialEnumeration(const QString &rpId, const QByteArray &rpIdHash)
{
    setState(State::Enumerating);
    m_currentRp = rpId;
    SPDLOG_INFO("Enumerating credentials for RP: {}", rpId);
    send(EnumerateCredentialsBegin, Seq::enumerateCredentialsBeginRequest(rpIdHash, m_pinUvAuthToken, m_protocol));
}

void CredentialEnumerator::nextRelyingParty()
{
    // The queue is drained one RP per call, and an empty queue means the listing is complete.
    if (m_rpQueue.isEmpty()) {
        finishEnumerationSuccess();
        return;
    }
    const QString rpId = m_rpQueue.takeFirst();
    // A missing or empty stored hash is replaced by the SHA-256 of the RP id's UTF-8 bytes.
    QByteArray hash = m_rpHashes.value(rpId);
    if (hash.isEmpty())
        hash = QCryptographicHash::hash(rpId.toUtf8(), QCryptographicHash::Sha256);
    startCredentialEnumeration(rpId, hash);
}

void CredentialEnumerator::handleEnumerateCredsResponse(const QByteArray &message)
{
    if (message.isEmpty()) {
        finishWithError(tr("Empty credential response"));
        return;
    }
    const quint8 status = statusOf(message);
    // 0x2E moves on to the next RP instead of failing, so an RP without credentials adds nothing
    // to the list.
    if (status == Seq::StatusNoCredentials) {
        SPDLOG_INFO("No more credentials for RP: {}", m_currentRp);
        nextRelyingParty();
        return;
    }
    if (status != Seq::StatusOk) {
        SPDLOG_ERROR("Credential enumeration failed with status: 0x{:02x}", status);
        finishWithError(tr("Failed to enumerate credentials"));
        return;
    }
    const auto entry = Seq::readCredential(message);
    if (!entry) {
        finishWithError(tr("Failed to parse credential response"));
        return;
    }
    if (entry->totalCredentials)
        m_remaining = int(std::min<quint64>(std::max<quint64>(*entry->totalCredentials, 1) - 1, 0x7FFFFFFF));
    // An entry without a credential id is not listed, but it still counts.
    if (!entry->credentialId.isEmpty()) {
        m_credentials << CredentialInfo { m_currentRp, entry->userName, entry->displayName, entry->credentialId,
            entry->userHandle };
        SPDLOG_INFO("Found credential for {} (credId length: {})", m_currentRp, entry->credentialId.size());
    }
    if (!entry->totalCredentials && m_remaining > 0)
        --m_remaining;
    if (m_remaining > 0)
        send(EnumerateCredentialsGetNextCredential,
            Seq::enumerateCredentialsGetNextRequest(m_pinUvAuthToken, m_protocol));
    else
        nextRelyingParty();
}

void CredentialEnumerator::startCredentialDeletion()
{
    setState(State::Deleting);
    SPDLOG_INFO("Deleting credential for RP: {}", m_deleteRpId);
    send(DeleteCredential, Seq::deleteCredentialRequest(m_deleteCredentialId, m_pinUvAuthToken, m_protocol));
}

void CredentialEnumerator::handleDeleteResponse(const QByteArray &message)
{
    if (message.isEmpty()) {
        finishWithError(tr("Empty delete response"));
        return;
    }
    const quint8 status = statusOf(message);
    if (status != Seq::StatusOk) {
        SPDLOG_ERROR("Credential deletion failed with status: 0x{:02x}", status);
        // Only StatusInvalidCbor gets its own text; every other non-OK status shares the generic
        // one.
        finishWithError(status == Seq::StatusInvalidCbor ? tr("Failed to delete credential (invalid request format)")
                                                         : tr("Failed to delete credential"));
        return;
    }
    SPDLOG_INFO("Credential deleted successfully");
    // The hex id is taken before the delete fields are cleared, so the signal still names the
    // removed credential.
    const QString deleted = QString::fromLatin1(m_deleteCredentialId.toHex());
    m_operationTimer.stop();
    setState(State::Disconnecting);
    disconnectChannel();
    wipeSecrets();
    m_deleteCredentialId.clear();
    m_deleteRpId.clear();
    emit deletionComplete(deleted);
    setState(State::Idle);
}

void CredentialEnumerator::finishEnumerationSuccess()
{
    SPDLOG_INFO("Enumeration complete, found {} credentials", m_credentials.size());
    m_operationTimer.stop();
    setState(State::Disconnecting);
    disconnectChannel();
    wipeSecrets();
    m_pendingCommand = NoRequest;
    // The list goes out while the state is still Disconnecting, and only afterwards does the state
    // return to Idle.
    emit enumerationComplete(m_credentials);
    setState(State::Idle);
}

void CredentialEnumerator::finishWithError(const QString &text)
{
    m_operationTimer.stop();
    m_scanTimer.stop();
    // The scan ends with the operation.
    if (m_scanning)
        stopScanner();
    setState(State::Disconnecting);
    disconnectChannel();
    wipeSecrets();
    m_pendingCommand = NoRequest;
    // The delete id, still set at this point, decides which of the two failure signals is emitted.
    if (m_deleteCredentialId.isEmpty())
        emit enumerationFailed(text);
    else
        emit deletionFailed(text);
    setState(State::Idle);
}

void CredentialEnumerator::disconnectChannel()
{
    // The member is cleared before disconnecting, so callbacks raised from inside
    // disconnectFromDevice already see no channel.
    if (const auto channel = std::exchange(m_channel, nullptr))
        channel->disconnectFromDevice();
}

void CredentialEnumerator::wipeSecrets()
{
    // Called after every ending, so neither the token, the AES key nor the private key outlives an
    // operation.
    CtapCrypto::wipe(m_pinUvAuthToken);
    CtapCrypto::wipe(m_aesKey);
    m_keyPair.wipe();
}
