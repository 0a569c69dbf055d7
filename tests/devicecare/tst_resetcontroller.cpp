// The factory reset end to end: the reset controller's own connector against
// the virtual ring, the simulated system's unpair and the real registry.

#include "connectorworld.h"
#include "../devices/devicestest.h"

#include "brain.h"
#include "codec.h"
#include "logcapture.h"

#include <QScopeGuard>
#include "controller.h"
#include "controllers/resetcontroller.h"
#include "devicemanager.h"
#include "devices/ringprotectedoperations.h"
#include "devices/virtualauthenticator.h"
#include "services/localwebservices.h"
#include "services/popsservice.h"
#include "settings.h"
#include "testaccountstore.h"
#include "ring.h"
#include "status.h"
#include "watchdog.h"

using connectortest::World;
using vaxon::sim::RingProtocolResponder;
using vaxon::sim::VirtualDevice;
using Fault = RingProtocolResponder::Fault;

Q_DECLARE_METATYPE(RingProtocolResponder::Fault)
Q_DECLARE_METATYPE(VirtualDevice::PairingBehaviour)
Q_DECLARE_METATYPE(ResetController::FlowState)
Q_DECLARE_METATYPE(VaxonError)

namespace {

// The reset world: the virtual ring paired as the registry's only device, on
// its charger, holding a passkey, and the reset controller with its grace
// timers shortened.
struct ResetWorld
{
    World world;
    vaxon::sim::VirtualAuthenticator authenticator;
    Status status;
    vaxon::Watchdog watchdog;
    Brain brain{status, *world.model, world.app, watchdog};
    vaxon::Ring *paired = nullptr;
    std::shared_ptr<ResetController> controller;

    ResetWorld()
    {
        paired = world.devices->addDevice();
        QVERIFY(paired);
        QVERIFY(!Controller::Pair(world.app, *paired, world.ringAddress()));
        world.ring->setOnCharger(true);
        vaxon::sim::attachAuthenticator(world.responder.state(), authenticator);
        authenticator.addPasskey(QStringLiteral("example.com"), QStringLiteral("Example"),
                                 QStringLiteral("first@example.com"), QStringLiteral("First"));
        controller = std::make_shared<ResetController>(status, *world.model, world.app, brain);
        controller->construct();
        timer("ResetAckGraceTimer")->setInterval(300);
        timer("BluetoothUnpairGraceTimer")->setInterval(3000);
    }

    ~ResetWorld()
    {
        // A ring removed from the registry goes by a deferred delete: before
        // the channel and scanner it uses do.
        controller.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // A second ring, paired as device 1, on its charger.
    vaxon::sim::VirtualRing *addSecondRing(RingProtocolResponder &responder, vaxon::Ring *&model)
    {
        constexpr quint64 secondAddress = 0xC0FE00000002ull;
        auto *second = world.radio.addDevice<vaxon::sim::VirtualRing>(QStringLiteral("XJ3-0002"), secondAddress);
        second->setBonded(true);
        second->setOnCharger(true);
        auto *server = vaxon::sim::attachRingProtocol(*second, responder);
        server->serialNumber = "VX0002";
        model = world.devices->addDevice();
        if (!model || Controller::Pair(world.app, *model, vaxon::Address(second->name(), server->deviceInfo())))
            return nullptr;
        return second;
    }

    QTimer *timer(const char *name) const
    {
        return controller->findChild<QTimer *>(QString::fromLatin1(name));
    }

    int unpairCalls() const
    {
        int calls = 0;
        for (const auto &received : world.ring->received(QStringLiteral("pairing")))
            calls += received.bytes == "unpair";
        return calls;
    }

    bool waitForState(ResetController::FlowState state, int ms = 15000)
    {
        return QTest::qWaitFor([&] { return controller->flowState() == state; }, ms);
    }
};

// The ring's command codec, whose clock decides when a request has timed out.
struct CodecOf : vaxon::Ring
{
    static Codec &of(vaxon::Ring &ring) { return (ring.*(&CodecOf::codec))(); }
};

bool storesAnAddress()
{
    for (const QString &key : devicestest::storedKeys())
        if (key.endsWith(QLatin1String(".deviceaddress.cbor")))
            return true;
    return false;
}

} // namespace

class TestResetController : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        // The local protected-operations service, for rings that guard their reset.
        QVERIFY(m_server.start() != 0);
        qputenv(Settings::PopsServiceVariable, m_server.baseUrl().toUtf8());
        m_pops = std::make_unique<vaxon::sim::PopsService>(m_server);
        DashboardPropertyProvider::useInstance(std::make_shared<TestAccountStore>(m_server.baseUrl()));
    }
    void init()
    {
        devicestest::clearStore();
        m_pops->allowAll();
    }
    void resetTable_data();
    void resetTable();
    void resetGuardedByTheProtectedOperationsService_data();
    void resetGuardedByTheProtectedOperationsService();
    void silentRingWithTheLinkUpIsNotReset();
    void lateUnpairOfAnEarlierFlowIsIgnored();
    void reconnectionOutsideAFlowSendsNoReset();
    void secondDeviceResetBySerialLeavesTheFirst();
    void deviceOutOfReachEndsOnNoRingFound_data();
    void deviceOutOfReachEndsOnNoRingFound();

