/*
 * Exercises the Scanner base class and its Qt back end against a simulated radio: observer
 * replacement, pairing and unpairing requests, injection of recovery data, and the Qt discovery,
 * ensure and scan-end slots. init builds a fresh SimulatedWorld holding one virtual ring at
 * kRingAddress before each test function, and cleanup destroys it, so bonds, pairing behaviour and
 * queued announcements never carry over. Pairing tests set how the ring answers, then spin the
 * event loop until the done callback runs, and count its calls. Back-end tests give a
 * QtBluetoothScanner a PlainScanner owner whose observer records every report, and call its
 * protected slots directly.
 */
#include "bluetooth/platform/localadapter.h"
#include "bluetooth/qtbluetoothscanner.h"
#include "scannertestobserver.h"

#include <QtTest>

#include <memory>

using vaxon::sim::VirtualDevice;
using vaxon::sim::VirtualRing;

namespace {

// Only kRingAddress is put on the radio by init; kOtherAddress belongs to no device and serves as
// an answer that must not match a pending request.
constexpr quint64 kRingAddress = 0xC0FE00000001ull;
constexpr quint64 kOtherAddress = 0xC0FE00000002ull;

// A scanner with only the operations Scanner itself implements.
class PlainScanner : public Scanner
{
public:
    // Authorization is always granted, and ensure and discovery do nothing, so no scan runs beside
    // the pairing, observer and injection logic under test.
    bool isBluetoothAuthorized() override { return true; }
    void ensure() override {}
    void discover(std::optional<vaxon::Address>) override {}
    void discoverCancel() override {}
};

// Filled by a done callback: calls counts every invocation, so a value above 1 shows a request
// completed twice, and error keeps the last answer, with empty meaning success.
struct PairingOutcome
{
    int calls = 0;
    std::optional<Error> error;
};

// Exposes the protected slots of the Qt back end to the test.
class TestableQtScanner : public QtBluetoothScanner
{
public:
    using QtBluetoothScanner::QtBluetoothScanner;
    using QtBluetoothScanner::hostModeStateChanged;
    using QtBluetoothScanner::onDiscoveryDiscovered;
    using QtBluetoothScanner::onDiscoveryError;
    using QtBluetoothScanner::onDiscoveryFinished;
    using BaseBluetoothScannerImpl::onEnsureError;
};

// A null array such as QByteArray() adds no company entry at all, while any non-null one, even a
// single byte, is stored under Advertisement::kCompanyId; recoveryService sets the one service
// UUID that the recovery rows rely on.
QBluetoothDeviceInfo deviceInfo(const QString &name, const QByteArray &data, bool recoveryService = false)
{
    QBluetoothDeviceInfo info(QBluetoothAddress(kRingAddress), name, 0);
    info.setCoreConfigurations(QBluetoothDeviceInfo::LowEnergyCoreConfiguration);
    if (!data.isNull())
        info.setManufacturerData(Advertisement::kCompanyId, data);
    if (recoveryService)
        info.setServiceUuids({QBluetoothUuid(QStringLiteral("bd34b93b-4a63-4179-b109-af48bf101001"))});
    return info;
}

} // namespace

class TestScanner : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void lastObserverWins();
    void pairingOutcomes_data();
    void pairingOutcomes();
    void staleAnswerForAnotherAddressIsIgnored();
    void pairingWithoutAnswerTimesOut();
    void errorAndResultCallDoneOnce();
    void errorAndResultInOneTurnCallDoneOnce();
    void unpairing();
    void deletingScannerBeforeRequestIsSent();
    void injectRecoveryData();

    void qtBackEndReports_data();
    void qtBackEndReports();
    void qtBackEndEnsure_data();
    void qtBackEndEnsure();
    void qtBackEndScanEnd();

private:
    std::unique_ptr<SimulatedWorld> m_world;
    VirtualRing *m_ring = nullptr;
};

