// A device against a virtual ring: the real scanner, channel, codec and
// device on the virtual radio, the ring answering with its protocol.

#include <QApplication>
#include <QInputDialog>
#include <QtTest>

#include "advertisementcache.h"
#include "bluetooth/bluetoothchannel.h"
#include "bluetooth/bluetoothscanner.h"
#include "bluetooth/pairing.h"
#include "bluetooth/platform/bluetoothplatform.h"
#include "codec.h"
#include "controlleridinternal.h"
#include "device/device.h"
#include "devices/ringprotocollink.h"
#include "devices/ringprotocolresponder.h"
#include "devices/simulatedbluetoothplatform.h"
#include "devices/simulatedgattcentral.h"
#include "devices/virtualgattserver.h"
#include "devices/virtualradio.h"
#include "protocol/requests.h"
#include "protocol/responsehandlers.h"
#include "recordingexecutor.h"
#include "settings.h"

using namespace vaxon::sim;
using Fault = RingProtocolResponder::Fault;

namespace {

// Runs the real scanner, channel, codec and device against a ring simulated on a virtual radio,
// with a protocol responder that answers requests and can be told to inject faults. Each test
// builds a World, which installs the simulated platform and GATT central, registers the ring under
// this address, attaches the responder, and only then creates the scanner, channel and device. A
// Follower records what the device reports to its observer. Tests drive power-on, advertisement
// and connect, then compare the Follower's lists with the responder's request counts; the World
// destructor tears everything down in reverse order and uninstalls the platform.
constexpr quint64 kRingAddress = 0xC0FE00000001ull;

// Device subclass whose isPaired and xjVersion Qt properties are backed by the plain fields below,
// so a test changes the paired state by assignment; codec is made public so tests can reach the
// codec's timers and clock.
class RingDevice : public vaxon::Device
{
    Q_OBJECT
    Q_PROPERTY(bool isPaired MEMBER paired)
    Q_PROPERTY(int xjVersion MEMBER xj)
public:
    using vaxon::Device::Device;
    using vaxon::Device::codec;
    // True by default; the pairing tests set it to false and also clear the ring's bond before
    // connecting.
    bool paired = true;
    int xj = 3;
};

// Appends each callback's argument in arrival order; tests poll these lists with QTRY macros and
// read first() or last(), and only advertisements is ever cleared, to wait for a fresh one.
class Follower : public QObject, public vaxon::DeviceObserver
{
public:
    QList<vaxon::Device::PowerState> powers;
    QList<ConnectionTypes::State> connections;
    QList<Error> errors;
    QList<Response> responses;
    QList<Advertisement> advertisements;

    void device_powerStateChanged(vaxon::Device::PowerState s) override { powers << s; }
    void device_connectionChanged(const Connection &c) override { connections << c.state(); }
    void device_error(const Error &e) override { errors << e; }
    void device_advertise(const Advertisement &a) override { advertisements << a; }
    void device_response(const Response &r) override { responses << r; }
};

// The get-info request sent by every test here; its answer comes back with package id 22, as
// connectAndExecute checks.
Command deviceInfoCommand()
{
    return Command(Constants::ControllerIdInternal::Unknown, 0, dravik::protocol::device_info::buildGetInfoRequest(), 45);
}

// Runs the payload through the real DeviceInfoResponseHandler into a recording executor and
// returns the recorded calls joined by ';', so one string comparison checks the whole decoded
// result.
QString deviceInfoOf(const Response &response)
{
    auto executor = std::make_shared<protocoltest::RecordingExecutor>();
    dravik::protocol::DeviceInfoResponseHandler(executor).handle(std::vector<uint8_t>(response.data.begin(), response.data.end()));
    return executor->calls.join(';');
}

struct World
{
    VirtualRadio radio;
    SimulatedBluetoothPlatform platform{radio};
    // Set in the constructor and used only to reach the ring and its GATT server from the tests.
    VirtualRing *ring = nullptr;
    VirtualGattServer *server = nullptr;
    RingProtocolResponder responder;
    std::unique_ptr<BluetoothScanner> scanner;
    std::unique_ptr<BluetoothChannel> channel;
    std::unique_ptr<RingDevice> device;
    Follower follower;

