// The device registry: at most two rings, their records under slot keys, the
// active index, restarts over the same store file, compaction of a lone
// second slot, and removal.

#include "devicestest.h"
#include "idlelinks.h"

#include "app.h"
#include "host/appscreensaver.h"
#include "host/recordingkeepawake.h"
#include "devicemanager.h"
#include "models/paireddevicesmodel.h"
#include "ring.h"
#include "storedjson.h"

#include <QPointer>
#include <QSignalSpy>

#include <nlohmann/json.hpp>
#include <QFile>
#include <QtEndian>

#include <spdlog/spdlog.h>

#include "logcapture.h"

using namespace devicestest;
using vaxon::Ring;

// Each test starts from a cleared store and log (init) and builds managers with start(). The one
// App, scanner and channel are shared by every manager a test builds, including those built after
// a simulated restart.
class TestDeviceManager : public QObject
{
    Q_OBJECT

private slots:
    // Routes the default spdlog logger into LogCapture at trace level, so tests can count the
    // lines the manager logs.
    void initTestCase();
    // Runs before every test function, so stored keys and log counts never carry over from an
    // earlier test.
    void init();

    void twoDeviceTableAcrossRestarts();
    void emptyStore();
    void loneSecondSlotIsCompacted();
    void storedActiveIndexResolves_data();
    void storedActiveIndexResolves();
    void missingAddressIsRecoveredFromState();
    void stateWithoutAnyAddressStillLoads();
    void restartWithTheSameActiveIndexWritesNothing();
    void unreadableRecordIsNotOfferedAsPaired();
    void pairedStateFollowsTheRegistry();
    void thirdDeviceIsRefused();
    void removalSignals_data();
    void removalSignals();
    void removedRingIsDeletedOnTheNextTurn();
    void refusals();
    void legacyDeviceLoadsOnlyIntoAnEmptyManager();
    void lookupsBySerialNumber();

private:
    std::unique_ptr<DeviceManager> start();
    void pair(Ring &ring, const QString &name, const QString &serial);
    QStringList names(const DeviceManager &manager) const;

    // App takes the screen saver by reference, and members are built in declaration order, so
    // m_screenSaver must stay declared before m_app.
    AppScreenSaver m_screenSaver{std::make_unique<RecordingKeepAwake>()};
    App m_app{m_screenSaver};
    IdleScanner m_scanner;
    IdleChannel m_channel;
    std::shared_ptr<LogCapture> m_log;
};

