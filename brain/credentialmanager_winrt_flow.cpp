// The credential-management flow of the passkey back end: getInfo, key
// agreement, the user-verification token, the relying-party and credential
// iteration, and the deletion.

#include "credentialmanager_winrt.h"

#include "credentialsequence.h"
#include "ctap_cbor.h"
#include "logging.h"

#include <QCryptographicHash>

#include <exception>

namespace Seq = CredentialSequence;
using namespace CredentialManagement;

namespace {

// Runs one credential-management session with an authenticator, one CTAP request at a time.
// getInfo picks the PIN/UV protocol, key agreement yields an ECDH shared secret with HMAC and AES
// keys, and a user-verification request returns an encrypted token that authorises either
// relying-party and credential enumeration or a single deletion. Each request leaves through
// sendCtapCommand with the state it waits in. Each reassembled answer comes back through
// processCtapResponse, which filters repeats and error statuses and hands the answer to one
// handler, and that handler sends the next request. m_operation decides where the token leads, and
// m_phase guards the two enumeration stages.
QString hex2(quint8 value)
{
    return QStringLiteral("%1").arg(value, 2, 16, QLatin1Char('0'));
}

// A response without a status byte: the whole response is one complete map.
// Anything else starts with a status byte (0x7F is CTAP1_ERR_OTHER, not CBOR).
bool isBareMap(const QByteArray &response)
{
    // The mask keeps the CBOR major type. Major type 5 (map) gives 0xA0, so 0xA2, a two-pair map,
    // passes, while 0x7F & 0xE0 = 0x60 and a 0x00 status give other values. The map must also end
    // exactly at the last byte, so a status byte followed by map data is not taken as bare.
    if (response.isEmpty() || (quint8(response.at(0)) & 0xE0) != 0xA0)
        return false;
    int position = 0;
    return CtapCbor::skipCompleteItem(response, position) && position == response.size();
}

// The readers of the sequence take a status byte first.
QByteArray withStatus(const QByteArray &response, bool bare)
{
    // A bare map gets a 0x00 success byte prepended, so it reads like a normal successful answer.
    // A response that already has a status byte is passed through unchanged.
    return bare ? QByteArray(1, '\0') + response : response;
}

} // namespace

bool CredentialManagerWinRT::hasSecrets() const
{
    // True as soon as any one of the four session values is non-empty.
    return !m_sharedSecret.isEmpty() || !m_aesKey.isEmpty() || !m_hmacKey.isEmpty() || !m_pinUvAuthToken.isEmpty();
}

void CredentialManagerWinRT::dropSessionSecrets()
{
    // All four session secrets are wiped together, so the shared secret, both derived keys and the
    // token never outlive one another.
    CtapCrypto::wipe(m_sharedSecret);
    CtapCrypto::wipe(m_aesKey);
    CtapCrypto::wipe(m_hmacKey);
    CtapCrypto::wipe(m_pinUvAuthToken);
}

void CredentialManagerWinRT::flowFailed(const QString &text)
{
    fail(text);
}

void CredentialManagerWinRT::startEnumeration()
{
    // Only an idle manager starts. A second call during a running flow is logged and dropped, and
    // the running flow's state is left unchanged.
    if (m_state != State::Idle) {
        SPDLOG_WARN("Credential enumeration already in progress");
        return;
    }
    SPDLOG_INFO("Starting WinRT credential enumeration");
    emit enumerationStarted();
    m_credentials.clear();
    m_errorMessage.clear();
    m_rpQueue.clear();
    m_rpIdHashes.clear();
    m_currentRpId.clear();
    m_remainingCredentials = 0;
    // The old token is wiped, so every enumeration goes through user verification again. The ECDH
    // key pair is kept, and requestKeyAgreement reuses it.
    CtapCrypto::wipe(m_pinUvAuthToken);
    m_responseProcessed = false;
    m_lastResponse.clear();
    m_phase = NoPhase;
    m_operation = Enumerate;
    clearPerConnection();
    // -1 tells listeners that both counts are unknown until the first RP and credential answers
    // report totals.
    emit totalRPCountUpdated(-1);
    emit totalRPCredCountUpdated(-1);
    setState(State::Searching);
    connectToDevice();
}

void CredentialManagerWinRT::deleteCredential(const QByteArray &credentialId, const QString &rpId)
{
    SPDLOG_INFO("Starting credential deletion for RP: {} (credId: {} bytes)", rpId, credentialId.size());
    m_responseProcessed = false;
    m_lastResponse.clear();
    m_deleteCredentialId = credentialId;
    m_deleteRpId = rpId;
    m_operation = Delete;
    // A deletion goes straight out only when the channel is ready and a 32-byte token from an
    // earlier verification is still held.
    if (m_state == State::ChannelReady && m_pinUvAuthToken.size() == 32) {
        sendDeleteCredentialCommand();
    } else if (m_state != State::Idle) {
        SPDLOG_INFO("Connection/auth in progress, will proceed with deletion when ready (state: {})", int(m_state));
    } else {
        SPDLOG_INFO("Starting connection flow for credential deletion");
        clearPerConnection();
        setState(State::Searching);
        connectToDevice();
    }
}