    // keepAliveMs goes into the global settings before the device exists; the default is 0, and
    // idleLinkSendsKeepAlive passes 100 and then finds a KeepAlive timer at that interval. The
    // platform and central are installed before the scanner and channel are built.
    explicit World(int keepAliveMs = 0)
    {
        vaxon::platform::BluetoothPlatform::install(&platform);
        SimulatedGattCentral::install();
        AdvertisementCache::createInstance();
        Settings::instance()->setKeepAliveInterval(keepAliveMs);
        radio.setAdvertisingInterval(20);
        ring = radio.addDevice<VirtualRing>(QStringLiteral("XJ3-0001"), kRingAddress);
        ring->setBonded(true);
        // Attaching the responder returns the ring's GATT server, whose serial and firmware
        // strings the device-info test reads back.
        server = attachRingProtocol(*ring, responder);
        scanner = std::make_unique<BluetoothScanner>();
        channel = std::make_unique<BluetoothChannel>();
        device = std::make_unique<RingDevice>(*scanner, *channel);
        // The follower is a member declared after the device, so it stays alive for as long as the
        // device can report to it.
        device->setDeviceObserver(&follower);
    }

    // The device, channel and scanner are reset here, before the members are destroyed, so the
    // device goes first while its follower, the platform and the radio still exist.
    ~World()
    {
        device.reset();
        channel.reset();
        scanner.reset();
        AdvertisementCache::destroyInstance();
        // The cache and the platform pointer are global, so they are cleared here and the next
        // test's World installs them afresh.
        vaxon::platform::BluetoothPlatform::install(nullptr);
    }

    // Powers on, waits for the ring's advertisement and starts connecting to it.
    bool startConnect()
    {
        device->powerOn();
        // Gives up after 5000 ms if no advertisement reached the follower; otherwise the newest
        // one is used.
        if (!QTest::qWaitFor([&] { return !follower.advertisements.isEmpty(); }, 5000))
            return false;
        device->connect(follower.advertisements.last(), vaxon::VaxonServiceClass::Vaxon);
        return true;
    }

    bool connect()
    {
        // True only if an advertisement came and the connection then reports connected within 5000
        // ms; the short-circuit skips the second wait when startConnect fails.
        return startConnect() && QTest::qWaitFor([&] { return device->connection().isConnected(); }, 5000);
    }
};

} // namespace

class TestDevice : public QObject
{
    Q_OBJECT

private slots:
    void connectAndExecute();
    void idleLinkSendsKeepAlive();
    void silentRingTimesOutOnce();
    void droppedLinkDuringCommandThenReconnect();
    void refusedOsPairingLeavesTheChannelUsable();
    void pinDialogEndsWithItsFlow_data();
    void pinDialogEndsWithItsFlow();
};

void TestDevice::connectAndExecute()
{
    World w;
    QVERIFY(w.connect());
    // PoweringOn must be the first power state reported; On only has to appear somewhere later.
    QCOMPARE(w.follower.powers.first(), vaxon::Device::PoweringOn);
    QVERIFY(w.follower.powers.contains(vaxon::Device::On));
    QCOMPARE(w.follower.connections.last(), ConnectionTypes::Connected);

    w.device->execute(deviceInfoCommand());
    QTRY_COMPARE(w.follower.responses.size(), 1);
    QCOMPARE(w.follower.responses.at(0).command.packageId, 22);
    // The expected text takes its serial and firmware from the server itself; battery=85 and
    // components=2 are fixed in it.
    QCOMPARE(deviceInfoOf(w.follower.responses.at(0)),
             QStringLiteral("executeGetInfoCallback(serial=%1,fw=%2,battery=85,components=2)")
                 .arg(QString::fromUtf8(w.server->serialNumber), QString::fromUtf8(w.server->firmwareRevision)));
    // Exactly one package-22 request reached the ring, so the command went out once.
    QCOMPARE(w.responder.requestCount(22), 1);
    QVERIFY(w.follower.errors.isEmpty());
    QCOMPARE(w.ring->protocolResponder(), &w.responder);
    QCOMPARE(w.ring->gattServer(), w.server);
}