void TestScanner::init()
{
    m_world = std::make_unique<SimulatedWorld>();
    m_world->radio.setAdvertisingInterval(0);
    m_ring = m_world->radio.addDevice<VirtualRing>(QStringLiteral("XJ3-0001"), kRingAddress);
}

void TestScanner::cleanup()
{
    m_world.reset();
}

// The scanner holds one observer at a time: a second call replaces the first, and when the current
// observer is destroyed the pointer goes back to null instead of restoring the earlier one.
void TestScanner::lastObserverWins()
{
    PlainScanner scanner;
    ScannerTestObserver first;
    auto second = std::make_unique<ScannerTestObserver>();
    QVERIFY(!scanner.scannerObserver());
    scanner.setScannerObserver(&first);
    scanner.setScannerObserver(second.get());
    QCOMPARE(scanner.scannerObserver(), static_cast<IScannerObserver *>(second.get()));
    second.reset();
    QVERIFY(!scanner.scannerObserver()); // the first does not come back
}

// typedPin, when not empty, replaces the PIN the system dialog enters; paired is the expected
// result for both the callback and the ring's bond. The out-of-reach row shows that a ring which
// does not advertise cannot be paired even with normal behaviour.
void TestScanner::pairingOutcomes_data()
{
    QTest::addColumn<int>("behaviour");
    QTest::addColumn<bool>("advertising");
    QTest::addColumn<QString>("typedPin"); // empty: the device's own PIN
    QTest::addColumn<bool>("paired");
    QTest::newRow("device answers") << int(VirtualDevice::PairingBehaviour::Normal) << true << "" << true;
    QTest::newRow("device refuses") << int(VirtualDevice::PairingBehaviour::Refuse) << true << "" << false;
    QTest::newRow("device out of reach") << int(VirtualDevice::PairingBehaviour::Normal) << false << "" << false;
    QTest::newRow("user types a wrong PIN") << int(VirtualDevice::PairingBehaviour::Normal) << true << "000000" << false;
}

// Every row must complete the request exactly once, either as an empty optional or as PairingError
// with the fixed text below, and the ring's bond must then agree with what the callback said.
void TestScanner::pairingOutcomes()
{
    QFETCH(int, behaviour);
    QFETCH(bool, advertising);
    QFETCH(QString, typedPin);
    QFETCH(bool, paired);
    m_ring->setPairingBehaviour(static_cast<VirtualDevice::PairingBehaviour>(behaviour));
    m_ring->setAdvertising(advertising);
    if (!typedPin.isEmpty())
        m_world->radio.setSystemDialogPin(typedPin);

    PlainScanner scanner;
    PairingOutcome outcome;
    scanner.requestBluetoothPairing(QBluetoothAddress(kRingAddress), [&](const std::optional<Error> &error) {
        ++outcome.calls;
        outcome.error = error;
    });
    QTRY_COMPARE(outcome.calls, 1);
    QCOMPARE(!outcome.error.has_value(), paired);
    if (outcome.error) {
        QCOMPARE(outcome.error->errorCode(), VaxonError::PairingError);
        QCOMPARE(outcome.error->text(), QStringLiteral("Could not pair with ring"));
    }
    QCOMPARE(m_ring->isBonded(), paired);
}

// A pending request must ignore announcements for any other address and still complete on the
// first one for its own.
void TestScanner::staleAnswerForAnotherAddressIsIgnored()
{
    // The ring never answers; the adapter meanwhile reports another device.
    m_ring->setPairingBehaviour(VirtualDevice::PairingBehaviour::Hang);
    PlainScanner scanner;
    PairingOutcome outcome;
    scanner.requestBluetoothPairing(QBluetoothAddress(kRingAddress), [&](const std::optional<Error> &error) {
        ++outcome.calls;
        outcome.error = error;
    });
    // Gives the request time to be under way before the unrelated announcement; the 50 ms after it
    // lets any queued answer be handled.
    QTest::qWait(600);
    m_world->radio.announcePairing(QBluetoothAddress(kOtherAddress), QBluetoothLocalDevice::AuthorizedPaired);
    QTest::qWait(50);
    QCOMPARE(outcome.calls, 0);
    // The real answer for the ring still completes the request.
    m_world->radio.announcePairing(QBluetoothAddress(kRingAddress), QBluetoothLocalDevice::AuthorizedPaired);
    QTRY_COMPARE(outcome.calls, 1);
    QVERIFY(!outcome.error);
}