void CredentialManagerWinRT::requestGetInfo()
{
    SPDLOG_INFO("Requesting GetInfo");
    // Any half-reassembled answer from an earlier exchange is dropped before getInfo starts the
    // chain.
    resetRxState();
    sendCtapCommand(Seq::getInfoRequest(), GetInfo);
}

void CredentialManagerWinRT::processCtapResponse(const QByteArray &response)
{
    // An empty answer ends the flow before any state is read, because every later step indexes the
    // first byte.
    if (response.isEmpty()) {
        SPDLOG_ERROR("Empty CTAP response");
        flowFailed(QStringLiteral("Empty response from device"));
        return;
    }
    // An answer that arrives while no request is outstanding has nowhere to go and is dropped
    // silently.
    if (m_ctapState == NoRequest)
        return;
    // m_responseProcessed is set below and cleared by the next sendCtapCommand. While it is set,
    // an exact repeat of the last answer is ignored. An answer longer than 150 bytes while waiting
    // for key agreement or the token is taken as a late getInfo and is ignored too. Any other
    // second answer is processed.
    if (m_responseProcessed) {
        if (response == m_lastResponse) {
            SPDLOG_WARN("Ignoring duplicate CTAP response (already processed): state={}, size={} bytes",
                int(m_ctapState), response.size());
            return;
        }
        if (m_ctapState == KeyAgreement && response.size() > 150) {
            SPDLOG_WARN("Ignoring stale CTAP response: state=KeyAgreement but size={} bytes (expected <150) - likely "
                        "duplicate GetInfo",
                response.size());
            return;
        }
        if (m_ctapState == UVToken && response.size() > 150) {
            SPDLOG_WARN("Ignoring stale CTAP response: state=UVToken but size={} bytes (expected <150)",
                response.size());
            return;
        }
    }
    m_responseProcessed = true;
    m_lastResponse = response;

    // The first byte is either a CTAP status or, in a bare answer, the map header.
    const quint8 first = quint8(response.at(0));
    const bool bare = isBareMap(response);
    if (bare) {
        SPDLOG_INFO("Response looks like CBOR (first byte: 0x{:02X}), treating as success", first);
    } else if (first != 0x00) {
        // The token request's status goes to its handler, which tells the
        // protocol-1 retry and the verification failures apart.
        const bool endOfList = first == Seq::StatusNoCredentials && m_ctapState >= EnumerateRPsBegin
            && m_ctapState <= EnumerateCredentialsGetNextCredential;
        // Without a count, a GetNextRP past the last relying party is refused.
        const bool pastLastRp
            = first == Seq::StatusNotAllowed && m_ctapState == EnumerateRPsGetNextRP && m_rpsToRequest < 0;
        // These three cases go on to their handlers with the status byte still in place. Any other
        // non-zero status ends the flow here.
        if (!endOfList && !pastLastRp && m_ctapState != UVToken) {
            SPDLOG_ERROR("CTAP error status: 0x{:02X}", first);
            flowFailed(QStringLiteral("CTAP error: 0x%1").arg(hex2(first)));
            return;
        }
    }
    // getInfo and key agreement get the bare map. The token, enumeration and deletion handlers get
    // the whole response and read the status byte themselves.
    const QByteArray payload = bare ? response : response.mid(1);
    switch (m_ctapState) {
    case GetInfo: handleGetInfoResponse(payload); break;
    case KeyAgreement: handleKeyAgreementResponse(payload); break;
    case UVToken: handleUVTokenResponse(response); break;
    case EnumerateRPsBegin:
    case EnumerateRPsGetNextRP:
        // An enumeration answer is handled only while its matching phase is set. Once the RP list
        // is closed (m_phase NoPhase), a late RP answer is dropped.
        if (m_phase != RelyingParties) {
            SPDLOG_ERROR("Received RP enumeration response but not in RP phase (phase={}){}", int(m_phase),
                bare ? ", dropping" : "");
            return;
        }
        handleRPEnumerationResponse(response);
        break;
    case EnumerateCredentialsBegin:
    case EnumerateCredentialsGetNextCredential:
        if (m_phase != Credentials) {
            SPDLOG_ERROR("Received credential enumeration response but not in credential phase (phase={}){}",
                int(m_phase), bare ? ", dropping" : "");
            return;
        }
        handleCredentialEnumerationResponse(response);
        break;
    case DeleteCredential: handleDeleteCredentialResponse(response); break;
    default: break;
    }
}

