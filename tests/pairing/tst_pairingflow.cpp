// The pairing flow's opening screens: every button slot from beginFlow on,
// with the Bluetooth adapter and the notification permission as the user
// finds them, and what the flow leaves behind when the page closes.

#include "pairingworld.h"

#include "components/firmwareupdaterstm32.h"
#include "connectors/ringpairingconnector.h"
#include "task/immediatebgtask.h"

#include <QSignalSpy>

using namespace pairingtest;
using Screen = RingPairController::FlowScreenId;
using Flow = RingPairController::FlowState;
using T = Constants::TransitionIdInternal::X;

namespace {

// One screenIdChanged emission; operator== lets whole lists of emissions be compared.
struct Emitted
{
    Screen screen;
    T transition;
    bool operator==(const Emitted &other) const
    {
        return screen == other.screen && transition == other.transition;
    }
};

// One step of a flow: a slot the page calls ("beginFlow"), a device type the
// type page writes ("xj=3"), or the adapter switched ("bt:off"); then what
// must hold afterwards.
struct Step
{
    // The action text, then the emissions expected from that action alone, and the flow state,
    // new-ring flag and device type expected after it.
    QString action;
    QList<Emitted> emitted;
    Flow flow = Flow::Nothing;
    bool pairNewRing = false;
    int selectedXj = 0;
};

// Permitted sets the permission as granted; Asked only marks it as already asked; NotAsked does
// neither.
enum class Notifications { Permitted, Asked, NotAsked };

} // namespace

// These declarations let QFETCH use the step list and the enum as data columns.
Q_DECLARE_METATYPE(QList<Step>)
Q_DECLARE_METATYPE(Notifications)

char *toString(const Emitted &emitted)
{
    // QTest frees a string returned by toString with delete[], which is why the text is copied
    // with qstrdup.
    return qstrdup(QStringLiteral("(%1, %2)").arg(int(emitted.screen)).arg(int(emitted.transition)).toUtf8());
}

class TestPairingFlow : public QObject
{
    Q_OBJECT

private slots:
    void slotSequences_data();
    void slotSequences();
    void terminateKeepsThePendingUpdateOnlyAfterPairing_data();
    void terminateKeepsThePendingUpdateOnlyAfterPairing();
    void setupUpdaterReachesTheBoundProperties();
};

