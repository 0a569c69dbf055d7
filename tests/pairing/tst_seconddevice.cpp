// The second-device slot and the unpair slots over the real device registry
// and persistent store, with a restart of the app core after each step.

#include "pairingworld.h"

#include "controllers/logincontroller.h"
#include "logcapture.h"
#include "persistentappstatestorage.h"
#include "storedjson.h"

#include <QProcess>
#include <QSqlQuery>

#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

using namespace pairingtest;
using vaxon::Ring;

class TestSecondDevice : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void secondDeviceAndUnpairingAcrossRestarts();
    void slotDeletedUnderTheControllerIsRecovered();
    void unpairWithoutLoginControllerSkipsTheLogOut();

private:
    int linesWith(const std::string &fragment)
    {
        int n = 0;
        for (const std::string &text : m_log->texts())
            n += text.find(fragment) != std::string::npos ? 1 : 0;
        return n;
    }

    std::shared_ptr<LogCapture> m_log;
};

namespace {

// What a finished pairing leaves on a ring: its identity, then the save.
void pair(Ring &ring, const QString &name, const QString &serial)
{
    nlohmann::json record;
    ring.do_to_json(record);
    record["m_name"] = name;
    record["m_serialNumber"] = serial;
    ring.do_from_json(record);
    const quint64 address = 0xC0FE00000100ull + quint64(serial.size() * 16 + serial.back().unicode());
    ring.setBondAddress(vaxon::Address(name, QBluetoothDeviceInfo(QBluetoothAddress(address), name, 0)));
    ring.savePairedState();
}

// The store's keys as the sqlite3 shell lists them.
QStringList storedKeys(const QString &prefix)
{
    QProcess sqlite;
    sqlite.start(QStringLiteral("sqlite3"), {PersistentAppStateStorage::instance()->database.databaseName(),
                                             QStringLiteral("select id from settings order by id")});
    if (!sqlite.waitForFinished(30000) || sqlite.exitCode() != 0)
        return {QStringLiteral("<sqlite3 failed>")};
    QStringList keys;
    for (const QString &line : QString::fromUtf8(sqlite.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        if (line.startsWith(prefix))
            keys << line;
    }
    return keys;
}

QStringList devices(const DeviceManager &manager)
{
    QStringList result;
    for (int i = 0; i < manager.deviceCount(); ++i) {
        Ring *ring = manager.deviceAt(i);
        result << QStringLiteral("%1@%2%3").arg(ring->name()).arg(ring->deviceIndex()).arg(ring->isPaired() ? "" : "?");
    }
    return result;
}

void flushDeferredDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A signed-in user as the account store keeps it.
void signIn()
{
    PersistentAppStateStorage::instance()->saveVariant(QStringLiteral("user.login"), QStringLiteral("someone"));
}

} // namespace

void TestSecondDevice::initTestCase()
{
    m_log = std::make_shared<LogCapture>();
    auto logger = std::make_shared<spdlog::logger>("test", m_log);
    logger->set_level(spdlog::level::trace);
    spdlog::set_default_logger(logger);
}

void TestSecondDevice::init()
{
    QSqlQuery query(PersistentAppStateStorage::instance()->database);
    QVERIFY(query.exec(QStringLiteral("DELETE FROM settings")));
    m_log->clear();
}

void TestSecondDevice::secondDeviceAndUnpairingAcrossRestarts()
{
    // Single-device storage of an earlier version: the primary ring's record.
    {
        PairingWorld w(true);
        pair(*w.ring, QStringLiteral("Legacy"), QStringLiteral("VX-L"));
        QCOMPARE(w.deviceManager->deviceCount(), 0);

        // An empty registry adopts it, then adds the new slot behind it.
        w.controller->beginFlowForSecondDevice();
        QCOMPARE(devices(*w.deviceManager), (QStringList{"Legacy@0", "@1?"}));
        Ring *slot = w.deviceManager->deviceAt(1);
        QCOMPARE(w.controller->pairingDeviceRing(), slot);
        QCOMPARE(w.controller->resolvePairingTargetRing(), slot);
        QCOMPARE(linesWith("DeviceManager empty, attempting to load legacy device"), 1);

        // The page then starts the flow; the slot survives that.
        w.controller->beginFlow();
        QCOMPARE(w.controller->pairingDeviceRing(), slot);

        // Cancelling removes the slot and nothing of it stays stored.
        w.controller->cancelPairing();
        QCOMPARE(devices(*w.deviceManager), QStringList{"Legacy@0"});
        QCOMPARE(w.controller->pairingDeviceRing(), nullptr);
        QCOMPARE(w.controller->resolvePairingTargetRing(), w.deviceManager->deviceAt(0));
        QCOMPARE(storedKeys(QStringLiteral("ring.1")), QStringList());
    }
    {
        PairingWorld w(true);
        QCOMPARE(devices(*w.deviceManager), QStringList{"Legacy@0"});
        QCOMPARE(storedKeys(QStringLiteral("ring.1")), QStringList());
        // A second device paired into the free slot.
        pair(*w.deviceManager->addDevice(), QStringLiteral("Bravo"), QStringLiteral("VX-B"));
        w.deviceManager->setActiveDeviceIndex(1);
    }
    {
        PairingWorld w(true);
        QCOMPARE(devices(*w.deviceManager), (QStringList{"Legacy@0", "Bravo@1"}));
        const QStringList keysBefore = storedKeys(QStringLiteral("ring"));

        // A full registry refuses a further device and changes nothing.
        w.controller->beginFlowForSecondDevice();
        QCOMPARE(linesWith("Cannot add second device: already at maximum capacity"), 1);
        QCOMPARE(w.controller->pairingDeviceRing(), nullptr);
        QCOMPARE(devices(*w.deviceManager), (QStringList{"Legacy@0", "Bravo@1"}));
        QCOMPARE(storedKeys(QStringLiteral("ring")), keysBefore);
        // That flow pairs the active device.
        QCOMPARE(w.controller->resolvePairingTargetRing(), w.deviceManager->deviceAt(1));

        // An unknown serial number changes nothing.
        w.controller->unpairDeviceBySerial(QStringLiteral("VX-none"));
        QCOMPARE(linesWith("Device with serial VX-none not found"), 1);
        QCOMPARE(w.deviceManager->deviceCount(), 2);

        // The single-device unpair removes the active one and always logs
        // the user out; one device is left, so the app stays paired.
        LoginController login(*w.status, *w.ring, *w.app, *w.brain);
        signIn();
        w.app->setPairState(App::Paired);
        w.controller->unpair();
        QCOMPARE(devices(*w.deviceManager), QStringList{"Legacy@0"});
        QCOMPARE(w.app->pairState(), App::Paired);
        QCOMPARE(storedKeys(QStringLiteral("user.login")), QStringList());
    }
    {
        PairingWorld w(true);
        QCOMPARE(devices(*w.deviceManager), QStringList{"Legacy@0"});
        LoginController login(*w.status, *w.ring, *w.app, *w.brain);
        w.app->setPairState(App::Paired);
        signIn();

        // The last device: unpaired, and the user logged out.
        w.controller->unpairDeviceBySerial(QStringLiteral("VX-L"));
        QCOMPARE(w.deviceManager->deviceCount(), 0);
        QCOMPARE(w.app->pairState(), App::Unpaired);
        QCOMPARE(storedKeys(QStringLiteral("user.")), QStringList());
        QCOMPARE(storedKeys(QStringLiteral("ring")), QStringList());
    }
    {
        PairingWorld w(true);
        QCOMPARE(w.deviceManager->deviceCount(), 0);
    }
}

// The registry deletes a removed ring on the next event-loop pass; a slot
// removed under the controller must be recovered without reading it.
void TestSecondDevice::slotDeletedUnderTheControllerIsRecovered()
{
    PairingWorld w(true);
    DeviceManager &manager = *w.deviceManager;
    pair(*manager.addDevice(), QStringLiteral("Alpha"), QStringLiteral("VX-A"));

    // Gone for good: the flow falls back to the primary ring.
    w.controller->beginFlowForSecondDevice();
    QVERIFY(manager.removeDevice(1));
    flushDeferredDeletes();
    QCOMPARE(w.controller->resolvePairingTargetRing(), w.ring.get());
    QCOMPARE(linesWith("Attempting recovery."), 1);
    QCOMPARE(linesWith("Could not recover pairing target, falling back to legacy m_ring"), 1);
    QCOMPARE(w.controller->pairingDeviceRing(), nullptr);

    // Replaced at its index: that ring becomes the target.
    w.controller->beginFlowForSecondDevice();
    QVERIFY(manager.removeDevice(1));
    flushDeferredDeletes();
    Ring *replacement = manager.addDevice();
    QCOMPARE(w.controller->resolvePairingTargetRing(), replacement);
    QCOMPARE(linesWith("Recovered pairing target via device index 1"), 1);
    w.controller->terminateFlow();
    QCOMPARE(devices(manager), QStringList{"Alpha@0"});

    // Cleaning up a slot that is already gone removes nothing else.
    w.controller->beginFlowForSecondDevice();
    QVERIFY(manager.removeDevice(1));
    flushDeferredDeletes();
    w.controller->cancelPairing();
    QCOMPARE(linesWith("Temporary pairing ring pointer is stale"), 1);
    QCOMPARE(devices(manager), QStringList{"Alpha@0"});
    QCOMPARE(w.controller->resolvePairingTargetRing(), manager.deviceAt(0));
}

void TestSecondDevice::unpairWithoutLoginControllerSkipsTheLogOut()
{
    PairingWorld w(true);
    pair(*w.deviceManager->addDevice(), QStringLiteral("Alpha"), QStringLiteral("VX-A"));
    w.app->setPairState(App::Paired);
    signIn();
    w.controller->unpair();
    QCOMPARE(w.deviceManager->deviceCount(), 0);
    QCOMPARE(w.app->pairState(), App::Unpaired);
    QCOMPARE(linesWith("No login controller registered; skipping the log-out"), 1);
    QCOMPARE(storedKeys(QStringLiteral("user.login")), QStringList{"user.login"});
}

VAXON_PAIRING_TEST_MAIN(TestSecondDevice)
#include "tst_seconddevice.moc"
