// The background update check end to end: the app core's task manager starts
// it through its own timer, the real release service client asks the local
// release service, the offer lands in the real persistent store and the
// update notification on a recording notification manager.
#include "releaseworld.h"
#include "ringworld.h"

#include "controllers/updateinfrastructure.h"
#include "host/recordingnotificationmanager.h"
#include "persistentappstatestorage.h"
#include "task/bgtask.h"
#include "task/bgtaskmanagergeneric.h"

#include <QCryptographicHash>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

using vaxon::sim::ReleaseService;
using State = BackgroundFotaManager::State;

namespace {

const QString ImagePath = QString::fromLatin1(ReleaseService::FirmwareImagePath);
const QString SearchPath = QString::fromLatin1(ReleaseService::SearchPath);
const QStringList OfferKeys{"fota.newVersionIgnored", "fota.versionImage.cbor", "fota.versionImageMeta.cbor"};

// Reads a file from the release service's fixture folder; a missing or unreadable file yields an
// empty array, which the caller checks for.
QByteArray fixture(const char *name)
{
    QFile file(QDir(ReleaseService::fixtureFolder()).filePath(QString::fromLatin1(name)));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Runs the sqlite3 shell on the app state store.
QString sqlite(const QString &statement)
{
    // The database file name and the statement are passed to sqlite3 as two arguments, so the
    // shell runs the statement once and prints each result row on its own line; the trailing
    // newline is trimmed.
    return QString::fromUtf8(
               runTool(QStringLiteral("sqlite3"),
                       {PersistentAppStateStorage::instance()->database.databaseName(), statement}))
        .trimmed();
}

QStringList storedOfferKeys()
{
    const QString keys = sqlite(QStringLiteral("select id from settings where id like 'fota.%' order by id"));
    // An empty result gives an empty list rather than the one-empty-string list that split would
    // produce.
    return keys.isEmpty() ? QStringList() : keys.split(QLatin1Char('\n'));
}

// Decodes a stored CBOR record with python3-cbor2 and runs an expression on it (d).
QString cborRecord(const QString &key, const QString &expression)
{
    // hex() turns the blob into text, so it passes through the shell's output and into python's
    // stdin unchanged.
    const QByteArray hex =
        sqlite(QStringLiteral("select hex(contents) from settings where id = '%1'").arg(key)).toLatin1();
    // The expression is pasted into the script as is, with the decoded record bound to d, and it
    // becomes the argument list of print.
    const QString script = QStringLiteral("import sys, cbor2, hashlib\n"
                                          "d = cbor2.loads(bytes.fromhex(sys.stdin.read().strip()))\n"
                                          "print(%1)\n")
                               .arg(expression);
    // The hex text is the script's standard input, and the printed result is trimmed of its
    // newline.
    return QString::fromUtf8(runTool(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script}, hex))
        .trimmed();
}

// Fires the task's schedule timer now, as its time having come.
bool fireTask()
{
    // The manager hands out the timer as const, and const_cast lets the test drive it; the name
    // must be the one the manager's task is submitted under.
    auto *timer = const_cast<QTimer *>(BgTaskManagerGeneric::instance()->timerOf(QStringLiteral("ota-refresh")));
    // An absent or inactive timer means the task is not scheduled, for example when the manager
    // was built while unpaired, so there is nothing to fire.
    if (!timer || !timer->isActive())
        return false;
    // Stopping the timer first keeps its real timeout from firing during the test. The run re-arms
    // the timer itself, which the one-hour interval check afterwards relies on.
    timer->stop();
    // Emitting timeout directly runs the task manager's handler synchronously, so the manager is
    // already in CheckingForUpdate when this returns.
    QMetaObject::invokeMethod(timer, "timeout", Qt::DirectConnection);
    return true;
}

} // namespace

