// Listing the passkeys of R relying parties with C passkeys each: through the
// credential enumerator (scanner, FIDO-over-BLE channel, virtual ring with no
// link latency), through the passkey manager's FIDO GATT back end (state
// query, then the FIDO link over the simulated central), and through
// python3-fido2's CredentialManagement on the same virtual authenticator.
// Counters: the CTAP exchanges of one listing.

#include "../tests/connectors/connectorworld.h"

#include "credentialmanager_impl.h"
#include "credentialmanager_winrt.h"
#include "devices/simulatedfidogattlink.h"
#include "devices/fidoauthenticatorhandler.h"
#include "devices/rawctapsocket.h"
#include "devices/virtualauthenticator.h"
#include "devices/virtualfidoservice.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBluetoothAddress>
#include <QEventLoop>
#include <QProcess>

namespace {

QString client()
{
    // The path is joined at compile time from the VAXON_SOURCE_DIR macro, so the script is always
    // looked up in the source tree, not beside the binary.
    return QStringLiteral(VAXON_SOURCE_DIR "/tests/fido/ctap_client.py");
}

// Runs the ctap_client.py script with the given arguments and blocks in a local event loop until
// it exits, then returns everything it wrote to standard output.
QByteArray runPython(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("/usr/bin/python3"), QStringList { client() } + arguments);
    process.waitForStarted();
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    // If the script has already exited, its finished signal was emitted before the connection was
    // made, and an unguarded exec would never return.
    if (process.state() != QProcess::NotRunning)
        loop.exec();
    return process.readAllStandardOutput();
}

// Sets up one virtual authenticator that the benchmarks reach by two routes: the world's FIDO
// server forwards to it through handler, and the Python client talks to it over raw's local port.
struct Grid
{
    connectortest::World world;
    vaxon::sim::VirtualAuthenticator authenticator;
    // handler and raw take the authenticator in their initialisers, so they must be declared after
    // it, because members are built in declaration order.
    vaxon::sim::FidoAuthenticatorHandler handler { &authenticator };
    vaxon::sim::RawCtapSocket raw { authenticator };
    std::shared_ptr<CredentialEnumerator> enumerator;

