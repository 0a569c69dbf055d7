/*
 * Stands in for the platform device scan by hearing advertisements on a virtual radio. While a
 * SimulatedDeviceDiscovery lives, the platform agent factory builds SimulatedDeviceDiscoveryAgent
 * objects bound to it. Each agent owns an advertisement watcher and turns every advertisement it
 * hears into a QBluetoothDeviceInfo, which it passes to its own thread. A single-shot timer ends
 * the scan. The shared world object supplies the scan time and a one-shot start failure, and it
 * counts the agents made, the starts and the stops.
 */
#include "devices/simulateddevicediscovery.h"

#include "bluetooth/platform/platformerror.h"
#include "devices/simulatedadvertisementwatcher.h"
#include "devices/virtualradio.h"

#include <QTimer>

namespace vaxon::sim {

SimulatedDeviceDiscovery::SimulatedDeviceDiscovery(VirtualRadio &radio) : m_radio(radio)
{
    // The lambda captures this, so the factory may only be called while this object lives; the
    // destructor removes it.
    platform::DeviceDiscoveryAgent::setFactory([this](QObject *parent) -> platform::DeviceDiscoveryAgent * {
        ++agentsMade;
        return new SimulatedDeviceDiscoveryAgent(*this, parent);
    });
}

SimulatedDeviceDiscovery::~SimulatedDeviceDiscovery()
{
    // An empty factory takes away the lambda that holds a pointer to this object.
    platform::DeviceDiscoveryAgent::setFactory({});
}

QBluetoothDeviceInfo SimulatedDeviceDiscovery::deviceInfoOf(const platform::ReceivedAdvertisement &event)
{
    // The device class is 0; the name and address come straight from the advertisement.
    QBluetoothDeviceInfo info(QBluetoothAddress(event.bluetoothAddress), event.localName, 0);
    info.setCoreConfigurations(QBluetoothDeviceInfo::LowEnergyCoreConfiguration);
    info.setRssi(event.rawSignalStrengthInDBm);
    info.setServiceUuids(event.serviceUuids);
    // One setManufacturerData call per entry, in the order the advertisement lists them.
    for (const platform::ManufacturerDataEntry &entry : event.manufacturerData)
        info.setManufacturerData(entry.companyId, entry.data);
    return info;
}

SimulatedDeviceDiscoveryAgent::SimulatedDeviceDiscoveryAgent(SimulatedDeviceDiscovery &world, QObject *parent)
    : DeviceDiscoveryAgent(parent)
    , m_world(world)
    , m_watcher(std::make_unique<SimulatedAdvertisementWatcher>(world.radio()))
    , m_scanTimer(new QTimer(this))
{
    m_scanTimer->setObjectName(QStringLiteral("SimulatedScanTime"));
    // Single-shot, so each start that gets this far produces at most one timeout and one finished.
    m_scanTimer->setSingleShot(true);
    connect(m_scanTimer, &QTimer::timeout, this, &SimulatedDeviceDiscoveryAgent::finishScan);
    // Heard on the air thread; reported on the agent's own thread.
    m_watcher->addReceivedHandler([this](const platform::ReceivedAdvertisement &event) {
        // The conversion runs on the air thread, and the queued lambda carries the result by
        // value, because the event is only a reference that is valid during this call.
        const QBluetoothDeviceInfo info = SimulatedDeviceDiscovery::deviceInfoOf(event);
        QMetaObject::invokeMethod(this, [this, info] {
            // Checked when the call arrives, so advertisements queued before stop or finishScan
            // are dropped.
            if (m_active)
                emit deviceDiscovered(info);
        }, Qt::QueuedConnection);
    });
}

SimulatedDeviceDiscoveryAgent::~SimulatedDeviceDiscoveryAgent()
{
    m_active = false;
    // The watcher's destructor waits for the air thread: no handler runs on
    // a half-destroyed agent.
    m_watcher.reset();
}

void SimulatedDeviceDiscoveryAgent::start()
{
    // Counted before any check, so a start that is ignored or fails is still recorded.
    ++m_world.startsRequested;
    // A start during a running scan neither restarts the timer nor uses up failNextStart.
    if (m_active)
        return;
    // std::exchange uses up the injected error, so only one start fails. The error is queued, so
    // the caller sees it after start returns.
    if (const auto error = std::exchange(m_world.failNextStart, std::nullopt)) {
        QMetaObject::invokeMethod(this, [this, error] { emit errorOccurred(*error); }, Qt::QueuedConnection);
        return;
    }
    if (!m_world.radio().isPoweredOn()) {
        QMetaObject::invokeMethod(this, [this] { emit errorOccurred(QBluetoothDeviceDiscoveryAgent::PoweredOffError); },
            Qt::QueuedConnection);
        return;
    }
    try {
        m_watcher->start();
    } catch (const platform::PlatformError &) {
        QMetaObject::invokeMethod(this, [this] { emit errorOccurred(QBluetoothDeviceDiscoveryAgent::InputOutputError); },
            Qt::QueuedConnection);
        return;
    }
    m_active = true;
    // For example, with scanTimeMs 40000, finished comes 40 s later unless stop is called first.
    m_scanTimer->start(m_world.scanTimeMs);
    // A scan hears the devices around at once rather than after the radio's
    // next round.
    m_world.radio().advertiseOnce();
}

void SimulatedDeviceDiscoveryAgent::stop()
{
    // Counted even when no scan is running.
    ++m_world.stopsRequested;
    if (!m_active)
        return;
    m_active = false;
    m_scanTimer->stop();
    try {
        // A failure while stopping is ignored; stop always leaves the agent inactive and never
        // emits finished.
        m_watcher->stop();
    } catch (const platform::PlatformError &) {
    }
}

void SimulatedDeviceDiscoveryAgent::finishScan()
{
    // The timeout may already be queued when stop runs; this guard keeps it from emitting finished
    // after a stop.
    if (!m_active)
        return;
    m_active = false;
    try {
        m_watcher->stop();
    } catch (const platform::PlatformError &) {
    }
    emit finished();
}

} // namespace vaxon::sim
