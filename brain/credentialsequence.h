#pragma once

// The CTAP 2.1 credential-management sequence as both back ends speak it:
// the request bytes of every step and the readers of the device's answers.
// An answer is a status byte followed by a CBOR map; the readers start after
// the status byte and never trust a declared count or length.

#include "ctap_crypto.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace CredentialSequence {

// CTAP status bytes the sequence tells apart.
constexpr quint8 StatusOk = 0x00;
constexpr quint8 StatusInvalidCbor = 0x12;
constexpr quint8 StatusNoCredentials = 0x2E;
constexpr quint8 StatusNotAllowed = 0x30;

// Permission of the token: credential management.
constexpr quint8 CredentialManagementPermission = 0x04;

QByteArray getInfoRequest();
QByteArray keyAgreementRequest(quint8 protocol);
QByteArray uvTokenRequest(quint8 protocol, const EcdhKeyPair &keyPair);
QByteArray enumerateRPsBeginRequest(const QByteArray &token, quint8 protocol);
QByteArray enumerateRPsGetNextRequest(const QByteArray &token, quint8 protocol);
QByteArray enumerateCredentialsBeginRequest(const QByteArray &rpIdHash, const QByteArray &token, quint8 protocol);
QByteArray enumerateCredentialsGetNextRequest(const QByteArray &token, quint8 protocol);
QByteArray deleteCredentialRequest(const QByteArray &credentialId, const QByteArray &token, quint8 protocol);

// getInfo: the PIN/UV protocols offered (key 0x06), when the map reads.
struct Info
{
    std::optional<QList<quint64>> pinUvAuthProtocols;
};
std::optional<Info> readInfo(const QByteArray &answer);
// 2 when offered, else 1 when offered, else `current`.
quint8 chooseProtocol(const QList<quint64> &offered, quint8 current);

// getKeyAgreement: the device's X and Y (key 0x01, a COSE_Key with integer
// keys, or text keys that read as integers), each made 32 bytes long.
struct DeviceKey
{
    bool keyPresent = false; // key 0x01
    QByteArray x;
    QByteArray y;
};
std::optional<DeviceKey> readKeyAgreement(const QByteArray &answer);
// Left-padded with zeros or cut to its last 32 bytes.
QByteArray toCoordinate(const QByteArray &value);

// getPinUvAuthTokenUsingUvWithPermissions: the encrypted token (key 0x02).
std::optional<QByteArray> readEncryptedToken(const QByteArray &answer, bool &present);

// One relying-party answer; the id or hash completed as both back ends do.
struct RpEntry
{
    QString rpId;
    QByteArray rpIdHash;
    std::optional<quint64> totalRPs;
};
std::optional<RpEntry> readRp(const QByteArray &answer);
// Fills the missing half of an entry: "rp_" and 8 hex digits of the hash for
// an id, the SHA-256 of the id for a hash. False when both are empty.
bool completeRp(RpEntry &entry);

// One credential answer.
struct CredentialEntry
{
    QString userName;
    QString displayName;
    QByteArray userHandle;
    QByteArray credentialId;
    std::optional<quint64> totalCredentials;
};
std::optional<CredentialEntry> readCredential(const QByteArray &answer);

} // namespace CredentialSequence
