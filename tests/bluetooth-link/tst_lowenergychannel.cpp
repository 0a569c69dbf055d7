// The low-energy channel of the FIDO transports against a virtual device:
// connection with service discovery, the 40-second limit, the one queued
// follow-up connection and the observer's reports.

#include "bluetooth/lowenergychannel.h"
#include "devices/simulatedgattcentral.h"
#include "devices/virtualgattserver.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

using vaxon::sim::VirtualGattServer;
using Failure = LowEnergyChannelObserver::Failure;

namespace {

// Keeps each report in arrival order. The tests treat an empty Failure as success and read a set
// one as a pair: the error (first) and the controller error code (second).
struct RecordingObserver : LowEnergyChannelObserver
{
    QList<Failure> connections;
    QList<Failure> disconnections;
    void connectionComplete(Failure failure) override { connections.append(std::move(failure)); }
    void disconnectionComplete(Failure failure) override { disconnections.append(std::move(failure)); }
};

} // namespace

class TestLowEnergyChannel : public QObject
{
    Q_OBJECT

    std::unique_ptr<VirtualGattServer> device;
    // Second virtual ring, for tests where a connection must go to a device other than device.
    std::unique_ptr<VirtualGattServer> otherDevice;
    std::unique_ptr<LowEnergyChannel> channel;
    // expiredObserverDisconnects resets this, the only owner the test keeps, and expects the
    // channel to give up the connection.
    std::shared_ptr<RecordingObserver> observer;

    // Waits for the first connection report, success or failure, spinning the event loop through
    // the simulated connect and service discovery.
    void connectAndWait()
    {
        channel->connectToDevice(device->deviceInfo(), observer);
        QTRY_VERIFY(!observer->connections.isEmpty());
    }

private slots:
    // The simulated central is installed once for every test function, and the factory is emptied
    // again at the end.
    void initTestCase() { vaxon::sim::SimulatedGattCentral::install(); }
    void cleanupTestCase() { vaxon::platform::GattCentral::setFactory({}); }

    // Every test function starts from new devices, a new channel and a new observer, so faults set
    // by one test do not reach the next.
    void init()
    {
        device = std::make_unique<VirtualGattServer>(
            QBluetoothAddress(QStringLiteral("C0:FE:00:00:01:01")), QStringLiteral("XJ3-0101"));
        otherDevice = std::make_unique<VirtualGattServer>(
            QBluetoothAddress(QStringLiteral("C0:FE:00:00:01:02")), QStringLiteral("XJ3-0102"));
        channel = std::make_unique<LowEnergyChannel>();
        observer = std::make_shared<RecordingObserver>();
    }

    void cleanup()
    {
        // The channel goes first, while the devices it may still be connected to exist.
        channel.reset();
        otherDevice.reset();
        device.reset();
        observer.reset();
    }

    void connectsWithServicesAndMtu()
    {
        QCOMPARE(channel->objectName(), QStringLiteral("UnconnectedChannel"));
        QCOMPARE(channel->mtu(), -1);
        QSignalSpy states(channel.get(), &LowEnergyChannel::channelStateChanged);
        connectAndWait();
        QCOMPARE(observer->connections.size(), 1);
        QVERIFY(!observer->connections.first());
        QCOMPARE(channel->channelState(), LowEnergyChannel::Connected);
        QCOMPARE(channel->objectName(), device->name());
        QVERIFY(channel->discoveredServices().contains(VirtualGattServer::ringServiceUuid()));
        QCOMPARE(states.size(), 3); // Connecting, DiscoveringServices, Connected
        // The MTU of 247 may arrive after the connection report, hence the retrying compare.
        QTRY_COMPARE(channel->mtu(), 247);
        QVERIFY(channel->createServiceObject(VirtualGattServer::ringServiceUuid(), channel.get()));
    }

    void connectWhileActiveIsRefused()
    {
        connectAndWait();
        auto second = std::make_shared<RecordingObserver>();
        // The refusal is reported at once, inside connectToDevice, with no event-loop turn, and it
        // leaves the first link as it was.
        channel->connectToDevice(otherDevice->deviceInfo(), second);
        QCOMPARE(second->connections.size(), 1);
        QVERIFY(second->connections.first());
        QCOMPARE(second->connections.first()->first.text(), QStringLiteral("Connection already active"));
        QCOMPARE(second->connections.first()->second, QLowEnergyController::ConnectionError);
        QCOMPARE(channel->channelState(), LowEnergyChannel::Connected);
        QVERIFY(device->isConnected());
    }

