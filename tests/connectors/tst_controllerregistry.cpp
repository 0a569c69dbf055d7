// Controller ids, the record of the active connector and the keep-awake hold.

#include "connectorworld.h"
#include "../devices/devicestest.h"

#include "app.h"
#include "brain.h"
#include "connectortracking.h"
#include "controller.h"
#include "enablescreensaverdisabler.h"
#include "idlelinks.h"
#include "logcapture.h"
#include "ring.h"
#include "status.h"
#include "watchdog.h"

using Id = Constants::ControllerIdInternal::X;
using namespace connectortest;

namespace {

// Members are built in declaration order, so each one exists before it is handed on: App takes the
// saver, Ring takes app, scanner and channel, and Brain takes status, ring, app and watchdog.
// Destruction runs in reverse, so Brain goes first and the objects it was given outlive it.
struct Core
{
    Status status;
    CountingScreenSaver saver;
    App app{saver};
    IdleScanner scanner;
    IdleChannel channel;
    vaxon::Ring ring{app, scanner, channel};
    vaxon::Watchdog watchdog;
    Brain brain{status, ring, app, watchdog};
};

// A concrete Controller with no behaviour of its own, so the cases exercise only the base class's
// registration under an id and its removal when destroyed.
class PlainController : public Controller
{
public:
    PlainController(Id id, Core &core)
        : Controller(id, core.status, core.ring, core.app, core.brain)
    {
    }
};

} // namespace

class TestControllerRegistry : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void registryFindsTheLiveController();
    void outOfRangeIds();
    void olderControllerLeavesTheNewerOneRegistered();
    void connectorTracking();
    void keepAwakeHold();
    void pairStoresTheRing_data();
    void pairStoresTheRing();
    void pairWithAnEmptyAddressWipesTheSlot();

private:
    // Texts of the captured lines at critical level, in capture order. init() clears the capture,
    // so counts cover only the running case.
    QStringList criticalLines();
    std::shared_ptr<LogCapture> m_capture;
};

void TestControllerRegistry::init()
{
    // Wipes stored device records so that a pairing saved by one case cannot make the next case
    // start paired or find extra keys.
    devicestest::clearStore();
    m_capture->clear();
}

void TestControllerRegistry::initTestCase()
{
    // Test mode sends QStandardPaths to test-only locations, so the store the cases write never
    // touches the user's real settings.
    QStandardPaths::setTestModeEnabled(true);
    m_capture = std::make_shared<LogCapture>();
    // Every logger call, down to trace, goes into the shared capture; cases then read the critical
    // lines or search the texts.
    auto logger = std::make_shared<spdlog::logger>("test", m_capture);
    logger->set_level(spdlog::level::trace);
    spdlog::set_default_logger(logger);
}

QStringList TestControllerRegistry::criticalLines()
{
    QStringList lines;
    for (const auto &line : m_capture->lines())
        if (line.level == spdlog::level::critical)
            lines << QString::fromStdString(line.text);
    return lines;
}

// While the controller lives, lookup by its id returns it. Once its scope ends, lookup throws
// std::runtime_error naming the id and leaves a critical log line.
void TestControllerRegistry::registryFindsTheLiveController()
{
    Core core;
    {
        PlainController login(Id::Login, core);
        QCOMPARE(Controller::getControllerById(Id::Login), &login);
    }
    // A try/catch is used rather than a throws-check because the exception's message text is
    // compared.
    try {
        Controller::getControllerById(Id::Login);
        QFAIL("a destroyed controller was found");
    } catch (const std::runtime_error &error) {
        QCOMPARE(QString::fromUtf8(error.what()), QStringLiteral("Controller ID 5 deleted"));
    }
    QVERIFY(criticalLines().contains(QStringLiteral("Controller 5 deleted. This would cause crash anyway")));
}

// The sentinel Id::Count__ and Id(17) are both rejected with std::out_of_range, at lookup and at
// construction alike. Id::BundleUpdate is accepted and can be found.
void TestControllerRegistry::outOfRangeIds()
{
    Core core;
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, Controller::getControllerById(Id::Count__));
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, PlainController(Id(17), core));
    PlainController last(Id::BundleUpdate, core);
    QCOMPARE(Controller::getControllerById(Id::BundleUpdate), &last);
}

