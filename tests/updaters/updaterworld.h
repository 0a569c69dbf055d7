/*
 * Sets up a test world for the STM32 bootloader updater. A virtual radio holds a bonded ring that
 * carries the ring protocol and an update bootloader over a flash holding the given bootloader and
 * application images. The app's scanner, channel, device manager and ring model are built on top,
 * along with one shared updater that uses shortened delays. The constructor makes process-wide
 * installs (Bluetooth platform, GATT central, advertisement cache, pin prompt), and the destructor
 * removes them after tearing down the app objects. Tests call start, wait with finished for
 * Success or Failure, then read the states, progress and errors recorded from the updater's
 * signals.
 */
#pragma once

// The bootloader uploader's world: the real scanner, channel, ring model,
// device registry and application on the virtual radio, a paired virtual
// ring with its protocol, its update bootloader and flash, and the simulated
// device scan. The updater's waits are shortened; the pacing rules are not.

#include <QtTest>

#include "advertisementcache.h"
#include "app.h"
#include "bluetooth/bluetoothchannel.h"
#include "bluetooth/bluetoothscanner.h"
#include "bluetooth/pairing.h"
#include "bluetooth/platform/bluetoothplatform.h"
#include "components/firmwareupdaterstm32.h"
#include "connectors/taskconnectors.h"
#include "protocol/requests.h"
#include "devicemanager.h"
#include "devices/ringprotocollink.h"
#include "devices/ringprotocolresponder.h"
#include "devices/simulatedbluetoothplatform.h"
#include "devices/simulateddevicediscovery.h"
#include "devices/simulatedgattcentral.h"
#include "devices/virtualgattserver.h"
#include "devices/virtualradio.h"
#include "devices/virtualupdatebootloader.h"
#include "fixtures/firmwarefixtures.h"
#include "host/screensaver.h"
#include "logcapture.h"
#include "ring.h"
#include "settings.h"

#include <memory>

namespace updatertest {

namespace fx = vaxon::sim::fixtures;

// Both lock hooks do nothing, so the app's screen-saver handling has no effect in tests.
class QuietScreenSaver : public ScreenSaver
{
protected:
    void onLastUnlock() override {}
    void onFirstLock() override {}
};

// The seed joins the version number and the kind byte, e.g. 6.4.0 gives the text "640". totalSize
// includes the header, so the filler is totalSize minus ImageHeaderSize bytes.
inline QByteArray image(fx::ImageKind kind, int major, int minor, int revision, int totalSize = 5000)
{
    fx::ImageInfo info;
    info.kind = kind;
    info.major = major;
    info.minor = minor;
    info.revision = revision;
    const QByteArray seed = QByteArray::number(major * 100 + minor * 10 + revision) + char(kind);
    info.payload = fx::fillerBytes(seed, totalSize - fx::ImageHeaderSize);
    return fx::makeImage(info);
}
inline QByteArray firmware(int major, int minor, int revision, int size = 5000)
{
    return image(fx::ImageKind::Firmware, major, minor, revision, size);
}
inline QByteArray bootloader(int major, int minor, int revision)
{
    return image(fx::ImageKind::Bootloader, major, minor, revision, 4000);
}
inline FirmwareMeta meta(const char *version)
{
    return FirmwareMeta(7, vaxon::SemanticVersion(QByteArray(version)));
}

// Only these waits are shortened (tens of milliseconds for pauses, 4 to 15 s for the bounds);
// every other Delays field keeps its default.
inline FirmwareUpdaterSTM32::Delays shortDelays()
{
    FirmwareUpdaterSTM32::Delays d;
    d.retryIntervalMs = 400;
    d.connectionErrorRetryMs = 300;
    d.rebootQueueMs = 50;
    d.rebootSearchMs = 50;
    d.expectedDisconnectMs = 60;
    d.rescanMs = 100;
    d.rebootConfirmMs = 4000;
    d.confirmationBoundMs = 4000;
    d.eraseDropBoundMs = 6000;
    d.ringSearchBoundMs = 15000;
    return d;
}

struct World
{
    // The ring's radio address; its name "XJ3-0001" is what the tests use to reach it.
    static constexpr quint64 RingAddress = 0xC0FE00000001ull;

