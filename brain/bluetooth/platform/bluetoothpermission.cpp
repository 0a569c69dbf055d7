/*
 * Supplies the process-wide Bluetooth permission: an installed source when one is set, otherwise a
 * built-in one that grants at once. The installed pointer is not owned, so its object must outlive
 * its installation.
 */
#include "bluetooth/platform/bluetoothpermission.h"

#include <QFuture>

#include <atomic>

namespace vaxon::platform {

namespace {

class AlwaysGranted : public BluetoothPermission
{
public:
    bool isAuthorized() const override { return true; }
    QFuture<bool> isAuthorizedAsync() const override { return QtFuture::makeReadyFuture(true); }
    void request(std::function<void(bool)> callback) override
    {
        // A null callback is ignored.
        if (callback)
            callback(true);
    }
};

std::atomic<BluetoothPermission *> g_installed { nullptr };

} // namespace

BluetoothPermission &BluetoothPermission::instance()
{
    static AlwaysGranted real;
    BluetoothPermission *installed = g_installed.load();
    return installed ? *installed : real;
}

void BluetoothPermission::install(BluetoothPermission *permission)
{
    g_installed.store(permission);
}

} // namespace vaxon::platform