// Each test builds a fresh ring world and notification manager in init, and the background manager
// in startPaired, while the release world lives for the whole case. cleanup tears the objects down
// in reverse and deletes the stored offer, so no test sees another test's offer.
class TestBackgroundFota : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void checkFindsRecordsAndOffersTheBundle();
    void checksThatEndWithoutAnOffer_data();
    void checksThatEndWithoutAnOffer();
    void suspendResumeAndUnpair();
    void pairingSubmitsTheTask();

private:
    // Publishes a release on a channel together with a bundle manifest that lists one application
    // component, whose binary artifact has the given version.
    void publishBundle(int id, const QString &channel, const QString &version, const QString &applicationHash);
    // Builds the manager for a paired ring running the revision.
    void startPaired(const QByteArray &revision);
    // The completions of the task so far (true/false).
    QList<bool> results() const
    {
        // Argument 1 of each completion is the success flag, and argument 0 is the task name,
        // which the first test checks.
        QList<bool> list;
        for (const auto &arguments : *m_completions)
            list << arguments.at(1).toBool();
        return list;
    }
    // Waits up to 30 seconds, but only for the first completion, so a test that fires again clears
    // the spy before it reads results.
    bool waitForResult() { return QTest::qWaitFor([&] { return !m_completions->isEmpty(); }, 30000); }

    // Started once in initTestCase and never reset, so its server, catalogue and request log carry
    // over from test to test.
    ReleaseWorld m_world;
    std::unique_ptr<RecordingNotificationManager> m_recorder;
    std::unique_ptr<RingWorld> m_ring;
    std::unique_ptr<FotaNotificationManager> m_notifications;
    // Created only in startPaired, after the ring's revision is set, and destroyed in cleanup
    // before the ring objects it refers to.
    std::unique_ptr<BackgroundFotaManager> m_manager;
    // Points into the manager's task, so cleanup resets it before the manager.
    std::unique_ptr<QSignalSpy> m_completions;
};

void TestBackgroundFota::initTestCase()
{
    // Starting the world also points the application's release client at the local server and
    // installs the manual reachability source that init switches.
    QVERIFY(m_world.start());
    // Bundles whose application release is looked up by version (no hash):
    // a protocol too new, and another fingerprint algorithm.
    m_world.service->publish({770, "6.7.0", "2", QString(), "6.2.0", 3, "Firmware", 17});
    // Releases 770 and 780 are the application releases that the 6.7.0 and 6.8.0 bundles below are
    // looked up against.
    m_world.service->publish({780, "6.8.0", "2", QString(), "6.1.0", 4, "Firmware", 17});
    publishBundle(610, QStringLiteral("TooNew"), QStringLiteral("6.7.0"), QString());
    publishBundle(611, QStringLiteral("OtherFingerprint"), QStringLiteral("6.8.0"), QString());
    // A bundle whose application image the service does not have.
    publishBundle(612, QStringLiteral("NoImage"), QStringLiteral("6.9.0"), QStringLiteral("00000000000000000000000000000000"));
}

void TestBackgroundFota::publishBundle(int id, const QString &channel, const QString &version,
                                       const QString &applicationHash)
{
    // The channel name given here is the one the data rows select with setChannelName, such as
    // TooNew or NoImage.
    m_world.service->publish({id, version, QStringLiteral("6"), QString(), QString(), 0, channel, 17});
    QJsonObject artifact{{QStringLiteral("id"), QStringLiteral("binary")}, {QStringLiteral("version"), version}};
    QJsonObject application{{QStringLiteral("type"), QStringLiteral("application")},
                            {QStringLiteral("artifacts"), QJsonArray{artifact}}};
    // An empty hash leaves package_md5 out of the manifest entirely instead of writing an empty
    // value.
    if (!applicationHash.isEmpty())
        application.insert(QStringLiteral("package_md5"), applicationHash);
    const QJsonObject manifest{{QStringLiteral("version"), version},
                               {QStringLiteral("components"), QJsonArray{application}}};
    // The compact JSON manifest is attached to the release with the same id.
    m_world.service->addManifest(id, QJsonDocument(manifest).toJson(QJsonDocument::Compact));
}