private:
    vaxon::sim::LocalWebServices m_server;
    std::unique_ptr<vaxon::sim::PopsService> m_pops;
};

// What happens besides the ring's own answer.
enum class Step {
    None,
    // The connector lets go of the link before the request's turn (as a
    // teardown elsewhere would): the request is refused, then the link is gone.
    LinkGoneBeforeRequest,
    // The user leaves the done page ("Got it") before the system answered
    // the unpair.
    LeaveBeforeSystemUnpair,
    // "Got it" one event-loop turn after the reset's end.
    GotItOneTurnAfterDone,
    // "Got it" from within the announcement of the reset's end.
    GotItWithinTheAnnouncement,
};
Q_DECLARE_METATYPE(Step)

void TestResetController::resetTable_data()
{
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<VirtualDevice::PairingBehaviour>("unpairBehaviour");
    QTest::addColumn<Step>("step");
    QTest::addColumn<int>("rings");
    QTest::addColumn<ResetController::FlowState>("endState");
    QTest::addColumn<VaxonError>("errorCode");
    QTest::addColumn<QString>("errorText");
    QTest::addColumn<int>("resetRequests");
    QTest::addColumn<int>("unpairCalls");
    QTest::addColumn<bool>("ringSetUpAfter");

    using B = VirtualDevice::PairingBehaviour;
    using S = ResetController;
    QTest::newRow("acknowledged") << Fault::None << B::Normal << Step::None << 1 << S::ResetDone
                                  << VaxonError::NoError << QString() << 1 << 1 << false;
    QTest::newRow("refused") << Fault::ErrorStatus << B::Normal << Step::None << 1 << S::ResetFailed
                             << VaxonError::GeneralError << QStringLiteral("Received error: Operation refused") << 1
                             << 0 << true;
    QTest::newRow("reboot without an answer") << Fault::Reboot << B::Normal << Step::None << 1 << S::ResetDone
                                              << VaxonError::NoError << QString() << 1 << 1 << false;
    QTest::newRow("system unpair never answers") << Fault::None << B::Hang << Step::None << 1 << S::ResetDone
                                                 << VaxonError::NoError << QString() << 1 << 1 << false;
    QTest::newRow("system unpair fails") << Fault::None << B::Refuse << Step::None << 1 << S::ResetDone
                                         << VaxonError::NoError << QString() << 1 << 1 << false;
    // A request that never went out is no reset, whatever the link does next.
    QTest::newRow("request refused, then the link is gone")
        << Fault::None << B::Normal << Step::LinkGoneBeforeRequest << 1 << S::ResetFailed
        << VaxonError::BluetoothConnectionError << QStringLiteral("Device is not connected") << 0 << 0 << true;
    // Once the ring confirmed, the clean-up completes whatever the page does.
    QTest::newRow("left early, the only ring") << Fault::None << B::Hang << Step::LeaveBeforeSystemUnpair << 1
                                               << S::Idle << VaxonError::NoError << QString() << 1 << 1 << false;
    QTest::newRow("left early, one of two rings") << Fault::None << B::Hang << Step::LeaveBeforeSystemUnpair << 2
                                                  << S::Idle << VaxonError::NoError << QString() << 1 << 1 << false;
    QTest::newRow("'Got it' one turn after the end") << Fault::None << B::Normal << Step::GotItOneTurnAfterDone << 1
                                                     << S::Idle << VaxonError::NoError << QString() << 1 << 1 << false;
    QTest::newRow("'Got it' one turn after the end, one of two rings")
        << Fault::None << B::Normal << Step::GotItOneTurnAfterDone << 2 << S::Idle << VaxonError::NoError << QString()
        << 1 << 1 << false;
    QTest::newRow("'Got it' within the announcement of the end")
        << Fault::None << B::Normal << Step::GotItWithinTheAnnouncement << 1 << S::Idle << VaxonError::NoError
        << QString() << 1 << 1 << false;
    QTest::newRow("'Got it' within the announcement of the end, one of two rings")
        << Fault::None << B::Normal << Step::GotItWithinTheAnnouncement << 2 << S::Idle << VaxonError::NoError
        << QString() << 1 << 1 << false;
}