// With a ring that never answers, only the scanner's child PairingTimeoutTimer can end the
// request. It starts at kPairingAnswerTimeoutMs, and setting 100 ms on the running timer restarts
// it with the short interval, so the request fails with PairingError within the QTRY wait.
void TestScanner::pairingWithoutAnswerTimesOut()
{
    m_ring->setPairingBehaviour(VirtualDevice::PairingBehaviour::Hang);
    PlainScanner scanner;
    PairingOutcome outcome;
    scanner.requestBluetoothPairing(QBluetoothAddress(kRingAddress), [&](const std::optional<Error> &error) {
        ++outcome.calls;
        outcome.error = error;
    });
    auto *timeout = scanner.findChild<QTimer *>(QStringLiteral("PairingTimeoutTimer"));
    QVERIFY(timeout);
    QCOMPARE(timeout->interval(), Scanner::kPairingAnswerTimeoutMs);
    timeout->setInterval(100);
    QTRY_COMPARE(outcome.calls, 1);
    QVERIFY(outcome.error);
    QCOMPARE(outcome.error->errorCode(), VaxonError::PairingError);
}

// Once the refusal has completed a request, a later Unpaired announcement for the same address
// must not call done again. The second request shows that a device reported as still unpaired
// counts as a failed pairing.
void TestScanner::errorAndResultCallDoneOnce()
{
    // An adapter that reports an error and then the device as still unpaired.
    PlainScanner scanner;
    PairingOutcome outcome;
    m_ring->setPairingBehaviour(VirtualDevice::PairingBehaviour::Refuse);
    scanner.requestBluetoothPairing(QBluetoothAddress(kRingAddress), [&](const std::optional<Error> &error) {
        ++outcome.calls;
        outcome.error = error;
    });
    QTRY_COMPARE(outcome.calls, 1);
    m_world->radio.announcePairing(QBluetoothAddress(kRingAddress), QBluetoothLocalDevice::Unpaired);
    QTest::qWait(50);
    QCOMPARE(outcome.calls, 1);
    QVERIFY(outcome.error);

    // A pairing reported as finished while the device stayed unpaired fails.
    m_ring->setPairingBehaviour(VirtualDevice::PairingBehaviour::Hang);
    PairingOutcome second;
    scanner.requestBluetoothPairing(QBluetoothAddress(kRingAddress), [&](const std::optional<Error> &error) {
        ++second.calls;
        second.error = error;
    });
    QTest::qWait(600);
    m_world->radio.announcePairing(QBluetoothAddress(kRingAddress), QBluetoothLocalDevice::Unpaired);
    QTRY_COMPARE(second.calls, 1);
    QVERIFY(second.error);
}

void TestScanner::errorAndResultInOneTurnCallDoneOnce()
{
    // The adapter emits an error and a result for one request before either
    // is handled: both answers are already queued when the first completes
    // the request, so only the request's own guard keeps done to one call.
    m_ring->setPairingBehaviour(VirtualDevice::PairingBehaviour::Hang);
    PlainScanner scanner;
    PairingOutcome outcome;
    scanner.requestBluetoothPairing(QBluetoothAddress(kRingAddress), [&](const std::optional<Error> &error) {
        ++outcome.calls;
        outcome.error = error;
    });
    auto *adapter = scanner.findChild<vaxon::platform::LocalAdapter *>();
    QVERIFY(adapter);
    emit adapter->errorOccurred(QBluetoothLocalDevice::PairingError);
    emit adapter->pairingFinished(QBluetoothAddress(kRingAddress), QBluetoothLocalDevice::AuthorizedPaired);
    QTRY_COMPARE(outcome.calls, 1);
    QTest::qWait(50);
    QCOMPARE(outcome.calls, 1);
    QVERIFY(outcome.error); // the first answer, the error, decides
}

