#pragma once

// The connectors' world: the real scanner, channel, codec and device on the
// virtual radio, a virtual ring answering with its protocol, and a stand-in
// for the ring model and the application (what ConnectorRing asks of them).

#include <QtTest>

#include "advertisementcache.h"
#include "app.h"
#include "host/screensaver.h"
#include "bluetooth/bluetoothchannel.h"
#include "bluetooth/bluetoothscanner.h"
#include "bluetooth/pairing.h"
#include "bluetooth/platform/bluetoothplatform.h"
#include "connectorring.h"
#include "device/device.h"
#include "devices/ringprotocollink.h"
#include "devices/ringprotocolresponder.h"
#include "devices/simulatedbluetoothplatform.h"
#include "devices/simulatedgattcentral.h"
#include "devices/virtualgattserver.h"
#include "devices/virtualradio.h"
#include "ringconnector.h"
#include "settings.h"

#include <atomic>
#include <memory>
#include <mutex>

namespace connectortest {

// The device side of a ring model: the properties the device reads by name,
// and the Device Information strings it reports.
class StandInRing : public vaxon::Device
{
    Q_OBJECT
    Q_PROPERTY(bool isPaired MEMBER paired)
    Q_PROPERTY(int xjVersion READ xjVersion WRITE setXjVersion BINDABLE bindableXjVersion)
public:
    StandInRing(Scanner &scanner, Channel &channel)
        : vaxon::Device(scanner, channel)
    {
        setSoftwareRevisionCallback([this](const QByteArray &text) { apiVersion = vaxon::SemanticVersion(text); });
        setFirmwareRevisionCallback([this](const QByteArray &text) { firmwareRevision = text; });
        setSerialNumberCallback([this](const QByteArray &text) { serialNumber = QString::fromUtf8(text); });
    }
    using vaxon::Device::codec;

    int xjVersion() const { return m_xj.value(); }
    void setXjVersion(int xj) { m_xj = xj; }
    QBindable<int> bindableXjVersion() { return &m_xj; }

    bool paired = false;
    vaxon::SemanticVersion apiVersion;
    QByteArray firmwareRevision;
    QString serialNumber;

private:
    Q_OBJECT_BINDABLE_PROPERTY_WITH_ARGS(StandInRing, int, m_xj, 3)
};

// The ring model and the application as a connector sees them.
class StandInConnectorRing : public ConnectorRing
{
public:
    explicit StandInConnectorRing(StandInRing *ring)
        : m_ring(ring)
    {
    }

    vaxon::Device *device() const override { return m_ring.data(); }
    int deviceIndex() const override { return index; }
    vaxon::Address bondAddress() const override { return bond; }
    void setBondAddress(const vaxon::Address &address) override
    {
        bond = address;
        ++bondWrites;
    }
    void saveState() override { ++saves; }
    QBindable<int> bindableXjVersion() override
    {
        return m_ring ? m_ring->bindableXjVersion() : QBindable<int>(&m_noXj);
    }
    vaxon::SemanticVersion apiVersion() const override { return m_ring ? m_ring->apiVersion : vaxon::SemanticVersion(); }
    QString serialNumber() const override { return m_ring ? m_ring->serialNumber : QString(); }
    QByteArray firmwareRevision() const override { return m_ring ? m_ring->firmwareRevision : QByteArray(); }
    void setPairingTs(const QString &ts) override { pairingTs = ts; }
    bool isAppPaired() const override { return appPaired; }
    QList<PairedRing> pairedRings() const override { return paired; }
    void giveToBattery(QObject *ring, const Advertisement &advertisement) override
    {
        batteryDeliveries.append({ring, advertisement});
    }

    int index = 0;
    vaxon::Address bond;
    int bondWrites = 0;
    int saves = 0;
    QString pairingTs;
    bool appPaired = false;
    QList<PairedRing> paired;
    QList<QPair<QObject *, Advertisement>> batteryDeliveries;

private:
    QPointer<StandInRing> m_ring;
    QProperty<int> m_noXj{0};
};

// The host's keep-awake switch as a counter; the application object hands
// out its locks.
class CountingScreenSaver : public ScreenSaver
{
protected:
    void onLastUnlock() override {}
    void onFirstLock() override {}
};

struct ScreenSaverSource
{
    CountingScreenSaver saver;
    App app{saver};
};

struct World
{
    static constexpr quint64 RingAddress = 0xC0FE00000001ull;

    vaxon::sim::VirtualRadio radio;
    vaxon::sim::SimulatedBluetoothPlatform platform{radio};
    vaxon::sim::RingProtocolResponder responder;
    vaxon::sim::VirtualRing *ring = nullptr;
    vaxon::sim::VirtualGattServer *server = nullptr;
    std::unique_ptr<BluetoothScanner> scanner;
    std::unique_ptr<BluetoothChannel> channel;
    std::unique_ptr<StandInRing> device;
    std::shared_ptr<StandInConnectorRing> side;
    std::atomic<int> pinPrompts{0};

    World()
    {
        vaxon::platform::BluetoothPlatform::install(&platform);
        vaxon::sim::SimulatedGattCentral::install();
        AdvertisementCache::createInstance();
        Settings::instance()->setKeepAliveInterval(0);
        radio.setAdvertisingInterval(20);
        ring = radio.addDevice<vaxon::sim::VirtualRing>(QStringLiteral("XJ3-0001"), RingAddress);
        ring->setBonded(true);
        server = vaxon::sim::attachRingProtocol(*ring, responder);
        scanner = std::make_unique<BluetoothScanner>();
        channel = std::make_unique<BluetoothChannel>();
        device = std::make_unique<StandInRing>(*scanner, *channel);
        side = std::make_shared<StandInConnectorRing>(device.get());
        // The user types the PIN the ring shows when the system pairs with it.
        winrt_ble::setPinPrompt([this] {
            ++pinPrompts;
            return std::optional<QString>(ring->pin());
        });
    }

    ~World()
    {
        winrt_ble::setPinPrompt({});
        device.reset();
        channel.reset();
        scanner.reset();
        AdvertisementCache::destroyInstance();
        vaxon::platform::BluetoothPlatform::install(nullptr);
    }

    template<typename Connector>
    std::shared_ptr<Connector> make()
    {
        auto connector = std::make_shared<Connector>(side);
        connector->baseConstruct();
        return connector;
    }

    // The address a scanner reports for the virtual ring.
    vaxon::Address ringAddress() const
    {
        return vaxon::Address(ring->name(), server->deviceInfo());
    }

    static bool waitForState(RingConnector &connector, RingConnector::ConnectorState state, int ms = 5000)
    {
        return QTest::qWaitFor([&] { return connector.connectorState() == state; }, ms);
    }
};

// Fires a running single-shot timer of the connector now.
inline bool fireTimer(QObject &owner, const char *name)
{
    auto *timer = owner.findChild<QTimer *>(QString::fromLatin1(name));
    if (!timer || !timer->isActive())
        return false;
    timer->start(0);
    return true;
}

} // namespace connectortest
