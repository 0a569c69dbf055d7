#pragma once

// The connectors' world: the real scanner, channel, codec, ring model,
// device registry and application on the virtual radio, with a virtual ring
// answering with its protocol.

#include <QtTest>

#include "advertisementcache.h"
#include "app.h"
#include "host/screensaver.h"
#include "bluetooth/bluetoothchannel.h"
#include "bluetooth/bluetoothscanner.h"
#include "bluetooth/pairing.h"
#include "bluetooth/platform/bluetoothplatform.h"
#include "devicemanager.h"
#include "devices/ringprotocollink.h"
#include "devices/ringprotocolresponder.h"
#include "devices/simulatedbluetoothplatform.h"
#include "devices/simulatedgattcentral.h"
#include "devices/virtualgattserver.h"
#include "devices/virtualradio.h"
#include "idlelinks.h"
#include "ring.h"
#include "ringconnector.h"
#include "settings.h"

#include <atomic>
#include <memory>
#include <mutex>

namespace connectortest {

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

// A connector whose ring model is destroyed right after the connector was
// made: flows end at once, the connector's own choices can still be read.
struct RingLeftBehind
{
    CountingScreenSaver saver;
    App app{saver};
    IdleScanner scanner;
    IdleChannel channel;

    template<typename Connector>
    std::shared_ptr<Connector> make()
    {
        auto ring = std::make_unique<vaxon::Ring>(app, scanner, channel);
        std::shared_ptr<Connector> connector;
        // The base connectors take (ring, app), the task connectors (app, ring).
        if constexpr (std::is_constructible_v<Connector, App &, vaxon::Ring &>)
            connector = std::make_shared<Connector>(app, *ring);
        else
            connector = std::make_shared<Connector>(*ring, app);
        connector->baseConstruct();
        return connector;
    }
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
    CountingScreenSaver saver;
    App app{saver};
    std::unique_ptr<DeviceManager> devices;
    // The connectors' ring: the primary ring model of slot 0.
    std::unique_ptr<vaxon::Ring> model;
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
        devices = std::make_unique<DeviceManager>(app, *scanner, *channel);
        app.setDeviceManager(devices.get());
        model = std::make_unique<vaxon::Ring>(app, *scanner, *channel, 0);
        // The user types the PIN the ring shows when the system pairs with it.
        winrt_ble::setPinPrompt([this] {
            ++pinPrompts;
            return std::optional<QString>(ring->pin());
        });
    }

    ~World()
    {
        winrt_ble::setPinPrompt({});
        model.reset();
        app.setDeviceManager(nullptr);
        devices.reset();
        channel.reset();
        scanner.reset();
        AdvertisementCache::destroyInstance();
        vaxon::platform::BluetoothPlatform::install(nullptr);
    }

    template<typename Connector>
    std::shared_ptr<Connector> make()
    {
        auto connector = std::make_shared<Connector>(app, *model);
        connector->baseConstruct();
        return connector;
    }

    // The application is paired with the virtual ring.
    void pairWithTheRing()
    {
        app.setPairState(App::Paired);
        model->setBondAddress(ringAddress());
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
