// The FIDO-over-BLE transport on the virtual radio: the real background scan,
// state monitor and channel find and reach the paired virtual ring, whose FIDO
// service hands the requests to its authenticator. Timers are fired through
// the transport's own timer objects.

#include "../connectors/connectorworld.h"
#include "../fido/testlog.h"

#include "bluetooth/backgroundbluetoothscan.h"
#include "bluetooth/bluetoothstatemonitor.h"
#include "bluetooth/fidou2ftransport.h"
#include "devices/fidoauthenticatorhandler.h"
#include "devices/virtualauthenticator.h"
#include "devices/virtualfidoservice.h"
#include "isolatedtestmain.h"

#include <QApplication>
#include <QSignalSpy>

using connectortest::World;
using vaxon::sim::VirtualAuthenticator;

namespace {

// Raw CTAP message of the single command byte 0x04 with no parameters.
const QByteArray kGetInfo = QByteArray::fromHex("04");

// Lets a running single-shot timer expire now, keeping its interval.
bool fireNow(QTimer *timer)
{
    // Returns false for a null or stopped timer. Starting with 0 makes it fire on the next
    // event-loop pass, and the wait ends once it is inactive. A repeating timer never becomes
    // inactive, so that case waits the full 5 s and returns false. The interval is restored so
    // later checks, such as the 5000 ms idle interval, still see it.
    if (!timer || !timer->isActive())
        return false;
    const int interval = timer->interval();
    timer->start(0);
    const bool fired = QTest::qWaitFor([timer] { return !timer->isActive(); }, 5000);
    timer->setInterval(interval);
    return fired;
}

// Holds the connector test world with the ring paired and authenticated, an authenticator that
// approves at once behind the ring's FIDO service, and the transport under test with spies on its
// connected, error and answer signals.
struct Rig
{
    World world;
    VirtualAuthenticator authenticator;
    vaxon::sim::FidoAuthenticatorHandler handler{&authenticator};
    std::shared_ptr<FidoU2FTransport> transport;
    std::unique_ptr<QSignalSpy> connected;
    std::unique_ptr<QSignalSpy> errors;
    std::unique_ptr<QSignalSpy> answers;

    Rig()
    {
        // The ring is set up and paired before the transport is created, so the transport starts
        // out with a paired app.
        authenticator.setApproveAtOnce(true);
        world.ring->setAuthenticated(true);
        world.server->fido()->setHandler(&handler);
        world.pairWithTheRing();
        transport = FidoU2FTransport::create(world.app, *world.model);
        connected = std::make_unique<QSignalSpy>(transport.get(), &FidoTransport::transportConnected);
        errors = std::make_unique<QSignalSpy>(transport.get(), &FidoTransport::transportError);
        answers = std::make_unique<QSignalSpy>(transport.get(), &FidoTransport::cborResponseReceived);
    }

