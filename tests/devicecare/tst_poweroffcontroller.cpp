// Shipping mode end to end: the power-off controller's own connector against
// the virtual ring off its charger.

#include "connectorworld.h"
#include "../devices/devicestest.h"

#include "controllers/poweroffcontroller.h"

using connectortest::World;
using vaxon::sim::RingProtocolResponder;
using Fault = RingProtocolResponder::Fault;

// Needed so that addColumn and QFETCH can carry these enums as data columns.
Q_DECLARE_METATYPE(RingProtocolResponder::Fault)
Q_DECLARE_METATYPE(PowerOffController::FlowState)
Q_DECLARE_METATYPE(VaxonError)

class TestPowerOffController : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void init() { devicestest::clearStore(); }
    void powerOffTable_data();
    void powerOffTable();
    void requestsOutsideNothingAndFailedAreIgnored();
    void strayConnectionIsNotOurs_data();
    void strayConnectionIsNotOurs();
};

void TestPowerOffController::powerOffTable_data()
{
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<bool>("cancelFirst");
    QTest::addColumn<PowerOffController::FlowState>("endState");
    QTest::addColumn<VaxonError>("errorCode");
    QTest::addColumn<QString>("errorText");
    QTest::addColumn<bool>("stillAdvertising");

    using S = PowerOffController;
    QTest::newRow("acknowledged") << Fault::None << false << S::Success << VaxonError::NoError << QString() << false;
    QTest::newRow("refused") << Fault::ErrorStatus << false << S::Failed << VaxonError::ActionRefused
                             << QStringLiteral("Ring refused to power off") << true;
    // The request in flight fails first, with the link's own text.
    QTest::newRow("link dropped") << Fault::DropLink << false << S::Failed << VaxonError::BluetoothConnectionError
                                  << QStringLiteral("Ring disconnected") << true;
    QTest::newRow("cancel, then start again")
        << Fault::None << true << S::Success << VaxonError::NoError << QString() << false;
}

void TestPowerOffController::powerOffTable()
{
    QFETCH(Fault, fault);
    QFETCH(bool, cancelFirst);
    QFETCH(PowerOffController::FlowState, endState);
    QFETCH(VaxonError, errorCode);
    QFETCH(QString, errorText);
    QFETCH(bool, stillAdvertising);

    World world;
    world.pairWithTheRing();
    // Taken off its charger so that the power-off can go ahead.
    world.ring->setOnCharger(false);
    if (fault != Fault::None)
        world.responder.injectFault(fault, 1, commonDataTypes_PackageId_SYSTEM);
    PowerOffController controller(world.app, *world.model);
    // Counts lastErrorChanged emissions from the first request onwards.
    QSignalSpy errorChanges(&controller, &PowerOffController::lastErrorChanged);

    controller.requestPowerOff();
    // requestPowerOff enters Connecting synchronously, before any radio traffic.
    QCOMPARE(controller.flowState(), PowerOffController::Connecting);
    if (cancelFirst) {
        // Cancelled while the request waits for its turn: it must never go out.
        QTRY_COMPARE_WITH_TIMEOUT(controller.flowState(), PowerOffController::PoweringOff, 15000);
        controller.cancel();
        QCOMPARE(controller.flowState(), PowerOffController::Nothing);
        QTRY_VERIFY(controller.connector()->isDisconnected());
        controller.requestPowerOff();
    }
    QTRY_COMPARE_WITH_TIMEOUT(controller.flowState(), endState, 15000);
    QCOMPARE(controller.lastError().errorCode(), errorCode);
    QCOMPARE(controller.lastError().text(), errorText);
    // For example, "refused" expects 1 + 1 = 2, "cancel, then start again" expects 2 + 0 = 2, and
    // "acknowledged" expects 1. That is one change per requestPowerOff call and one more for a
    // failure.
    QCOMPARE(errorChanges.count(), (cancelFirst ? 2 : 1) + (errorCode != VaxonError::NoError ? 1 : 0));
    // Exactly one SYSTEM request in every row, so the cancelled request never reached the ring.
    QCOMPARE(world.responder.requestCount(commonDataTypes_PackageId_SYSTEM), 1);
    // The disconnect after the acknowledgement does not turn it into a failure.
    QTest::qWait(300);
    QCOMPARE(controller.flowState(), endState);
    // A failed row leaves the ring powered and advertising. Success must stop both.
    QTRY_COMPARE(world.ring->airAdvertisement().has_value() && world.ring->isPoweredOn(), stillAdvertising);
}

void TestPowerOffController::requestsOutsideNothingAndFailedAreIgnored()
{
    World world;
    world.pairWithTheRing();
    PowerOffController controller(world.app, *world.model);
    // A cancel in Nothing leaves the state unchanged.
    controller.cancel(); // nothing to cancel
    QCOMPARE(controller.flowState(), PowerOffController::Nothing);
    controller.requestPowerOff();
    // The spy starts after the first request, so any reaction to the repeated request would show
    // in its count.
    QSignalSpy errorChanges(&controller, &PowerOffController::lastErrorChanged);
    controller.requestPowerOff(); // already connecting
    QCOMPARE(errorChanges.count(), 0);
    QCOMPARE(controller.flowState(), PowerOffController::Connecting);
    controller.cancel();
    QCOMPARE(controller.flowState(), PowerOffController::Nothing);
}

void TestPowerOffController::strayConnectionIsNotOurs_data()
{
    QTest::addColumn<PowerOffController::FlowState>("state");
    QTest::newRow("no flow") << PowerOffController::Nothing;
    QTest::newRow("after a failure") << PowerOffController::Failed;
    QTest::newRow("after success") << PowerOffController::Success;
    QTest::newRow("device list shown, none chosen") << PowerOffController::DeviceSelect;
}

// Only the connection the flow asked for leads to a power-off: a link that
// comes up in any other state leaves the flow where it is.
void TestPowerOffController::strayConnectionIsNotOurs()
{
    QFETCH(PowerOffController::FlowState, state);
    World world;
    // Without a paired ring the request stops at the device list, which gives the DeviceSelect
    // row.
    if (state != PowerOffController::DeviceSelect)
        world.pairWithTheRing();
    world.ring->setOnCharger(false);
    // The refusal drives the flow into Failed before the stray link arrives.
    if (state == PowerOffController::Failed)
        world.responder.injectFault(Fault::ErrorStatus, 1, commonDataTypes_PackageId_SYSTEM);
    PowerOffController controller(world.app, *world.model);
    if (state != PowerOffController::Nothing) {
        controller.requestPowerOff();
        QTRY_COMPARE_WITH_TIMEOUT(controller.flowState(), state, 15000);
    }
    // Copied so that any change made by the stray connection can be detected.
    const Error lastError = controller.lastError();

    // Emitted straight on the connector with an empty advertisement, as a link that nobody asked
    // for.
    emit controller.connector()->deviceConnected(Advertisement());
    QCOMPARE(controller.flowState(), state);
    QCOMPARE(controller.lastError().errorCode(), lastError.errorCode());
}

VAXON_DEVICES_TEST_MAIN(TestPowerOffController)
#include "tst_poweroffcontroller.moc"
