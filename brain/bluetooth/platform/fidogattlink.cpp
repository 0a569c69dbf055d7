/*
 * Opens GATT devices by address through a process-wide factory, falling back to the central
 * implementation when none is installed. The factory is copied under the mutex and called after
 * the lock is released, so a factory that calls setFactory does not deadlock.
 */
#include "bluetooth/platform/fidogattlink.h"

#include "bluetooth/platform/gattcentralfidolink.h"

#include <mutex>

namespace vaxon::platform {

namespace {
std::mutex factoryMutex;
FidoGattLink::Factory &factoryRef()
{
    static FidoGattLink::Factory factory;
    return factory;
}
} // namespace

void FidoGattLink::fromBluetoothAddress(quint64 address, DeviceHandler done)
{
    Factory factory;
    {
        std::lock_guard lock(factoryMutex);
        factory = factoryRef();
    }
    if (!factory)
        factory = centralFactory();
    factory(address, std::move(done));
}

void FidoGattLink::setFactory(Factory factory)
{
    std::lock_guard lock(factoryMutex);
    factoryRef() = std::move(factory);
}

FidoGattLink::Factory FidoGattLink::centralFactory()
{
    return [](quint64 address, DeviceHandler done) { openCentralFidoDevice(address, std::move(done)); };
}

} // namespace vaxon::platform