    Grid(int rps, int creds)
    {
        authenticator.setApproveAtOnce(true);
        world.ring->setAuthenticated(true);
        world.server->fido()->setHandler(&handler);
        world.pairWithTheRing();
        raw.listen();
        // The Python client fills the authenticator with rps relying parties of creds passkeys
        // each before the enumerator exists, so every listing sees the same stored grid.
        runPython({ QString::number(raw.port()), QStringLiteral("grid"), QString::number(rps), QString::number(creds) });
        enumerator = std::make_shared<CredentialEnumerator>(world.model.get(), &world.app, world.scanner.get());
    }
    // Releasing the enumerator first and then running pending deferred deletions lets those
    // objects go before world and the authenticator are destroyed.
    ~Grid()
    {
        enumerator.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Returns the number of credentials listed, or -1 when enumerationFailed fires. Both
    // connections are removed afterwards, so a later call never reaches lambdas bound to this
    // call's dead locals.
    int listOnce()
    {
        int found = -1;
        QEventLoop loop;
        const auto done = QObject::connect(enumerator.get(), &CredentialEnumerator::enumerationComplete, &loop,
            [&](const QList<CredentialInfo> &list) {
                found = int(list.size());
                loop.quit();
            });
        const auto failed = QObject::connect(
            enumerator.get(), &CredentialEnumerator::enumerationFailed, &loop, [&] { loop.quit(); });
        enumerator->startListing();
        loop.exec();
        QObject::disconnect(done);
        QObject::disconnect(failed);
        return found;
    }
};

void BM_EnumeratorListing(benchmark::State &state)
{
    const int rps = int(state.range(0)), creds = int(state.range(1));
    Grid grid(rps, creds);
    int exchanges = 0;
    for (auto _ : state) {
        // Clearing the record makes messages() count only this listing's CTAP exchanges. The
        // counter reports the last iteration's count.
        grid.world.server->fido()->clearRecord();
        // With 4 relying parties of 3 passkeys each, anything other than 12 ends the benchmark.
        if (grid.listOnce() != rps * creds) {
            state.SkipWithError("listing failed");
            return;
        }
        exchanges = int(grid.world.server->fido()->messages().size());
    }
    state.counters["exchanges"] = exchanges;
}

// The passkey manager's back end on the same grid; the ring is found by its
// state query first, as the manager does it.
void BM_BackEndListing(benchmark::State &state)
{
    const int rps = int(state.range(0)), creds = int(state.range(1));
    Grid grid(rps, creds);
    grid.world.ring->setAuthenticated(false);
    grid.world.model->setPairedFromStorage();
    grid.world.model->bluetooth()->setMacAddress(QBluetoothAddress(connectortest::World::RingAddress).toString());
    vaxon::sim::SimulatedFidoGattLink link;
    CredentialManagerWinRT backEnd(grid.world.model.get(), &grid.world.app);
    int exchanges = 0;
    for (auto _ : state) {
        grid.world.server->fido()->clearRecord();
        int found = -1;
        QEventLoop loop;
        const auto done = QObject::connect(&backEnd, &CredentialManagerWinRT::enumerationCompleted, &loop,
            [&](const QList<CredentialInfo> &list) {
                found = int(list.size());
                loop.quit();
            });
        const auto failed
            = QObject::connect(&backEnd, &CredentialManagerWinRT::enumerationFailed, &loop, [&] { loop.quit(); });
        backEnd.startEnumeration();
        // startEnumeration may finish before returning; found is then already set, and entering
        // the loop would wait forever.
        if (found < 0)
            loop.exec();
        QObject::disconnect(done);
        QObject::disconnect(failed);
        // Drops every remaining connection from backEnd's signals, not only the two made above.
        backEnd.disconnect();
        if (found != rps * creds) {
            state.SkipWithError("listing failed");
            return;
        }
        exchanges = int(grid.world.server->fido()->messages().size());
    }
    state.counters["exchanges"] = exchanges;
}

void BM_PythonListing(benchmark::State &state)
{
    const int rps = int(state.range(0)), creds = int(state.range(1));
    Grid grid(rps, creds);
    // python3-fido2 times its own listings; the process start stays out.
    double milliseconds = 0;
    int exchanges = 0;
    for (auto _ : state) {
        // The script answers with one line of four space-separated words. The second word is the
        // credential count, the third the exchange count, and the fourth a time in milliseconds.
        const QList<QByteArray> words =
            runPython({ QString::number(grid.raw.port()), QStringLiteral("timed-list"), QStringLiteral("5") })
                .trimmed()
                .split(' ');
        if (words.size() != 4 || words.at(1).toInt() != rps * creds) {
            state.SkipWithError("python listing failed");
            return;
        }
        exchanges = words.at(2).toInt();
        milliseconds = words.at(3).toDouble();
        // The script's figure replaces the benchmark clock: 42.0 ms becomes 0.042 s.
        state.SetIterationTime(milliseconds / 1000.0);
    }
    state.counters["exchanges"] = exchanges;
    state.counters["ms_per_listing"] = milliseconds;
}

// ArgsProduct yields nine runs, rps from {1, 4, 8} times creds from {1, 3, 8}. For example, (8, 8)
// expects 64 credentials.
const std::vector<std::vector<int64_t>> kGrid { { 1, 4, 8 }, { 1, 3, 8 } };

} // namespace

BENCHMARK(BM_EnumeratorListing)->ArgsProduct(kGrid)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_BackEndListing)->ArgsProduct(kGrid)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_PythonListing)->ArgsProduct(kGrid)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

int main(int argc, char **argv)
{
    // Must be set before QApplication is constructed, since the platform plugin is chosen then.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
