/*
 * Implements GattCentral and GattService over QLowEnergyController and QLowEnergyService. Qt's
 * signals are forwarded as the interface's own, and Qt characteristics and descriptors are
 * converted into plain GattCharacteristic and GattDescriptor values. Calls into a service find the
 * Qt characteristic again by UUID. Writes with response are kept in a FIFO, so that a Qt service
 * error can be reported as characteristicWriteFailed with the characteristic and value it refused.
 */
#include "bluetooth/platform/gattcentralqt.h"

#include <QLowEnergyDescriptor>

namespace vaxon::platform {

GattServiceQt::GattServiceQt(QLowEnergyService *service, QObject *parent)
    : GattService(parent)
    , m_service(service)
{
    // The wrapper takes ownership of the Qt service, so deleting the wrapper deletes the
    // QLowEnergyService too.
    m_service->setParent(this);
    connect(m_service, &QLowEnergyService::stateChanged, this, &GattService::stateChanged);
    connect(m_service, &QLowEnergyService::characteristicRead, this,
        [this](const QLowEnergyCharacteristic &c, const QByteArray &v) {
            emit characteristicRead(fromQt(c), v);
        });
    connect(m_service, &QLowEnergyService::characteristicWritten, this,
        [this](const QLowEnergyCharacteristic &c, const QByteArray &v) {
            // Each confirmation retires the oldest tracked write with response, keeping the FIFO
            // aligned with the writes still awaiting an answer.
            if (!m_confirmedWrites.isEmpty())
                m_confirmedWrites.removeFirst();
            emit characteristicWritten(fromQt(c), v);
        });
    connect(m_service, &QLowEnergyService::errorOccurred, this, &GattServiceQt::onServiceError);
    connect(m_service, &QLowEnergyService::characteristicChanged, this,
        [this](const QLowEnergyCharacteristic &c, const QByteArray &v) {
            emit characteristicChanged(fromQt(c), v);
        });
    connect(m_service, &QLowEnergyService::descriptorWritten, this,
        [this](const QLowEnergyDescriptor &d, const QByteArray &v) { emit descriptorWritten(fromQt(d), v); });
}

GattCharacteristic GattServiceQt::fromQt(const QLowEnergyCharacteristic &characteristic)
{
    GattCharacteristic result;
    // An invalid Qt characteristic gives a default struct whose null UUID makes isValid() false.
    if (!characteristic.isValid())
        return result;
    result.uuid = characteristic.uuid();
    result.name = characteristic.name();
    result.properties = characteristic.properties();
    for (const QLowEnergyDescriptor &descriptor : characteristic.descriptors()) {
        GattDescriptor converted = fromQt(descriptor);
        // Each descriptor is stamped with its owning characteristic's UUID, because
        // writeDescriptor needs it to find the Qt characteristic again.
        converted.characteristicUuid = result.uuid;
        result.descriptors.append(converted);
    }
    return result;
}

GattDescriptor GattServiceQt::fromQt(const QLowEnergyDescriptor &descriptor)
{
    GattDescriptor result;
    if (!descriptor.isValid())
        return result;
    result.uuid = descriptor.uuid();
    result.name = descriptor.name();
    return result;
}

QBluetoothUuid GattServiceQt::serviceUuid() const
{
    return m_service->serviceUuid();
}

QLowEnergyService::ServiceState GattServiceQt::state() const
{
    return m_service->state();
}

void GattServiceQt::discoverDetails()
{
    m_service->discoverDetails(QLowEnergyService::FullDiscovery);
}

QList<GattCharacteristic> GattServiceQt::characteristics() const
{
    QList<GattCharacteristic> result;
    for (const QLowEnergyCharacteristic &characteristic : m_service->characteristics())
        result.append(fromQt(characteristic));
    return result;
}

void GattServiceQt::readCharacteristic(const GattCharacteristic &characteristic)
{
    // Only the UUID of the passed struct is used; the Qt characteristic is looked up again from
    // the service.
    m_service->readCharacteristic(m_service->characteristic(characteristic.uuid));
}

void GattServiceQt::writeCharacteristic(
    const GattCharacteristic &characteristic, const QByteArray &value, WriteMode mode)
{
    if (mode == WriteMode::WithResponse) {
        // The write is recorded before it is issued, so the error or confirmation it produces has
        // an entry to match.
        m_confirmedWrites.append({ characteristic, value });
        m_service->writeCharacteristic(
            m_service->characteristic(characteristic.uuid), value, QLowEnergyService::WriteWithResponse);
        return;
    }
    m_service->writeCharacteristic(
        m_service->characteristic(characteristic.uuid), value, QLowEnergyService::WriteWithoutResponse);
}

void GattServiceQt::onServiceError(QLowEnergyService::ServiceError error)
{
    // Qt reports a refused write with response as CharacteristicWriteError,
    // and an operation on a service that is gone as OperationError.
    if (error != QLowEnergyService::CharacteristicWriteError && error != QLowEnergyService::OperationError)
        return;
    // An error with no tracked write, for example after a write without response, is not reported.
    if (m_confirmedWrites.isEmpty())
        return;
    // The oldest tracked write is blamed. For example, with writes A then B pending and one
    // refusal, A is reported as failed and B stays tracked.
    const auto [characteristic, value] = m_confirmedWrites.takeFirst();
    emit characteristicWriteFailed(characteristic, value);
}

void GattServiceQt::writeDescriptor(const GattDescriptor &descriptor, const QByteArray &value)
{
    // A descriptor without a characteristicUuid, which only fromQt(QLowEnergyCharacteristic) fills
    // in, finds no Qt characteristic here.
    const QLowEnergyCharacteristic characteristic = m_service->characteristic(descriptor.characteristicUuid);
    m_service->writeDescriptor(characteristic.descriptor(descriptor.uuid), value);
}

GattCentralQt::GattCentralQt(const QBluetoothDeviceInfo &device, QObject *parent)
    : GattCentral(parent)
    , m_controller(QLowEnergyController::createCentral(device, this))
{
    connect(m_controller, &QLowEnergyController::connected, this, &GattCentral::connected);
    connect(m_controller, &QLowEnergyController::errorOccurred, this, &GattCentral::errorOccurred);
    connect(m_controller, &QLowEnergyController::disconnected, this, &GattCentral::disconnected);
    connect(m_controller, &QLowEnergyController::serviceDiscovered, this, &GattCentral::serviceDiscovered);
    connect(m_controller, &QLowEnergyController::discoveryFinished, this, &GattCentral::discoveryFinished);
    connect(m_controller, &QLowEnergyController::mtuChanged, this, &GattCentral::mtuChanged);
    connect(m_controller, &QLowEnergyController::stateChanged, this, &GattCentral::stateChanged);
}

void GattCentralQt::setRemoteAddressType(QLowEnergyController::RemoteAddressType type)
{
    m_controller->setRemoteAddressType(type);
}

void GattCentralQt::connectToDevice()
{
    m_controller->connectToDevice();
}

void GattCentralQt::discoverServices()
{
    m_controller->discoverServices();
}

GattService *GattCentralQt::createServiceObject(const QBluetoothUuid &serviceUuid, QObject *parent)
{
    // A service that Qt cannot create gives null, which the interface defines as not discovered.
    QLowEnergyService *service = m_controller->createServiceObject(serviceUuid);
    if (!service)
        return nullptr;
    // The new wrapper is owned by the caller's parent and owns the QLowEnergyService.
    return new GattServiceQt(service, parent);
}

void GattCentralQt::disconnectFromDevice()
{
    m_controller->disconnectFromDevice();
}

int GattCentralQt::mtu() const
{
    return m_controller->mtu();
}

QString GattCentralQt::remoteName() const
{
    return m_controller->remoteName();
}

QString GattCentralQt::errorString() const
{
    return m_controller->errorString();
}

QLowEnergyController::ControllerState GattCentralQt::state() const
{
    return m_controller->state();
}

} // namespace vaxon::platform