// A bonded ring loses its bond, receives exactly one message under pairing, and done runs once.
void TestScanner::unpairing()
{
    m_ring->setBonded(true);
    PlainScanner scanner;
    int calls = 0;
    scanner.removeBluetoothPairing(QBluetoothAddress(kRingAddress), [&] { ++calls; });
    QTRY_COMPARE(calls, 1);
    QVERIFY(!m_ring->isBonded());
    QCOMPARE(m_ring->received(QStringLiteral("pairing")).size(), 1);
}

// The request is not sent inside requestBluetoothPairing. Destroying the scanner before it goes
// out drops it entirely: no callback, nothing at the ring and no bond. The 700 ms wait outlasts
// the 600 ms other tests allow for a request to get under way.
void TestScanner::deletingScannerBeforeRequestIsSent()
{
    auto scanner = std::make_unique<PlainScanner>();
    int calls = 0;
    scanner->requestBluetoothPairing(QBluetoothAddress(kRingAddress), [&](const std::optional<Error> &) { ++calls; });
    scanner.reset();
    QTest::qWait(700);
    QCOMPARE(calls, 0);
    QVERIFY(m_ring->received(QStringLiteral("pairing")).isEmpty());
    QVERIFY(!m_ring->isBonded());
}

// Injection hinges on the recovery service. A device with it and no company entry gets fixed bytes
// written under kCompanyId, and one that already carries data keeps it; both return true. The same
// name without the service returns false and gains nothing.
void TestScanner::injectRecoveryData()
{
    QBluetoothDeviceInfo bare = deviceInfo(QStringLiteral("xj3-recovery"), QByteArray(), true);
    QVERIFY(Scanner::injectFakeDiscoveryDataForXJ3(bare));
    QCOMPARE(bare.manufacturerData(Advertisement::kCompanyId), QByteArray::fromHex("c0fe"));

    QBluetoothDeviceInfo own = deviceInfo(QStringLiteral("xj3-recovery"), QByteArray::fromHex("0805"), true);
    QVERIFY(Scanner::injectFakeDiscoveryDataForXJ3(own));
    QCOMPARE(own.manufacturerData(Advertisement::kCompanyId), QByteArray::fromHex("0805"));

    QBluetoothDeviceInfo byNameOnly = deviceInfo(QStringLiteral("xj3-recovery"), QByteArray());
    QVERIFY(!Scanner::injectFakeDiscoveryDataForXJ3(byNameOnly));
    QVERIFY(byNameOnly.manufacturerData(Advertisement::kCompanyId).isEmpty());
}

// type is the expected Advertisement type as an int. Each dropped row changes one thing from the
// reported ring: the name prefix, missing or one-byte company data, or a classic core
// configuration. The recovery device is reported from its service alone.
void TestScanner::qtBackEndReports_data()
{
    QTest::addColumn<QBluetoothDeviceInfo>("info");
    QTest::addColumn<int>("type"); // -1: not reported
    const QByteArray current = QByteArray::fromHex("00005512312329");
    QTest::newRow("ring") << deviceInfo(QStringLiteral("XJ3-0123"), current) << 0;
    QTest::newRow("generation 2 ring is dropped") << deviceInfo(QStringLiteral("Vaxon-0123"), current) << -1;
    QTest::newRow("recovery device") << deviceInfo(QStringLiteral("xj3-recovery"), QByteArray(), true) << 254;
    QTest::newRow("no company data") << deviceInfo(QStringLiteral("XJ3-0123"), QByteArray()) << -1;
    QTest::newRow("one byte of company data") << deviceInfo(QStringLiteral("XJ3-0123"), QByteArray(1, '\x10')) << -1;
    QBluetoothDeviceInfo classic = deviceInfo(QStringLiteral("XJ3-0123"), current);
    classic.setCoreConfigurations(QBluetoothDeviceInfo::BaseRateCoreConfiguration);
    QTest::newRow("not Low Energy") << classic << -1;
}

