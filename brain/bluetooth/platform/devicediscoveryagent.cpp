/*
 * Creates device scans through a replaceable factory and wraps QBluetoothDeviceDiscoveryAgent as
 * the default, forwarding its signals under the narrower interface. The factory is kept behind a
 * mutex; create copies it and calls it only after the lock is released.
 */
#include "bluetooth/platform/devicediscoveryagent.h"

#include <QMutex>
#include <QMutexLocker>

namespace vaxon::platform {

namespace {

QMutex &factoryMutex()
{
    static QMutex mutex;
    return mutex;
}

DeviceDiscoveryAgent::Factory &installedFactory()
{
    static DeviceDiscoveryAgent::Factory factory;
    return factory;
}

// Registers the signal argument types during static initialisation, so queued connections can
// carry them across threads.
const int registeredTypes = [] {
    qRegisterMetaType<QBluetoothDeviceInfo>();
    qRegisterMetaType<QBluetoothDeviceDiscoveryAgent::Error>();
    return 0;
}();

} // namespace

DeviceDiscoveryAgent *DeviceDiscoveryAgent::create(QObject *parent)
{
    // Copying the factory lets it run outside the lock, so a factory that itself calls create or
    // setFactory does not block on the non-recursive mutex.
    Factory factory;
    {
        QMutexLocker lock(&factoryMutex());
        factory = installedFactory();
    }
    if (factory)
        return factory(parent);
    return new DeviceDiscoveryAgentQt(parent);
}

void DeviceDiscoveryAgent::setFactory(Factory factory)
{
    QMutexLocker lock(&factoryMutex());
    installedFactory() = std::move(factory);
}

DeviceDiscoveryAgentQt::DeviceDiscoveryAgentQt(QObject *parent)
    : DeviceDiscoveryAgent(parent)
    , m_agent(new QBluetoothDeviceDiscoveryAgent(this))
{
    connect(m_agent, &QBluetoothDeviceDiscoveryAgent::deviceDiscovered, this, &DeviceDiscoveryAgent::deviceDiscovered);
    // BlueZ reports a known device once and its later advertisements as
    // updates; the uploader must see the new services and data of a device
    // that restarted into another mode.
    connect(m_agent, &QBluetoothDeviceDiscoveryAgent::deviceUpdated, this,
        [this](const QBluetoothDeviceInfo &info, QBluetoothDeviceInfo::Fields fields) {
            // Updates that change only other fields, such as the signal strength, are dropped.
            if (fields.testFlag(QBluetoothDeviceInfo::Field::ManufacturerData)
                || fields.testFlag(QBluetoothDeviceInfo::Field::ServiceData))
                emit deviceDiscovered(info);
        });
    connect(m_agent, &QBluetoothDeviceDiscoveryAgent::finished, this, &DeviceDiscoveryAgent::finished);
    connect(m_agent, &QBluetoothDeviceDiscoveryAgent::errorOccurred, this, &DeviceDiscoveryAgent::errorOccurred);
}

void DeviceDiscoveryAgentQt::start()
{
    // The guard keeps a second start from restarting a running scan.
    if (!m_agent->isActive())
        m_agent->start(QBluetoothDeviceDiscoveryAgent::LowEnergyMethod);
}

void DeviceDiscoveryAgentQt::stop()
{
    if (m_agent->isActive())
        m_agent->stop();
}

bool DeviceDiscoveryAgentQt::isActive() const
{
    return m_agent->isActive();
}

} // namespace vaxon::platform