void TestResetController::resetTable()
{
    QFETCH(Fault, fault);
    QFETCH(VirtualDevice::PairingBehaviour, unpairBehaviour);
    QFETCH(Step, step);
    QFETCH(int, rings);
    QFETCH(ResetController::FlowState, endState);
    QFETCH(VaxonError, errorCode);
    QFETCH(QString, errorText);
    QFETCH(int, resetRequests);
    QFETCH(int, unpairCalls);
    QFETCH(bool, ringSetUpAfter);

    ResetWorld w;
    if (fault != Fault::None)
        w.world.responder.injectFault(fault, 1, commonDataTypes_PackageId_RESET);
    w.world.ring->setPairingBehaviour(unpairBehaviour);
    QVERIFY(storesAnAddress());
    // A second paired ring stays away: only the active one is reset.
    RingProtocolResponder secondResponder;
    vaxon::sim::VirtualRing *second = nullptr;
    vaxon::Ring *secondModel = nullptr;
    if (rings == 2) {
        second = w.addSecondRing(secondResponder, secondModel);
        QVERIFY(second);
        w.world.devices->setActiveDeviceIndex(0);
    }
    if (step == Step::LinkGoneBeforeRequest) {
        QObject::connect(w.controller.get(), &ResetController::flowStateChanged, w.controller.get(), [&w] {
            if (w.controller->flowState() == ResetController::Resetting)
                w.controller->connector()->disconnectFromDevice();
        });
    }
    if (step == Step::LeaveBeforeSystemUnpair)
        w.timer("BluetoothUnpairGraceTimer")->setInterval(600000);
    bool gotItPressed = false;
    if (step == Step::GotItOneTurnAfterDone) {
        QObject::connect(w.controller.get(), &ResetController::flowStateChanged, w.controller.get(), [&w, &gotItPressed] {
            if (w.controller->flowState() != ResetController::ResetDone)
                return;
            QMetaObject::invokeMethod(w.controller.get(), [&w, &gotItPressed] {
                gotItPressed = true;
                w.controller->endResetFlow();
            }, Qt::QueuedConnection);
        });
    }

    // What the owner of the page finds in the registry once "Got it" returned.
    int devicesAfterGotIt = -1;
    if (step == Step::GotItWithinTheAnnouncement) {
        QObject::connect(w.controller.get(), &ResetController::flowStateChanged, w.controller.get(),
                         [&w, &gotItPressed, &devicesAfterGotIt] {
                             if (gotItPressed || w.controller->flowState() != ResetController::ResetDone)
                                 return;
                             gotItPressed = true;
                             w.controller->endResetFlow();
                             devicesAfterGotIt = w.world.devices->deviceCount();
                         });
    }

    w.controller->beginResetFlow();
    QCOMPARE(w.controller->flowState(), ResetController::SearchingForRing);
    if (step == Step::LeaveBeforeSystemUnpair) {
        QVERIFY(w.waitForState(ResetController::ResetDone));
        QTRY_COMPARE_WITH_TIMEOUT(w.unpairCalls(), 1, 10000);
        QCOMPARE(w.world.devices->deviceCount(), rings); // the system has not answered
        w.controller->endResetFlow();                  // "Got it"
        QCOMPARE(w.world.devices->deviceCount(), rings - 1);
    }
    if (step == Step::GotItOneTurnAfterDone || step == Step::GotItWithinTheAnnouncement)
        QVERIFY(QTest::qWaitFor([&] { return gotItPressed; }, 15000));
    // "Got it" completes the removal: the owner sees the final paired state.
    if (step == Step::GotItWithinTheAnnouncement)
        QCOMPARE(devicesAfterGotIt, rings - 1);
    QVERIFY(w.waitForState(endState));
    QCOMPARE(w.controller->resetError().errorCode(), errorCode);
    QCOMPARE(w.controller->resetError().text(), errorText);
    // The grace time of a request that went out has passed: nothing changes.
    if (endState == ResetController::ResetFailed)
        QTRY_VERIFY(!w.timer("ResetAckGraceTimer")->isActive());
    QCOMPARE(w.controller->flowState(), endState);
    QCOMPARE(w.world.responder.requestCount(commonDataTypes_PackageId_RESET), resetRequests);

    const bool reset = !ringSetUpAfter;
    const int devicesLeft = reset ? rings - 1 : rings;
    // The registry is cleaned once the system answered or its grace ran out.
    QVERIFY(QTest::qWaitFor([&] { return w.world.devices->deviceCount() == devicesLeft; }, 10000));
    QTRY_COMPARE_WITH_TIMEOUT(w.unpairCalls(), unpairCalls, 10000);
    QCOMPARE(w.world.app.isPaired(), devicesLeft > 0);
    QCOMPARE(storesAnAddress(), devicesLeft > 0);
    QTRY_COMPARE(w.world.ring->isSetUp(), ringSetUpAfter);
    // The reset erases the device's log-in credentials with the rest.
    QCOMPARE(w.authenticator.credentials().size(), reset ? 0 : 1);
    if (reset) {
        // Not set up, on its charger: the ring advertises type 6 again.
        QCOMPARE(w.world.ring->advertisedType(), Advertisement::Type(6));
        QCOMPARE(w.controller->connector() != nullptr, true);
    }
    if (second) {
        QVERIFY(second->isSetUp());
        QCOMPARE(secondResponder.requestCount(commonDataTypes_PackageId_RESET), 0);
        QCOMPARE(w.world.devices->deviceAt(devicesLeft - 1), secondModel);
    }
}