void TestBackgroundFota::init()
{
    // Without this, faults left by an earlier row, including those with count -1, would keep
    // answering 500.
    m_world.server->clearFaults();
    // Every test starts online and unmetered; checksThatEndWithoutAnOffer changes this per row.
    m_world.network->setOnline(true);
    m_world.network->setMetered(false);
    m_recorder = std::make_unique<RecordingNotificationManager>();
    m_ring = std::make_unique<RingWorld>();
    // The ring is paired before any manager exists, so the manager built in startPaired starts in
    // UpdateRetryWait. pairingSubmitsTheTask reverses this first to cover an unpaired start.
    m_ring->app.setPairState(App::Paired);
    // It listens to the app and brain of this ring world, so it is rebuilt whenever the ring world
    // is.
    m_notifications = std::make_unique<FotaNotificationManager>(m_ring->app, m_ring->brain);
}

void TestBackgroundFota::cleanup()
{
    // Calls the ring's own look-ups left pending run before the objects go.
    QTest::qWait(20);
    // Teardown runs in reverse order of construction: the spy refers to the manager's task, the
    // manager to the ring objects, and the notification manager to app and brain.
    m_completions.reset();
    m_manager.reset();
    m_notifications.reset();
    m_ring.reset();
    m_recorder.reset();
    // The store is a process-wide singleton, so its offer keys outlive the objects and have to be
    // removed by hand.
    for (const QString &key : OfferKeys)
        PersistentAppStateStorage::instance()->removeKey(key);
}

void TestBackgroundFota::startPaired(const QByteArray &revision)
{
    // Generation 3 and the revision have to be on the ring before the manager is built, because
    // construction already submits the task that reads them.
    m_ring->setInstalled(revision, 3);
    m_manager = std::make_unique<BackgroundFotaManager>(PersistentAppStateStorage::instance(), m_ring->app,
                                                        m_ring->ring, m_ring->brain);
    // Spies on the task's private completion signal, which carries the task name and the success
    // flag.
    m_completions = std::make_unique<QSignalSpy>(m_manager->task()->d_func(), &BgTaskPrivate::_p_completion);
}