// A second controller under the same id takes over the slot. Destroying the older one must leave
// the newer one registered, so removal cannot simply clear the slot by id.
void TestControllerRegistry::olderControllerLeavesTheNewerOneRegistered()
{
    Core core;
    auto older = std::make_unique<PlainController>(Id::SysTray, core);
    PlainController newer(Id::SysTray, core);
    QCOMPARE(Controller::getControllerById(Id::SysTray), &newer);
    older.reset();
    QCOMPARE(Controller::getControllerById(Id::SysTray), &newer);
}

void TestControllerRegistry::connectorTracking()
{
    // Connectors come from the factory. The log is cleared after they are made, so output from
    // construction is not counted as activation output.
    RingLeftBehind gone;
    auto first = gone.make<RingConnector>();
    auto second = gone.make<RingConnector>();
    m_capture->clear();

    // With nothing recorded, activation is silent. The query then reports another connector as
    // active for every connector except the recorded one.
    ConnectorTracking::activateConnector(first.get());
    QVERIFY(criticalLines().isEmpty());
    QVERIFY(ConnectorTracking::isAnotherConnectorActive(second.get()));
    QVERIFY(!ConnectorTracking::isAnotherConnectorActive(first.get()));

    // Never refused, but loud: ten lines, then the new one is recorded.
    ConnectorTracking::activateConnector(second.get());
    // Activating a second connector while another is recorded is never refused: it logs ten
    // critical lines and then records the newcomer, so the first one now sees another active.
    QCOMPARE(criticalLines().size(), 10);
    QVERIFY(criticalLines().first().startsWith(QStringLiteral("Another connector is already active ? (")));
    QVERIFY(ConnectorTracking::isAnotherConnectorActive(first.get()));
    m_capture->clear();
    // Activating the connector that is already recorded still produces the same ten lines.
    ConnectorTracking::activateConnector(second.get());
    QCOMPARE(criticalLines().size(), 10);

    ConnectorTracking::deactivateConnector(first.get()); // not the recorded one
    QVERIFY(ConnectorTracking::isAnotherConnectorActive(first.get()));
    second.reset(); // a destroyed connector reads as none
    QVERIFY(!ConnectorTracking::isAnotherConnectorActive(first.get()));
    // After the first connector is activated and then deactivated, nothing is recorded, so even a
    // null connector sees no other one active.
    ConnectorTracking::activateConnector(first.get());
    ConnectorTracking::deactivateConnector(first.get());
    QVERIFY(!ConnectorTracking::isAnotherConnectorActive(nullptr));
}

// The hold takes a screen-saver lock per controller when the connector's ring operations begin and
// releases it when they end. The counting saver shows how many locks are held at a time.
void TestControllerRegistry::keepAwakeHold()
{
    RingLeftBehind gone;
    auto connector = gone.make<RingConnector>();
    ScreenSaverSource screenSaver;
    auto controller = std::make_unique<QObject>();
    EnableScreenSaverDisabler<QObject> hold;
    // Ties the hold to the controller's lifetime, the connector's begin and end signals, and the
    // application whose saver is locked.
    hold.attachConnector(controller.get(), connector.get(), &screenSaver.app);

    emit connector->ringOperationsBegin();
    QCOMPARE(screenSaver.saver.lockCount(), 1);
    emit connector->ringOperationsBegin(); // a new lock replaces the old one
    QCOMPARE(screenSaver.saver.lockCount(), 1);
    emit connector->ringOperationsEnd();
    QCOMPARE(screenSaver.saver.lockCount(), 0);
    // An end with no lock held is harmless, and the count stays at zero.
    emit connector->ringOperationsEnd();
    QCOMPARE(screenSaver.saver.lockCount(), 0);

    // Two controllers hold their own locks; the controller's end releases its.
    ScreenSaverSource shared;
    QObject other;
    // The same controller is attached a second time, now to the shared application, next to a
    // second controller. A single begin then gives the shared saver two locks.
    hold.attachConnector(controller.get(), connector.get(), &shared.app);
    hold.attachConnector(&other, connector.get(), &shared.app);
    emit connector->ringOperationsBegin();
    QCOMPARE(shared.saver.lockCount(), 2);
    // Destroying one controller releases its own lock only: the count goes from 2 to 1.
    controller.reset();
    QCOMPARE(shared.saver.lockCount(), 1);
    emit connector->ringOperationsEnd();
    QCOMPARE(shared.saver.lockCount(), 0);
}

