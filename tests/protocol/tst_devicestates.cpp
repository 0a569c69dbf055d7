// The device's power and connection state machines over a scripted scanner
// and channel, with the mended faults: a power-off completes, a refused
// execute is reported, a failed operating-system pairing frees the channel, a
// connection given up while the system pairs frees it at once.

#include <QtTest>

#include "bluetooth/scanner.h"
#include "controlleridinternal.h"
#include "device/device.h"
#include "protocol/requests.h"
#include "settings.h"

namespace {

// Drives the device's power and connection state machines by hand: ScriptedScanner and
// ScriptedChannel only count calls and keep the callbacks, and tests call the observer methods
// themselves to play the scanner's and channel's answers. A Fixture wires a device with a settable
// paired flag to both, plus a Follower that records observer callbacks; its powerOn and connect
// supply the scanner_ensured and channel_opened answers the device waits for. Tests check state
// sequences, call counts and that the channel's single link is freed, so that a later open is not
// refused with "busy".
class ScriptedScanner : public Scanner
{
public:
    int ensures = 0;
    int discovers = 0;
    int cancels = 0;
    QList<QBluetoothAddress> pairings;
    // Holds only the latest done callback; the next pairing request overwrites it, so a test that
    // needs an earlier one moves it out first.
    PairingDone pendingPairing;

    bool isBluetoothAuthorized() override { return true; }
    void ensure() override { ++ensures; }
    void discover(std::optional<vaxon::Address>) override { ++discovers; }
    void discoverCancel() override { ++cancels; }
    void requestBluetoothPairing(const QBluetoothAddress &address, PairingDone done) override
    {
        pairings << address;
        pendingPairing = std::move(done);
    }
    // Lets tests call the scanner observer directly to simulate the scanner's answers.
    IScannerObserver *observer() const { return scannerObserver(); }
};

class ScriptedChannel : public Channel
{
public:
    int opens = 0;
    int closes = 0;
    QByteArrayList written;
    // One link at a time: open while this is set reports "busy" instead of opening, and close
    // clears it.
    bool linkExists = false;

    void open(vaxon::Address, vaxon::VaxonServiceClass) override
    {
        ++opens;
        if (linkExists) {
            // A channel refuses to open while a previous link still exists.
            reportTo()->channel_error(Error(VaxonError::BluetoothConnectionError, QStringLiteral("busy"), {}));
            return;
        }
        linkExists = true;
    }
    void write(const QByteArray &bytes) override { written << bytes; }
    // Counts every close but reports channel_closed only if a link existed, and queued, never from
    // inside the call.
    void close() override
    {
        ++closes;
        if (!linkExists)
            return;
        linkExists = false;
        // The queued call checks reportTo() again because the observer may be gone when it runs.
        QMetaObject::invokeMethod(this, [this] { if (reportTo()) reportTo()->channel_closed(); }, Qt::QueuedConnection);
    }
    IChannelObserver *reportTo() { return observer.get(); }
};

// cleared counts calls to clearUnpairedData; connecting while unpaired is expected to call it
// once.
class Owner : public vaxon::Device
{
    Q_OBJECT
    Q_PROPERTY(bool isPaired MEMBER paired)
    Q_PROPERTY(int xjVersion MEMBER xj)
public:
    using vaxon::Device::Device;
    bool paired = true;
    int xj = 3;
    int cleared = 0;
    void clearUnpairedData() override { ++cleared; }
};

class Follower : public QObject, public vaxon::DeviceObserver
{
public:
    QList<vaxon::Device::PowerState> powers;
    QList<ConnectionTypes::State> connections;
    QList<Error> errors;
    QList<Response> responses;
    int advertised = 0;

    void device_powerStateChanged(vaxon::Device::PowerState s) override { powers << s; }
    void device_connectionChanged(const Connection &c) override { connections << c.state(); }
    void device_error(const Error &e) override { errors << e; }
    void device_advertise(const Advertisement &) override { ++advertised; }
    void device_response(const Response &r) override { responses << r; }
};

// Same name and address as the virtual ring in the device test; the payload bytes are fixed.
Advertisement ringAdvertisement()
{
    QBluetoothDeviceInfo info(QBluetoothAddress(QStringLiteral("C0:FE:00:00:00:01")), QStringLiteral("XJ3-0001"), 0);
    return Advertisement(Advertisement::Type::RegisteredAndAuthenticated, vaxon::Address(QStringLiteral("XJ3-0001"), info), QByteArray::fromHex("3d08005503000100"));
}

struct Fixture
{
    ScriptedScanner scanner;
    ScriptedChannel channel;
    Owner device{scanner, channel};
    Follower follower;

    Fixture()
    {
        // Keep-alive interval 0, the same value World uses by default.
        Settings::instance()->setKeepAliveInterval(0);
        device.setDeviceObserver(&follower);
    }