void TestPairingFlow::slotSequences_data()
{
    QTest::addColumn<bool>("bluetoothOn");
    QTest::addColumn<Notifications>("notifications");
    QTest::addColumn<QList<Step>>("steps");

    const Screen none = Screen::NoScreenId, access = Screen::BluetoothAccessScreen,
                 type = Screen::RingTypeSelectionScreen, path = Screen::PathSelectionScreen,
                 pin = Screen::FindingYourPinScreen, intro = Screen::PathSelectionIntroScreen,
                 btOff = Screen::BluetoothOffScreen, charger = Screen::PlaceRingOnChargerScreen,
                 select = Screen::DeviceSelectionScreenXJ3, auth = Screen::AuthRingScreenXJ3,
                 notify = Screen::NotificationPermissionScreen;
    const T no = T::NoTransition, left = T::SlideLeft, right = T::SlideRight;
    const Flow idle = Flow::Nothing;

    // Traced in these steps: setting the current screen again announces nothing; going back to the
    // type page clears the type to 0; newRingSetup sets the new-ring flag and findingYourPinBack
    // clears it; with the adapter off, the next step shows the off screen, and bluetoothPowerOk
    // resumes where it would have gone; cancelPairing and terminateFlow clear the type.
    QTest::newRow("adapter on, notifications permitted: every button")
        << true << Notifications::Permitted
        << QList<Step>{
               {"beginFlow", {{type, left}}, idle, false, 0},
               // A second start announces the type page again.
               {"beginFlow", {{type, left}}, idle, false, 0},
               {"xj=3", {}, idle, false, 3},
               // The current screen set again: nothing announced.
               {"ringTypeSelectionBack", {}, idle, false, 0},
               {"xj=3", {}, idle, false, 3},
               {"ringXjSelected", {{intro, left}}, idle, false, 3},
               {"pathSelectionIntroCancel", {{type, right}}, idle, false, 0},
               {"xj=4", {}, idle, false, 4},
               {"ringXjSelected", {{intro, left}}, idle, false, 4},
               {"pairNewRingIntroNext", {{path, left}}, idle, false, 4},
               {"ringTypeSelectionBack", {{type, right}}, idle, false, 0},
               {"xj=3", {}, idle, false, 3},
               {"ringXjSelected", {{intro, left}}, idle, false, 3},
               {"pairNewRingIntroNext", {{path, left}}, idle, false, 3},
               {"newRingSetup", {{pin, left}}, idle, true, 3},
               {"findingYourPinBack", {{path, right}}, idle, false, 3},
               {"newRingSetup", {{pin, left}}, idle, true, 3},
               {"findingYourPinNext", {{charger, left}}, idle, true, 3},
               {"placeRingOnChargerCancel", {{pin, right}}, idle, true, 3},
               {"findingYourPinNext", {{charger, left}}, idle, true, 3},
               {"placeRingOnChargerNext", {{select, left}}, idle, true, 3},
               {"cancelConnectingScreen", {{charger, right}}, idle, true, 3},
               {"connectToPowerNext", {{select, left}}, idle, true, 3},
               {"connectToPowerCancel", {{charger, right}}, idle, true, 3},
               {"bt:off", {}, idle, true, 3},
               {"placeRingOnChargerNext", {{btOff, left}}, idle, true, 3},
               {"bt:on", {}, idle, true, 3},
               {"bluetoothPowerOk", {{select, left}}, idle, true, 3},
               {"cancelPairing", {{type, right}}, idle, false, 0},
               {"xj=4", {}, idle, false, 4},
               {"ringXjSelected", {{intro, left}}, idle, false, 4},
               {"pairNewRingIntroNext", {{path, left}}, idle, false, 4},
               {"existingRingSetup", {{auth, left}}, idle, false, 4},
               {"goBackToFlowSelection", {{path, right}}, idle, false, 4},
               {"existingRingSetup", {{auth, left}}, idle, false, 4},
               {"startRingPairingXJ3", {{select, left}}, idle, false, 4},
               {"cancelConnectingScreen", {{auth, right}}, idle, false, 4},
               {"goBackToFlowSelection", {{path, right}}, idle, false, 4},
               {"bt:off", {}, idle, false, 4},
               {"existingRingSetup", {{btOff, left}}, idle, false, 4},
               {"bt:on", {}, idle, false, 4},
               {"bluetoothPowerOk", {{auth, left}}, idle, false, 4},
               {"terminateFlow", {{none, right}}, idle, false, 0},
           };

    // Confirming the permission page does not keep it from showing again at the next beginFlow
    // while the permission stays neither permitted nor asked.
    QTest::newRow("adapter on, permission never asked")
        << true << Notifications::NotAsked
        << QList<Step>{
               {"beginFlow", {{notify, no}}, idle, false, 0},
               {"notificationScreenConfirmed", {{type, left}}, idle, false, 0},
               {"beginFlow", {{notify, no}}, idle, false, 0},
           };

    // With the adapter off, the access screen comes first; switching the adapter on announces
    // nothing until bluetoothApproved moves on to the permission page.
    QTest::newRow("adapter off, permission never asked")
        << false << Notifications::NotAsked
        << QList<Step>{
               {"beginFlow", {{access, no}}, idle, false, 0},
               {"bt:on", {}, idle, false, 0},
               {"bluetoothApproved", {{notify, no}}, idle, false, 0},
               {"notificationScreenConfirmed", {{type, left}}, idle, false, 0},
           };

    // The desktop tray back end: asked from the start, so the permission
    // page never shows.
    QTest::newRow("adapter off, permission already asked")
        << false << Notifications::Asked
        << QList<Step>{
               {"beginFlow", {{access, no}}, idle, false, 0},
               {"bt:on", {}, idle, false, 0},
               {"bluetoothApproved", {{type, left}}, idle, false, 0},
               {"terminateFlow", {{none, right}}, idle, false, 0},
               {"bt:off", {}, idle, false, 0},
               {"beginFlow", {{access, no}}, idle, false, 0},
           };
}

void TestPairingFlow::slotSequences()
{
    QFETCH(bool, bluetoothOn);
    QFETCH(Notifications, notifications);
    QFETCH(QList<Step>, steps);

    PairingWorld w;
    // Both permission settings are made before any slot runs, since beginFlow picks its first
    // screen from them.
    w.notifications->permitted = notifications == Notifications::Permitted;
    w.notifications->setNotificationPermissionAsked(notifications == Notifications::Asked);
    QVERIFY(w.setBluetooth(bluetoothOn));
    RingPairController &c = *w.controller;

    bool everChanged = false;
    QList<Emitted> emitted;
    // Emissions are gathered per step, because the list is cleared before each action.
    connect(&c, &RingPairController::screenIdChanged, this,
            [&](Screen screen, T transition) { emitted.append({screen, transition}); });

    for (const Step &step : steps) {
        emitted.clear();
        // "xj=" writes the type and "bt:" switches the adapter; any other text is invoked as a
        // slot by name, and invokeMethod returns false for an unknown name, which fails with the
        // action shown.
        if (step.action.startsWith(QLatin1String("xj=")))
            c.setSelectedXj(step.action.mid(3).toInt());
        else if (step.action.startsWith(QLatin1String("bt:")))
            QVERIFY(w.setBluetooth(step.action == QLatin1String("bt:on")));
        else
            QVERIFY2(QMetaObject::invokeMethod(&c, step.action.toLatin1().constData()), qPrintable(step.action));

        const QByteArray where = step.action.toUtf8();
        QVERIFY2(emitted == step.emitted, where.constData());
        // When a step announces screens, the controller's current screen must be the last one
        // announced.
        if (!step.emitted.isEmpty())
            QCOMPARE(c.screenId(), step.emitted.last().screen);
        QVERIFY2(c.flowState() == step.flow, where.constData());
        QVERIFY2(c.pairNewRing() == step.pairNewRing, where.constData());
        QVERIFY2(c.selectedXj() == step.selectedXj, where.constData());
        // The connector and the discovery list follow the device type.
        QCOMPARE(static_cast<DiduRovuvuvOverazozi *>(c.pairingConnector())->requiredXj(), step.selectedXj);
        // The type of the device being paired follows every change (3 until the first).
        everChanged = everChanged || step.selectedXj != 0;
        QCOMPARE(c.connectedXjVersion(), everChanged ? step.selectedXj : 3);
    }
}