// The slot index picks the store scope: index 0 writes under "ring" and index 1 under "ring.1".
void TestControllerRegistry::pairStoresTheRing_data()
{
    QTest::addColumn<int>("deviceIndex");
    QTest::addColumn<QString>("scope");
    QTest::newRow("first slot") << 0 << QStringLiteral("ring");
    QTest::newRow("second slot") << 1 << QStringLiteral("ring.1");
}

void TestControllerRegistry::pairStoresTheRing()
{
    QFETCH(int, deviceIndex);
    QFETCH(QString, scope);
    // Pairing is checked against the advertisement cache singleton, so it is created here and
    // destroyed at the end, and each data row starts with a fresh one.
    AdvertisementCache::createInstance();
    Core core;
    // A separate Ring is built with the row's device index instead of core.ring, so the index
    // decides which scope the record is stored under.
    vaxon::Ring ring(core.app, core.scanner, core.channel, deviceIndex);
    const QString name = QStringLiteral("XJ3-0042");
    const vaxon::Address address(name, QBluetoothDeviceInfo(QBluetoothAddress(0xC0FE00000042ull), name, 0));
    QSignalSpy names(&ring, &vaxon::Ring::nameChanged);
    QSignalSpy pairStates(&core.app, &App::pairStateChanged);

    // An empty optional means the pairing succeeded; a failure comes back as an Error.
    QCOMPARE(Controller::Pair(core.app, ring, address), std::nullopt);

    QCOMPARE(ring.name(), name);
    QVERIFY(ring.bondAddress() == address);
    QVERIFY(ring.isPaired());
    // Exactly one nameChanged with the new name and one pairStateChanged are expected, so the
    // fields are not set through repeated or roundabout signals.
    QCOMPARE(names.size(), 1);
    QCOMPARE(names.first().first().toString(), name);
    QCOMPARE(core.app.pairState(), App::Paired);
    QCOMPARE(pairStates.size(), 1);
    // Both records of the slot are on disk at once, not after the save timer.
    QCOMPARE(devicestest::storedKeys(), QStringList({scope + ".deviceaddress.cbor", scope + ".state.cbor"}));
    vaxon::Address stored;
    // Loading the stored address back and comparing it shows the record round-trips through the
    // CBOR store.
    QVERIFY(devicestest::store()->loadCBor(scope + ".deviceaddress.cbor", stored));
    QVERIFY(stored == address);
    // The advertisement cache now keeps the paired ring's advertisements.
    const Advertisement seen(Advertisement::Type::RegisteredAndAuthenticated, address, QByteArray());
    AdvertisementCache::instance()->advertisementUpdated(seen);
    QVERIFY(AdvertisementCache::instance()->takeCachedAdvertisement().has_value());
    // Destroying the cache here keeps it from leaking into the next row, which creates its own.
    AdvertisementCache::destroyInstance();
}

// A valid pairing first writes both records. Pairing again with a default-constructed address must
// fail, remove both records and leave the pair state alone.
void TestControllerRegistry::pairWithAnEmptyAddressWipesTheSlot()
{
    Core core;
    const vaxon::Address address(QStringLiteral("XJ3-0042"), QBluetoothDeviceInfo(QBluetoothAddress(0xC0FE00000042ull),
                                                                                 QStringLiteral("XJ3-0042"), 0));
    QCOMPARE(Controller::Pair(core.app, core.ring, address), std::nullopt);
    // The state is set to Unpaired by hand, so the failed pairing can be shown not to move it back
    // to Paired.
    core.app.setPairState(App::Unpaired);
    QCOMPARE(devicestest::storedKeys().size(), 2);
    // The spy is created after the manual state change, so only signals from the failing pairing
    // are counted.
    QSignalSpy pairStates(&core.app, &App::pairStateChanged);

    const std::optional<Error> error = Controller::Pair(core.app, core.ring, vaxon::Address());
    QVERIFY(error);
    // An empty address is reported as an EncryptionError with a fixed text, not as a success.
    QCOMPARE(error->errorCode(), VaxonError::EncryptionError);
    QCOMPARE(error->text(), QStringLiteral("Pairing failed, invalid address"));
    QCOMPARE(devicestest::storedKeys(), QStringList());
    QCOMPARE(core.app.pairState(), App::Unpaired);
    QCOMPARE(pairStates.size(), 0);
}

VAXON_DEVICES_TEST_MAIN(TestControllerRegistry)
#include "tst_controllerregistry.moc"