void TestResetController::resetGuardedByTheProtectedOperationsService_data()
{
    QTest::addColumn<bool>("granted");
    QTest::newRow("grant given") << true;
    QTest::newRow("grant denied") << false;
}

// The ring asks the protected-operations service before it resets: the
// per-connector relay carries its request to the local service and the grant
// back. A denied grant leaves the ring silent with the link up, which is no
// reset: the refusal ends the flow and the registry stays.
void TestResetController::resetGuardedByTheProtectedOperationsService()
{
    QFETCH(bool, granted);

    ResetWorld w;
    vaxon::sim::RingProtectedOperations ringSide(w.world.ring->name());
    ringSide.install(w.world.responder.state());
    w.world.responder.state().protectedPackages = {commonDataTypes_PackageId_RESET};
    if (!granted)
        m_pops->denyPackage(commonDataTypes_PackageId_RESET);
    const int authorizations = m_pops->authorizations().size();

    w.controller->beginResetFlow();
    QVERIFY(w.waitForState(ResetController::Resetting));
    QTRY_COMPARE_WITH_TIMEOUT(m_pops->authorizations().size(), authorizations + 1, 10000);
    const auto authorization = m_pops->authorizations().last();
    QCOMPARE(authorization.granted, granted);
    QCOMPARE(authorization.request.package, quint32(commonDataTypes_PackageId_RESET));

    if (granted) {
        QVERIFY(w.waitForState(ResetController::ResetDone));
        QCOMPARE(w.world.responder.requestCount(commonDataTypes_PackageId_PROTECTED_OPERATIONS), 1);
        QTRY_COMPARE_WITH_TIMEOUT(w.world.devices->deviceCount(), 0, 10000);
        QVERIFY(!w.world.app.isPaired());
        QTRY_VERIFY(!w.world.ring->isSetUp());
        return;
    }

    // Nothing goes back to the ring; the refusal ends the flow with the
    // service's text (the ring, waiting for a grant, would never answer).
    QVERIFY(w.waitForState(ResetController::ResetFailed));
    QCOMPARE(w.controller->resetError().errorCode(), VaxonError::GeneralError);
    QCOMPARE(w.controller->resetError().text(), QStringLiteral("Operation not authorized"));
    QCOMPARE(w.world.responder.requestCount(commonDataTypes_PackageId_PROTECTED_OPERATIONS), 0);
    QCOMPARE(w.unpairCalls(), 0);
    QCOMPARE(w.world.devices->deviceCount(), 1);
    QVERIFY(w.world.app.isPaired());
    QVERIFY(storesAnAddress());
    QVERIFY(w.world.ring->isSetUp());
}