void TestDevice::idleLinkSendsKeepAlive()
{
    // Keep-alive every 100 ms.
    World w(100);
    QVERIFY(w.connect());
    w.device->execute(deviceInfoCommand());
    QTRY_COMPARE(w.follower.responses.size(), 1);
    // The queries go out on the ticks of the codec's own keep-alive timer
    // (checked through that timer, not the wall clock: the machine may be
    // slow and this wait may start late).
    auto *keepAlive = w.device->codec().findChild<QTimer *>(QStringLiteral("KeepAlive"));
    QVERIFY(keepAlive);
    QCOMPARE(keepAlive->interval(), 100);
    QSignalSpy ticks(keepAlive, &QTimer::timeout);
    // Keep-alive queries may have gone out before the spy existed; with before = 1, for example,
    // at least 2 ticks must be seen for the count to reach 3.
    const int before = w.responder.requestCount(12);
    // Waits up to 15 s so that a slow machine does not fail the test.
    QTRY_COMPARE_WITH_TIMEOUT(w.responder.requestCount(12), 3, 15000);
    QVERIFY(ticks.size() >= 3 - before);
    QCOMPARE(w.follower.responses.size(), 1); // keep-alive answers stay in the codec
    const auto &last = w.responder.requests().last();
    QVERIFY(last.decoded);
    // The last request the responder decoded must be a package query, the keep-alive message.
    QCOMPARE(last.decoded->member.packageQuery.params.params.package, commonDataTypes_PackageId_PACKAGE_QUERY);
}

void TestDevice::silentRingTimesOutOnce()
{
    World w;
    QVERIFY(w.connect());
    QDateTime now = QDateTime::currentDateTimeUtc();
    // The codec now reads time from the captured variable, so its time moves only when the test
    // changes now.
    w.device->codec().setClock([&now] { return now; });
    // The pending-command check runs every 5 ms, so a timeout is noticed soon after now is
    // advanced.
    w.device->codec().findChild<QTimer *>(QStringLiteral("CommandPeriodicCheck"))->setInterval(5);

    w.responder.injectFault(Fault::Silence, -1);
    w.device->execute(deviceInfoCommand());
    // 50 ms of real time with the clock standing still must not produce a timeout.
    QTest::qWait(50);
    QVERIFY(w.follower.errors.isEmpty());
    // 61 s ahead must be past the command timeout, which therefore has to be shorter than that.
    now = now.addSecs(61);
    QTRY_COMPARE(w.follower.errors.size(), 1);
    QCOMPARE(w.follower.errors.at(0).text(), QStringLiteral("Command execution timeout"));
    // Another 120 s must not report the same command again: one timeout per command.
    now = now.addSecs(120);
    QTest::qWait(50);
    QCOMPARE(w.follower.errors.size(), 1);
    QVERIFY(w.follower.responses.isEmpty());
}

void TestDevice::droppedLinkDuringCommandThenReconnect()
{
    World w;
    QVERIFY(w.connect());
    // The responder drops the link on the command that follows.
    w.responder.injectFault(Fault::DropLink, 1);
    w.device->execute(deviceInfoCommand());
    QTRY_VERIFY(!w.follower.errors.isEmpty());
    QTRY_COMPARE(w.device->connection().state(), ConnectionTypes::Disconnected);
    const Error dropped = w.follower.errors.first();
    // The drop is reported as a Bluetooth connection error with this exact text, once, and the
    // command gets no response.
    QCOMPARE(dropped.errorCode(), VaxonError::BluetoothConnectionError);
    QCOMPARE(dropped.text(), QStringLiteral("Ring disconnected"));
    QCOMPARE(w.follower.errors.size(), 1);
    QVERIFY(w.follower.responses.isEmpty());

    // The device reconnects and the next command is answered.
    QTRY_VERIFY(!w.follower.advertisements.isEmpty());
    // Advertisements from before the drop are discarded, so the reconnect uses one seen after it.
    w.follower.advertisements.clear();
    QTRY_VERIFY_WITH_TIMEOUT(!w.follower.advertisements.isEmpty(), 5000);
    w.device->connect(w.follower.advertisements.last(), vaxon::VaxonServiceClass::Vaxon);
    QTRY_VERIFY_WITH_TIMEOUT(w.device->connection().isConnected(), 5000);
    w.device->execute(deviceInfoCommand());
    QTRY_COMPARE(w.follower.responses.size(), 1);
}