void TestBackgroundFota::checkFindsRecordsAndOffersTheBundle()
{
    FirmwareLogs logs;
    startPaired("6.4.0");
    // Right after being built with a paired ring, the manager has submitted the task and waits for
    // its first run.
    QCOMPARE(m_manager->state(), State::UpdateRetryWait);
    QCOMPARE(m_manager->channelName(), QStringLiteral("Stable"));
    const QTimer *timer = BgTaskManagerGeneric::instance()->timerOf(QStringLiteral("ota-refresh"));
    QVERIFY(timer && timer->isActive());
    QCOMPARE(timer->interval(), 1000); // the first run one second after submission
    // Records the current size of the request log, so the chain check below looks only at requests
    // made from here on.
    const int logStart = int(m_world.log().size());

    QVERIFY(fireTask());
    // The timeout ran synchronously, so the state has moved before any network reply has arrived.
    QCOMPARE(m_manager->state(), State::CheckingForUpdate);
    QVERIFY(waitForResult());
    QCOMPARE(results(), QList<bool>{true});
    QCOMPARE(m_completions->at(0).at(0).toString(), QStringLiteral("ota-refresh"));
    QCOMPARE(m_manager->state(), State::UpdateAvailable);
    QCOMPARE(m_manager->firmwareUpdateVersion(), QStringLiteral("6.5.0"));
    // The offer is tied to the serial of the ring that was checked.
    QCOMPARE(m_manager->updateTargetSerial(), m_ring->ring.serialNumber());

    // The installed release (asked by the ring already, or now), the bundle
    // chain and the image of the bundle release.
    QVERIFY(logs.contains(spdlog::level::info, "Force firmware meta load"));
    QVERIFY(logs.containsPrefix(spdlog::level::info, "Firmware version from ring: FirmwareMeta(id=264, "));
    QVERIFY(m_world.log().contains(QStringLiteral("/api/v2/releases/search/findByVersionAndModel?version=6.4.0&model=2")));
    const QStringList chain = m_world.log().mid(logStart);
    // Release 600 in these paths is the same id that the stored meta record carries below.
    QCOMPARE(chain.mid(chain.size() - 3),
             (QStringList{"/api/v2/channels/Stable+6/release",
                          "/api/v2/binaryBlobs/search/getByReleaseAndDataType?release=600&dataType=29",
                          "/api/v2/binaryBlobs/search/getByFirmwareAndDataType?firmware=600&dataType=17"}));

    // The offer as the store keeps it, read by sqlite3 and python3-cbor2.
    QCOMPARE(storedOfferKeys(), OfferKeys);
    // The fixture's md5 is compared with the md5 that python computes over the stored image bytes,
    // so the whole image must be stored unchanged.
    const QByteArray image = fixture("firmware-6.5.0.vxi");
    QVERIFY(!image.isEmpty());
    QCOMPARE(cborRecord(QStringLiteral("fota.versionImage.cbor"),
                        QStringLiteral("hashlib.md5(d['object']['m_firmwareImage']).hexdigest()")),
             QString::fromLatin1(QCryptographicHash::hash(image, QCryptographicHash::Md5).toHex()));
    // The stored image record holds the image field and nothing else.
    QCOMPARE(cborRecord(QStringLiteral("fota.versionImage.cbor"), QStringLiteral("sorted(d['object'].keys())")),
             QStringLiteral("['m_firmwareImage']"));
    // Here print gets two arguments, so the id and the version bytes print separated by a space,
    // as 600 b'6.5.0'.
    QCOMPARE(cborRecord(QStringLiteral("fota.versionImageMeta.cbor"),
                        QStringLiteral("d['object']['m_id'], d['object']['m_version']['m_string']")),
             QStringLiteral("600 b'6.5.0'"));
    // The fallback passed in is true, so reading false proves that the key was written as false
    // rather than left missing.
    QCOMPARE(PersistentAppStateStorage::instance()->queryVariant(QStringLiteral("fota.newVersionIgnored"), true),
             QVariant(false));

    // The notification.
    const auto open = m_recorder->openNotifications();
    QCOMPARE(open.keys(), QStringList{"OTA"});
    QCOMPARE(open.value("OTA").title, QStringLiteral("Update available"));
    QCOMPARE(open.value("OTA").description, QStringLiteral("Firmware update version 6.5.0 is available for your ring"));
    QCOMPARE(m_notifications->state(), FotaNotificationManager::UpdateAvailable);

    // The next run comes an hour after this one.
    QVERIFY(timer->isActive());
    // After a successful run, the interval changes from the one-second first run to one hour.
    QCOMPARE(timer->interval(), 3600 * 1000);
}