void CredentialManagerWinRT::handleGetInfoResponse(const QByteArray &payload)
{
    SPDLOG_INFO("GetInfo response received: {} bytes", payload.size());
    int position = 0;
    const QVariant value = CtapCbor::decodeValue(payload, position);
    // Anything other than a decoded map leaves protocol 2 as the choice, and the flow continues to
    // key agreement anyway.
    if (value.typeId() != qMetaTypeId<CtapCbor::DecodedMap>()) {
        SPDLOG_WARN("Failed to parse GetInfo response as CBOR map, defaulting to pinUvAuthProtocol = 2");
        m_pinUvAuthProtocol = 2;
    } else {
        const CtapCbor::DecodedMap map = value.value<CtapCbor::DecodedMap>();
        QStringList versions;
        // Keys 0x01 (versions) and 0x04 (options) are only logged. Only key 0x06, the list of
        // supported PIN/UV protocols, changes the flow.
        for (const QVariant &version : map.value(0x01).toList())
            versions << version.toString();
        SPDLOG_INFO("Versions: {}", versions.join(QStringLiteral(", ")));
        const QVariantMap options = map.value(0x04).toMap();
        for (const char *option : {"uv", "clientPin", "credMgmt"})
            if (options.contains(QLatin1String(option)))
                SPDLOG_INFO("Option {}: {}", option, options.value(QLatin1String(option)).toString());
        if (!map.contains(0x06)) {
            SPDLOG_WARN("GetInfo response missing pinUvAuthProtocols (key 0x06), defaulting to 2");
            m_pinUvAuthProtocol = 2;
        } else if (map.value(0x06).typeId() != QMetaType::QVariantList) {
            SPDLOG_WARN("pinUvAuthProtocols is not an array, defaulting to 2");
            m_pinUvAuthProtocol = 2;
        } else {
            QList<quint64> offered;
            for (const QVariant &item : map.value(0x06).toList()) {
                SPDLOG_INFO("  - Protocol {} supported", item.toULongLong());
                offered << item.toULongLong();
            }
            // Protocol 2 wins whenever it is offered. For example, an offer of [1, 2] picks 2, [1]
            // picks 1, and [3] falls back to 2.
            if (offered.contains(2)) {
                m_pinUvAuthProtocol = 2;
                SPDLOG_INFO("Using pinUvAuthProtocol = 2 (preferred)");
            } else if (offered.contains(1)) {
                m_pinUvAuthProtocol = 1;
                SPDLOG_INFO("Using pinUvAuthProtocol = 1 (fallback)");
            } else {
                m_pinUvAuthProtocol = 2;
                SPDLOG_WARN("No supported pinUvAuthProtocol found, defaulting to 2");
            }
        }
    }
    // Clearing the wait state lets admits() accept the next command whatever its command byte.
    if (m_ctapState == GetInfo)
        m_ctapState = NoRequest;
    requestKeyAgreement();
}

bool CredentialManagerWinRT::makeKeyPair()
{
    SPDLOG_INFO("Generating local ephemeral P-256 key pair for ECDH");
    // ctap2_ecdh returns a fresh P-256 pair, whose private scalar and coordinates are each 32
    // bytes.
    EcdhKeyPair pair = ctap2_ecdh();
    // The old private key is wiped before the new one is moved in.
    CtapCrypto::wipe(m_privateKey);
    // Moved, not shared: wiping the old pair must not reach the new one.
    m_privateKey = std::move(pair.privateKey);
    m_publicX = std::move(pair.publicX);
    m_publicY = std::move(pair.publicY);
    // The check fails if any part is not exactly 32 bytes, for example when generation gives back
    // empty arrays.
    return m_privateKey.size() == 32 && m_publicX.size() == 32 && m_publicY.size() == 32;
}

void CredentialManagerWinRT::requestKeyAgreement()
{
    SPDLOG_INFO("Requesting Key Agreement");
    // A pair is made only when one of the three parts is missing. Otherwise the pair from an
    // earlier session is reused, and only the protocol-1 retry forces a new one.
    if (m_privateKey.isEmpty() || m_publicX.isEmpty() || m_publicY.isEmpty()) {
        if (!makeKeyPair()) {
            flowFailed(QStringLiteral("Failed to generate valid key pair - private: %1, X: %2, Y: %3")
                           .arg(m_privateKey.size())
                           .arg(m_publicX.size())
                           .arg(m_publicY.size()));
            return;
        }
    } else {
        SPDLOG_INFO("Reusing existing local key pair - private: {} bytes, X: {} bytes, Y: {} bytes",
            m_privateKey.size(), m_publicX.size(), m_publicY.size());
    }
    resetRxState();
    // The request carries the chosen protocol, so a retry under protocol 1 asks for a protocol-1
    // key.
    sendCtapCommand(Seq::keyAgreementRequest(m_pinUvAuthProtocol), KeyAgreement);
}