void TestDevice::refusedOsPairingLeavesTheChannelUsable()
{
    World w;
    w.device->paired = false;
    w.ring->setBonded(false);
    // The ring refuses OS pairing, so the first connect must fail with a PairingError.
    w.ring->setPairingBehaviour(VirtualDevice::PairingBehaviour::Refuse);
    // The prompt answers with the ring's own PIN, so no dialog appears; it is reset at the end so
    // later tests get the real dialog.
    winrt_ble::setPinPrompt([&] { return std::optional<QString>(w.ring->pin()); });
    QVERIFY(w.startConnect());
    QTRY_VERIFY(!w.follower.errors.isEmpty());
    QCOMPARE(w.follower.errors.first().errorCode(), VaxonError::PairingError);
    QTRY_COMPARE(w.device->connection().state(), ConnectionTypes::Disconnected);
    // The ring side must also see the link closed, or the next connect could not open the channel.
    QTRY_VERIFY(!w.server->isConnected());

    // The user pairs the ring; the next connect opens the shared channel.
    w.ring->setPairingBehaviour(VirtualDevice::PairingBehaviour::Normal);
    w.follower.advertisements.clear();
    QTRY_VERIFY_WITH_TIMEOUT(!w.follower.advertisements.isEmpty(), 5000);
    w.device->connect(w.follower.advertisements.last(), vaxon::VaxonServiceClass::Vaxon);
    QTRY_VERIFY_WITH_TIMEOUT(w.device->connection().isConnected(), 5000);
    w.device->execute(deviceInfoCommand());
    QTRY_COMPARE(w.follower.responses.size(), 1);
    winrt_ble::setPinPrompt({});
}

void TestDevice::pinDialogEndsWithItsFlow_data()
{
    QTest::addColumn<QString>("end");
    QTest::newRow("the flow switches the device off") << "power off";
    QTest::newRow("the pairing times out") << "time-out";
}

// The link waits for the system's PIN dialog; once the flow that wanted the
// link ends, the dialog closes instead of staying over the next page. The
// dialog runs its own event loop, so the test acts from a timer inside it.
void TestDevice::pinDialogEndsWithItsFlow()
{
    QFETCH(QString, end);
    // Returns the first visible QInputDialog among the top-level widgets, or nullptr if none is
    // shown.
    const auto pinDialog = []() -> QInputDialog * {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (auto *dialog = qobject_cast<QInputDialog *>(widget); dialog && dialog->isVisible())
                return dialog;
        }
        return nullptr;
    };
    // Removes any prompt set earlier, so the PIN request shows the real dialog.
    winrt_ble::setPinPrompt({});
    World w;
    w.device->paired = false;
    w.ring->setBonded(false);
    // Found by object name; starting it with interval 0 forces the pairing time-out case.
    QTimer *pairingTimeout = w.scanner->findChild<QTimer *>(QStringLiteral("PairingTimeoutTimer"));
    QVERIFY(pairingTimeout);

    bool flowEnded = false;
    bool stayedOpen = false;
    QTimer user;
    user.setInterval(10);
    // Runs inside the dialog's own event loop: the first tick that finds a dialog ends the flow,
    // and a later tick checks that the dialog is gone.
    connect(&user, &QTimer::timeout, this, [&] {
        QInputDialog *dialog = pinDialog();
        if (!flowEnded) {
            if (!dialog)
                return;
            // Set before acting, so the flow is ended only once.
            flowEnded = true;
            if (end == QLatin1String("power off"))
                w.device->powerOff();
            else
                pairingTimeout->start(0);
            return;
        }
        // Once the flow has ended (the time-out has fired), the dialog
        // must be gone; one left open is closed here so that the test ends.
        if (end == QLatin1String("time-out") && pairingTimeout->isActive())
            return;
        user.stop();
        stayedOpen = dialog != nullptr;
        if (dialog)
            dialog->reject();
    });
    user.start();
    QVERIFY(w.startConnect());
    // Done when the flow has ended and the timer has stopped after its final check.
    QTRY_VERIFY_WITH_TIMEOUT(flowEnded && !user.isActive(), 10000);
    QVERIFY2(!stayedOpen, "the PIN dialog stayed open after its flow ended");
    QTRY_COMPARE(w.device->connection().state(), ConnectionTypes::Disconnected);
    // No PIN was entered, so the ring must still be unbonded.
    QVERIFY(!w.ring->isBonded());
}

QTEST_MAIN(TestDevice)
#include "tst_device.moc"
