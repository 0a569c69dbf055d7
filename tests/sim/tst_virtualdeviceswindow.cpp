// The try-it "Virtual devices" window: the ring's PIN label, its light and
// the sensor touch reach the virtual device and follow its state; its factory
// reset makes a set-up ring new on every side.

#include "devices/ringprotocollink.h"
#include "devices/ringprotocolresponder.h"
#include "devices/virtualauthenticator.h"
#include "devices/virtualdevice.h"
#include "devices/virtualgattserver.h"
#include "devices/virtualradio.h"
#include "protocol/requests.h"
#include "tryit/tryitworld.h"
#include "tryit/virtualdeviceswindow.h"
#include "devices/virtualupdatebootloader.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

using namespace vaxon::sim;

class TestVirtualDevicesWindow : public QObject
{
    Q_OBJECT

private slots:
    void pinLightAndTouch();
    void factoryResetMakesTheDeviceNew_data();
    void factoryResetMakesTheDeviceNew();
    void badTouchSpoilsOnlyTheWaitingImage();
    void pairingModeEnds_data();
    void pairingModeEnds();
    void recoveryLoaderAndPowerSwitch();
    void switchedOnAgainLeavesShippingMode();
    void eachDeviceReportsItsOwnAddress();
};

void TestVirtualDevicesWindow::pinLightAndTouch()
{
    VirtualRing ring(QStringLiteral("XJ3-0001"), 0xC0FFEE000001ull);
    ring.setSetUp(false);
    VirtualDevicesWindow window({&ring});
    window.show();
    QWidget *box = window.findChild<QWidget *>(QStringLiteral("XJ3-0001"));
    QVERIFY(box);
    auto *pin = box->findChild<QLabel *>(QStringLiteral("pin"));
    auto *light = box->findChild<QLabel *>(QStringLiteral("light"));
    auto *touch = box->findChild<QPushButton *>(QStringLiteral("touchSensor"));
    auto *tap = box->findChild<QPushButton *>(QStringLiteral("tap"));
    QVERIFY(pin && light && touch && tap);
    QCOMPARE(pin->text(), QStringLiteral("PIN %1").arg(ring.pin()));
    QCOMPARE(ring.pin().size(), 6);
    QCOMPARE(light->text(), QStringLiteral("Light: off"));

    // A tap on battery: set-up mode, and the light shows it.
    tap->click();
    QCOMPARE(ring.advertisedType(), Advertisement::Type::FirstTimeSetup);
    QTRY_COMPARE(light->text(), QStringLiteral("Light: pulsing white"));

    QSignalSpy actions(&ring, &VirtualDevice::userAction);
    touch->click();
    QCOMPARE(actions.size(), 1);
    QCOMPARE(actions.first().first().value<VirtualDevice::Action>(), VirtualDevice::Action::SensorTouch);
    QCOMPARE(ring.received(QStringLiteral("user")).last().bytes, QByteArray("touch"));

    // The lights the authentication page describes: a set-up ring waiting
    // for a host pulses blue; a double tap (pairing mode) turns it solid
    // white; the finger on the sensor then blinks green twice, for a moment.
    ring.setSetUp(true);
    QTRY_COMPARE(light->text(), QStringLiteral("Light: pulsing blue"));
    ring.doubleTap();
    QTRY_COMPARE(light->text(), QStringLiteral("Light: solid white"));
    touch->click();
    QTRY_COMPARE(light->text(), QStringLiteral("Light: blinks green twice"));
    QVERIFY(ring.greenBlinkTimer().isActive());
    ring.greenBlinkTimer().start(0);
    QTRY_COMPARE(light->text(), QStringLiteral("Light: solid white"));

    if (const QByteArray folder = qgetenv("VAXON_GRAB_DIR"); !folder.isEmpty())
        window.grab().save(QString::fromLocal8Bit(folder) + QStringLiteral("/virtual-devices-window.png"));
}

void TestVirtualDevicesWindow::factoryResetMakesTheDeviceNew_data()
{
    QTest::addColumn<bool>("withProtocol");
    QTest::newRow("ring speaking the ring protocol, mid-enrolment and connected") << true;
    QTest::newRow("device alone") << false;
}

