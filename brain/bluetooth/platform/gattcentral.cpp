/*
 * Keeps one process-wide factory behind a mutex, and GattCentral::create uses it to build
 * centrals, falling back to the Qt Bluetooth implementation when none is installed. It also
 * registers the GATT value and enum types with Qt's meta-type system during static initialization,
 * and looks up descriptors by UUID.
 */
#include "bluetooth/platform/gattcentral.h"

#include "bluetooth/platform/gattcentralqt.h"

#include <QMutex>
#include <QMutexLocker>

namespace vaxon::platform {

namespace {

QMutex &factoryMutex()
{
    static QMutex mutex;
    return mutex;
}

GattCentral::Factory &installedFactory()
{
    static GattCentral::Factory factory;
    return factory;
}

// The int exists only to force this lambda to run once, during static initialization of this
// translation unit.
const int registeredTypes = [] {
    qRegisterMetaType<GattCharacteristic>();
    qRegisterMetaType<GattDescriptor>();
    qRegisterMetaType<QLowEnergyController::Error>();
    qRegisterMetaType<QLowEnergyController::ControllerState>();
    qRegisterMetaType<QLowEnergyService::ServiceState>();
    return 0;
}();

} // namespace

GattDescriptor GattCharacteristic::descriptor(const QBluetoothUuid &descriptorUuid) const
{
    for (const GattDescriptor &candidate : descriptors) {
        if (candidate.uuid == descriptorUuid)
            return candidate;
    }
    // No match gives a default descriptor whose null UUID makes isValid() false; with duplicate
    // UUIDs the first listed one wins.
    return {};
}

GattCentral *GattCentral::create(const QBluetoothDeviceInfo &device, QObject *parent)
{
    // Copying the factory under the lock and calling it after release means a factory may itself
    // call create or setFactory without deadlocking on this mutex.
    Factory factory;
    {
        QMutexLocker lock(&factoryMutex());
        factory = installedFactory();
    }
    if (factory)
        return factory(device, parent);
    return new GattCentralQt(device, parent);
}

void GattCentral::setFactory(Factory factory)
{
    QMutexLocker lock(&factoryMutex());
    installedFactory() = std::move(factory);
}

} // namespace vaxon::platform
