/*
 * Builds one complete ring test setup: a virtual radio carrying one bonded virtual ring that
 * answers the ring protocol, the simulated Bluetooth platform installed globally, and a real
 * scanner, channel and vaxon::Ring on top of them. Construction installs the platform and GATT
 * central and creates the advertisement cache before the scanner, channel and ring exist. The
 * destructor removes the ring, channel and scanner before the cache and platform.
 * AdvertisementFollower records what the ring reports, and nextAdvertisement and connect poll
 * those records with a 30-second limit.
 */
#pragma once

// A vaxon::Ring on the virtual radio: the real scanner and channel over the
// simulated Bluetooth platform, one virtual ring answering with its protocol.
// A follower stands where the ring connector will be: it takes the device's
// reports and hands advertisements to the ring's battery.

#include "advertisementcache.h"
#include "app.h"
#include "host/appscreensaver.h"
#include "host/recordingkeepawake.h"
#include "bluetooth/bluetoothchannel.h"
#include "bluetooth/bluetoothscanner.h"
#include "bluetooth/platform/bluetoothplatform.h"
#include "devices/ringprotocollink.h"
#include "devices/ringprotocolresponder.h"
#include "devices/simulatedbluetoothplatform.h"
#include "devices/simulatedgattcentral.h"
#include "devices/virtualgattserver.h"
#include "devices/virtualradio.h"
#include "ring.h"

#include <QtTest>

#include <memory>

namespace devicestest {

constexpr quint64 kRingAddress = 0xC0FE00000001ull;

// Its ring pointer must be set before the first advertisement arrives, because device_advertise
// calls through it.
class AdvertisementFollower : public QObject, public vaxon::DeviceObserver
{
public:
    vaxon::Ring *ring = nullptr;
    // Every advertisement in arrival order. nextAdvertisement compares its size and connect uses
    // its last entry.
    QList<Advertisement> advertisements;
    // Connection states in the order the ring reported them.
    QList<ConnectionTypes::State> connections;

    void device_powerStateChanged(vaxon::Device::PowerState) override {}
    void device_connectionChanged(const Connection &c) override { connections << c.state(); }
    void device_error(const Error &) override {}
    void device_advertise(const Advertisement &a) override
    {
        advertisements << a;
        ring->battery()->advertisementReceived(a);
    }
    void device_response(const Response &) override {}
};

// Declaration order matters: platform refers to radio and app to screenSaver, so each must follow
// what it uses. The remaining members are destroyed in reverse order after the destructor body has
// run.
struct RingWorld
{
    vaxon::sim::VirtualRadio radio;
    vaxon::sim::SimulatedBluetoothPlatform platform{radio};
    vaxon::sim::VirtualRing *virtualRing = nullptr;
    vaxon::sim::VirtualGattServer *server = nullptr;
    vaxon::sim::RingProtocolResponder responder;
    AppScreenSaver screenSaver{std::make_unique<RecordingKeepAwake>()};
    App app{screenSaver};
    std::unique_ptr<BluetoothScanner> scanner;
    std::unique_ptr<BluetoothChannel> channel;
    std::unique_ptr<vaxon::Ring> ring;
    AdvertisementFollower follower;

    RingWorld()
    {
        // Installed globally before the scanner and channel are created, and uninstalled last in
        // the destructor.
        vaxon::platform::BluetoothPlatform::install(&platform);
        vaxon::sim::SimulatedGattCentral::install();
        AdvertisementCache::createInstance();
        radio.setAdvertisingInterval(20);
        virtualRing = radio.addDevice<vaxon::sim::VirtualRing>(QStringLiteral("XJ3-0001"), kRingAddress);
        virtualRing->setBonded(true);
        server = vaxon::sim::attachRingProtocol(*virtualRing, responder);
        // The ring-log tests name this serial in their expectations.
        vaxon::sim::setRingSerial(*server, responder, QStringLiteral("VX0001"));
        scanner = std::make_unique<BluetoothScanner>();
        channel = std::make_unique<BluetoothChannel>();
        ring = std::make_unique<vaxon::Ring>(app, *scanner, *channel, 0);
        follower.ring = ring.get();
        // Registered only after follower.ring is set, so the first report already finds a ring.
        ring->setDeviceObserver(&follower);
    }

    ~RingWorld()
    {
        // Torn down in reverse order of creation, before the cache and platform they were built
        // over are removed.
        ring.reset();
        channel.reset();
        scanner.reset();
        AdvertisementCache::destroyInstance();
        vaxon::platform::BluetoothPlatform::install(nullptr);
    }

    // Scans until the ring's next advertisement has reached the battery.
    bool nextAdvertisement()
    {
        // The count is taken first so that an advertisement received earlier cannot satisfy the
        // wait.
        const qsizetype seen = follower.advertisements.size();
        ring->powerOn();
        return QTest::qWaitFor([&] { return follower.advertisements.size() > seen; }, 30000);
    }

    bool connect()
    {
        if (!nextAdvertisement())
            return false;
        // Connects to the most recent advertisement. The result is true only if the connection
        // reports itself connected within 30 s.
        ring->connect(follower.advertisements.last(), vaxon::VaxonServiceClass::Vaxon);
        return QTest::qWaitFor([&] { return ring->connection().isConnected(); }, 30000);
    }
};

} // namespace devicestest
