#pragma once

#include <memory>

class QObject;

namespace vaxon::platform {

class AdvertisementWatcher;
class LocalAdapter;
class OsPairing;

// Where the Bluetooth code gets its operating-system services from. The
// default is the real stack through Qt Bluetooth; the simulated world of the
// virtual devices installs its own.
class BluetoothPlatform
{
public:
    virtual ~BluetoothPlatform() = default;

    virtual LocalAdapter *createLocalAdapter(QObject *parent) = 0;
    virtual std::unique_ptr<AdvertisementWatcher> createAdvertisementWatcher() = 0;
    // Shared, thread-safe; lives as long as the platform.
    virtual OsPairing &osPairing() = 0;

    static BluetoothPlatform &instance();
    // Installs a platform (not owned); nullptr returns to the real one.
    static void install(BluetoothPlatform *platform);
};

} // namespace vaxon::platform
