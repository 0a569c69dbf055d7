// Command path speed: device-information commands through the codec, the
// channel's framing and the virtual link to the virtual ring's protocol, with
// no added latency; and the framing throughput of the largest frameable payload.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include "advertisementcache.h"
#include "bluetooth/bluetoothchannel.h"
#include "bluetooth/platform/bluetoothplatform.h"
#include "codec.h"
#include "controlleridinternal.h"
#include "devices/ringprotocollink.h"
#include "devices/ringprotocolresponder.h"
#include "devices/simulatedbluetoothplatform.h"
#include "devices/simulatedgattcentral.h"
#include "devices/virtualgattserver.h"
#include "devices/virtualradio.h"
#include "protocol/requests.h"
#include "settings.h"

using namespace vaxon::sim;

namespace {

// Counts responses and records whether the codec opened without an error; a pairing request is
// answered at once with no error, so opening never waits on a user.
class Sink : public QObject, public ICodecObserver
{
public:
    int responses = 0;
    bool opened = false;
    void codec_opened(const std::optional<Error> &error) override { opened = !error; }
    void codec_response(const Response &) override { ++responses; }
    void codec_closed() override {}
    void codec_error(const Error &) override {}
    void codec_softwareRevisionDiscovered(const QByteArray &) override {}
    void codec_firmwareRevisionDiscovered(const QByteArray &) override {}
    void codec_serialNumberDiscovered(const QByteArray &) override {}
    void codec_requestDevicePair(const vaxon::Address &, std::function<void(const std::optional<Error> &)> done) override
    {
        done(std::nullopt);
    }
};

// Members are built in declaration order: the radio before the platform that refers to it, and the
// channel before the codec that is pointed at it.
struct Link
{
    VirtualRadio radio;
    SimulatedBluetoothPlatform platform{radio};
    VirtualRing *ring = nullptr;
    VirtualGattServer *server = nullptr;
    RingProtocolResponder responder;
    BluetoothChannel channel;
    Codec codec;
    Sink sink;

    // Opening is waited on for up to 5 s; on timeout sink.opened stays false, which each benchmark
    // checks before timing.
    Link()
    {
        vaxon::platform::BluetoothPlatform::install(&platform);
        SimulatedGattCentral::install();
        Settings::instance()->setKeepAliveInterval(0);
        radio.setAdvertisingInterval(0);
        ring = radio.addDevice<VirtualRing>(QStringLiteral("XJ3-0001"), 0xC0FE00000001ull);
        server = VirtualGattServer::attachTo(ring);
        attachRingProtocol(*server, responder);
        codec.setChannel(&channel);
        codec.setCodecObserver(&sink);
        codec.open(vaxon::Address(QStringLiteral("XJ3-0001"), server->deviceInfo()), vaxon::VaxonServiceClass::Vaxon);
        QElapsedTimer waited;
        waited.start();
        while (!sink.opened && waited.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }

    // The destructor's body runs before the members are destroyed, so the global platform is
    // uninstalled while the platform object still exists.
    ~Link() { vaxon::platform::BluetoothPlatform::install(nullptr); }
};

void BM_DeviceInfoCommands(benchmark::State &state)
{
    Link link;
    if (!link.sink.opened) {
        state.SkipWithError("virtual link did not open");
        return;
    }
    const auto request = dravik::protocol::device_info::buildGetInfoRequest();
    for (auto _ : state) {
        // Each iteration is one full round trip: it waits for exactly one more response, without a
        // time limit.
        const int before = link.sink.responses;
        link.codec.execute(Command(Constants::ControllerIdInternal::Unknown, 0, request, 45));
        while (link.sink.responses == before)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    // One item per command, so the items-per-second figure is commands per second.
    state.SetItemsProcessed(state.iterations());
    link.responder.clearRecord();
}
// 1000 commands per repetition, five repetitions, and only their mean, median and spread are
// reported.
BENCHMARK(BM_DeviceInfoCommands)->Iterations(1000)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);

// The largest payload the 4-byte header can frame (its length field is 16 bits).
void BM_FramedPayload(benchmark::State &state)
{
    Link link;
    if (!link.sink.opened) {
        state.SkipWithError("virtual link did not open");
        return;
    }
    // The handler answers nothing, so the server only records frames and each iteration waits for
    // one more recorded frame.
    link.server->setRequestHandler([](const QByteArray &) { return std::nullopt; });
    const QByteArray payload(65535, '\x5a');
    for (auto _ : state) {
        const auto before = link.server->frames().size();
        link.channel.write(payload);
        while (link.server->frames().size() == before)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    // 65535 bytes per iteration: 20 iterations count as 1,310,700 bytes.
    state.SetBytesProcessed(state.iterations() * payload.size());
}
BENCHMARK(BM_FramedPayload)->Iterations(20)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // Set before the application is made, so no display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