// The slot is called with no discovery agent running. Reports reach the observer through the
// owner, and feeding the same info twice gives a second report rather than being filtered.
void TestScanner::qtBackEndReports()
{
    QFETCH(QBluetoothDeviceInfo, info);
    QFETCH(int, type);
    PlainScanner owner;
    ScannerTestObserver observer;
    owner.setScannerObserver(&observer);
    TestableQtScanner scanner(&owner);
    scanner.onDiscoveryDiscovered(info);
    if (type < 0) {
        QVERIFY(observer.discovered.isEmpty());
        return;
    }
    QCOMPARE(observer.discovered.size(), 1);
    QCOMPARE(int(observer.discovered.first().type()), type);
    QVERIFY(observer.discovered.first().isXj3());
    // Every update of a device is reported again.
    scanner.onDiscoveryDiscovered(info);
    QCOMPARE(observer.discovered.size(), 2);
}

// answers is what the observer holds right after the host-mode change: connectable gives no answer
// yet, discoverable answers true and powered off answers false.
void TestScanner::qtBackEndEnsure_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QList<bool>>("answers");
    QTest::newRow("connectable does not answer") << int(QBluetoothLocalDevice::HostConnectable) << QList<bool>{};
    QTest::newRow("discoverable answers true") << int(QBluetoothLocalDevice::HostDiscoverable) << QList<bool>{true};
    QTest::newRow("powered off answers false") << int(QBluetoothLocalDevice::HostPoweredOff) << QList<bool>{false};
}

// Two ensure calls and an onEnsureError with NoError leave one ensure pending. The host-mode
// change may answer it; otherwise the ensure timer does, once. The connectable row therefore gets
// true from the timer, and the 150 ms wait shows no second answer in any row.
void TestScanner::qtBackEndEnsure()
{
    QFETCH(int, mode);
    PlainScanner owner;
    ScannerTestObserver observer;
    owner.setScannerObserver(&observer);
    TestableQtScanner scanner(&owner);
    scanner.ensure();
    scanner.ensure(); // joins the pending answer
    scanner.onEnsureError(QBluetoothDeviceDiscoveryAgent::NoError); // leaves it pending
    scanner.hostModeStateChanged(static_cast<QBluetoothLocalDevice::HostMode>(mode));
    QTEST(observer.ensured, "answers");
    // The ensure timer answers whatever is still pending, once.
    QTRY_COMPARE(observer.ensured.size(), 1);
    QTest::qWait(150);
    QCOMPARE(observer.ensured.size(), 1);
    QCOMPARE(observer.ensured.first(), mode == int(QBluetoothLocalDevice::HostPoweredOff) ? false : true);
}

// InputOutputError leaves the scan running, while UnknownError and a normal finish each report one
// scan end.
void TestScanner::qtBackEndScanEnd()
{
    PlainScanner owner;
    ScannerTestObserver observer;
    owner.setScannerObserver(&observer);
    TestableQtScanner scanner(&owner);
    scanner.onDiscoveryError(QBluetoothDeviceDiscoveryAgent::InputOutputError);
    QCOMPARE(observer.scanEnds(), 0);
    scanner.onDiscoveryError(QBluetoothDeviceDiscoveryAgent::UnknownError);
    QCOMPARE(observer.scanEnds(), 1);
    scanner.onDiscoveryFinished();
    QCOMPARE(observer.scanEnds(), 2);
}

QTEST_MAIN(TestScanner)
#include "tst_scanner.moc"