void TestVirtualDevicesWindow::factoryResetMakesTheDeviceNew()
{
    QFETCH(bool, withProtocol);
    VirtualRadio radio;
    VirtualDevice *ring = radio.addDevice<VirtualRing>(QStringLiteral("XJ3-0001"), 0xC0FFEE000001ull);
    RingProtocolResponder responder;
    VirtualAuthenticator authenticator;
    VirtualGattServer *server = nullptr;
    if (withProtocol) {
        server = attachRingProtocol(*ring, responder);
        // Passkeys registered at two sites.
        attachAuthenticator(responder.state(), authenticator);
        authenticator.addPasskey(QStringLiteral("example.com"), QStringLiteral("Example"),
                                 QStringLiteral("first@example.com"), QStringLiteral("First"));
        authenticator.addPasskey(QStringLiteral("shop.example"), QStringLiteral("Shop"),
                                 QStringLiteral("buyer@example.com"), QStringLiteral("Buyer"));
        // An enrolment under way with an image request held, logs kept and
        // the app's link open.
        responder.state().setupStage = RingProtocolState::SetupStage::Enrolling;
        responder.state().samplesTaken = 7;
        responder.state().fillLog(2);
        QVERIFY(!server->acceptConnection());
    }
    ring->setBonded(true);
    ring->doubleTap();
    QCOMPARE(ring->advertisedType(), Advertisement::Type::Pairing);

    VirtualDevicesWindow window({ring});
    window.show();
    QWidget *box = window.findChild<QWidget *>(QStringLiteral("XJ3-0001"));
    QVERIFY(box);
    auto *state = box->findChild<QLabel *>(QStringLiteral("setUpState"));
    auto *light = box->findChild<QLabel *>(QStringLiteral("light"));
    auto *reset = box->findChild<QPushButton *>(QStringLiteral("factoryReset"));
    QVERIFY(state && light && reset);
    QCOMPARE(state->text(), QStringLiteral("Set up"));
    QCOMPARE(light->text(), QStringLiteral("Light: solid white"));

    QSignalSpy bond(ring, &VirtualDevice::bondChanged);
    std::unique_ptr<QSignalSpy> lost;
    if (server)
        lost = std::make_unique<QSignalSpy>(server, &VirtualGattServer::linkLost);
    reset->click();

    QVERIFY(!ring->isSetUp());
    QVERIFY(!ring->inPairingMode());
    QVERIFY(!ring->isBonded());
    QCOMPARE(bond.size(), 1);
    QCOMPARE(ring->advertisedType(), Advertisement::Type::UnregisteredBattery);
    QCOMPARE(state->text(), QStringLiteral("New: not set up"));
    QCOMPARE(light->text(), QStringLiteral("Light: off"));
    if (withProtocol) {
        // The firmware's side forgot the enrolment, the logs and the passkeys, and the
        // restart took the link down.
        QVERIFY(!responder.state().isSetUp());
        QCOMPARE(responder.state().setupStage, RingProtocolState::SetupStage::Idle);
        QCOMPARE(responder.state().samplesTaken, 0);
        QCOMPARE(responder.state().remainingLogBlocks(), 0);
        QVERIFY(authenticator.credentials().isEmpty());
        QVERIFY(!server->isConnected());
        QCOMPARE(lost->size(), 1);
    }

    // New, the ring behaves as a new one: a tap on battery starts its set-up mode.
    ring->tap();
    QCOMPARE(ring->advertisedType(), Advertisement::Type::FirstTimeSetup);
    QTRY_COMPARE(light->text(), QStringLiteral("Light: pulsing white"));
}

void TestVirtualDevicesWindow::badTouchSpoilsOnlyTheWaitingImage()
{
    VirtualRadio radio;
    VirtualDevice *ring = radio.addDevice<VirtualRing>(QStringLiteral("XJ3-0001"), 0xC0FFEE000001ull);
    RingProtocolResponder responder;
    attachRingProtocol(*ring, responder);
    ring->setSetUp(false);
    responder.state().setupStage = RingProtocolState::SetupStage::Enrolling;
    const auto bytes = dravik::protocol::serializeRequest(dravik::protocol::setup::buildCollectAndProcessNextFingerRequest());
    const QByteArray imageRequest(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size()));

    VirtualDevicesWindow window({ring});
    auto *badTouch = window.findChild<QPushButton *>(QStringLiteral("badTouch"));
    auto *touch = window.findChild<QPushButton *>(QStringLiteral("touchSensor"));
    QVERIFY(badTouch && touch);

    // No image awaited: the bad touch spoils nothing later.
    badTouch->click();
    QCOMPARE(responder.state().rejectImages, 0);

    // The awaited image is rejected and not counted; the ring waits again.
    QCOMPARE(responder.respond(imageRequest).action, RingProtocolResponder::Action::Hold);
    badTouch->click();
    QTRY_VERIFY(!responder.holdsRequest());
    QCOMPARE(responder.state().rejectImages, 0);
    QCOMPARE(responder.state().samplesTaken, 0);
    QCOMPARE(responder.respond(imageRequest).action, RingProtocolResponder::Action::Hold);
    touch->click();
    QTRY_COMPARE(responder.state().samplesTaken, 1);
}

void TestVirtualDevicesWindow::pairingModeEnds_data()
{
    QTest::addColumn<bool>("byBond");
    QTest::newRow("a host bonds with it") << true;
    QTest::newRow("its time-out") << false;
}

