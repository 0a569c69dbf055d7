#pragma once

// One passkey as the credential-management back ends deliver it, and the
// operation states they report.

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>

struct CredentialInfo
{
    QString rpId;
    QString userName;
    QString displayName;
    QByteArray credentialId;
    QByteArray userHandle;

    bool operator==(const CredentialInfo &other) const = default;
};
Q_DECLARE_METATYPE(CredentialInfo)

namespace CredentialManagement {
Q_NAMESPACE

// What an operation is doing; the passkey page shows one text per value.
enum State {
    Idle = 0,
    Searching = 1,
    Connected = 2,
    DiscoveringService = 3,
    ChannelReady = 4,
    Authenticating = 5,
    Enumerating = 6,
    Deleting = 7,
    Disconnecting = 8,
};
Q_ENUM_NS(State)

// The CTAP request whose answer is awaited.
enum CtapState {
    NoRequest = 0,
    GetInfo = 1,
    KeyAgreement = 2,
    UVToken = 3,
    EnumerateRPsBegin = 4,
    EnumerateRPsGetNextRP = 5,
    EnumerateCredentialsBegin = 6,
    EnumerateCredentialsGetNextCredential = 7,
    DeleteCredential = 8,
};
Q_ENUM_NS(CtapState)

} // namespace CredentialManagement

using State = CredentialManagement::State;
