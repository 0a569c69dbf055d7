// The pairing controller's device-type choice while its connector is
// discovering over the virtual radio: the list follows the type, discovery
// restarts once after its delay, and the same choice again changes nothing.

#include "pairingworld.h"

#include "connectors/ringpairingconnector.h"
#include "logcapture.h"

#include <QSignalSpy>

#include <spdlog/spdlog.h>

using namespace pairingtest;
using State = RingConnector::ConnectorState;

class TestPairingDiscovery : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void deviceTypeChangeRestartsDiscoveryOnce();

private:
    // Counts captured lines containing fragment, each line at most once; every count is cumulative
    // over the test case, so later checks compare against a baseline.
    int linesWith(const std::string &fragment)
    {
        int n = 0;
        for (const std::string &text : m_log->texts())
            n += text.find(fragment) != std::string::npos ? 1 : 0;
        return n;
    }

    std::shared_ptr<LogCapture> m_log;
};

void TestPairingDiscovery::initTestCase()
{
    // The capture sink becomes the default logger at trace level, so every message of the code
    // under test reaches it; initTestCase sets this up once for the whole test case.
    m_log = std::make_shared<LogCapture>();
    auto logger = std::make_shared<spdlog::logger>("test", m_log);
    logger->set_level(spdlog::level::trace);
    spdlog::set_default_logger(logger);
}

void TestPairingDiscovery::deviceTypeChangeRestartsDiscoveryOnce()
{
    PairingWorld w;
    vaxon::sim::VirtualRing *ring = w.addRing();
    auto *stick = w.radio.addDevice<vaxon::sim::VirtualStick>(QStringLiteral("QLN-0001"), kStickAddress);
    // The stick answers through the same protocol responder as the ring.
    vaxon::sim::attachRingProtocol(*stick, w.responder);
    ring->setBatteryLevel(80);
    stick->setBatteryLevel(80);
    const QString ringId = QBluetoothAddress(kRingAddress).toString();
    const QString stickId = QBluetoothAddress(kStickAddress).toString();

    RingPairController &c = *w.controller;
    // These slots walk the flow with device type 3 selected until the connector searches for the
    // ring.
    c.beginFlow();
    c.setSelectedXj(3);
    c.ringXjSelected();
    c.pairNewRingIntroNext();
    c.newRingSetup();
    c.findingYourPinNext();
    c.placeRingOnChargerNext();
    c.connectForPairing();

    RingConnector *connector = c.pairingConnector();
    RingDiscoveryModel *model = connector->discoveryModel();
    QCOMPARE(c.flowState(), RingPairController::SearchingForRing);
    // State changes are logged by their key names.
    QCOMPARE(linesWith("Change flow Nothing -> SearchingForRing"), 1);
    QCOMPARE(linesWith("Change screen PlaceRingOnChargerScreen -> DeviceSelectionScreenXJ3"), 1);
    QTRY_COMPARE(connector->connectorState(), State::Discovering);
    QTRY_VERIFY(model->containsSelectableName(ringId));
    // With type 3 selected, the stick is filtered out and only the ring is listed.
    QTRY_VERIFY(linesWith("Filtering out device QLN-0001") > 0);
    QCOMPARE(model->ringCount(), 1);

    int discoveryStarts = 0;
    // Counts only entries into Discovering after this point, so a restart is counted once.
    connect(connector, &RingConnector::connectorStateChanges, this, [&] {
        discoveryStarts += connector->connectorState() == State::Discovering ? 1 : 0;
    });
    // The timer is found by its object name, so renaming it in the controller breaks this look-up.
    auto *restartTimer = c.findChild<QTimer *>(QStringLiteral("DiscoveryRestartTimer"));
    QVERIFY(restartTimer);
    QSignalSpy restartFired(restartTimer, &QTimer::timeout);

    // Switching to type 4 takes effect at once: the model and the connector take version 4, the
    // list empties, discovery stops, and the single-shot restart timer is pending with no restart
    // logged yet.
    c.setSelectedXj(4);
    QCOMPARE(model->requiredXjVersion(), 4);
    QCOMPARE(static_cast<DiduRovuvuvOverazozi *>(connector)->requiredXj(), 4);
    QCOMPARE(model->ringCount(), 0);
    QVERIFY(connector->connectorState() != State::Discovering);
    QVERIFY(restartTimer->isActive());
    QVERIFY(restartTimer->isSingleShot());
    QCOMPARE(restartTimer->interval(), RingPairController::DiscoveryRestartDelayMs);
    QCOMPARE(linesWith("Restarting discovery after device type change"), 0);

    // Discovery comes back only once the delay has passed.
    QVERIFY(restartFired.wait());
    QCOMPARE(linesWith("Restarting discovery after device type change"), 1);
    QTRY_COMPARE(connector->connectorState(), State::Discovering);
    QTRY_VERIFY(model->containsSelectableName(stickId));
    // The baseline ensures that only filtering of the ring after the restart is counted.
    const int ringFilteredBefore = linesWith("Filtering out device XJ3-0001");
    QTRY_VERIFY(linesWith("Filtering out device XJ3-0001") > ringFilteredBefore);
    QCOMPARE(model->ringCount(), 1);
    // The whole type change produced exactly one return to Discovering.
    QCOMPARE(discoveryStarts, 1);

    // The same type again: no log line, the list and the search untouched.
    const int typeChanges = linesWith("Selected XJ changed");
    QSignalSpy resets(model, &QAbstractItemModel::modelReset);
    // Selecting the same type again is a no-op: no log line, no reset, no pending restart, and
    // discovery keeps running.
    c.setSelectedXj(4);
    QCOMPARE(linesWith("Selected XJ changed"), typeChanges);
    QCOMPARE(resets.size(), 0);
    QVERIFY(!restartTimer->isActive());
    QCOMPARE(model->ringCount(), 1);
    QCOMPARE(connector->connectorState(), State::Discovering);
    QCOMPARE(discoveryStarts, 1);
    c.terminateFlow();
}

VAXON_PAIRING_TEST_MAIN(TestPairingDiscovery)
#include "tst_pairingdiscovery.moc"
