// Bluetooth state through BluetoothStateManager against the simulated adapter
// and the simulated user's access answer; opening the desktop's Bluetooth
// settings; the GATT link's reaction to the radio going off.

#include "bluetooth/bluetoothchannel.h"
#include "bluetooth/bluetoothstatemanager.h"
#include "bluetooth/platform/bluetoothplatform.h"
#include "bluetooth/platform/bluetoothsettingsopener.h"
#include "channelrecorder.h"
#include "devices/recordingsettingsopener.h"
#include "devices/simulatedbluetoothpermission.h"
#include "devices/simulatedbluetoothplatform.h"
#include "devices/simulatedgattcentral.h"
#include "devices/virtualgattserver.h"
#include "devices/virtualradio.h"

#include <QElapsedTimer>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <optional>

using vaxon::sim::SimulatedBluetoothPermission;
using State = BluetoothStateManager::BluetoothState;

namespace {
// Host modes for the radio on and off, as set on the virtual radio.
constexpr auto kOn = QBluetoothLocalDevice::HostConnectable;
constexpr auto kOff = QBluetoothLocalDevice::HostPoweredOff;
} // namespace

// init builds a radio, a platform over it and a permission, and installs the last two as the
// process-wide ones; cleanup uninstalls them before freeing them.
class TestBluetoothState : public QObject
{
    Q_OBJECT

    std::unique_ptr<vaxon::sim::VirtualRadio> radio;
    // Holds the radio by reference, so it is freed before the radio in cleanup.
    std::unique_ptr<vaxon::sim::SimulatedBluetoothPlatform> platform;
    std::unique_ptr<SimulatedBluetoothPermission> permission;

    // A manager that has finished its start-up.
    std::unique_ptr<BluetoothStateManager> startedManager()
    {
        // The manager resolves its state after construction; until then it reads NotDetermined.
        auto manager = std::make_unique<BluetoothStateManager>();
        // Callers check the state they expect.
        (void)QTest::qWaitFor(
            [&] { return manager->bluetoothState() != BluetoothStateManager::NotDetermined; });
        return manager;
    }

private slots:
    void init()
    {
        radio = std::make_unique<vaxon::sim::VirtualRadio>();
        platform = std::make_unique<vaxon::sim::SimulatedBluetoothPlatform>(*radio);
        permission = std::make_unique<SimulatedBluetoothPermission>();
        // Installed before the radio is switched on, so later managers and channels find the
        // simulated platform.
        vaxon::platform::BluetoothPlatform::install(platform.get());
        vaxon::platform::BluetoothPermission::install(permission.get());
        // The radio starts on unless a test switches it off first.
        radio->setHostMode(kOn);
    }

    void cleanup()
    {
        // Releases any singleton made by init() while the simulated platform and permission are
        // still installed.
        BluetoothStateManager::finish();
        vaxon::platform::BluetoothPermission::install(nullptr);
        vaxon::platform::BluetoothPlatform::install(nullptr);
        permission.reset();
        platform.reset();
        radio.reset();
    }

    void instanceLifetime()
    {
        // No singleton exists until init(), and finish() removes it again.
        QVERIFY(!BluetoothStateManager::instance());
        BluetoothStateManager::init();
        QVERIFY(BluetoothStateManager::instance());
        BluetoothStateManager::finish();
        QVERIFY(!BluetoothStateManager::instance());
    }

    void startUpFollowsTheAdapter_data()
    {
        QTest::addColumn<bool>("radioOn");
        QTest::addColumn<State>("expected");
        QTest::newRow("radio on") << true << BluetoothStateManager::PoweredOn;
        QTest::newRow("radio off") << false << BluetoothStateManager::PoweredOff;
    }
    void startUpFollowsTheAdapter()
    {
        QFETCH(bool, radioOn);
        QFETCH(State, expected);
        radio->setHostMode(radioOn ? kOn : kOff);
        BluetoothStateManager manager;
        QSignalSpy changes(&manager, &BluetoothStateManager::bluetoothStateChanged);
        // Right after construction the state is NotDetermined; it moves to the adapter's state
        // later, with exactly one change signal.
        QCOMPARE(manager.bluetoothState(), BluetoothStateManager::NotDetermined);
        QTRY_COMPARE(manager.bluetoothState(), expected);
        QTest::qWait(20);
        QCOMPARE(changes.size(), 1);
    }