void CredentialManagerWinRT::handleKeyAgreementResponse(const QByteArray &payload)
{
    SPDLOG_INFO("Key Agreement response received: {} bytes", payload.size());
    if (payload.isEmpty()) {
        flowFailed(QStringLiteral("Empty key agreement response"));
        return;
    }
    int position = 0;
    const QVariant value = CtapCbor::decodeValue(payload, position);
    if (value.typeId() != qMetaTypeId<CtapCbor::DecodedMap>()) {
        flowFailed(QStringLiteral("Failed to parse key agreement response"));
        return;
    }
    const CtapCbor::DecodedMap map = value.value<CtapCbor::DecodedMap>();
    // Key 0x01 holds the authenticator's public key, either as a decoded map or as encoded COSE
    // bytes.
    if (!map.contains(0x01)) {
        flowFailed(QStringLiteral("Key agreement response missing COSE key (key 1)"));
        return;
    }
    QByteArray x;
    QByteArray y;
    const QVariant cose = map.value(0x01);
    // For the map form, the whole payload is read again with a 0x00 status prepended, because the
    // sequence readers take a status byte first.
    if (cose.typeId() == qMetaTypeId<CtapCbor::DecodedMap>() || cose.typeId() == QMetaType::QVariantMap) {
        // The map form, read by the sequence's reader (integer keys, or text
        // keys that read as integers).
        const auto key = Seq::readKeyAgreement(QByteArray(1, '\0') + payload);
        if (!key || key->x.isEmpty() || key->y.isEmpty()) {
            flowFailed(QStringLiteral("COSE key map missing X (-2) or Y (-3) coordinate"));
            return;
        }
        x = key->x;
        y = key->y;
    } else if (cose.typeId() == QMetaType::QByteArray) {
        if (!CtapCrypto::extractCosePublicKey(cose.toByteArray(), x, y)) {
            flowFailed(QStringLiteral("Failed to extract authenticator public key from COSE_Key"));
            return;
        }
    } else {
        flowFailed(QStringLiteral("Unexpected COSE key type in response: %1").arg(QString::fromLatin1(cose.typeName())));
        return;
    }
    // The ECDH computation, the key derivation and the COSE encoding can each throw. Any exception
    // ends the flow before a token is requested.
    try {
        m_sharedSecret = ctap2_ecdh_compute(m_privateKey, x, y);
        SPDLOG_INFO("Computed ECDH shared secret: {} bytes", m_sharedSecret.size());
        QByteArray keys = CtapCrypto::deriveKeys(m_sharedSecret, m_pinUvAuthProtocol);
        // The first 32 derived bytes become the HMAC key and the last 32 the AES key. With a
        // 64-byte result the two halves do not overlap.
        m_hmacKey = keys.left(32);
        m_aesKey = keys.right(32);
        // Once both keys are copied, the combined buffer is wiped.
        CtapCrypto::wipe(keys);
        SPDLOG_INFO("Derived keys: HMAC={} bytes, AES={} bytes", m_hmacKey.size(), m_aesKey.size());
        EcdhKeyPair pair{m_privateKey, m_publicX, m_publicY};
        // Our public key, encoded as COSE, is sent to the authenticator in the token request so
        // that it can derive the same secret.
        m_platformCoseKey = CtapCrypto::encodeCosePublicKey(pair);
    } catch (const std::exception &e) {
        SPDLOG_ERROR("ECDH computation failed: {}", e.what());
        flowFailed(QStringLiteral("Key exchange failed: %1").arg(QString::fromUtf8(e.what())));
        return;
    }
    requestUVToken();
}

void CredentialManagerWinRT::requestUVToken()
{
    SPDLOG_INFO("Requesting UV Token");
    SPDLOG_INFO("*** DEVICE WILL PROMPT FOR FINGERPRINT/UV - USER INTERACTION REQUIRED ***");
    // Subcommand 0x06 goes with map keys 1 (protocol), 3 (our COSE key) and 9 (the permission). No
    // PIN-derived parameter is included, because verification happens on the device itself.
    const QByteArray request = CtapCbor::buildClientPinRequest(0x06,
        {{1, CtapCbor::encodeUnsigned(m_pinUvAuthProtocol)}, {3, m_platformCoseKey}, {9, CtapCbor::encodeUnsigned(Seq::CredentialManagementPermission)}});
    SPDLOG_INFO("UV token request: command 0x06, 4 map pairs (pinUvAuthProtocol, subCommand 0x06, keyAgreement, "
                "permissions 0x04), no pinUvAuthParam");
    SPDLOG_INFO("*** Please authenticate on your device now (fingerprint/face unlock) ***");
    resetRxState();
    sendCtapCommand(request, UVToken);
}