namespace {

vaxon::Address bondOf(const QString &name, int n)
{
    // Adds n to 0xC0FE00000000, so distinct n give distinct Bluetooth addresses; for example, n =
    // 3 gives C0:FE:00:00:00:03.
    return vaxon::Address(name, QBluetoothDeviceInfo(QBluetoothAddress(quint64(0xC0FE00000000ull + quint64(n))), name, 0));
}

int countLines(LogCapture &log, const std::string &fragment)
{
    // Counts captured lines that contain the fragment. A line counts once however often the
    // fragment appears in it.
    int n = 0;
    for (const auto &text : log.texts())
        n += text.find(fragment) != std::string::npos ? 1 : 0;
    return n;
}

void flushDeferredDeletes()
{
    // Delivers pending deleteLater events without running an event loop, so rings removed earlier
    // are destroyed at a known point.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

void TestDeviceManager::initTestCase()
{
    m_log = std::make_shared<LogCapture>();
    auto logger = std::make_shared<spdlog::logger>("test", m_log);
    logger->set_level(spdlog::level::trace);
    spdlog::set_default_logger(logger);
}

void TestDeviceManager::init()
{
    clearStore();
    m_log->clear();
}

std::unique_ptr<DeviceManager> TestDeviceManager::start()
{
    // Rings deleted later by an earlier manager are gone before the new manager reads the store.
    flushDeferredDeletes();
    auto manager = std::make_unique<DeviceManager>(m_app, m_scanner, m_channel);
    manager->initializeFromStorage();
    return manager;
}

// What a finished pairing leaves on the ring: its identity, then the
// immediate save.
void TestDeviceManager::pair(Ring &ring, const QString &name, const QString &serial)
{
    nlohmann::json record;
    // Reads the ring's current record, changes only the name and serial, and reads it back, so
    // every other member keeps its value.
    ring.do_to_json(record);
    record["m_name"] = name;
    record["m_serialNumber"] = serial;
    ring.do_from_json(record);
    // The address number is the slot plus the name length. "Alpha" in slot 0 gives 5 and "Bravo"
    // in slot 1 gives 6, so paired rings get different addresses.
    ring.setBondAddress(bondOf(name, ring.deviceIndex() + name.size()));
    ring.savePairedState();
}

QStringList TestDeviceManager::names(const DeviceManager &manager) const
{
    QStringList result;
    for (int i = 0; i < manager.deviceCount(); ++i) {
        Ring *ring = manager.deviceAt(i);
        // "name@slot" strings, so one list comparison checks both the order of the rings and each
        // ring's own index.
        result << QStringLiteral("%1@%2").arg(ring->name()).arg(ring->deviceIndex());
    }
    return result;
}

void TestDeviceManager::twoDeviceTableAcrossRestarts()
{
    // One step of a scenario whose steps build on each other. It holds the action, the expected
    // rings as name@slot, the full sorted list of stored keys, and the expected active index.
    struct Step
    {
        const char *what;
        std::function<void(DeviceManager &)> act;
        QStringList devices;
        QStringList keys;
        int active;
    };
    const QString active = DeviceManager::ActiveDeviceIndexKey;
    const QStringList slot0{"ring.deviceaddress.cbor", "ring.state.cbor"};
    const QStringList slot1{"ring.1.deviceaddress.cbor", "ring.1.state.cbor"};
    // Adds the active index key and sorts, since the expected list is compared with storedKeys()
    // as a whole.
    const auto keys = [&](QStringList list) {
        list << active;
        list.sort();
        return list;
    };
    // After "remove first", Bravo moves from slot 1 to slot 0 and the slot-1 keys disappear. The
    // last step leaves only the active index key.
    const std::vector<Step> steps{
        {"add first", [&](DeviceManager &m) { pair(*m.addDevice(), "Alpha", "VX-A"); }, {"Alpha@0"}, keys(slot0), 0},
        {"add second",
         [&](DeviceManager &m) {
             pair(*m.addDevice(), "Bravo", "VX-B");
             m.setActiveDeviceIndex(1);
         },
         {"Alpha@0", "Bravo@1"}, keys(slot0 + slot1), 1},
        {"remove first", [&](DeviceManager &m) { QVERIFY(m.removeDevice(0)); }, {"Bravo@0"}, keys(slot0), 0},
        {"add third",
         [&](DeviceManager &m) {
             pair(*m.addDevice(), "Charlie", "VX-C");
             m.setActiveDeviceIndex(1);
         },
         {"Bravo@0", "Charlie@1"}, keys(slot0 + slot1), 1},
        {"remove the active one", [&](DeviceManager &m) { QVERIFY(m.removeDeviceBySerialNumber("VX-C")); },
         {"Bravo@0"}, keys(slot0), 0},
        {"remove the last one", [&](DeviceManager &m) { QVERIFY(m.removeDevice(0)); }, {}, keys({}), 0},
    };

    auto manager = start();
    for (const Step &step : steps) {
        step.act(*manager);
        // A failing QVERIFY inside act returns only from the lambda; this check stops the test and
        // names the step.
        QVERIFY2(!QTest::currentTestFailed(), step.what);
        QCOMPARE(names(*manager), step.devices);
        QCOMPARE(manager->activeDeviceIndex(), step.active);
        QVERIFY2(storedKeys() == step.keys, qPrintable(storedKeys().join(',')));

        // Restart: a new manager over the same store file.
        manager.reset();
        manager = start();
        QVERIFY2(names(*manager) == step.devices, qPrintable(QStringLiteral("%1 after restart: %2")
                                                                 .arg(QLatin1String(step.what),
                                                                      names(*manager).join(QLatin1Char(',')))));
        QCOMPARE(manager->activeDeviceIndex(), step.active);
        // After the restart the stored index also matches, not just the one held in memory.
        QCOMPARE(store()->queryVariant(active, -1).toInt(), step.active);
        QVERIFY2(storedKeys() == step.keys, qPrintable(storedKeys().join(',')));
        for (int i = 0; i < manager->deviceCount(); ++i)
            QVERIFY(manager->deviceAt(i)->isPaired());
    }
}

void TestDeviceManager::emptyStore()
{
    DeviceManager manager(m_app, m_scanner, m_channel);
    // Spies attached before initializeFromStorage, so any signal emitted while loading an empty
    // store would be counted.
    QSignalSpy count(&manager, &DeviceManager::deviceCountChanged);
    QSignalSpy activeDevice(&manager, &DeviceManager::activeDeviceChanged);
    manager.initializeFromStorage();
    QCOMPARE(manager.deviceCount(), 0);
    QCOMPARE(manager.activeDevice(), nullptr);
    QCOMPARE(count.count() + activeDevice.count(), 0);
    // Even an empty store ends up with the active index key written.
    QCOMPARE(storedKeys(), QStringList{DeviceManager::ActiveDeviceIndexKey});
    QVERIFY(manager.canAddDevice());
}

void TestDeviceManager::loneSecondSlotIsCompacted()
{
    {
        // A ring built for slot 1 outside any manager writes slot-1 keys. The block destroys it
        // before the manager starts.
        Ring ring(m_app, m_scanner, m_channel, 1);
        pair(ring, "Bravo", "VX-B");
    }
    store()->saveVariant(DeviceManager::ActiveDeviceIndexKey, 1);
    auto manager = start();
    // The lone ring is moved to slot 0: its keys are rewritten under slot 0, the slot-1 keys are
    // gone, and the stored active index 1 becomes 0.
    QCOMPARE(names(*manager), QStringList{"Bravo@0"});
    QCOMPARE(manager->activeDeviceIndex(), 0);
    QCOMPARE(storedKeys(),
             (QStringList{DeviceManager::ActiveDeviceIndexKey, "ring.deviceaddress.cbor", "ring.state.cbor"}));
    QCOMPARE(countLines(*m_log, "Compacting device from storage index 1 to vector position 0"), 1);
    manager.reset();
    QCOMPARE(names(*start()), QStringList{"Bravo@0"});
}

void TestDeviceManager::storedActiveIndexResolves_data()
{
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("resolved");
    QTest::newRow("second") << 1 << 1;
    // Stored indexes outside the two rings fall back to 0, and the resolved value is written back
    // over the stored one.
    QTest::newRow("beyond the slots") << 5 << 0;
    QTest::newRow("negative") << -1 << 0;
}

void TestDeviceManager::storedActiveIndexResolves()
{
    QFETCH(int, stored);
    QFETCH(int, resolved);
    {
        auto manager = start();
        pair(*manager->addDevice(), "Alpha", "VX-A");
        pair(*manager->addDevice(), "Bravo", "VX-B");
    }
    store()->saveVariant(DeviceManager::ActiveDeviceIndexKey, stored);
    auto manager = start();
    QCOMPARE(manager->activeDeviceIndex(), resolved);
    QCOMPARE(store()->queryVariant(DeviceManager::ActiveDeviceIndexKey, -1).toInt(), resolved);
}

void TestDeviceManager::missingAddressIsRecoveredFromState()
{
    {
        auto manager = start();
        pair(*manager->addDevice(), "Alpha", "VX-A");
    }
    // Only the address key is removed; the state record stays.
    store()->removeKey(QStringLiteral("ring.deviceaddress.cbor"));
    auto manager = start();
    QCOMPARE(names(*manager), QStringList{"Alpha@0"});
    vaxon::Address recovered;
    // Loading rewrote the address key, equal to the bond address the ring read from its state.
    QVERIFY(store()->loadCBor(QStringLiteral("ring.deviceaddress.cbor"), recovered));
    QCOMPARE(recovered, manager->deviceAt(0)->bondAddress());
}

void TestDeviceManager::stateWithoutAnyAddressStillLoads()
{
    {
        auto manager = start();
        Ring &ring = *manager->addDevice();
        pair(ring, "Alpha", "VX-A");
        // Clears the bond address after pairing. QTRY_COMPARE runs the event loop until the store
        // holds two keys.
        ring.setBondAddress(vaxon::Address());
        QTRY_COMPARE(storedKeys().size(), 2);
    }
    auto manager = start();
    QCOMPARE(names(*manager), QStringList{"Alpha@0"});
    QCOMPARE(countLines(*m_log, "State exists for device 0 but has no recoverable address"), 1);
    QCOMPARE(countLines(*m_log, "hasAddress=false, hasState=true"), 1);
}

// SQLite counts every committed write in the file's header (bytes 24-27).
quint32 storeFileChangeCounter()
{
    QFile file(store()->database.databaseName());
    // Returns 0 when the file cannot be opened or is shorter than the header, so before > 0 also
    // shows the store file exists.
    if (!file.open(QIODevice::ReadOnly) || !file.seek(24))
        return 0;
    const QByteArray bytes = file.read(4);
    // SQLite stores the counter big-endian.
    return bytes.size() == 4 ? qFromBigEndian<quint32>(bytes.constData()) : 0;
}

// A start that finds the active index it resolves to already stored writes
// nothing: every write costs a start the store's disk flushes.
void TestDeviceManager::restartWithTheSameActiveIndexWritesNothing()
{
    {
        auto manager = start();
        pair(*manager->addDevice(), "Alpha", "VX-A");
        pair(*manager->addDevice(), "Bravo", "VX-B");
        manager->setActiveDeviceIndex(1);
    }
    const quint32 before = storeFileChangeCounter();
    QVERIFY(before > 0);
    auto manager = start();
    QCOMPARE(manager->activeDeviceIndex(), 1);
    QCOMPARE(storeFileChangeCounter(), before);
}

void TestDeviceManager::unreadableRecordIsNotOfferedAsPaired()
{
    {
        auto manager = start();
        pair(*manager->addDevice(), "Alpha", "VX-A");
        pair(*manager->addDevice(), "Bravo", "VX-B");
    }
    // Slot 0 keeps its address but its record no longer reads.
    store()->saveSettings(QStringLiteral("ring.state.cbor"), QByteArray("\xa1\x66object\x05", 9));
    auto manager = start();
    QCOMPARE(names(*manager), QStringList{"Bravo@0"});
    QVERIFY(manager->deviceAt(0)->isPaired());
    // The paired-devices model offers only the ring that loaded.
    QCOMPARE(manager->pairedDevicesModel()->rowCount(), 1);
    // The unreadable record is overwritten by the device that moved down.
    QCOMPARE(storedKeys(), (QStringList{DeviceManager::ActiveDeviceIndexKey, "ring.deviceaddress.cbor",
                                        "ring.state.cbor"}));
    manager.reset();
    QCOMPARE(names(*start()), QStringList{"Bravo@0"});
}

void TestDeviceManager::pairedStateFollowsTheRegistry()
{
    {
        auto manager = start();
        pair(*manager->addDevice(), "Alpha", "VX-A");
    }
    // The stored keys say paired, as the application's own start-up check
    // reads them; the record itself no longer reads.
    store()->saveSettings(QStringLiteral("ring.state.cbor"), QByteArray("\xa1\x66object\x05", 9));
    // Paired according to the stored keys, while the manager below finds no readable record.
    QVERIFY(Ring::intializeStoreAndCheckIfPaired());
    // Set to paired beforehand, so the manager must actively set it back to unpaired.
    m_app.setPairState(App::Paired);
    auto manager = start();
    QCOMPARE(manager->deviceCount(), 0);
    QVERIFY(!m_app.isPaired());
    // Nothing was deleted: a version that can read the record still finds it.
    QVERIFY(!store()->querySettings(QStringLiteral("ring.state.cbor")).isEmpty());
    QVERIFY(!store()->querySettings(QStringLiteral("ring.deviceaddress.cbor")).isEmpty());

    // A record that reads makes the application paired.
    manager.reset();
    clearStore();
    // The temporary manager lives until the end of the full expression, so pair runs while it
    // still exists.
    pair(*start()->addDevice(), "Bravo", "VX-B");
    m_app.setPairState(App::Unpaired);
    QCOMPARE(start()->deviceCount(), 1);
    QVERIFY(m_app.isPaired());
}

void TestDeviceManager::thirdDeviceIsRefused()
{
    auto manager = start();
    QSignalSpy added(manager.get(), &DeviceManager::deviceAdded);
    QSignalSpy activeIndex(manager.get(), &DeviceManager::activeDeviceIndexChanged);
    QVERIFY(manager->addDevice());
    // Only the first addition changes the active index, from none to 0.
    QCOMPARE(activeIndex.count(), 1);
    QVERIFY(manager->addDevice());
    QVERIFY(manager->hasMultipleDevices());
    QVERIFY(!manager->canAddDevice());
    // The third request returns null, logs the limit and emits no deviceAdded, so added stays at
    // two.
    QCOMPARE(manager->addDevice(), nullptr);
    QCOMPARE(added.count(), 2);
    QCOMPARE(added.at(1).at(0).toInt(), 1);
    QCOMPARE(countLines(*m_log, "Cannot add device: already at maximum capacity (2)"), 1);
}

void TestDeviceManager::removalSignals_data()
{
    QTest::addColumn<int>("devices");
    QTest::addColumn<int>("active");
    QTest::addColumn<int>("removed");
    QTest::addColumn<int>("activeAfter");
    QTest::addColumn<bool>("indexSignal");
    QTest::addColumn<bool>("deviceSignal");
    // Removing the ring before the active one shifts the index but keeps the device. Removing the
    // active ring at 0 keeps index 0 but changes the device. Removing a later ring changes
    // neither, and removing the only ring changes both.
    QTest::newRow("two, active 1, remove 0") << 2 << 1 << 0 << 0 << true << false;
    QTest::newRow("two, active 0, remove 0") << 2 << 0 << 0 << 0 << false << true;
    QTest::newRow("two, active 0, remove 1") << 2 << 0 << 1 << 0 << false << false;
    QTest::newRow("one, remove it") << 1 << 0 << 0 << 0 << true << true;
}

void TestDeviceManager::removalSignals()
{
    QFETCH(int, devices);
    QFETCH(int, active);
    QFETCH(int, removed);
    QFETCH(int, activeAfter);
    QFETCH(bool, indexSignal);
    QFETCH(bool, deviceSignal);
    auto manager = start();
    for (int i = 0; i < devices; ++i)
        pair(*manager->addDevice(), QStringLiteral("R%1").arg(i), QStringLiteral("VX-%1").arg(i));
    manager->setActiveDeviceIndex(active);
    // Cleared after setup, so afterwards the key's presence shows whether the removal itself wrote
    // the index.
    store()->removeKey(DeviceManager::ActiveDeviceIndexKey);

    QStringList order;
    QObject::connect(manager.get(), &DeviceManager::deviceCountChanged, [&] { order << "count"; });
    QObject::connect(manager.get(), &DeviceManager::activeDeviceIndexChanged, [&] { order << "index"; });
    QObject::connect(manager.get(), &DeviceManager::activeDeviceChanged, [&] { order << "device"; });
    // deviceRemoved is overloaded for an index and a serial, so each connection picks its
    // overload.
    QObject::connect(manager.get(), qOverload<int>(&DeviceManager::deviceRemoved),
                     [&](int i) { order << QStringLiteral("removed %1").arg(i); });
    QObject::connect(manager.get(), qOverload<const QString &>(&DeviceManager::deviceRemoved),
                     [&](const QString &s) { order << QStringLiteral("removed %1").arg(s); });
    QVERIFY(manager->removeDevice(removed));

    QStringList expected;
    if (indexSignal)
        expected << "index";
    if (deviceSignal)
        expected << "device";
    // Whatever index or device signals fire come first, then the count, then removal by index,
    // then removal by serial.
    expected << "count" << QStringLiteral("removed %1").arg(removed) << QStringLiteral("removed VX-%1").arg(removed);
    QCOMPARE(order, expected);
    QCOMPARE(manager->activeDeviceIndex(), activeAfter);
    // The index is written exactly when it was announced.
    QCOMPARE(store()->queryVariant(DeviceManager::ActiveDeviceIndexKey, QVariant()).isValid(), indexSignal);
    // The remaining rings are renumbered to their positions.
    for (int i = 0; i < manager->deviceCount(); ++i)
        QCOMPARE(manager->deviceAt(i)->deviceIndex(), i);
}

void TestDeviceManager::removedRingIsDeletedOnTheNextTurn()
{
    auto manager = start();
    pair(*manager->addDevice(), "Alpha", "VX-A");
    pair(*manager->addDevice(), "Bravo", "VX-B");
    QPointer<Ring> alpha = manager->deviceAt(0);
    Ring *bravo = manager->deviceAt(1);
    QPointer<Ring> seenInHandler;
    // Records whether the removed ring is still alive when deviceRemoved is handled.
    QObject::connect(manager.get(), qOverload<int>(&DeviceManager::deviceRemoved), [&] { seenInHandler = alpha; });
    QVERIFY(manager->removeDevice(0));
    QVERIFY(seenInHandler);
    QVERIFY(alpha);
    // The removed ring is unpaired but not yet deleted; deletion waits for deferred deletes.
    QVERIFY(!alpha->isPaired());
    QCOMPARE(manager->activeDevice(), bravo);
    QCOMPARE(manager->pairedDevicesModel()->get(0), bravo);
    QCOMPARE(manager->pairedDevicesModel()->rowCount(), 1);

    // Whatever the removed ring still announces reaches nobody of ours.
    QSignalSpy rows(manager->pairedDevicesModel(), &QAbstractItemModel::dataChanged);
    // A signal from the removed ring changes no row of the model, so its connections to the model
    // are gone.
    emit alpha->nameChanged(QString());
    QCOMPARE(rows.count(), 0);
    flushDeferredDeletes();
    // Flushing deferred deletes destroys it, and the QPointer turns null.
    QVERIFY(!alpha);
    QCOMPARE(manager->deviceAt(0), bravo);
}

void TestDeviceManager::refusals()
{
    auto manager = start();
    // Each refused call returns false or null and logs its reason once.
    QVERIFY(!manager->removeDevice(0));
    QCOMPARE(countLines(*m_log, "Cannot remove device: invalid index 0"), 1);
    QVERIFY(!manager->removeDeviceBySerialNumber("VX-Z"));
    QCOMPARE(countLines(*m_log, "Cannot remove device: serial number VX-Z not found"), 1);
    manager->setActiveDeviceIndex(0);
    QCOMPARE(countLines(*m_log, "Invalid active device index: 0 (device count: 0)"), 1);
    QCOMPARE(manager->deviceAt(-1), nullptr);
}

void TestDeviceManager::legacyDeviceLoadsOnlyIntoAnEmptyManager()
{
    // Never initialised from storage, so the first call finds nothing to load.
    DeviceManager empty(m_app, m_scanner, m_channel);
    QVERIFY(!empty.ensureLegacyDeviceLoaded());
    QCOMPARE(countLines(*m_log, "No legacy paired device found in storage"), 1);
    {
        // A ring built without an index, destroyed at the end of the block after pair saves it.
        Ring ring(m_app, m_scanner, m_channel);
        pair(ring, "Legacy", "VX-L");
    }
    QSignalSpy added(&empty, &DeviceManager::deviceAdded);
    QVERIFY(empty.ensureLegacyDeviceLoaded());
    QCOMPARE(added.count(), 1);
    QCOMPARE(names(empty), QStringList{"Legacy@0"});
    // A second call loads nothing, since the manager now holds a device.
    QVERIFY(!empty.ensureLegacyDeviceLoaded());
}

void TestDeviceManager::lookupsBySerialNumber()
{
    auto manager = start();
    pair(*manager->addDevice(), "Alpha", "VX-A");
    pair(*manager->addDevice(), "Bravo", "VX-B");
    QCOMPARE(manager->indexOfDevice("VX-B"), 1);
    // Serial numbers are matched with case: "vx-b" is not found.
    QCOMPARE(manager->indexOfDevice("vx-b"), -1);
    QCOMPARE(manager->deviceBySerialNumber("VX-A"), manager->deviceAt(0));
    // The model's row order matches the manager's device order.
    QCOMPARE(manager->pairedDevicesModel()->indexOfSerial("VX-A"), 0);
}

VAXON_DEVICES_TEST_MAIN(TestDeviceManager)
#include "tst_devicemanager.moc"