    void radioOffAndOnAgain()
    {
        auto manager = startedManager();
        QCOMPARE(manager->bluetoothState(), BluetoothStateManager::PoweredOn);
        QSignalSpy changes(manager.get(), &BluetoothStateManager::bluetoothStateChanged);
        radio->setHostMode(kOff);
        QTRY_COMPARE(manager->bluetoothState(), BluetoothStateManager::PoweredOff);
        radio->setHostMode(kOn);
        QTRY_COMPARE(manager->bluetoothState(), BluetoothStateManager::PoweredOn);
        // Lets late signals arrive before the changes are counted.
        QTest::qWait(20);
        // The monitor and the host mode both report "on": one change only.
        QCOMPARE(changes.size(), 2);
    }

    void requestPowerOn_data()
    {
        QTest::addColumn<bool>("refused");
        QTest::newRow("adapter switches on") << false;
        QTest::newRow("adapter refuses") << true;
    }
    void requestPowerOn()
    {
        QFETCH(bool, refused);
        radio->setHostMode(kOff);
        // Makes the radio refuse to switch on when asked.
        radio->setPowerOnRefused(refused);
        auto manager = startedManager();
        QCOMPARE(manager->bluetoothState(), BluetoothStateManager::PoweredOff);
        QList<State> seen;
        connect(manager.get(), &BluetoothStateManager::bluetoothStateChanged, this,
            [&] { seen << manager->bluetoothState(); });
        manager->requestPowerOn();
        // The first state seen after the request is PowerOnDenied in both rows; QList::value gives
        // a default State if no signal came.
        QCOMPARE(seen.value(0), BluetoothStateManager::PowerOnDenied);
        if (refused) {
            QTest::qWait(50);
            QCOMPARE(manager->bluetoothState(), BluetoothStateManager::PowerOnDenied);
        } else {
            // When the adapter does switch on, the state moves on to PoweredOn.
            QTRY_COMPARE(manager->bluetoothState(), BluetoothStateManager::PoweredOn);
        }
    }

    void requestPowerOnWhenOnChangesNothing()
    {
        auto manager = startedManager();
        QSignalSpy changes(manager.get(), &BluetoothStateManager::bluetoothStateChanged);
        // With the radio already on, neither call changes the state, and no permission request is
        // made.
        manager->requestPowerOn();
        manager->requestBluetoothPermission();
        QTest::qWait(20);
        QCOMPARE(changes.size(), 0);
        QCOMPARE(permission->requestCount(), 0);
    }

    void unauthorisedUser()
    {
        permission->setAccess(SimulatedBluetoothPermission::Access::NotDetermined);
        // Access is not yet decided, and the user will say no when asked.
        permission->setAnswerWhenAsked(false);
        BluetoothStateManager manager;
        QTest::qWait(20);
        // Without a request the state stays NotDetermined.
        QCOMPARE(manager.bluetoothState(), BluetoothStateManager::NotDetermined);
        manager.requestBluetoothPermission();
        QTRY_COMPARE(manager.bluetoothState(), BluetoothStateManager::Denied);
        // One request, one answer, and the state becomes Denied.
        QCOMPARE(permission->requestCount(), 1);
    }

    void userGrantsWhenAsked()
    {
        permission->setAccess(SimulatedBluetoothPermission::Access::NotDetermined);
        BluetoothStateManager manager;
        QTest::qWait(20);
        QCOMPARE(manager.bluetoothState(), BluetoothStateManager::NotDetermined);
        manager.requestBluetoothPermission();
        QTRY_COMPARE(manager.bluetoothState(), BluetoothStateManager::PoweredOn);
    }

    void settingsOpenerStartsDetached()
    {
        QStringList started;
        // The first function finds a program's path, the second starts it with arguments; open()
        // starts the path found for blueman-manager.
        vaxon::platform::BluetoothSettingsOpener opener(
            [](const QString &program) {
                return program == QLatin1String("blueman-manager")
                    ? QStringLiteral("/usr/bin/blueman-manager")
                    : QString();
            },
            [&](const QString &program, const QStringList &arguments) {
                started << program << arguments;
                return true;
            });
        QVERIFY(opener.open());
        // Only the path is recorded, so the program was started with an empty argument list.
        QCOMPARE(started, QStringList { "/usr/bin/blueman-manager" });

        vaxon::platform::BluetoothSettingsOpener nothingInstalled([](const QString &) { return QString(); },
            [](const QString &, const QStringList &) { return true; });
        // When the lookup finds nothing, open() returns false.
        QVERIFY(!nothingInstalled.open());
    }