    void powerOn()
    {
        device.powerOn();
        // Answers the scanner's ensure with success, which moves the device to On and starts
        // discovery.
        scanner.observer()->scanner_ensured(true);
    }

    void connect()
    {
        device.connect(ringAdvertisement(), vaxon::VaxonServiceClass::Vaxon);
        // Reports the channel open with no error at once, which completes Connecting to Connected.
        channel.reportTo()->channel_opened(std::nullopt);
    }
};

} // namespace

class TestDeviceStates : public QObject
{
    Q_OBJECT

private slots:
    void powerOnStartsDiscovery();
    void connectExecuteAndAnswer();
    void refusedExecuteIsReported();
    void powerOffWhileConnectedCompletes();
    void powerOffWhileDisconnectedCompletes();
    void failedOsPairingFreesTheChannel();
    void powerOffWhileTheOsPairsFreesTheChannel_data();
    void powerOffWhileTheOsPairsFreesTheChannel();
    void invalidReconnectInterval();
};

void TestDeviceStates::powerOnStartsDiscovery()
{
    Fixture f;
    f.device.powerOn();
    // Before the scanner answers, the only power state is PoweringOn.
    QCOMPARE(f.follower.powers, QList<vaxon::Device::PowerState>{vaxon::Device::PoweringOn});
    QCOMPARE(f.scanner.ensures, 1);
    f.scanner.observer()->scanner_ensured(true);
    QCOMPARE(f.follower.powers.last(), vaxon::Device::On);
    QCOMPARE(f.scanner.discovers, 1);

    f.scanner.observer()->scanner_discovered(ringAdvertisement());
    QCOMPARE(f.follower.advertised, 1);
    // The end of a scan without a result starts the next discovery.
    f.scanner.observer()->scanner_discovered(Advertisement());
    QCOMPARE(f.follower.advertised, 1);
    QCOMPARE(f.scanner.discovers, 2);
}

void TestDeviceStates::connectExecuteAndAnswer()
{
    Fixture f;
    f.powerOn();
    f.connect();
    QCOMPARE(f.follower.connections,
             (QList<ConnectionTypes::State>{ConnectionTypes::Connecting, ConnectionTypes::Connected}));
    QVERIFY(f.device.connection().isConnected());
    QCOMPARE(f.scanner.pairings.size(), 0); // the owner is paired already

    const Command command(Constants::ControllerIdInternal::Unknown, 0,
                          dravik::protocol::device_info::buildGetInfoRequest(), 45);
    f.device.execute(command);
    QCOMPARE(f.channel.written.size(), 1);
    // A raw reply fed to the channel observer yields one response carrying package id 22.
    f.channel.reportTo()->channel_dataRead(QByteArray::fromHex("00" "0816" "ba0100"));
    QCOMPARE(f.follower.responses.size(), 1);
    QCOMPARE(f.follower.responses.at(0).command.packageId, 22);
}

void TestDeviceStates::refusedExecuteIsReported()
{
    Fixture f;
    const Command command(Constants::ControllerIdInternal::Unknown, 0,
                          dravik::protocol::device_info::buildGetInfoRequest(), 45);
    f.device.execute(command); // power off
    QVERIFY(f.follower.errors.isEmpty()); // never from inside the call
    // The error comes later through the event loop, so QTRY waits for it.
    QTRY_COMPARE(f.follower.errors.size(), 1);
    QCOMPARE(f.follower.errors.at(0).text(), QStringLiteral("Requested execute() but the power is not on"));

    f.powerOn();
    f.device.execute(command); // on, not connected
    // When the device is on but not connected, a different message is given, and nothing is
    // written to the channel.
    QTRY_COMPARE(f.follower.errors.size(), 2);
    QCOMPARE(f.follower.errors.at(1).text(), QStringLiteral("Requested execute() when we are not connected"));
    QVERIFY(f.channel.written.isEmpty());
}

void TestDeviceStates::powerOffWhileConnectedCompletes()
{
    Fixture f;
    f.powerOn();
    f.connect();
    f.device.powerOff();
    QCOMPARE(f.follower.powers.last(), vaxon::Device::PoweringOff);
    QCOMPARE(f.follower.connections.last(), ConnectionTypes::Disconnecting);
    // Power-off while connected closes the channel once and reports Disconnecting before any
    // answer.
    QCOMPARE(f.channel.closes, 1);
    // The channel reports the close; the scanner never answers the cancel.
    QTRY_COMPARE(f.follower.connections.last(), ConnectionTypes::Disconnected);
    // The scanner never answers the cancel, so reaching Off shows the power-off does not wait for
    // scanner_discoverCanceled.
    QVERIFY(f.scanner.cancels >= 1);
    QTRY_COMPARE(f.follower.powers.last(), vaxon::Device::Off);
    QCOMPARE(f.device.powerState(), vaxon::Device::Off);
}

