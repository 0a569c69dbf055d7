// A 300 KB firmware image through the bootloader uploader into the virtual
// ring: the time from the first chunk on the second link to the final
// command, plain (one 182-byte chunk per 10 ms) and acknowledged (the ring
// needs 20 ms per window of 20 chunks, the uploader waits 1 ms more). The
// counters give the pacing rule's time, (n-1) x 10 ms and windows x 21 ms,
// and the measured time as a share of it.
#include "advertisementcache.h"
#include "app.h"
#include "bluetooth/bluetoothchannel.h"
#include "bluetooth/bluetoothscanner.h"
#include "bluetooth/pairing.h"
#include "bluetooth/platform/bluetoothplatform.h"
#include "components/firmwareupdaterstm32.h"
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
#include "logging.h"
#include "ring.h"
#include "settings.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <spdlog/sinks/null_sink.h>

namespace {

namespace fx = vaxon::sim::fixtures;

// Both lock hooks are empty: App needs a ScreenSaver, and the one given here reacts to nothing.
class QuietScreenSaver : public ScreenSaver
{
protected:
    void onLastUnlock() override {}
    void onFirstLock() override {}
};

// The payload's filler is seeded with the version digits (6, 5, 0 gives "650") and is sized as
// size less the header size, so size stands for the whole image.
QByteArray makeImage(fx::ImageKind kind, int major, int minor, int revision, int size)
{
    fx::ImageInfo info;
    info.kind = kind;
    info.major = major;
    info.minor = minor;
    info.revision = revision;
    info.payload = fx::fillerBytes(QByteArray::number(major * 100 + minor * 10 + revision), size - fx::ImageHeaderSize);
    return fx::makeImage(info);
}

// seconds is the span from the first data write to the final command, taken from the bootloader's
// own timestamps; writes and seconds are filled only when ok.
struct Transfer
{
    double seconds = 0;
    int writes = 0;
    bool ok = false;
};

// Each call builds its own radio, ring, bootloader and application objects, runs one update to its
// end, and removes the global installs again, so iterations share no state.
Transfer runSession(bool acknowledged)
{
    vaxon::sim::VirtualRadio radio;
    vaxon::sim::SimulatedBluetoothPlatform platform{radio};
    vaxon::sim::SimulatedDeviceDiscovery discovery{radio};
    vaxon::sim::RingProtocolResponder responder;
    vaxon::platform::BluetoothPlatform::install(&platform);
    vaxon::sim::SimulatedGattCentral::install();
    AdvertisementCache::createInstance();
    Settings::instance()->setKeepAliveInterval(0);
    radio.setAdvertisingInterval(20);
    auto *ring = radio.addDevice<vaxon::sim::VirtualRing>(QStringLiteral("XJ3-0001"), 0xC0FE00000001ull);
    ring->setBonded(true);
    auto *server = vaxon::sim::attachRingProtocol(*ring, responder);
    vaxon::sim::VirtualFlash flash;
    // The plain and acknowledged runs differ only in this bootloader image's version: 2.2.0 for
    // acknowledged, 2.1.9 for plain; every other setting below is the same for both.
    flash.bootloader = makeImage(fx::ImageKind::Bootloader, 2, acknowledged ? 2 : 1, acknowledged ? 0 : 9, 4000);
    flash.application = makeImage(fx::ImageKind::Firmware, 6, 4, 0, 5000);
    auto *bootloader = vaxon::sim::VirtualUpdateBootloader::attachTo(*ring, responder, flash);
    // 20 ms of programming per window of chunks, acknowledged once per window; with the uploader's
    // extra 1 ms this gives the 21 ms per window that transfer() uses as its rule.
    bootloader->restartMs = 100;
    bootloader->ackStyle = vaxon::sim::VirtualUpdateBootloader::AckStyle::PerWindow;
    bootloader->programmingMsPerWindow = 20;

    // The user types the PIN the ring shows when the system pairs with it.
    winrt_ble::setPinPrompt([ring] { return std::optional<QString>(ring->pin()); });
    Transfer result;
    {
        QuietScreenSaver saver;
        App app{saver};
        BluetoothScanner scanner;
        BluetoothChannel channel;
        DeviceManager devices(app, scanner, channel);
        app.setDeviceManager(&devices);
        {
            vaxon::Ring model(app, scanner, channel, 0);
            app.setPairState(App::Paired);
            model.setBondAddress(vaxon::Address(ring->name(), server->deviceInfo()));
            auto updater = std::make_shared<FirmwareUpdaterSTM32>();
            updater->construct();
            updater->setTargetRing(&model);
            // Short reboot, disconnect and rescan delays keep the phases around the transfer
            // brief; they fall outside the measured span, which starts at the first data write.
            FirmwareUpdaterSTM32::Delays delays;
            delays.rebootQueueMs = delays.rebootSearchMs = 50;
            delays.expectedDisconnectMs = 60;
            delays.rescanMs = 100;
            updater->setDelays(delays);
            const QByteArray image = makeImage(fx::ImageKind::Firmware, 6, 5, 0, 300 * 1024);
            updater->startUpdate(vaxon::Address(ring->name(), server->deviceInfo()), FirmwareImage(image),
                FirmwareMeta(1, vaxon::SemanticVersion("6.5.0")));
            // Events are pumped in 5 ms slices until the update succeeds or fails, for two minutes
            // at most; on timeout the state is neither, and ok comes out false.
            QElapsedTimer limit;
            limit.start();
            while (limit.elapsed() < 120000 && updater->updateState() != FirmwareUpdaterInterface::Success
                   && updater->updateState() != FirmwareUpdaterInterface::Failure)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            const auto writes = bootloader->dataWrites();
            // A run counts only when the updater reports success, at least one data write was seen
            // and the flashed application equals the sent image byte for byte.
            result.ok = updater->updateState() == FirmwareUpdaterInterface::Success && !writes.isEmpty()
                && bootloader->flash().application == image;
            if (result.ok) {
                result.writes = writes.size();
                // Timestamps are in nanoseconds; dividing by 1e9 gives the seconds that
                // SetIterationTime expects.
                result.seconds = double(bootloader->finalCommandAtNs() - writes.first().atNs) / 1e9;
            }
            // Reset while the ring model it targets still exists; the model goes at the end of
            // this block.
            updater->resetUpdate();
        }
        // Unhooked before the device manager is destroyed at the end of this block, so app keeps
        // no pointer to it.
        app.setDeviceManager(nullptr);
    }
    // The PIN prompt, cache, platform and GATT factory are globals: cleared here so the next
    // session installs its own.
    winrt_ble::setPinPrompt({});
    AdvertisementCache::destroyInstance();
    vaxon::platform::BluetoothPlatform::install(nullptr);
    vaxon::platform::GattCentral::setFactory({});
    return result;
}

// One failed session ends the whole benchmark with an error instead of reporting a time.
void transfer(benchmark::State &state, bool acknowledged)
{
    for (auto _ : state) {
        const Transfer t = runSession(acknowledged);
        if (!t.ok) {
            state.SkipWithError("the session did not complete");
            return;
        }
        state.SetIterationTime(t.seconds);
        // A worked case: 1688 writes give (1688 + 19) / 20 = 85 windows, so 85 x 21 = 1785 ms
        // acknowledged, or 1687 x 10 = 16870 ms plain; share_of_rule is measured over that.
        const double ruleMs = acknowledged ? double((t.writes + 19) / 20) * 21.0 : double(t.writes - 1) * 10.0;
        state.counters["writes"] = t.writes;
        state.counters["rule_ms"] = ruleMs;
        state.counters["measured_ms"] = t.seconds * 1000.0;
        state.counters["share_of_rule"] = t.seconds * 1000.0 / ruleMs;
    }
}

void BM_PlainTransfer300KB(benchmark::State &state)
{
    transfer(state, false);
}
void BM_AcknowledgedTransfer300KB(benchmark::State &state)
{
    transfer(state, true);
}

// UseManualTime reports the time from SetIterationTime, so the set-up and tear-down of each
// session are left out; three full sessions per benchmark.
BENCHMARK(BM_PlainTransfer300KB)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AcknowledgedTransfer300KB)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // Set before the application exists: offscreen needs no display, and the temporary HOME and
    // XDG folders keep the settings and data the session writes out of the user's own, and are
    // removed when home goes out of scope.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/data")).toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toLocal8Bit());
    qputenv("XDG_CACHE_HOME", (home.path() + QStringLiteral("/cache")).toLocal8Bit());
    QApplication app(argc, argv);
    // These names decide where QSettings stores its file, inside the temporary config folder.
    QCoreApplication::setOrganizationName(QStringLiteral("VaxonBench"));
    QCoreApplication::setApplicationName(QStringLiteral("bench_bootloadertransfer"));
    // Logging is sent to a null sink unless VAXON_BENCH_LOG is set, so log output does not slow
    // the timed path.
    if (!qEnvironmentVariableIsSet("VAXON_BENCH_LOG"))
        spdlog::set_default_logger(std::make_shared<spdlog::logger>("bench", std::make_shared<spdlog::sinks::null_sink_mt>()));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