void TestResetController::silentRingWithTheLinkUpIsNotReset()
{
    ResetWorld w;
    w.world.responder.injectFault(Fault::Silence, 1, commonDataTypes_PackageId_RESET);
    w.controller->beginResetFlow();
    QVERIFY(w.waitForState(ResetController::Resetting));
    QTRY_COMPARE(w.world.responder.requestCount(commonDataTypes_PackageId_RESET), 1);
    QTRY_VERIFY(!w.timer("ResetAckGraceTimer")->isActive());
    // The grace time is over, the link is up, nothing was answered: no reset.
    QTest::qWait(200);
    QCOMPARE(w.controller->flowState(), ResetController::Resetting);
    QCOMPARE(w.world.devices->deviceCount(), 1);
    QCOMPARE(w.unpairCalls(), 0);

    // The request's own deadline passes: the reset failed.
    CodecOf::of(*w.paired).setClock([] { return QDateTime::currentDateTimeUtc().addSecs(3600); });
    QVERIFY(w.waitForState(ResetController::ResetFailed));
    QVERIFY(w.controller->resetError().errorCode() != VaxonError::NoError);
    QCOMPARE(w.world.devices->deviceCount(), 1);
    QVERIFY(w.world.app.isPaired());
    QVERIFY(storesAnAddress());
}

void TestResetController::lateUnpairOfAnEarlierFlowIsIgnored()
{
    auto capture = std::make_shared<LogCapture>();
    auto previous = spdlog::default_logger();
    spdlog::set_default_logger(std::make_shared<spdlog::logger>("reset", capture));
    const auto restore = qScopeGuard([previous] { spdlog::set_default_logger(previous); });

    ResetWorld w;
    w.world.radio.setPairingAnswerDelay(1500); // the system answers late
    w.timer("BluetoothUnpairGraceTimer")->setInterval(60000);
    w.controller->beginResetFlow();
    QVERIFY(w.waitForState(ResetController::ResetDone));
    // The user leaves before the system answered.
    w.controller->endResetFlow();
    QCOMPARE(w.controller->flowState(), ResetController::Idle);
    const auto staleLogged = [&] {
        for (const auto &text : capture->texts())
            if (text.find("Ignoring stale system Bluetooth unpair callback") != std::string::npos)
                return true;
        return false;
    };
    // The wiped ring left the registry when the flow ended; the system's late
    // answer belongs to that ended flow and changes nothing more.
    QCOMPARE(w.world.devices->deviceCount(), 0);
    QVERIFY(!w.world.app.isPaired());
    QVERIFY(QTest::qWaitFor(staleLogged, 10000));
    QCOMPARE(w.unpairCalls(), 1);
    QCOMPARE(w.world.devices->deviceCount(), 0);
}