    void stalledDiscoveryTimesOut()
    {
        device->faults().stallServiceDiscovery = true;
        // The 40-second establish timer is found by object name and shortened to 100 ms, so the
        // stalled discovery fails quickly.
        QTimer *establish = channel->findChild<QTimer *>(QStringLiteral("EstablishTimer"));
        QVERIFY(establish);
        QCOMPARE(establish->interval(), 40000);
        establish->setInterval(100);
        connectAndWait();
        const Failure failure = observer->connections.first();
        QVERIFY(failure);
        QCOMPARE(failure->first.errorCode(), VaxonError::BluetoothConnectionError);
        QCOMPARE(failure->second, QLowEnergyController::ConnectionError);
        QCOMPARE(channel->channelState(), LowEnergyChannel::Disconnected);
        QCOMPARE(channel->mtu(), -1);
    }

    void connectErrorReachesObserver()
    {
        // One injected connect error ends the attempt with UnknownError and leaves the channel
        // disconnected.
        device->faults().connectErrors = 1;
        connectAndWait();
        const Failure failure = observer->connections.first();
        QVERIFY(failure);
        QCOMPARE(failure->second, QLowEnergyController::UnknownError);
        QCOMPARE(channel->channelState(), LowEnergyChannel::Disconnected);
    }

    void ownDisconnectIsNotReported()
    {
        connectAndWait();
        channel->disconnectFromDevice();
        // The state changes to DisconnectPending synchronously. The 20 ms wait afterwards gives
        // any late report time to arrive before checking that none did.
        QCOMPARE(channel->channelState(), LowEnergyChannel::DisconnectPending);
        QTRY_COMPARE(channel->channelState(), LowEnergyChannel::Disconnected);
        QTest::qWait(20);
        QVERIFY(observer->disconnections.isEmpty());
        QVERIFY(!device->isConnected());
        QCOMPARE(channel->objectName(), QStringLiteral("UnconnectedChannel"));
    }

    // A link ended by the device is reported either way. The Failure is set only when the device
    // ended it with an error, and it then carries that error code.
    void deviceEndsTheConnection_data()
    {
        QTest::addColumn<int>("reportedError");
        QTest::newRow("quietly") << int(QLowEnergyController::NoError);
        QTest::newRow("with remote-closed error") << int(QLowEnergyController::RemoteHostClosedError);
    }
    void deviceEndsTheConnection()
    {
        QFETCH(int, reportedError);
        connectAndWait();
        device->failLink(QLowEnergyController::Error(reportedError));
        QTRY_COMPARE(observer->disconnections.size(), 1);
        const Failure failure = observer->disconnections.first();
        QCOMPARE(bool(failure), reportedError != QLowEnergyController::NoError);
        if (failure)
            QCOMPARE(int(failure->second), reportedError);
        QCOMPARE(channel->channelState(), LowEnergyChannel::Disconnected);
    }

    void queuedConnectionFollowsDisconnect()
    {
        connectAndWait();
        channel->disconnectFromDevice();
        auto next = std::make_shared<RecordingObserver>();
        // A second request before the old link is down replaces the first.
        channel->connectToDevice(device->deviceInfo(), next);
        channel->connectToDevice(otherDevice->deviceInfo(), next);
        QCOMPARE(channel->channelState(), LowEnergyChannel::DisconnectPending);
        // Both requests share one observer, so a first report that is a success shows the replaced
        // request got no failure report. The link goes to otherDevice, and the old link's observer
        // hears no disconnection.
        QTRY_COMPARE(next->connections.size(), 1);
        QVERIFY(!next->connections.first());
        QCOMPARE(channel->objectName(), otherDevice->name());
        QVERIFY(otherDevice->isConnected());
        QVERIFY(!device->isConnected());
        QVERIFY(observer->disconnections.isEmpty());
    }

    void expiredObserverDisconnects()
    {
        // The observer is released while the connection is still being set up. The channel is then
        // expected to end up disconnected and drop the link.
        channel->connectToDevice(device->deviceInfo(), observer);
        observer.reset();
        QTRY_COMPARE(channel->channelState(), LowEnergyChannel::Disconnected);
        QTRY_VERIFY(!device->isConnected());
    }

    void serviceObjectOnlyWhenConnected()
    {
        QVERIFY(!channel->createServiceObject(VirtualGattServer::ringServiceUuid(), channel.get()));
        channel->connectToDevice(device->deviceInfo(), observer);
        channel->disconnectFromDevice(); // while connecting: abandoned, not reported
        QCOMPARE(channel->channelState(), LowEnergyChannel::Disconnected);
        // The wait lets any stray connection report arrive; none must.
        QTest::qWait(20);
        QVERIFY(observer->connections.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestLowEnergyChannel)
#include "tst_lowenergychannel.moc"
