// The try-it "Virtual devices" window: the ring's PIN label, its light and
// the sensor touch reach the virtual device and follow its state.

#include "devices/virtualdevice.h"
#include "tryit/virtualdeviceswindow.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

using namespace vaxon::sim;

class TestVirtualDevicesWindow : public QObject
{
    Q_OBJECT

private slots:
    void pinLightAndTouch();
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

    // Set up and in pairing mode.
    ring.setSetUp(true);
    ring.doubleTap();
    QTRY_COMPARE(light->text(), QStringLiteral("Light: solid blue"));

    if (const QByteArray folder = qgetenv("VAXON_GRAB_DIR"); !folder.isEmpty())
        window.grab().save(QString::fromLocal8Bit(folder) + QStringLiteral("/virtual-devices-window.png"));
}

QTEST_MAIN(TestVirtualDevicesWindow)
#include "tst_virtualdeviceswindow.moc"