void TestResetController::reconnectionOutsideAFlowSendsNoReset()
{
    ResetWorld w;
    emit w.controller->connector()->deviceConnected(Advertisement());
    QTest::qWait(300);
    QCOMPARE(w.controller->flowState(), ResetController::Idle);
    QCOMPARE(w.world.responder.requestCount(commonDataTypes_PackageId_RESET), 0);
}

void TestResetController::secondDeviceResetBySerialLeavesTheFirst()
{
    ResetWorld w;
    // A second ring, paired as device 1, on its charger.
    constexpr quint64 secondAddress = 0xC0FE00000002ull;
    RingProtocolResponder secondResponder;
    auto *second = w.world.radio.addDevice<vaxon::sim::VirtualRing>(QStringLiteral("XJ3-0002"), secondAddress);
    second->setBonded(true);
    second->setOnCharger(true);
    auto *secondServer = vaxon::sim::attachRingProtocol(*second, secondResponder);
    secondServer->serialNumber = "VX0002";
    vaxon::Ring *secondModel = w.world.devices->addDevice();
    QVERIFY(secondModel);
    QVERIFY(!Controller::Pair(w.world.app, *secondModel, vaxon::Address(second->name(), secondServer->deviceInfo())));
    QCOMPARE(w.world.devices->deviceCount(), 2);

    // A first attempt the ring refuses; the connection tells the serial.
    secondResponder.injectFault(Fault::ErrorStatus, 1, commonDataTypes_PackageId_RESET);
    w.controller->beginResetFlowForDevice(1);
    QVERIFY(w.waitForState(ResetController::ResetFailed));
    QCOMPARE(secondModel->serialNumber(), QStringLiteral("VX0002"));

    QSignalSpy connectorChanges(w.controller.get(), &ResetController::connectorChanged);
    w.controller->beginResetFlowForDeviceBySerial(QStringLiteral("VX0002"));
    QVERIFY(w.waitForState(ResetController::ResetDone));
    QTRY_COMPARE_WITH_TIMEOUT(w.world.devices->deviceCount(), 1, 10000);
    QCOMPARE(w.world.devices->deviceAt(0), w.paired);
    QCOMPARE(secondResponder.requestCount(commonDataTypes_PackageId_RESET), 2);
    QCOMPARE(w.world.responder.requestCount(commonDataTypes_PackageId_RESET), 0);
    QVERIFY(!second->isSetUp());
    QVERIFY(w.world.ring->isSetUp());
    QVERIFY(w.world.app.isPaired());
    // The remaining device gets a connector of its own.
    QVERIFY(connectorChanges.count() >= 2);
}


void TestResetController::deviceOutOfReachEndsOnNoRingFound_data()
{
    QTest::addColumn<ResetController::FlowState>("runningState");
    QTest::addColumn<VaxonError>("code");
    QTest::newRow("searching, not found") << ResetController::SearchingForRing << VaxonError::NoRingFound;
    QTest::newRow("resetting, not found") << ResetController::Resetting << VaxonError::NoRingFound;
    QTest::newRow("resetting, gone") << ResetController::Resetting << VaxonError::RingNotFound;
}

// A device lost from sight in any running state ends the run on the
// no-device state, which the page shows with "Try again": the run never stays
// in a busy state that only a cancel ends.
void TestResetController::deviceOutOfReachEndsOnNoRingFound()
{
    QFETCH(ResetController::FlowState, runningState);
    QFETCH(VaxonError, code);
    ResetWorld w;
    if (runningState == ResetController::SearchingForRing)
        w.world.ring->setAdvertising(false);
    else
        w.world.responder.injectFault(Fault::Silence, 1, commonDataTypes_PackageId_RESET);
    w.controller->beginResetFlow();
    QVERIFY(w.waitForState(runningState));
    emit w.controller->connector()->errorOccured(Error(code, QStringLiteral("Device not found"), QString()));
    QCOMPARE(w.controller->flowState(), ResetController::NoRingFound);
    QCOMPARE(w.world.devices->deviceCount(), 1);
    QVERIFY(w.world.app.isPaired());
}
VAXON_DEVICES_TEST_MAIN(TestResetController)

#include "tst_resetcontroller.moc"
