#pragma once

// The device scan of the platform layer on the virtual radio: every
// advertisement heard during the scan time becomes one deviceDiscovered on
// the thread that made the agent, with the advertiser's name, address, RSSI,
// services and manufacturer data. Faults on demand and counters of what the
// scanners asked for.

#include "bluetooth/platform/devicediscoveryagent.h"

#include <QBluetoothDeviceDiscoveryAgent>
#include <QPointer>

#include <memory>
#include <optional>

class QTimer;

namespace vaxon::platform {
struct ReceivedAdvertisement;
}

namespace vaxon::sim {

class VirtualRadio;
class SimulatedAdvertisementWatcher;

// Installs the simulated scan process-wide while it lives.
class SimulatedDeviceDiscovery
{
public:
    explicit SimulatedDeviceDiscovery(VirtualRadio &radio);
    ~SimulatedDeviceDiscovery();
    SimulatedDeviceDiscovery(const SimulatedDeviceDiscovery &) = delete;
    SimulatedDeviceDiscovery &operator=(const SimulatedDeviceDiscovery &) = delete;

    VirtualRadio &radio() const { return m_radio; }

    // How long one scan runs before finished (the stack's default is 40 s).
    int scanTimeMs = 40000;
    // The next start fails with this error instead of scanning.
    std::optional<QBluetoothDeviceDiscoveryAgent::Error> failNextStart;

    // --- record ---
    int startsRequested = 0;
    int stopsRequested = 0;
    int agentsMade = 0;

    // The device info a scan reports for one advertisement.
    static QBluetoothDeviceInfo deviceInfoOf(const platform::ReceivedAdvertisement &event);

private:
    VirtualRadio &m_radio;
};

class SimulatedDeviceDiscoveryAgent : public platform::DeviceDiscoveryAgent
{
    Q_OBJECT
public:
    SimulatedDeviceDiscoveryAgent(SimulatedDeviceDiscovery &world, QObject *parent);
    ~SimulatedDeviceDiscoveryAgent() override;

    void start() override;
    void stop() override;
    bool isActive() const override { return m_active; }

private:
    void finishScan();

    SimulatedDeviceDiscovery &m_world;
    std::unique_ptr<SimulatedAdvertisementWatcher> m_watcher;
    QTimer *m_scanTimer;
    bool m_active = false;
};

} // namespace vaxon::sim
