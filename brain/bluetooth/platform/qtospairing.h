#pragma once

#include "bluetooth/platform/ospairing.h"

#include <QBluetoothAddress>
#include <QBluetoothLocalDevice>

#include <chrono>

namespace vaxon::platform {

// Operating-system pairing through QBluetoothLocalDevice. BlueZ runs every
// ceremony through the desktop's own pairing agent: Qt offers no way to answer
// a PIN request from the application, so a custom pairing is carried out as
// the default one and the handler is never asked.
class QtOsPairing : public OsPairing
{
public:
    bool isPairingAvailable() override;
    std::optional<OsDeviceInformation> deviceFromId(const QString &id) override;
    std::optional<OsDeviceInformation> deviceFromBluetoothAddress(quint64 address) override;
    DevicePairingResultStatus pair(const QString &id, DevicePairingProtectionLevel level) override;
    DeviceUnpairingResultStatus unpair(const QString &id) override;
    DevicePairingResultStatus pairCustom(const QString &id, DevicePairingKinds offeredKinds,
                                         DevicePairingProtectionLevel level,
                                         const PairingRequestedHandler &handler) override;

    // Device ids of this platform: "BluetoothLE#BluetoothLE:" followed by the
    // twelve hexadecimal digits of the address (twice, dash separated).
    static QString idForAddress(quint64 address);
    static std::optional<quint64> addressFromId(const QString &id);

private:
    // Runs one request on a local device of the calling thread and waits for
    // its answer; nullopt when the adapter reported an error or none came.
    std::optional<QBluetoothLocalDevice::Pairing> request(const QBluetoothAddress &address,
                                                          QBluetoothLocalDevice::Pairing wanted);

    static constexpr std::chrono::seconds kAnswerTimeout{60};
};

} // namespace vaxon::platform