void TestDeviceStates::powerOffWhileDisconnectedCompletes()
{
    Fixture f;
    f.powerOn();
    f.device.powerOff();
    QCOMPARE(f.follower.powers.last(), vaxon::Device::PoweringOff);
    QTRY_COMPARE(f.follower.powers.last(), vaxon::Device::Off);
    // A scanner that does answer the cancel ends it only once.
    f.scanner.observer()->scanner_discoverCanceled();
    // The late cancel answer must not report Off a second time.
    QCOMPARE(f.follower.powers.count(vaxon::Device::Off), 1);
}

void TestDeviceStates::failedOsPairingFreesTheChannel()
{
    Fixture f;
    f.device.paired = false;
    f.powerOn();
    f.device.connect(ringAdvertisement(), vaxon::VaxonServiceClass::Vaxon);
    // An unpaired connect clears unpaired data, asks the scanner to pair and opens the channel,
    // all in the same call.
    QCOMPARE(f.device.cleared, 1);
    QCOMPARE(f.scanner.pairings.size(), 1);
    QCOMPARE(f.channel.opens, 1); // the open starts beside the pairing

    // Completing the pairing with an error must disconnect, pass the error text on, and close the
    // channel once.
    f.scanner.pendingPairing(Error(VaxonError::PairingError, QStringLiteral("Pairing refused"), {}));
    QCOMPARE(f.follower.connections.last(), ConnectionTypes::Disconnected);
    QCOMPARE(f.follower.errors.size(), 1);
    QCOMPARE(f.follower.errors.at(0).text(), QStringLiteral("Pairing refused"));
    QCOMPARE(f.channel.closes, 1);
    // The queued close clears the link a little later, so QTRY waits for it.
    QTRY_VERIFY(!f.channel.linkExists);

    // The next connect opens the channel again instead of being refused.
    f.device.paired = true;
    QTRY_COMPARE(f.device.connection().state(), ConnectionTypes::Disconnected);
    f.connect();
    QCOMPARE(f.channel.opens, 2);
    QCOMPARE(f.follower.errors.size(), 1);
    QVERIFY(f.device.connection().isConnected());
}

void TestDeviceStates::powerOffWhileTheOsPairsFreesTheChannel_data()
{
    QTest::addColumn<bool>("pairingSucceeds");
    QTest::newRow("late pairing succeeds") << true;
    QTest::newRow("late pairing fails") << false;
}

// The user gives up a connection before the system has asked for the PIN: the
// link closes at once, so that the next attempt can open the channel, and the
// end of that first pairing, whenever it comes, leaves the new link alone.
void TestDeviceStates::powerOffWhileTheOsPairsFreesTheChannel()
{
    QFETCH(bool, pairingSucceeds);
    Fixture f;
    f.device.paired = false;
    f.powerOn();
    f.device.connect(ringAdvertisement(), vaxon::VaxonServiceClass::Vaxon);
    QCOMPARE(f.channel.opens, 1);
    // The first done callback is kept because the second connect replaces pendingPairing.
    Scanner::PairingDone firstPairing = std::move(f.scanner.pendingPairing);

    f.device.powerOff();
    // Power-off while pairing closes the channel at once instead of waiting for the pairing
    // result.
    QCOMPARE(f.channel.closes, 1);
    QVERIFY(!f.channel.linkExists);
    QTRY_COMPARE(f.device.powerState(), vaxon::Device::Off);
    QCOMPARE(f.device.connection().state(), ConnectionTypes::Disconnected);

    // The next attempt, while the first pairing still runs.
    f.powerOn();
    f.device.connect(ringAdvertisement(), vaxon::VaxonServiceClass::Vaxon);
    QCOMPARE(f.channel.opens, 2);
    QVERIFY(f.follower.errors.isEmpty());
    QVERIFY(f.channel.linkExists);

    // Whether the late result is success or failure, it must not close the new link, raise an
    // error or change Connecting.
    firstPairing(pairingSucceeds ? std::nullopt
                                 : std::optional<Error>(Error(VaxonError::PairingError, QStringLiteral("Pairing refused"), {})));
    QCOMPARE(f.channel.closes, 1);
    QVERIFY(f.channel.linkExists);
    QVERIFY(f.follower.errors.isEmpty());
    QCOMPARE(f.device.connection().state(), ConnectionTypes::Connecting);
    f.channel.reportTo()->channel_opened(std::nullopt);
    // The second attempt completes normally once the channel reports open.
    QVERIFY(f.device.connection().isConnected());
}

void TestDeviceStates::invalidReconnectInterval()
{
    Fixture f;
    f.powerOn();
    f.connect();
    // A negative reconnect interval is refused with an error and the connection is left connected.
    f.device.disconnect(-1);
    QCOMPARE(f.follower.errors.size(), 1);
    QCOMPARE(f.follower.errors.at(0).text(), QStringLiteral("Invalid reconnect interval"));
    QVERIFY(f.device.connection().isConnected());
}

QTEST_GUILESS_MAIN(TestDeviceStates)
#include "tst_devicestates.moc"