void CredentialManagerWinRT::handleUVTokenResponse(const QByteArray &payload)
{
    SPDLOG_INFO("UV Token response received: {} bytes", payload.size());
    if (payload.isEmpty()) {
        flowFailed(QStringLiteral("Empty UV token response"));
        return;
    }
    QByteArray map;
    // This handler gets the response with its status byte, so it can tell a bare map from a status
    // answer and act on the status itself.
    if (isBareMap(payload)) {
        SPDLOG_INFO("UV Token response is pure CBOR (success)");
        map = payload;
    } else {
        const quint8 status = quint8(payload.at(0));
        SPDLOG_INFO("UV Token response has status byte: 0x{:02X}", status);
        // A 0x02 under protocol 2 triggers one retry under protocol 1. It needs a new key pair, an
        // empty platform key and no session secrets, then key agreement starts over. If the retry
        // fails the same way, the protocol is already 1, so the failure ends the flow below.
        if (status == 0x02 && m_pinUvAuthProtocol == 2) {
            SPDLOG_WARN("UV token request failed with 0x02 (Invalid parameter) using pinProtocol=2, retrying with "
                        "pinProtocol=1");
            m_pinUvAuthProtocol = 1;
            if (!makeKeyPair()) {
                flowFailed(QStringLiteral("Failed to generate valid key pair - private: %1, X: %2, Y: %3")
                               .arg(m_privateKey.size())
                               .arg(m_publicX.size())
                               .arg(m_publicY.size()));
                return;
            }
            m_platformCoseKey.clear();
            dropSessionSecrets();
            // The wait state is cleared first, so that admits() lets the new key-agreement request
            // through.
            m_ctapState = NoRequest;
            requestKeyAgreement();
            return;
        }
        // These two statuses get a message that points the user to PIN authentication. Every other
        // non-zero status gets a generic failure.
        if (status == 0x12 || status == 0x14) {
            SPDLOG_ERROR("UV auth failed with status: 0x{:02X} - device may require PIN instead of UV", status);
            flowFailed(
                QStringLiteral("User verification failed. Device may require PIN authentication. Status: 0x%1").arg(hex2(status)));
            return;
        }
        if (status != 0x00) {
            SPDLOG_ERROR("UV auth failed with status: 0x{:02X}", status);
            flowFailed(QStringLiteral("User verification failed. Status: 0x%1").arg(hex2(status)));
            return;
        }
        map = payload.mid(1);
    }

    QByteArray encrypted;
    int position = 0;
    const QVariant value = CtapCbor::decodeValue(map, position);
    const bool fromByteString = value.typeId() != qMetaTypeId<CtapCbor::DecodedMap>();
    if (!fromByteString) {
        const CtapCbor::DecodedMap entries = value.value<CtapCbor::DecodedMap>();
        // The encrypted token is looked for under key 0x02 first, then 0x01, then 0x03. The first
        // byte string found wins.
        for (int key : {0x02, 0x01, 0x03}) {
            if (entries.value(key).typeId() == QMetaType::QByteArray) {
                encrypted = entries.value(key).toByteArray();
                break;
            }
        }
        if (encrypted.isEmpty()) {
            flowFailed(QStringLiteral("UV token not found in response (checked keys 0x01, 0x02, 0x03)"));
            return;
        }
        SPDLOG_INFO("Received encrypted pinUvAuthToken, length: {}", encrypted.size());
    } else if (map.size() >= 16 && map.size() % 16 == 0) {
        SPDLOG_INFO("UV Token response appears to be direct encrypted token (byte string)");
        encrypted = map;
    } else {
        flowFailed(QStringLiteral("Failed to parse UV token response"));
        return;
    }
    try {
        // The token is decrypted with the AES half of the derived keys. A wrong key or bad padding
        // surfaces as an exception.
        m_pinUvAuthToken = CtapCrypto::decrypt(encrypted, m_aesKey);
    } catch (const std::exception &e) {
        if (fromByteString)
            SPDLOG_ERROR("Failed to decrypt UV token from byte string: {}", e.what());
        else
            SPDLOG_ERROR("Failed to decrypt UV token: {}", e.what());
        flowFailed(QStringLiteral("Token decryption failed: %1").arg(QString::fromUtf8(e.what())));
        return;
    }
    // Anything other than 32 decrypted bytes is wiped before the failure is reported, so a bad
    // token is never kept.
    if (m_pinUvAuthToken.size() != 32) {
        SPDLOG_ERROR("Decrypted token has invalid length: {} (expected 32)", m_pinUvAuthToken.size());
        const int size = int(m_pinUvAuthToken.size());
        CtapCrypto::wipe(m_pinUvAuthToken);
        flowFailed(QStringLiteral("Invalid UV token length: %1 bytes").arg(size));
        return;
    }
    // If the token matches either derived key, decryption did not produce a real token, so the
    // flow stops.
    if (m_pinUvAuthToken == m_hmacKey || m_pinUvAuthToken == m_aesKey) {
        CtapCrypto::wipe(m_pinUvAuthToken);
        flowFailed(QStringLiteral("Internal error: token key collision"));
        return;
    }
    SPDLOG_INFO("UV token decrypted successfully, length: {} bytes", m_pinUvAuthToken.size());
    // A pending deletion takes priority. Any other operation is set to Enumerate and starts with
    // the relying parties.
    if (m_operation == Delete) {
        setState(State::Deleting);
        sendDeleteCredentialCommand();
    } else {
        m_operation = Enumerate;
        setState(State::Enumerating);
        startRPEnumeration();
    }
}