void TestBackgroundFota::checksThatEndWithoutAnOffer_data()
{
    QTest::addColumn<QByteArray>("revision");
    QTest::addColumn<QString>("channel");
    QTest::addColumn<QString>("failingPath"); // every request to it answers 500
    QTest::addColumn<QString>("network");     // "online", "metered", "offline"
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QString>("logLine");

    // Every row but the empty-revision one goes back to the retry wait. That row stays in
    // CheckingForUpdate, because its run is skipped before any request is made.
    const int retry = int(State::UpdateRetryWait);
    // A true result means the run succeeded and found nothing to offer; the false rows were
    // deferred or skipped.
    QTest::newRow("same version") << QByteArray("6.5.0") << "Stable" << QString() << "online" << retry << true
                                  << "Firmware is not newer";
    QTest::newRow("protocol too new") << QByteArray("6.4.0") << "TooNew" << QString() << "online" << retry << true
                                      << "Firmware protocol is too new. Skip";
    QTest::newRow("fingerprint differs") << QByteArray("6.4.0") << "OtherFingerprint" << QString() << "online" << retry
                                         << true << "Firmware is incompatible FP";
    // The installed-release lookup for this revision finds nothing, so the run defers with the
    // metadata error.
    QTest::newRow("installed release unknown") << QByteArray("6.3.0") << "Stable" << QString() << "online" << retry
                                               << false << "Could not fetch metadata. Defer because of ";
    // Here the search path itself answers 500, which leads to the same deferred metadata error as
    // an unknown release.
    QTest::newRow("installed release: server error") << QByteArray("6.3.5") << "Stable" << SearchPath << "online"
                                                     << retry << false << "Could not fetch metadata. Defer because of ";
    QTest::newRow("no bundle on the channel") << QByteArray("6.4.0") << "Empty" << QString() << "online" << retry
                                              << false << "Could not fetch bundle metadata. Defer because of ";
    QTest::newRow("bundle: server error") << QByteArray("6.4.0") << "Stable" << "/api/v2/channels/Stable+6/release"
                                          << "online" << retry << false
                                          << "Could not fetch bundle metadata. Defer because of ";
    // No log line is checked for this row, only the false result, the state and the absence of an
    // offer.
    QTest::newRow("image missing") << QByteArray("6.4.0") << "NoImage" << QString() << "online" << retry << false
                                   << QString();
    // An empty revision logs a warning rather than info or error, and the level choice in the test
    // body depends on this.
    QTest::newRow("empty revision") << QByteArray() << "Stable" << QString() << "online"
                                    << int(State::CheckingForUpdate) << false
                                    << "bgTimerExpired: active ring has no firmware revision, skipping update check";
    // A metered network, no network and an empty channel all end with this same info line.
    QTest::newRow("metered network") << QByteArray("6.4.0") << "Stable" << QString() << "metered" << retry << false
                                     << "No channel selected or we should not use internet";
    QTest::newRow("no network") << QByteArray("6.4.0") << "Stable" << QString() << "offline" << retry << false
                                << "No channel selected or we should not use internet";
    QTest::newRow("no channel") << QByteArray("6.4.0") << QString() << QString() << "online" << retry << false
                                << "No channel selected or we should not use internet";
}

void TestBackgroundFota::checksThatEndWithoutAnOffer()
{
    QFETCH(QByteArray, revision);
    QFETCH(QString, channel);
    QFETCH(QString, failingPath);
    QFETCH(QString, network);
    QFETCH(int, state);
    QFETCH(bool, result);
    QFETCH(QString, logLine);

    FirmwareLogs logs;
    if (!failingPath.isEmpty()) {
        vaxon::sim::ServiceFault fault = failingOnce(failingPath, 500);
        // failingOnce sets count to 1, and -1 overrides it so that the fault keeps answering after
        // the first request.
        fault.count = -1;
        m_world.server->injectFault(fault);
    }
    // The channel and network are set after the manager is built, so they only take effect on the
    // fired run.
    startPaired(revision);
    m_manager->setChannelName(channel);
    m_world.network->setMetered(network == QLatin1String("metered"));
    m_world.network->setOnline(network != QLatin1String("offline"));
    QVERIFY(fireTask());
    QVERIFY(waitForResult());
    // The extra wait gives any late step after the completion time to show up before the checks.
    QTest::qWait(50); // nothing follows the completion
    QCOMPARE(results(), QList<bool>{result});
    QCOMPARE(int(m_manager->state()), state);
    // The level is warn for the empty revision, err for lines starting with Could, and info
    // otherwise; the metered row, for example, expects info.
    if (!logLine.isEmpty())
        QVERIFY2(logs.containsPrefix(revision.isEmpty() ? spdlog::level::warn
                                                        : (logLine.startsWith("Could") ? spdlog::level::err
                                                                                       : spdlog::level::info),
                                     logLine.toStdString()),
                 qPrintable(logLine));
    // No row may leave behind an offer, a notification event or an update version.
    QCOMPARE(storedOfferKeys(), QStringList());
    QVERIFY(m_recorder->events().isEmpty());
    QCOMPARE(m_manager->firmwareUpdateVersion(), QString());
}

