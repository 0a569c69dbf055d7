/*
 * Returns the installed Bluetooth platform or, when none is installed, a Qt Bluetooth platform
 * that is built on the first such call and kept for the process. install only swaps an unowned
 * pointer.
 */
#include "bluetooth/platform/bluetoothplatform.h"

#include "bluetooth/platform/qtbluetoothplatform.h"

#include <atomic>

namespace vaxon::platform {

namespace {
std::atomic<BluetoothPlatform *> installedPlatform{nullptr};
}

BluetoothPlatform &BluetoothPlatform::instance()
{
    if (BluetoothPlatform *platform = installedPlatform.load())
        return *platform;
    static QtBluetoothPlatform realPlatform;
    return realPlatform;
}

void BluetoothPlatform::install(BluetoothPlatform *platform)
{
    installedPlatform.store(platform);
}

} // namespace vaxon::platform