void CredentialManagerWinRT::startRPEnumeration()
{
    SPDLOG_INFO("Starting RP enumeration");
    m_phase = RelyingParties;
    m_rpQueue.clear();
    m_rpIdHashes.clear();
    // -1 marks the RP count as unknown until an answer carries totalRPs.
    m_rpsToRequest = -1;
    resetRxState();
    sendCtapCommand(Seq::enumerateRPsBeginRequest(m_pinUvAuthToken, m_pinUvAuthProtocol), EnumerateRPsBegin);
}

void CredentialManagerWinRT::handleRPEnumerationResponse(const QByteArray &response)
{
    if (response.isEmpty()) {
        flowFailed(QStringLiteral("Empty RP enumeration response"));
        return;
    }
    if (m_ctapState != EnumerateRPsBegin && m_ctapState != EnumerateRPsGetNextRP) {
        SPDLOG_WARN("Ignoring RP enumeration response - not in RP enumeration state (current state: {})",
            int(m_ctapState));
        return;
    }
    const quint8 first = quint8(response.at(0));
    // Either end status closes the RP list. The credential stage then starts with the first queued
    // relying party, and no per-RP finished signal is sent.
    if (first == Seq::StatusNoCredentials || first == Seq::StatusNotAllowed) {
        SPDLOG_INFO("No more RPs to enumerate");
        m_phase = NoPhase;
        advanceToNextRP(false);
        return;
    }
    const bool bare = isBareMap(response);
    // A bare map gets a 0x00 status prepended, because readRp expects a status byte first.
    const auto entry = Seq::readRp(withStatus(response, bare));
    if (!entry) {
        flowFailed(QStringLiteral("Failed to parse RP response: not a map"));
        return;
    }
    if (!entry->rpId.isEmpty())
        SPDLOG_INFO("Extracted RP id from nested map: {}", entry->rpId);
    if (!entry->rpIdHash.isEmpty())
        SPDLOG_INFO("Extracted rpIdHash: {} bytes", entry->rpIdHash.size());
    if (entry->totalRPs) {
        SPDLOG_INFO("Total RPs: {}", *entry->totalRPs);
        // Counts beyond the int range are clamped to 0x7FFFFFFF. Every count is emitted, but only
        // the first one sets how many RPs to request.
        emit totalRPCountUpdated(int(std::min<quint64>(*entry->totalRPs, 0x7FFFFFFF)));
        if (m_rpsToRequest < 0)
            m_rpsToRequest = int(std::min<quint64>(*entry->totalRPs, 0x7FFFFFFF));
    }
    processFoundRP(entry->rpId, entry->rpIdHash);
}

void CredentialManagerWinRT::processFoundRP(const QString &rpId, const QByteArray &rpIdHash)
{
    Seq::RpEntry entry{rpId, rpIdHash, std::nullopt};
    // completeRp decides whether the entry is usable. Only accepted entries are queued with their
    // hash, and the hash is later reused for the credential requests.
    if (Seq::completeRp(entry)) {
        m_rpQueue << entry.rpId;
        m_rpIdHashes.insert(entry.rpId, entry.rpIdHash);
        SPDLOG_INFO("Found RP: {}", entry.rpId);
        emit enumerationRPDiscovered(true);
    }
    // If a handler has already moved the wait state away from RP enumeration, no GetNextRP is
    // sent.
    if (m_ctapState != EnumerateRPsBegin && m_ctapState != EnumerateRPsGetNextRP)
        return;
    // The count of the first answer says how many relying parties there are:
    // no request is sent past the last one.
    if (m_rpsToRequest >= 0) {
        // With a count, this answer uses up one slot. For a total of 3, the first answer leaves 2
        // and sends GetNextRP, the second leaves 1 and sends again, and the third reaches 0 and
        // closes the list. That makes exactly total - 1 GetNextRP requests. Without a count,
        // requests continue until an end status arrives.
        --m_rpsToRequest;
        if (m_rpsToRequest <= 0) {
            SPDLOG_INFO("No more RPs to enumerate");
            m_phase = NoPhase;
            advanceToNextRP(false);
            return;
        }
    }
    resetRxState();
    sendCtapCommand(Seq::enumerateRPsGetNextRequest(m_pinUvAuthToken, m_pinUvAuthProtocol), EnumerateRPsGetNextRP);
}