void TestVirtualDevicesWindow::pairingModeEnds()
{
    // A ring left in pairing mode would keep advertising "Pairing", never the
    // charger or battery state that other flows wait for.
    QFETCH(bool, byBond);
    VirtualRing ring(QStringLiteral("XJ3-0001"), 0xC0FFEE000001ull);
    ring.setOnCharger(true);
    ring.doubleTap();
    QCOMPARE(ring.advertisedType(), Advertisement::Type::Pairing);
    QTRY_VERIFY(ring.pairingModeTimer().isActive());
    QCOMPARE(ring.pairingModeTimer().interval(), VirtualDevice::PairingModeTimeoutMs);
    if (byBond)
        ring.setBonded(true);
    else
        ring.pairingModeTimer().start(0);
    QTRY_VERIFY(!ring.inPairingMode());
    QCOMPARE(ring.advertisedType(), Advertisement::Type::RegisteredShore);
    QTRY_VERIFY(!ring.pairingModeTimer().isActive());
    QCOMPARE(ring.light(), byBond ? QStringLiteral("off") : QStringLiteral("pulsing blue"));

    // A double tap of a bonded ring enters the mode again.
    ring.doubleTap();
    QVERIFY(ring.inPairingMode());
}

void TestVirtualDevicesWindow::recoveryLoaderAndPowerSwitch()
{
    TryItWorld world;
    QWidget *ringBox = world.window()->findChild<QWidget *>(world.ring()->name());
    QWidget *stickBox = world.window()->findChild<QWidget *>(world.stick()->name());
    QVERIFY(ringBox && stickBox);
    QVERIFY(world.ringBootloader());

    // Only the ring has an update bootloader, so only the ring has a
    // recovery loader to restart into.
    QVERIFY(!stickBox->findChild<QPushButton *>(QStringLiteral("recoveryLoader")));
    auto *recovery = ringBox->findChild<QPushButton *>(QStringLiteral("recoveryLoader"));
    QVERIFY(recovery);
    world.ringBootloader()->restartMs = 0;
    recovery->click();
    QTRY_VERIFY(world.ring()->inRecoveryMode());
    QVERIFY(world.ringBootloader()->inRecovery());
    QCOMPARE(world.ring()->name(), QStringLiteral("xj3-recovery"));
    QCOMPARE(ringBox->findChild<QLabel *>(QStringLiteral("light"))->text(), QStringLiteral("Light: purple"));

    // A device that switched itself off (shipping mode) shows so, and the
    // switch turns it on again.
    auto *power = stickBox->findChild<QCheckBox *>(QStringLiteral("power"));
    QVERIFY(power && power->isChecked());
    world.stick()->setPoweredOn(false);
    QTRY_VERIFY(!power->isChecked());
    power->click();
    QVERIFY(world.stick()->isPoweredOn());
    QVERIFY(world.stick()->isAdvertising());
}

void TestVirtualDevicesWindow::eachDeviceReportsItsOwnAddress()
{
    // The address in a device's information answer is its own radio's, so
    // nothing the app reads from the stick points at the ring.
    TryItWorld world(false);
    for (VirtualDevice *device : {world.ring(), world.stick()}) {
        auto *responder = device->protocolResponderAs<RingProtocolResponder>();
        QVERIFY(responder);
        QCOMPARE(responder->state().macAddress, device->bluetoothAddress().toString());
    }
    QVERIFY(world.ring()->bluetoothAddress() != world.stick()->bluetoothAddress());
}

void TestVirtualDevicesWindow::switchedOnAgainLeavesShippingMode()
{
    VirtualRadio radio;
    VirtualDevice *ring = radio.addDevice<VirtualRing>(QStringLiteral("XJ3-0001"), 0xC0FFEE000001ull);
    RingProtocolResponder responder;
    attachRingProtocol(*ring, responder);
    // The app's shipping-mode request was answered and the ring switched off.
    responder.state().mode = RingProtocolState::Mode::ShippingMode;
    ring->setPoweredOn(false);
    QTest::qWait(0);
    QCOMPARE(responder.state().mode, RingProtocolState::Mode::ShippingMode);

    VirtualDevicesWindow window({ring});
    window.show();
    auto *power = window.findChild<QWidget *>(QStringLiteral("XJ3-0001"))->findChild<QCheckBox *>(QStringLiteral("power"));
    QVERIFY(power && !power->isChecked());
    QTest::mouseClick(power, Qt::LeftButton, Qt::NoModifier, QPoint(6, power->height() / 2));
    QVERIFY(ring->isPoweredOn());
    QTRY_COMPARE(responder.state().mode, RingProtocolState::Mode::Normal);
}

QTEST_MAIN(TestVirtualDevicesWindow)
#include "tst_virtualdeviceswindow.moc"
