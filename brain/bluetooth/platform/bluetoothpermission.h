#pragma once

// Whether the application may use Bluetooth, and the request for that access.
// Desktop Linux has no run-time Bluetooth permission, so the real answer is
// always "granted", at once; the simulated world installs its own to play a
// user who refuses.

#include <QFuture>

#include <functional>

namespace vaxon::platform {

class BluetoothPermission
{
public:
    virtual ~BluetoothPermission() = default;

    virtual bool isAuthorized() const = 0;
    virtual QFuture<bool> isAuthorizedAsync() const = 0;
    // Asks the user; the callback gets the answer (possibly before this returns).
    virtual void request(std::function<void(bool granted)> callback) = 0;

    static BluetoothPermission &instance();
    // Installs a permission source (not owned); nullptr returns to the real one.
    static void install(BluetoothPermission *permission);
};

} // namespace vaxon::platform
