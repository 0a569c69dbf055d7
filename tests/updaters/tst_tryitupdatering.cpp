// The try-it world's ring carries an update bootloader, its flash and a
// secure element, and the world installs the simulated device scan, so that
// an update started in the running app finds the ring in either mode.

#include "bluetooth/platform/devicediscoveryagent.h"
#include "devices/virtualdevice.h"
#include "devices/virtualgattserver.h"
#include "devices/virtualupdatebootloader.h"
#include "isolatedtestmain.h"
#include "tryit/tryitworld.h"

#include <QtTest>

#include <memory>

class TestTryItUpdateRing : public QObject
{
    Q_OBJECT

private slots:
    void ringIsFoundInBothModes()
    {
        vaxon::sim::TryItWorld world(false);
        vaxon::sim::VirtualUpdateBootloader *bootloader = world.ringBootloader();
        QVERIFY(bootloader);
        QVERIFY(!bootloader->inUpdateMode());
        QVERIFY(bootloader->flash().verifiedApplication());
        // Company data bytes 3-4: firmware 6.4.0 from the flash.
        QCOMPARE(quint8(world.ring()->manufacturerData().at(3)), quint8(0x64));
        // The secure element's applet, 2.8, in byte 6.
        QCOMPARE(quint8(world.ring()->manufacturerData().at(6)), quint8(0x28));

        std::unique_ptr<vaxon::platform::DeviceDiscoveryAgent> agent(vaxon::platform::DeviceDiscoveryAgent::create(nullptr));
        QList<QBluetoothDeviceInfo> found;
        connect(agent.get(), &vaxon::platform::DeviceDiscoveryAgent::deviceDiscovered, this,
            [&](const QBluetoothDeviceInfo &info) { found << info; });
        const auto sawRingWith = [&](const QBluetoothUuid &service) {
            return std::any_of(found.cbegin(), found.cend(), [&](const QBluetoothDeviceInfo &info) {
                return info.name() == world.ring()->name() && info.serviceUuids().contains(service);
            });
        };
        agent->start();
        QTRY_VERIFY_WITH_TIMEOUT(sawRingWith(vaxon::sim::VirtualGattServer::ringServiceUuid()), 20000);

        bootloader->restart(true);
        found.clear();
        QTRY_VERIFY_WITH_TIMEOUT(bootloader->inUpdateMode(), 20000);
        agent->stop();
        agent->start();
        QTRY_VERIFY_WITH_TIMEOUT(sawRingWith(vaxon::sim::VirtualGattServer::updateServiceUuid()), 20000);
        agent->stop();
    }
};

VAXON_ISOLATED_TEST_MAIN(TestTryItUpdateRing, QApplication, "VaxonTest")

#include "tst_tryitupdatering.moc"
