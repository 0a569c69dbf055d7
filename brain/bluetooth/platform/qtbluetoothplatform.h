#pragma once

#include "bluetooth/platform/bluetoothplatform.h"
#include "bluetooth/platform/qtospairing.h"

namespace vaxon::platform {

// The real Bluetooth stack of the host, reached through Qt Bluetooth (BlueZ
// on Linux).
class QtBluetoothPlatform : public BluetoothPlatform
{
public:
    LocalAdapter *createLocalAdapter(QObject *parent) override;
    std::unique_ptr<AdvertisementWatcher> createAdvertisementWatcher() override;
    OsPairing &osPairing() override { return m_pairing; }

private:
    QtOsPairing m_pairing;
};

} // namespace vaxon::platform