void TestPairingFlow::terminateKeepsThePendingUpdateOnlyAfterPairing_data()
{
    QTest::addColumn<bool>("pairingCompleted");
    QTest::newRow("abandoned flow") << false;
    QTest::newRow("completed pairing") << true;
}

void TestPairingFlow::terminateKeepsThePendingUpdateOnlyAfterPairing()
{
    QFETCH(bool, pairingCompleted);
    PairingWorld w;
    RingPairController &c = *w.controller;
    c.beginFlow();
    c.setPendingUnifiedUpdateAfterPair(true);
    // The pending update is set while the pairing is or is not yet completed, so terminateFlow's
    // choice between keeping and clearing it can be seen.
    c.setPairingCompleted(pairingCompleted);
    QSignalSpy changes(&c, &RingPairController::pendingUnifiedUpdateAfterPairChanged);

    c.terminateFlow();

    QCOMPARE(c.pendingUnifiedUpdateAfterPair(), pairingCompleted);
    // Clearing the pending update emits one change signal; keeping it emits none.
    QCOMPARE(changes.size(), pairingCompleted ? 0 : 1);
    // terminateFlow clears the completed flag in both cases.
    QVERIFY(!c.pairingCompleted());
    // The primary ring's one-shot flag went with the pending update.
    QCOMPARE(w.ring->consumeKnownSetupSeedForNextUnifiedUpdate(), pairingCompleted);

    // The next flow never inherits it.
    c.beginFlow();
    // beginFlow clears the pending update that terminateFlow kept.
    QVERIFY(!c.pendingUnifiedUpdateAfterPair());
}

// Bindings to the set-up updater: its texts show at once, the same updater
// stays across flows, and the background task runs only while it works.
void TestPairingFlow::setupUpdaterReachesTheBoundProperties()
{
    PairingWorld w;
    RingPairController &c = *w.controller;
    // The updater the flow exposes is the set-up updater itself.
    FirmwareUpdaterInterface *updater = c.otaUpdater();
    QVERIFY(updater);
    QCOMPARE(updater, c.setupUpdater());
    QCOMPARE(c.firmwareUpdateHint(), QString());

    int hintChanges = 0;
    // The notifier stays registered only while this object lives; setting the same hint twice
    // notifies once, so hintChanges stays at 1.
    const QPropertyNotifier hintNotifier = c.bindableFirmwareUpdateHint().addNotifier([&] { ++hintChanges; });
    updater->bindableUserHint().setValue(QStringLiteral("Keep the ring on its charger"));
    QCOMPARE(c.firmwareUpdateHint(), QStringLiteral("Keep the ring on its charger"));
    QCOMPARE(hintChanges, 1);
    updater->bindableUserHint().setValue(QStringLiteral("Keep the ring on its charger"));
    QCOMPARE(hintChanges, 1);
    updater->bindableStatusString().setValue(QStringLiteral("Uploading 3%"));
    QCOMPARE(c.updateStatusString(), QStringLiteral("Uploading 3%"));

    // The background task is active only while the updater is working: Uploading turns it on and
    // Failure turns it off.
    QVERIFY(!c.backgroundTask()->active());
    updater->bindableUpdateState().setValue(FirmwareUpdaterInterface::Uploading);
    QVERIFY(c.backgroundTask()->active());
    updater->bindableUpdateState().setValue(FirmwareUpdaterInterface::Failure);
    QVERIFY(!c.backgroundTask()->active());
    // Confirming is left set so the reset done by the next flow can be seen.
    updater->bindableUpdateState().setValue(FirmwareUpdaterInterface::Confirming);

    c.beginFlow();
    c.terminateFlow();
    // The same updater survives the flow's start and end, and is put back to Nothing with the
    // background task inactive.
    QCOMPARE(c.otaUpdater(), updater);
    // The reset returned the updater to rest.
    QCOMPARE(updater->updateState(), FirmwareUpdaterInterface::Nothing);
    QVERIFY(!c.backgroundTask()->active());
}

VAXON_PAIRING_TEST_MAIN(TestPairingFlow)
#include "tst_pairingflow.moc"
