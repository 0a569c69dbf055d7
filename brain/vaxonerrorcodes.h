#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

// Carries the error code enumeration into the meta-object system and into QML,
// where pages compare an error's code with e.g. VaxonErrorCodes.PairingError.
struct VaxonErrorCodes
{
    Q_GADGET

public:
    enum class VaxonError : int {
        NoError = 0,
        NoRingFound = 1,
        BluetoothNotEnabled = 2,
        BluetoothConnectionError = 3,
        RingConnectionTimeout = 4,
        NetworkError = 5,
        ProtocolError = 6,
        EncryptionError = 7,
        GeneralError = 8,
        PatternSelectionTimeout = 9,
        PatternMismatch = 10,
        FingerprintScanFailed = 11,
        RingNotFound = 12,
        PairingError = 13,
        NoNewFirmware = 14,
        FirmwareNotFound = 15,
        ActionRefused = 16,
        StaleBond = 17,
        // The computer refused to store what the app needed to keep (a full
        // disk, a folder it may not write).
        StorageError = 18,
    };
    Q_ENUM(VaxonError)
};

using VaxonError = VaxonErrorCodes::VaxonError;

// Publishes the enumeration to QML under the holder's name, so pages write
// VaxonErrorCodes.PairingError. QML only accepts lower-case names for value
// types, so the holder is registered the way enum namespaces are.
namespace VaxonErrorCodesForeign {
Q_NAMESPACE
QML_FOREIGN_NAMESPACE(VaxonErrorCodes)
QML_NAMED_ELEMENT(VaxonErrorCodes)
} // namespace VaxonErrorCodesForeign