    ~Rig()
    {
        // The transport and its channel are deleted on the event loop; that
        // happens before the virtual radio goes.
        connected.reset();
        errors.reset();
        answers.reset();
        // The spies go first, then the transport; flushing DeferredDelete events destroys what it
        // queued for deletion while world, declared first and destroyed last, still exists.
        transport.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    QTimer *timer(const char *name) const { return transport->findChild<QTimer *>(QString::fromLatin1(name)); }
    // The scan is found as a child of the transport, so tests can emit its signal and fire its
    // timers directly.
    BackgroundBluetoothScan *scan() const { return transport->findChild<BackgroundBluetoothScan *>(); }

    bool linkUp(const FidoCommandId &id)
    {
        transport->connectToTransport(id);
        // Counts connected signals after the call, waits up to 20 s for one more or for any error,
        // and then requires no error and state Connected; otherwise it logs the state and the last
        // error.
        const int before = int(connected->size());
        const bool up = QTest::qWaitFor([&] { return connected->size() > before || !errors->isEmpty(); }, 20000)
            && errors->isEmpty() && transport->state() == FidoU2FTransport::Connected;
        if (!up)
            qWarning() << "link not up:" << transport->state() << lastError();
        return up;
    }

    // An error signal carries the command id first and the message second; both helpers give empty
    // values when no error was reported.
    QString lastError() const { return errors->isEmpty() ? QString() : errors->last().at(1).toString(); }
    FidoCommandId lastErrorId() const
    {
        return errors->isEmpty() ? FidoCommandId() : errors->last().at(0).value<FidoCommandId>();
    }

    // An advertisement of the ring with the given type, as the scan reports it.
    Advertisement advertisement(Advertisement::Type type) const
    {
        return Advertisement(type, world.ringAddress(), QByteArray::fromHex("3d08005503000100"));
    }
};

} // namespace

class TestFidoU2FTransport : public QObject
{
    Q_OBJECT

private slots:
    void requestsShareTheLinkUntilItIsIdle();
    void failures_data();
    void failures();
    void abortWhileTheScanStops();
    void refusals_data();
    void refusals();
};

void TestFidoU2FTransport::requestsShareTheLinkUntilItIsIdle()
{
    Rig rig;
    QVERIFY(rig.transport->isUsable());
    const auto log = captureDefaultLogger();
    // Follows one link through four commands: the first finds the ring and connects, the second
    // reuses the link, the third aborts it, and the fourth finds the ring again.
    const FidoCommandId first = FidoCommandId::newSession();
    QVERIFY(rig.linkUp(first));
    QCOMPARE(rig.connected->first().first().value<FidoCommandId>(), first);
    // Once connected and idle, the idle timer runs and the lookup timer is stopped.
    QVERIFY(rig.timer("FidoIdleTimer")->isActive());
    QVERIFY(!rig.timer("FidoLookupTimer")->isActive());

    rig.transport->sendCborFrame(FidoControllerSource::RawCBor, kGetInfo, first);
    // Sending moves to ResponseWait and stops the idle timer, so the link is not dropped while an
    // answer is awaited.
    QCOMPARE(rig.transport->state(), FidoU2FTransport::ResponseWait);
    QVERIFY(!rig.timer("FidoIdleTimer")->isActive());
    QTRY_COMPARE_WITH_TIMEOUT(rig.answers->size(), 1, 10000);
    QCOMPARE(rig.answers->first().at(0).value<FidoCommandId>(), first);
    const QByteArray info = rig.answers->first().at(1).toByteArray();
    // The answer is status 0x00 followed by a CBOR map, and the ring's FIDO service saw exactly
    // one message, the getInfo.
    QCOMPARE(quint8(info.at(0)), quint8(0x00));
    QVERIFY(QCborValue::fromCbor(info.mid(1)).isMap());
    QCOMPARE(rig.world.server->fido()->messages(), QList<QByteArray> { kGetInfo });
    QCOMPARE(rig.transport->state(), FidoU2FTransport::Connected);
    QVERIFY(rig.timer("FidoIdleTimer")->isActive());

    // The next request within the idle time reuses the link at once.
    const FidoCommandId second = FidoCommandId::nextCommand(first);
    rig.transport->connectToTransport(second);
    // Reuse is synchronous: the second connected signal is already there without waiting.
    QCOMPARE(rig.connected->size(), 2);
    QCOMPARE(rig.connected->last().first().value<FidoCommandId>(), second);
    QVERIFY(loggedLines(*log).contains(QStringLiteral("info Recycle existing connection")));
    // While it is pending the idle time-out keeps the link.
    QVERIFY(fireNow(rig.timer("FidoIdleTimer")));
    QVERIFY(loggedLines(*log).contains(QStringLiteral("info Device idle but request is suddenly pending ?")));
    QCOMPARE(rig.transport->state(), FidoU2FTransport::Connected);
    rig.transport->sendCborFrame(FidoControllerSource::RawCBor, kGetInfo, second);
    QTRY_COMPARE_WITH_TIMEOUT(rig.answers->size(), 2, 10000);
    // Both requests so far used one ring connection.
    QCOMPARE(rig.world.server->connectionCount(), 1);

    // An abort while the answer is awaited drops the link.
    const FidoCommandId third = FidoCommandId::nextCommand(second);
    rig.transport->connectToTransport(third);
    rig.transport->sendCborFrame(FidoControllerSource::RawCBor, kGetInfo, third);
    rig.transport->disconnectFromTransport(third);
    // The abort changes state at once; the ring sees the link close only later.
    QCOMPARE(rig.transport->state(), FidoU2FTransport::Disconnected);
    QTRY_VERIFY(!rig.world.server->isConnected());

    // Idle: a new request searches again; then 5 s without one drop the link.
    const FidoCommandId fourth = FidoCommandId::nextCommand(third);
    QVERIFY(rig.linkUp(fourth));
    rig.transport->sendCborFrame(FidoControllerSource::RawCBor, kGetInfo, fourth);
    QTRY_COMPARE_WITH_TIMEOUT(rig.answers->size(), 3, 10000);
    QCOMPARE(rig.answers->last().at(0).value<FidoCommandId>(), fourth);
    QCOMPARE(rig.timer("FidoIdleTimer")->interval(), 5000);
    QVERIFY(fireNow(rig.timer("FidoIdleTimer")));
    QTRY_COMPARE(rig.transport->state(), FidoU2FTransport::Disconnected);
    QTRY_VERIFY(!rig.world.server->isConnected());
    QVERIFY(rig.errors->isEmpty());
    // Two connections in all: the first link served the first three commands and a new one served
    // the fourth, with no error along the way.
    QCOMPARE(rig.world.server->connectionCount(), 2);
}

void TestFidoU2FTransport::failures_data()
{
    QTest::addColumn<QString>("event");
    QTest::addColumn<bool>("linkFirst"); // the event comes once the link is up, else while searching
    QTest::addColumn<QString>("error");

    QTest::newRow("charger advertisement, then the look-up time-out")
        << "charger" << false << "Could not find ring";
    QTest::newRow("Bluetooth off while searching") << "bluetooth off" << false << "Bluetooth powered off";
    // With the adapter off the link is lost first; the channel's text wins.
    QTest::newRow("Bluetooth off on the link")
        << "bluetooth off" << true << "Remote device closed the connection";
    QTest::newRow("unpaired while searching") << "unpair" << false << "Application unpaired with the ring";
    QTest::newRow("unpaired on the link") << "unpair" << true << "Application unpaired with the ring";
    QTest::newRow("ring drops the link") << "drop" << true << "Remote device closed the connection";
    QTest::newRow("APDU request") << "apdu" << true << "APDU frames not supported over transport";
}

void TestFidoU2FTransport::failures()
{
    QFETCH(QString, event);
    QFETCH(bool, linkFirst);
    QFETCH(QString, error);

    Rig rig;
    const auto log = captureDefaultLogger();
    const FidoCommandId id = FidoCommandId::newSession();
    if (linkFirst) {
        QVERIFY(rig.linkUp(id));
    } else {
        // The ring is silent on the air: the search goes on.
        rig.world.ring->setAdvertising(false);
        rig.transport->connectToTransport(id);
        QCOMPARE(rig.transport->state(), FidoU2FTransport::Searching);
        QVERIFY(rig.timer("FidoLookupTimer")->isActive());
        QCOMPARE(rig.timer("FidoLookupTimer")->interval(), 30000);
    }

    if (event == QLatin1String("charger")) {
        // The scan's signal is emitted by hand with charger advertisement types; the transport
        // logs and ignores both and keeps searching until the lookup timer is fired.
        emit rig.scan()->advertisementFound(rig.advertisement(Advertisement::Type::RegisteredShore));
        emit rig.scan()->advertisementFound(rig.advertisement(Advertisement::Type::RegisteredBattery));
        QCOMPARE(rig.transport->state(), FidoU2FTransport::Searching);
        const QStringList lines = loggedLines(*log);
        QVERIFY(lines.contains(QStringLiteral("info Ring is on charger. Can't be used")));
        QVERIFY(lines.contains(QStringLiteral("info Ring found, but ignoring 3")));
        QVERIFY(rig.errors->isEmpty());
        QVERIFY(fireNow(rig.timer("FidoLookupTimer")));
    } else if (event == QLatin1String("bluetooth off")) {
        rig.world.radio.setHostMode(QBluetoothLocalDevice::HostPoweredOff);
    } else if (event == QLatin1String("unpair")) {
        rig.world.app.setPairState(App::Unpaired);
    } else if (event == QLatin1String("drop")) {
        rig.transport->sendCborFrame(FidoControllerSource::RawCBor, kGetInfo, id);
        // A request is in flight when the ring drops the link.
        rig.world.server->dropLink();
    } else if (event == QLatin1String("apdu")) {
        // An APDU request fails without closing the link, so the state checks below are skipped
        // for it.
        rig.transport->sendAPDUFrame(APDU(QByteArray::fromHex("00030000")), id);
    }

    // Each event gives exactly one error, carrying the failed request's id, and no answer.
    QTRY_COMPARE_WITH_TIMEOUT(rig.errors->size(), 1, 10000);
    QCOMPARE(rig.lastError(), error);
    QCOMPARE(rig.lastErrorId(), id);
    QVERIFY(rig.answers->isEmpty());
    if (event != QLatin1String("apdu")) {
        QCOMPARE(rig.transport->state(), FidoU2FTransport::Disconnected);
        QVERIFY(!rig.timer("FidoIdleTimer")->isActive());
        QVERIFY(!rig.timer("FidoLookupTimer")->isActive());
        QTRY_VERIFY(!rig.world.server->isConnected());
    }
    // Nothing else follows, and the failed request is gone.
    QTest::qWait(50);
    QCOMPARE(rig.errors->size(), 1);
    // Disconnecting the failed id afterwards raises no second error.
    rig.transport->disconnectFromTransport(id);
    QCOMPARE(rig.errors->size(), 1);
}

void TestFidoU2FTransport::abortWhileTheScanStops()
{
    Rig rig;
    const auto log = captureDefaultLogger();
    // The watcher fails to stop: the scan's completion then waits for the
    // scan's next expiry, and the transport stays in ScanningFinishing.
    rig.world.radio.setWatcherStopFailure(QStringLiteral("The device is busy."));
    const FidoCommandId id = FidoCommandId::newSession();
    rig.transport->connectToTransport(id);
    QTRY_COMPARE_WITH_TIMEOUT(rig.transport->state(), FidoU2FTransport::ScanningFinishing, 10000);
    // No lookup timer runs in ScanningFinishing, so only the scan's own timer can move the
    // transport on.
    QVERIFY(!rig.timer("FidoLookupTimer")->isActive());

    rig.transport->disconnectFromTransport(id);
    QCOMPARE(rig.transport->state(), FidoU2FTransport::Disconnected);
    // The scan's expiry runs the pending completion, which has no effect.
    for (QTimer *timer : rig.scan()->findChildren<QTimer *>())
        if (timer->isActive())
            timer->start(0);
    // The transport logs that scanning stopped while it was in another state and otherwise ignores
    // it: it stays Disconnected, never connects and reports no error.
    QTRY_VERIFY(!loggedLines(*log).filter(QStringLiteral("We've stopped scanning but are in state")).isEmpty());
    QTest::qWait(50);
    QCOMPARE(rig.transport->state(), FidoU2FTransport::Disconnected);
    QCOMPARE(rig.world.server->connectionCount(), 0);
    QVERIFY(rig.connected->isEmpty());
    QVERIFY(rig.errors->isEmpty());
}

void TestFidoU2FTransport::refusals_data()
{
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QString>("error");
    QTest::newRow("a request is pending")
        << "second" << "Trying to submit request while one is already active";
    QTest::newRow("not paired") << "unpaired" << "Please pair the Ring with the application";
    QTest::newRow("Bluetooth off") << "off" << "Bluetooth adapter powered off or not available";
}

void TestFidoU2FTransport::refusals()
{
    QFETCH(QString, situation);
    QFETCH(QString, error);

    Rig rig;
    const FidoCommandId first = FidoCommandId::newSession();
    const FidoCommandId second = FidoCommandId::nextCommand(first);
    // The ring is silent, so the first request is still searching when the second arrives.
    if (situation == QLatin1String("second")) {
        rig.world.ring->setAdvertising(false);
        rig.transport->connectToTransport(first);
    } else if (situation == QLatin1String("unpaired")) {
        rig.world.app.setPairState(App::Unpaired);
    } else {
        rig.world.radio.setHostMode(QBluetoothLocalDevice::HostPoweredOff);
        // Waits until the transport's state monitor sees the adapter off, since the refusal
        // depends on it.
        QTRY_VERIFY(!rig.transport->findChild<BluetoothStateMonitor *>()->isBluetoothOn());
    }
    rig.transport->connectToTransport(second);
    // The refusal is reported synchronously inside connectToTransport, with the second request's
    // id.
    QCOMPARE(rig.errors->size(), 1);
    QCOMPARE(rig.lastErrorId(), second);
    QCOMPARE(rig.lastError(), error);
    // A first request still searching goes on.
    QCOMPARE(rig.transport->state(),
        situation == QLatin1String("second") ? FidoU2FTransport::Searching : FidoU2FTransport::Disconnected);
}

VAXON_ISOLATED_TEST_MAIN(TestFidoU2FTransport, QApplication, "VaxonTest")
#include "tst_fidou2ftransport.moc"