void TestBackgroundFota::suspendResumeAndUnpair()
{
    startPaired("6.4.0");
    QVERIFY(fireTask());
    QVERIFY(waitForResult());
    QCOMPARE(m_manager->state(), State::UpdateAvailable);

    // The user's own update check suspends the background one.
    m_manager->suspendBgUpdate();
    QCOMPARE(m_manager->state(), State::UpdateDisabled);
    // The fallback here is false, so reading true proves that suspending stores the ignore flag;
    // the other offer keys stay in place.
    QCOMPARE(PersistentAppStateStorage::instance()->queryVariant(QStringLiteral("fota.newVersionIgnored"), false),
             QVariant(true));
    QCOMPARE(storedOfferKeys(), OfferKeys);
    // Runs while disabled do nothing.
    m_completions->clear();
    QVERIFY(fireTask());
    QCOMPARE(results(), QList<bool>{false});
    QCOMPARE(m_manager->state(), State::UpdateDisabled);

    m_manager->resumeBgUpdate();
    QCOMPARE(m_manager->state(), State::UpdateRetryWait);
    // A second resume leaves the state unchanged.
    m_manager->resumeBgUpdate();
    QCOMPARE(m_manager->state(), State::UpdateRetryWait);

    // Unpairing drops the offer and the task.
    m_completions->clear();
    // The manager reacts at once to the app's pair state, clearing the stored offer, the version
    // and the timer.
    m_ring->app.setPairState(App::Unpaired);
    QCOMPARE(m_manager->state(), State::Unpaired);
    QCOMPARE(storedOfferKeys(), QStringList());
    QCOMPARE(m_manager->firmwareUpdateVersion(), QString());
    // timerOf still returns the timer after unpairing; only its active flag has dropped.
    QVERIFY(!BgTaskManagerGeneric::instance()->timerOf(QStringLiteral("ota-refresh"))->isActive());
    QVERIFY(m_recorder->openNotifications().isEmpty());

    // Suspending while unpaired changes nothing.
    m_manager->suspendBgUpdate();
    // Suspending does not write the ignore flag here, since the stored keys stay empty.
    QCOMPARE(m_manager->state(), State::Unpaired);
    QCOMPARE(storedOfferKeys(), QStringList());
}

void TestBackgroundFota::pairingSubmitsTheTask()
{
    // The ring is unpaired before the manager exists, so building the manager does not submit the
    // task.
    m_ring->app.setPairState(App::Unpaired);
    startPaired("6.4.0");
    QCOMPARE(m_manager->state(), State::Unpaired);
    QVERIFY(!BgTaskManagerGeneric::instance()->timerOf(QStringLiteral("ota-refresh"))->isActive());
    // Pairing later submits the task with the same one-second first run as a manager built while
    // paired.
    m_ring->app.setPairState(App::Paired);
    QCOMPARE(m_manager->state(), State::UpdateRetryWait);
    const QTimer *timer = BgTaskManagerGeneric::instance()->timerOf(QStringLiteral("ota-refresh"));
    QVERIFY(timer->isActive());
    QCOMPARE(timer->interval(), 1000);
}

// Uses a QGuiApplication, unlike VAXON_FIRMWARE_TEST_MAIN, which builds on a QCoreApplication.
VAXON_ISOLATED_TEST_MAIN(TestBackgroundFota, QGuiApplication, "VaxonTest")
#include "tst_backgroundfota.moc"