void CredentialManagerWinRT::advanceToNextRP(bool finished)
{
    // The wait state is cleared before the next Begin request, so admits() accepts it.
    m_ctapState = NoRequest;
    if (finished)
        emit enumerationRPCredFinished(true);
    if (!m_rpQueue.isEmpty()) {
        const QString rpId = m_rpQueue.takeFirst();
        // A party without a stored hash uses the SHA-256 of its UTF-8 id.
        const QByteArray hash = m_rpIdHashes.contains(rpId)
            ? m_rpIdHashes.value(rpId)
            : QCryptographicHash::hash(rpId.toUtf8(), QCryptographicHash::Sha256);
        startCredentialEnumeration(rpId, hash);
        return;
    }
    // With the queue empty, the manager goes idle, the secrets are wiped, and the collected list
    // is emitted, in that order.
    setState(State::Idle);
    dropSessionSecrets();
    emit enumerationCompleted(m_credentials);
}

void CredentialManagerWinRT::startCredentialEnumeration(const QString &rpId, const QByteArray &rpIdHash)
{
    SPDLOG_INFO("Enumerating credentials for RP: {}", rpId);
    m_phase = Credentials;
    m_currentRpId = rpId;
    // Per-party state is reset, so duplicate and repeat tracking never spans two relying parties.
    m_seenCredentials.clear();
    m_remainingCredentials = 0;
    m_lastCredentialId.clear();
    m_repeatCount = 0;
    resetRxState();
    sendCtapCommand(Seq::enumerateCredentialsBeginRequest(rpIdHash, m_pinUvAuthToken, m_pinUvAuthProtocol),
        EnumerateCredentialsBegin);
}