    vaxon::sim::VirtualRadio radio;
    vaxon::sim::SimulatedBluetoothPlatform platform{radio};
    vaxon::sim::SimulatedDeviceDiscovery discovery{radio};
    vaxon::sim::RingProtocolResponder responder;
    vaxon::sim::VirtualRing *ring = nullptr;
    vaxon::sim::VirtualGattServer *server = nullptr;
    vaxon::sim::VirtualUpdateBootloader *bootloader = nullptr;
    std::unique_ptr<BluetoothScanner> scanner;
    std::unique_ptr<BluetoothChannel> channel;
    QuietScreenSaver saver;
    App app{saver};
    std::unique_ptr<DeviceManager> devices;
    std::unique_ptr<vaxon::Ring> model;
    std::shared_ptr<FirmwareUpdaterSTM32> updater;
    QList<FirmwareUpdaterSTM32::UpdateState> states;
    QList<float> progress;
    QList<Error> errors;

    explicit World(const QByteArray &bootloaderImage = updatertest::bootloader(2, 2, 0),
                   const QByteArray &application = firmware(6, 4, 0))
    {
        // The platform and GATT central are installed before any scanner or channel exists, so
        // those pick up the simulated ones.
        vaxon::platform::BluetoothPlatform::install(&platform);
        vaxon::sim::SimulatedGattCentral::install();
        AdvertisementCache::createInstance();
        // An interval of 0 is set before the app objects are built, so the model starts under that
        // setting.
        Settings::instance()->setKeepAliveInterval(0);
        radio.setAdvertisingInterval(20);
        discovery.scanTimeMs = 1500;
        ring = radio.addDevice<vaxon::sim::VirtualRing>(QStringLiteral("XJ3-0001"), RingAddress);
        // The ring is bonded and the model carries its bond address, so the updater treats it as
        // an already paired ring.
        ring->setBonded(true);
        server = vaxon::sim::attachRingProtocol(*ring, responder);
        vaxon::sim::VirtualFlash flash;
        flash.bootloader = bootloaderImage;
        flash.application = application;
        bootloader = vaxon::sim::VirtualUpdateBootloader::attachTo(*ring, responder, flash);
        // The bootloader restarts after 100 ms, matching the shortened reboot waits.
        bootloader->restartMs = 100;
        scanner = std::make_unique<BluetoothScanner>();
        channel = std::make_unique<BluetoothChannel>();
        devices = std::make_unique<DeviceManager>(app, *scanner, *channel);
        app.setDeviceManager(devices.get());
        model = std::make_unique<vaxon::Ring>(app, *scanner, *channel, 0);
        app.setPairState(App::Paired);
        model->setBondAddress(ringAddress());
        // Pairing prompts are answered with the ring's own pin; the destructor clears this hook.
        winrt_ble::setPinPrompt([this] { return std::optional<QString>(ring->pin()); });

        updater = std::make_shared<FirmwareUpdaterSTM32>();
        updater->construct();
        updater->setTargetRing(model.get());
        updater->setDelays(shortDelays());
        // Each signal appends the updater's current value, so states and progress list every
        // change in order.
        QObject::connect(updater.get(), &FirmwareUpdaterInterface::updateStateChanged, updater.get(),
            [this] { states << updater->updateState(); });
        QObject::connect(updater.get(), &FirmwareUpdaterInterface::updateProgressChanged, updater.get(),
            [this] { progress << updater->updateProgress(); });
        QObject::connect(updater.get(), &FirmwareUpdaterInterface::errorOccured, updater.get(),
            [this](const Error &error) { errors << error; });
    }

    ~World()
    {
        // The update is reset first so none of its work runs while the objects it uses are
        // destroyed. The rest go roughly in reverse order of construction, with the process-wide
        // installs last.
        updater->resetUpdate();
        updater.reset();
        winrt_ble::setPinPrompt({});
        model.reset();
        app.setDeviceManager(nullptr);
        devices.reset();
        channel.reset();
        scanner.reset();
        AdvertisementCache::destroyInstance();
        vaxon::platform::BluetoothPlatform::install(nullptr);
        vaxon::platform::GattCentral::setFactory({});
    }

    vaxon::Address ringAddress() const { return vaxon::Address(ring->name(), server->deviceInfo()); }

    void start(const QByteArray &bytes, const char *version)
    {
        updater->startUpdate(ringAddress(), FirmwareImage(bytes), meta(version));
    }

    // Polls until the state is Success or Failure, returning false if neither comes within ms.
    bool finished(int ms = 60000)
    {
        return QTest::qWaitFor([this] {
            return updater->updateState() == FirmwareUpdaterInterface::Success
                || updater->updateState() == FirmwareUpdaterInterface::Failure;
        }, ms);
    }

    QString firstError() const { return errors.isEmpty() ? QString() : errors.first().text(); }
};

} // namespace updatertest