    // Both settings requests reach the installed stand-in, never a program of
    // the machine; without it they go to the desktop's program again.
    void settingsRequestsReachTheInstalledOpener()
    {
        auto manager = startedManager();
        {
            // The opener takes the settings requests while it exists.
            vaxon::sim::RecordingSettingsOpener opener;
            manager->openBluetoothSettingsDialog();
            manager->openPairingSettingsDialog();
            QCOMPARE(opener.openCount(), 2);
        }
        // After the first opener is gone, a new one receives the next request.
        vaxon::sim::RecordingSettingsOpener later;
        manager->openBluetoothSettingsDialog();
        QCOMPARE(later.openCount(), 1);
    }

    // The permission message is modal: the call returns once it is closed,
    // here by the test's hook, with its text shown as plain text.
    void permissionMessageReturnsWhenClosed()
    {
        QStringList shown;
        // The hook gets the box instead of it being shown; accept() closes it, so
        // openBluetoothPermissionDialog returns.
        BluetoothStateManager::setPermissionMessageHook([&](QMessageBox &box) {
            shown << box.text();
            QCOMPARE(box.textFormat(), Qt::PlainText);
            box.accept();
        });
        auto manager = startedManager();
        manager->openBluetoothPermissionDialog();
        // Cleared so that later cases do not run this hook.
        BluetoothStateManager::setPermissionMessageHook({});
        QCOMPARE(shown, QStringList { "Please enable Bluetooth permission in system control panel" });
    }

    // Channels may be made before the state manager (devices restored at
    // start-up) or after it: either way the link watches the radio.
    void openLinkFailsWhenTheRadioGoesOff_data()
    {
        QTest::addColumn<bool>("channelFirst");
        QTest::newRow("manager, then channel") << false;
        QTest::newRow("channel, then manager") << true;
    }

    void openLinkFailsWhenTheRadioGoesOff()
    {
        QFETCH(bool, channelFirst);
        // In one row the channel exists before the manager singleton is made.
        std::optional<BluetoothChannel> early;
        if (channelFirst)
            early.emplace();
        BluetoothStateManager::init();
        QTRY_COMPARE(BluetoothStateManager::instance()->bluetoothState(), BluetoothStateManager::PoweredOn);
        // The simulated central is installed here, after the singleton, and removed at the end of
        // this test.
        vaxon::sim::SimulatedGattCentral::install();
        auto *device
            = radio->addDevice<vaxon::sim::VirtualRing>(QStringLiteral("XJ3-0001"), 0xC0FE00000001ull);
        auto *server = vaxon::sim::VirtualGattServer::attachTo(device);
        {
            std::optional<BluetoothChannel> late;
            if (!channelFirst)
                late.emplace();
            BluetoothChannel &channel = channelFirst ? *early : *late;
            ChannelRecorder recorder(&channel);
            channel.open(
                vaxon::Address(device->name(), server->deviceInfo()), vaxon::VaxonServiceClass::Vaxon);
            QTRY_VERIFY(recorder.has("opened"));
            QVERIFY(!recorder.last("opened")->error);
            radio->setHostMode(kOff);
            QTRY_VERIFY(recorder.has("error"));
            // Switching the radio off fails the open link with BluetoothNotEnabled, and "closed"
            // follows.
            QCOMPARE(recorder.last("error")->error->errorCode(), VaxonError::BluetoothNotEnabled);
            QTRY_VERIFY(recorder.has("closed"));
            // The link lost with the radio is the same failure: reported once.
            QCOMPARE(recorder.count("error"), 1);

            // With the radio off the next attempt fails at the adapter.
            recorder.reports.clear();
            // With the radio off, the new open ends with a GeneralError "opened" report.
            channel.open(
                vaxon::Address(device->name(), server->deviceInfo()), vaxon::VaxonServiceClass::Vaxon);
            QTRY_VERIFY(recorder.has("opened"));
            QVERIFY(recorder.last("opened")->error);
            QCOMPARE(recorder.last("opened")->error->errorCode(), VaxonError::GeneralError);
            // The count is still 1 from the first open, and the device received no GATT traffic on
            // the second attempt.
            QCOMPARE(server->connectionCount(), 1);
            QCOMPARE(device->received(QStringLiteral("gatt")).size(), 0);
        }
        // Clears the factory installed by this test, so later tests start without it.
        vaxon::platform::GattCentral::setFactory({});
    }
};

// Runs on a full application, which the QMessageBox in the permission test needs.
QTEST_MAIN(TestBluetoothState)
#include "tst_bluetoothstate.moc"
