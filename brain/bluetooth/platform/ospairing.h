#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace vaxon::platform {

// The operating system's answer to a pairing request, numbered as Windows
// numbers it (DevicePairingResultStatus).
enum class DevicePairingResultStatus : int {
    Paired = 0,
    NotReadyToPair = 1,
    NotPaired = 2,
    AlreadyPaired = 3,
    ConnectionRejected = 4,
    TooManyConnections = 5,
    HardwareFailure = 6,
    AuthenticationTimeout = 7,
    AuthenticationNotAllowed = 8,
    AuthenticationFailure = 9,
    NoSupportedProfiles = 10,
    ProtectionLevelCouldNotBeMet = 11,
    AccessDenied = 12,
    InvalidCeremonyData = 13,
    PairingCanceled = 14,
    OperationAlreadyInProgress = 15,
    RequiredHandlerNotRegistered = 16,
    RejectedByHandler = 17,
    RemoteDeviceHasAssociation = 18,
    Failed = 19,
};

enum class DeviceUnpairingResultStatus : int {
    Unpaired = 0,
    AlreadyUnpaired = 1,
    OperationAlreadyInProgress = 2,
    AccessDenied = 3,
    Failed = 4,
};

// Pairing ceremonies (DevicePairingKinds); a set of flags when offered.
enum class DevicePairingKinds : unsigned {
    None = 0,
    ConfirmOnly = 1,
    DisplayPin = 2,
    ProvidePin = 4,
    ConfirmPinMatch = 8,
};

enum class DevicePairingProtectionLevel : int {
    Default = 0,
    None = 1,
    Encryption = 2,
    EncryptionAndAuthentication = 3,
};

// The system's record of a device (DeviceInformation with its pairing state).
struct OsDeviceInformation
{
    QString id;
    QString name;
    bool isPaired = false;
    bool canPair = false;
};

// The event a custom pairing raises when the device asks for a ceremony. The
// handler answers by accepting, with or without a PIN, or by doing nothing.
class PairingRequest
{
public:
    virtual ~PairingRequest() = default;
    virtual DevicePairingKinds pairingKind() const = 0;
    virtual void accept() = 0;
    virtual void acceptWithPin(const QString &pin) = 0;
};

using PairingRequestedHandler = std::function<void(PairingRequest &)>;

// Operating-system pairing. Every call blocks its (worker) thread until the
// system has answered; errors of the system are thrown as PlatformError. The
// pairing-requested handler runs on a system thread, never on the caller's.
class OsPairing
{
public:
    virtual ~OsPairing() = default;

    // Whether device pairing is usable at all on this system.
    virtual bool isPairingAvailable() = 0;
    virtual std::optional<OsDeviceInformation> deviceFromId(const QString &id) = 0;
    virtual std::optional<OsDeviceInformation> deviceFromBluetoothAddress(quint64 address) = 0;
    // The system's default ceremony, with its own user interface.
    virtual DevicePairingResultStatus pair(const QString &id, DevicePairingProtectionLevel level) = 0;
    virtual DeviceUnpairingResultStatus unpair(const QString &id) = 0;
    // A ceremony limited to the offered kinds, answered by the handler.
    virtual DevicePairingResultStatus pairCustom(const QString &id, DevicePairingKinds offeredKinds,
                                                 DevicePairingProtectionLevel level,
                                                 const PairingRequestedHandler &handler) = 0;
};

} // namespace vaxon::platform