void CredentialManagerWinRT::handleCredentialEnumerationResponse(const QByteArray &response)
{
    if (response.isEmpty()) {
        flowFailed(QStringLiteral("Empty credential response"));
        return;
    }
    if (m_ctapState != EnumerateCredentialsBegin && m_ctapState != EnumerateCredentialsGetNextCredential) {
        SPDLOG_WARN("Ignoring credential enumeration response - not in enumeration state (current state: {})",
            int(m_ctapState));
        return;
    }
    const quint8 first = quint8(response.at(0));
    // StatusNoCredentials closes this party, whether no credentials exist or the list is
    // exhausted, and the next party follows.
    if (first == Seq::StatusNoCredentials) {
        SPDLOG_INFO("No more credentials for RP: {}", m_currentRpId);
        advanceToNextRP(true);
        return;
    }
    if (first != 0x00) {
        SPDLOG_ERROR("Credential enumeration failed with status: 0x{:02X}", first);
        m_ctapState = NoRequest;
        flowFailed(QStringLiteral("Failed to enumerate credentials. Status: 0x%1").arg(hex2(first)));
        return;
    }
    // The response keeps its 0x00 status byte, which readCredential expects.
    const auto entry = Seq::readCredential(response);
    if (!entry) {
        flowFailed(QStringLiteral("Failed to parse credential response: not a map"));
        return;
    }
    if (entry->totalCredentials) {
        // Only the first answer of a party carries the total. For a total of 3,
        // m_remainingCredentials becomes 2, because this answer counts as one. If the first answer
        // has no total, the count stays 0 and the party ends after one answer.
        m_remainingCredentials = int(std::min<quint64>(*entry->totalCredentials, 0x7FFFFFFF));
        SPDLOG_INFO("Total credentials: {}", m_remainingCredentials);
        emit totalRPCredCountUpdated(m_remainingCredentials);
        --m_remainingCredentials;
    }
    if (!entry->credentialId.isEmpty()) {
        // Consecutive identical IDs are counted. The first copy is stored, repeats raise the
        // counter from 1, and the fourth identical answer in a row (counter 3) ends the flow.
        if (entry->credentialId == m_lastCredentialId) {
            ++m_repeatCount;
            SPDLOG_WARN("Authenticator returned same credential ID {} times in a row", m_repeatCount);
            if (m_repeatCount >= 3) {
                SPDLOG_ERROR("Authenticator stuck returning same credential {} times - stopping enumeration",
                    m_repeatCount);
                m_ctapState = NoRequest;
                flowFailed(QStringLiteral("Authenticator stuck returning duplicate credentials for RP: %1").arg(m_currentRpId));
                return;
            }
        } else {
            m_repeatCount = 0;
            m_lastCredentialId = entry->credentialId;
        }
        const QByteArray hash = m_rpIdHashes.contains(m_currentRpId)
            ? m_rpIdHashes.value(m_currentRpId)
            : QCryptographicHash::hash(m_currentRpId.toUtf8(), QCryptographicHash::Sha256);
        // The key joins the party's hash and the credential ID, so an ID seen earlier for this
        // party is logged and not added twice.
        const QByteArray seenKey = hash + ':' + entry->credentialId;
        if (m_seenCredentials.contains(seenKey)) {
            SPDLOG_WARN("Authenticator returned duplicate credential for {}", m_currentRpId);
        } else {
            m_seenCredentials.insert(seenKey);
            CredentialInfo info;
            info.rpId = m_currentRpId;
            // Each of the two names falls back to the other when it is empty, so a credential with
            // only a display name shows that name in both fields.
            info.userName = entry->userName.isEmpty() ? entry->displayName : entry->userName;
            info.displayName = entry->displayName.isEmpty() ? entry->userName : entry->displayName;
            info.credentialId = entry->credentialId;
            info.userHandle = entry->userHandle;
            m_credentials << info;
            // Counts and lengths only: names, handles and ids are the user's.
            SPDLOG_INFO("Found credential for {} (credId length: {}, type: {})", m_currentRpId,
                info.credentialId.size(), "public-key");
        }
    }
    // Progress is signalled for every answer, including duplicates and answers without an ID.
    emit enumerationRPCredPulled(true);
    // Continuing the total-3 example, the second answer finds 2 and sends a request leaving 1, the
    // third finds 1 and sends one leaving 0, and the next answer ends the party.
    if (m_remainingCredentials > 0) {
        --m_remainingCredentials;
        resetRxState();
        sendCtapCommand(Seq::enumerateCredentialsGetNextRequest(m_pinUvAuthToken, m_pinUvAuthProtocol),
            EnumerateCredentialsGetNextCredential);
        return;
    }
    SPDLOG_INFO("Reached total credential count for RP: {} - stopping enumeration", m_currentRpId);
    advanceToNextRP(true);
}

void CredentialManagerWinRT::sendDeleteCredentialCommand()
{
    // Without a stored ID, the deletion fails before anything is sent, and the manager is returned
    // to Idle with no operation.
    if (m_deleteCredentialId.isEmpty()) {
        SPDLOG_ERROR("Cannot send delete command - no credential ID stored");
        m_errorMessage = QStringLiteral("No credential ID specified");
        setState(State::Idle);
        m_operation = None;
        emit deletionFailed(m_errorMessage);
        return;
    }
    SPDLOG_INFO("Sending CTAP deleteCredential for RP: {}, credId: {} bytes", m_deleteRpId, m_deleteCredentialId.size());
    // The request is built with the current token and protocol, so a token must already be held.
    const QByteArray request = Seq::deleteCredentialRequest(m_deleteCredentialId, m_pinUvAuthToken, m_pinUvAuthProtocol);
    SPDLOG_INFO("Sending deleteCredential command for RP: {} (credId: {} bytes)", m_deleteRpId,
        m_deleteCredentialId.size());
    resetRxState();
    sendCtapCommand(request, DeleteCredential);
}

void CredentialManagerWinRT::handleDeleteCredentialResponse(const QByteArray &response)
{
    SPDLOG_INFO("Delete credential response received: {} bytes", response.size());
    // Only status 0x00 is a deletion; the router has failed every other
    // status, and a bare map is no CTAP answer to a deletion.
    if (response.isEmpty() || quint8(response.at(0)) != 0x00) {
        const quint8 first = response.isEmpty() ? 0 : quint8(response.at(0));
        SPDLOG_ERROR("CTAP error status: 0x{:02X}", first);
        flowFailed(QStringLiteral("CTAP error: 0x%1").arg(hex2(first)));
        return;
    }
    SPDLOG_INFO("Credential deleted successfully");
    // On success, the wait state, the manager state and the operation are all cleared, and the
    // secrets are wiped before the hex ID is emitted.
    m_ctapState = NoRequest;
    setState(State::Idle);
    m_operation = None;
    dropSessionSecrets();
    emit deletionCompleted(QString::fromLatin1(m_deleteCredentialId.toHex()));
}
