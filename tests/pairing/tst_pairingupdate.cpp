// The deferred update check of a pairing, end to end: the virtual ring
// reports its installed versions, the local release service answers the two
// look-ups, and the controller decides whether an update follows the pairing
// before it reads the ring's clock. Also the pending update's hand-over after
// pairing, and the set-up updater's notifications.

#include "pairingworld.h"

#include "bluetooth/pairing.h"
#include "components/firmwarecache.h"
#include "components/firmwareupdaterstm32.h"
#include "connectors/ringpairingconnector.h"
#include "controllers/failurereportcontroller.h"
#include "host/recordingnotificationmanager.h"
#include "logcapture.h"
#include "persistentappstatestorage.h"
#include "services/localwebservices.h"
#include "services/releaseservice.h"
#include "sysnotify/notificationenums.h"
#include "task/immediatebgtask.h"
#include "webservice/releaserequesters.h"

#include <QSignalSpy>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <spdlog/spdlog.h>

#include <algorithm>

using namespace pairingtest;
using Flow = RingPairController;
using vaxon::sim::LocalWebServices;
using vaxon::sim::ReleaseService;
using vaxon::sim::ServiceFault;

namespace {

// Drives the pairing controller's deferred firmware-update check against a local release service
// and a virtual ring. The tests judge the outcome from the requests the service recorded, the
// captured log lines and the controller's pending-update flag and signal. UpdateWorld builds the
// shared set-up: it starts the web services, publishes releases, points the release-service
// setting at them and records which ring the pending update armed. Each case builds its own
// UpdateWorld or PairingWorld, while init() empties the settings table, the firmware cache and the
// log capture, so no case reuses an earlier case's answers or log lines. The set-up updater's
// notification cases drive the updater directly, with no service involved.
const QString SearchPath = QString::fromLatin1(ReleaseService::SearchPath);
// The bundle look-up's path, with no query; faults aimed at it delay or silence only the bundle
// step of the check.
const QString BundlePath = QStringLiteral("/api/v2/channels/Stable+6/release");

// Builds the encoded path and query of a release search in the same form serviceLog() produces, so
// the two compare as plain strings; for example "6.4.0" gives SearchPath followed by
// "?version=6.4.0&model=2".
QString searchRequest(const char *version)
{
    return SearchPath + QStringLiteral("?version=%1&model=2").arg(QLatin1String(version));
}
// The bundle look-up carries no query, so its logged request is the bare path.
const QString BundleRequest = BundlePath;
// The manifest query names release 600, the id offerNewerFirmware gives its bundle.
const QString ManifestRequest =
    QString::fromLatin1(ReleaseService::ManifestPath) + QStringLiteral("?release=600&dataType=29");

// Pushes the set-up updater through its states as its own steps would.
struct UpdaterScript : FirmwareUpdaterInterface
{
    // The member pointer is taken inside a type derived from FirmwareUpdaterInterface, which lets
    // setUpdateState be called even if it is open only to derived classes. It is then applied to
    // any updater object, including one that is not an UpdaterScript; the struct itself is never
    // instantiated.
    static void setState(FirmwareUpdaterInterface &updater, UpdateState state)
    {
        (updater.*(&UpdaterScript::setUpdateState))(state);
    }
};

// The pairing world with the registry and one virtual ring, beside a local
// release service that knows the ring's installed releases (model "2":
// 6.4.0 and 6.5.0 with fingerprint template 3, 6.6.0 with template 4) and
// whatever bundle a case publishes.
struct UpdateWorld
{
    // Declared before reports, because members are built in declaration order and reports opens
    // its database inside this directory.
    QTemporaryDir queueDir;
    FailureReportController reports{queueDir.filePath(QStringLiteral("ringlogs.db")), nullptr};
    // Started in the constructor body; service is created only after start succeeds, so it is held
    // by pointer.
    LocalWebServices server;
    std::unique_ptr<ReleaseService> service;
    // Built before the constructor body runs, so it exists before the release-service variable is
    // set below.
    PairingWorld w{true};
    // Null until the constructor adds the ring to the pairing world.
    vaxon::sim::VirtualRing *ring = nullptr;
    // The ring address in QBluetoothAddress string form, as chooseRing expects it.
    QString ringId;
    // The ring whose one-shot flag the pending update armed last.
    QPointer<vaxon::Ring> armedRing;

    UpdateWorld()
    {
        // A zero from start() counts as failure and aborts the whole run, since every case needs
        // the service.
        if (server.start() == 0)
            qFatal("local web services did not start");
        service = std::make_unique<ReleaseService>(server);
        // Points the release-service setting at this server for the world's lifetime; the
        // destructor unsets it.
        qputenv(Settings::ReleaseServiceVariable, server.baseUrl().toUtf8());
        // Publishes three releases with ids 264 to 266 for model "2"; only the third changes the
        // fingerprint template, from 3 to 4.
        for (const auto &[id, version, template_] :
             {std::tuple{264, "6.4.0", 3}, std::tuple{265, "6.5.0", 3}, std::tuple{266, "6.6.0", 4}})
            service->publish({id, QString::fromLatin1(version), QStringLiteral("2"), QString(),
                              QStringLiteral("6.0.0"), template_, QStringLiteral("Stable"), 17});
        ring = w.addRing();
        ring->setBatteryLevel(80);
        ringId = QBluetoothAddress(kRingAddress).toString();
        // Answers the pairing PIN prompt with the virtual ring's own PIN, so pairing proceeds with
        // no user; the destructor clears it.
        winrt_ble::setPinPrompt([this] { return std::optional<QString>(ring->pin()); });
        // Records the target ring only when the flag turns on. A change to off leaves armedRing as
        // it was, so a case can still check that ring's flag afterwards. Because the controller is
        // the connection's context, Qt drops the connection when the controller is destroyed.
        QObject::connect(w.controller.get(), &Flow::pendingUnifiedUpdateAfterPairChanged, w.controller.get(),
                         [this] {
                             if (c().pendingUnifiedUpdateAfterPair())
                                 armedRing = c().resolvePairingTargetRing();
                         });
    }

    ~UpdateWorld()
    {
        // Undoes both process-wide settings so the next case's world does not inherit them.
        winrt_ble::setPinPrompt({});
        qunsetenv(Settings::ReleaseServiceVariable);
    }

    // The controller the pairing world owns; valid only while w.controller is not reset.
    Flow &c() { return *w.controller; }
    // The protocol state the responder answers from; cases set the ring's reported versions here
    // before choosing the ring.
    vaxon::sim::RingProtocolState &ringState() { return w.responder.state(); }

    // The pages' order up to the device list, then the ring chosen there: a
    // new ring in set-up mode, or a set-up ring in pairing mode.
    bool chooseRing(bool newRing)
    {
        // A new ring is reported as not set up; an existing ring is reported as set up.
        ring->setSetUp(!newRing);
        return pairingtest::chooseRing(c(), *ring, ringId, newRing);
    }

    // The ring runs 6.4.0; the "Stable" bundle brings 6.5.0 with the ring's
    // own bootloader and secure element.
    void offerNewerFirmware()
    {
        // Only the application differs from what the ring runs. The bootloader matches, and as the
        // precheck table shows, a 2.9.4 secure-element target resolves to 2.9, so neither of those
        // asks for a launch.
        ringState().firmwareRevision = QStringLiteral("6.4.0");
        ringState().bootloaderVersion = QStringLiteral("2.2.0");
        ringState().fidoRevision = QStringLiteral("2.9");
        service->publishBundle({600, QStringLiteral("6.5.0"), QStringLiteral("2.2.0"), QStringLiteral("2.9.4")});
    }

    // The next `count` requests to the path are answered that much later.
    void answerLate(const QString &path, int delayMs, int count)
    {
        // Delays the answers, not the receipt: the server logs each request when it arrives, and
        // only the next `count` requests to the path are held.
        ServiceFault late;
        late.kind = ServiceFault::Delay;
        late.path = path;
        late.delayMs = delayMs;
        late.count = count;
        server.injectFault(late);
    }

    // Waits until the ring's clock was read and set.
    bool waitForClockSet() { return QTest::qWaitFor([&] { return w.responder.requestCount(24) >= 2; }, 20000); }

    // The distinct requests the release service received, sorted. The ring
    // model asks for the release of every firmware revision it learns (to
    // fill the cache), so a search may come twice; the revision of the
    // virtual ring's Device Information service ("1.2.3", read at connect)
    // is left out.
    QStringList serviceLog() const
    {
        QStringList lines;
        for (const auto &request : server.requests()) {
            // Keeps only the encoded path and query, so entries match searchRequest and the
            // request constants.
            const QString line =
                request.url.toString(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::FullyEncoded);
            // Drops repeats and the search for the Device Information revision, leaving each
            // distinct look-up once.
            if (!lines.contains(line) && !line.contains(QLatin1String("version=1.2.3&")))
                lines << line;
        }
        // Sorting lets the tables ignore the order in which the look-ups went out.
        std::sort(lines.begin(), lines.end());
        return lines;
    }
};

} // namespace

// Each private slot is a Qt Test case; init() runs before each one, and every case builds its own
// world.
class TestPairingUpdate : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void precheckTable_data();
    void precheckTable();
    void newFlowDuringThePrecheckSilencesIt();
    void controllerGoneDuringThePrecheck();
    void pendingUpdateOutlivesOnlyACompletedPairing();
    void errorBeforePairingClearsThePendingUpdate();
    void setupUpdaterNotifications_data();
    void setupUpdaterNotifications();
    void setupUpdateStartStaysIdle();

private:
    // Returns the first captured line at or after `from` that contains the fragment, or -1;
    // comparing these indexes checks the order of log lines.
    int lineIndex(const std::string &fragment, int from = 0) const
    {
        const std::vector<std::string> texts = m_log->texts();
        for (int i = from; i < int(texts.size()); ++i) {
            if (texts[std::size_t(i)].find(fragment) != std::string::npos)
                return i;
        }
        return -1;
    }
    // Counts the captured lines that contain the fragment, to prove a line appeared exactly once
    // or never.
    int linesWith(const std::string &fragment) const
    {
        int n = 0;
        for (const std::string &text : m_log->texts())
            n += text.find(fragment) != std::string::npos ? 1 : 0;
        return n;
    }

    // Shared with the spdlog logger, which uses it as its sink.
    std::shared_ptr<LogCapture> m_log;
};

void TestPairingUpdate::initTestCase()
{
    // Installed once for the whole run; the trace level lets every message reach the capture that
    // lineIndex searches.
    m_log = std::make_shared<LogCapture>();
    auto logger = std::make_shared<spdlog::logger>("test", m_log);
    logger->set_level(spdlog::level::trace);
    spdlog::set_default_logger(logger);
}

void TestPairingUpdate::init()
{
    // Clears stored app settings so no state persists from the previous case.
    QSqlQuery settings(PersistentAppStateStorage::instance()->database);
    QVERIFY(settings.exec(QStringLiteral("DELETE FROM settings")));
    // Every case asks the release service afresh.
    QVERIFY(ReleaseRequesters::instance());
    // Clears the firmware metadata the ring model caches, so each case again sends its searches to
    // the service instead of reading earlier answers.
    QSqlQuery cache(QSqlDatabase::database(QString::fromLatin1(FirmwareCache::ConnectionName)));
    QVERIFY(cache.exec(QStringLiteral("DELETE FROM firmware_metadata")));
    // Log indexes restart at this case's first line.
    m_log->clear();
}

void TestPairingUpdate::precheckTable_data()
{
    QTest::addColumn<bool>("newRing");
    QTest::addColumn<QString>("firmware");       // installed, as the ring reports them
    QTest::addColumn<QString>("bootloader");
    QTest::addColumn<QString>("secureElement");  // field 8; "component" reports it in the component list
    QTest::addColumn<QString>("bundle");         // "<application>[ nohash][ nomanifest]" or "" for none
    QTest::addColumn<QString>("bundleBootloader");
    QTest::addColumn<QString>("bundleSecureElement");
    QTest::addColumn<QString>("fault");          // "", "404" (installed release), "silence" (bundle), "late" (bundle steps)
    QTest::addColumn<bool>("pending");
    QTest::addColumn<QStringList>("requests");   // sorted; "?" marks one that may be cut off
    QTest::addColumn<QStringList>("lines");      // log lines the decision wrote

    // Every row publishes a bundle, so the manifest and bundle look-ups go out; withSearch adds
    // the search for the installed version.
    const QStringList bundleRequests{ManifestRequest, BundleRequest};
    const auto withSearch = [&](const char *version) { return bundleRequests + QStringList{searchRequest(version)}; };
    const QString upgradeable = QStringLiteral("Firmware is upgradeable; deferring unified update until after pairing completes");
    const QString none = QStringLiteral("No deferred firmware update available");

    // Installed 6.4.0 against bundle 6.5.0 leaves an update pending. The bootloaders are equal,
    // and the 2.9.4 secure-element target resolves to 2.9, equal to the installed 2.9, so neither
    // launches.
    QTest::newRow("installed firmware older") << false << "6.4.0" << "2.2.0" << "2.9" << "6.5.0" << "2.2.0"
                                              << "2.9.4" << "" << true << withSearch("6.4.0")
                                              << QStringList{upgradeable,
                                                             "Pairing bundle bootloader precheck resolved: installed=2.2.0, target=2.2.0, launch=false",
                                                             "Pairing bundle secure-element precheck resolved: installed=2.9, target=2.9, launch=false"};
    // Equal application versions: nothing is pending, and the decision logs the "none" line.
    QTest::newRow("same version") << false << "6.5.0" << "2.2.0" << "2.9" << "6.5.0" << "2.2.0" << "2.9.4" << ""
                                  << false << withSearch("6.5.0") << QStringList{none};
    // The bundle's 6.4.0 is below the installed 6.5.0, so no update is deferred.
    QTest::newRow("bundle older") << false << "6.5.0" << "2.2.0" << "2.9" << "6.4.0" << "2.2.0" << "2.9.4" << ""
                                  << false << withSearch("6.5.0") << QStringList{none};
    // The bundle's 6.6.0 uses template 4 against the installed template 3. The requests include a
    // search for 6.6.0 as well, and a new ring counts as already reset, so the update stays
    // pending.
    QTest::newRow("fingerprint template change, new device")
        << true << "6.4.0" << "2.2.0" << "2.9" << "6.6.0 nohash" << "2.2.0" << "2.9.4" << "" << true
        << (withSearch("6.4.0") << searchRequest("6.6.0")) << QStringList{"Firmware needs reset, but we're already reset"};
    // The same releases on a ring that is already set up leave nothing pending, because the
    // template change needs a reset.
    QTest::newRow("fingerprint template change, existing device")
        << false << "6.4.0" << "2.2.0" << "2.9" << "6.6.0 nohash" << "2.2.0" << "2.9.4" << "" << false
        << (withSearch("6.4.0") << searchRequest("6.6.0"))
        << QStringList{"Firmware update would only be possible during reset"};
    // The firmware matches, but an empty installed bootloader against target 2.2.0 resolves to
    // launch=true, and that alone leaves an update pending. precheckTable also gives this ring the
    // old layout.
    QTest::newRow("installed bootloader empty") << false << "6.5.0" << "" << "2.9" << "6.5.0" << "2.2.0" << "2.9.4"
                                                << "" << true << withSearch("6.5.0")
                                                << QStringList{none, "Pairing bundle bootloader precheck resolved: installed=, target=2.2.0, launch=true"};
    // Target 2.1.5 resolves to 2.1, equal to the installed 2.1, so there is no launch and nothing
    // pending.
    QTest::newRow("secure element 2.1.5 against 2.1")
        << false << "6.5.0" << "2.2.0" << "2.1" << "6.5.0" << "2.2.0" << "2.1.5" << "" << false
        << withSearch("6.5.0")
        << QStringList{"Pairing bundle secure-element precheck resolved: installed=2.1, target=2.1, launch=false"};
    // With no field-8 revision, the installed 2.9 comes from the component list that precheckTable
    // sets. The 3.0.1 target resolves to 3.0, which is above it, so the secure element launches
    // and the update is pending.
    QTest::newRow("secure element from the component list")
        << false << "6.5.0" << "2.2.0" << "component" << "6.5.0" << "2.2.0" << "3.0.1" << "" << true
        << withSearch("6.5.0")
        << QStringList{"Pairing bundle secure-element precheck resolved: installed=2.9, target=3.0, launch=true"};
    // Both components have empty versions on both sides, so neither launches, and equal firmware
    // leaves nothing pending.
    QTest::newRow("manifest without bootloader or se")
        << false << "6.5.0" << "" << "" << "6.5.0" << "" << "" << "" << false << withSearch("6.5.0")
        << QStringList{"Pairing bundle bootloader precheck resolved: installed=, target=, launch=false",
                       "Pairing bundle secure-element precheck resolved: installed=, target=, launch=false"};
    // The bundle's firmware is still weighed; only the other two have no target.
    QTest::newRow("bundle without manifest")
        << false << "6.4.0" << "" << "" << "6.5.0 nomanifest" << "2.2.0" << "2.9.4" << "" << true
        << (withSearch("6.4.0") << searchRequest("6.5.0"))
        << QStringList{upgradeable, "Pairing bundle bootloader precheck resolved: installed=, target=, launch=false",
                       "Pairing bundle secure-element precheck resolved: installed=, target=, launch=false"};
    // The search for the installed release fails, which ends the check with nothing pending. The
    // bundle look-ups may or may not have reached the server by then, so they are marked optional.
    QTest::newRow("installed release 404")
        << false << "6.4.0" << "" << "" << "6.5.0" << "2.2.0" << "2.9.4" << "404" << false
        << QStringList{"?" + ManifestRequest, "?" + BundleRequest, searchRequest("6.4.0")}
        << QStringList{"Skipping deferred firmware-update launch after current-firmware lookup failed: "};
    const QString timedOut = QStringLiteral("Skipping deferred firmware-update launch after the update check timed out");
    // The bundle is never answered, so the shortened look-up time-out ends the check. The manifest
    // is absent from the required requests, so it is not asked for before the bundle answers.
    QTest::newRow("bundle never answered")
        << false << "6.4.0" << "" << "" << "6.5.0" << "2.2.0" << "2.9.4" << "silence" << false
        << QStringList{BundleRequest, searchRequest("6.4.0")} << QStringList{timedOut};
    // Each step of the bundle query within the limit, both together beyond it:
    // the limit is the whole check's.
    QTest::newRow("bundle steps late together")
        << false << "6.4.0" << "" << "" << "6.5.0" << "2.2.0" << "2.9.4" << "late" << false
        << QStringList{"?" + ManifestRequest, BundleRequest, searchRequest("6.4.0")} << QStringList{timedOut};
}

void TestPairingUpdate::precheckTable()
{
    QFETCH(bool, newRing);
    QFETCH(QString, firmware);
    QFETCH(QString, bootloader);
    QFETCH(QString, secureElement);
    QFETCH(QString, bundle);
    QFETCH(QString, bundleBootloader);
    QFETCH(QString, bundleSecureElement);
    QFETCH(QString, fault);
    QFETCH(bool, pending);
    QFETCH(QStringList, requests);
    QFETCH(QStringList, lines);

    UpdateWorld s;
    s.ringState().firmwareRevision = firmware;
    s.ringState().bootloaderVersion = bootloader;
    // A ring that names no bootloader runs early firmware, whose
    // advertisement carries no versions either.
    if (bootloader.isEmpty())
        s.ring->setLayout(vaxon::sim::VirtualDevice::Layout::Old);
    // "component" empties the field-8 revision, so the ring reports its secure element only
    // through the component list.
    if (secureElement == QLatin1String("component")) {
        s.ringState().fidoRevision.clear();
        s.ringState().components = {{4, 1, 7, 0, 2}, {5, 1, 2, 9, 4}};
    } else {
        s.ringState().fidoRevision = secureElement;
    }
    // The first word is the application version and any later words are flags; "6.6.0 nohash"
    // gives version 6.6.0, hashedApplication false and withManifest true.
    const QStringList bundleWords = bundle.split(QLatin1Char(' '));
    ReleaseService::Bundle published;
    published.applicationVersion = bundleWords.first();
    published.hashedApplication = !bundleWords.contains(QStringLiteral("nohash"));
    published.withManifest = !bundleWords.contains(QStringLiteral("nomanifest"));
    published.bootloaderVersion = bundleBootloader;
    published.secureElementVersion = bundleSecureElement;
    s.service->publishBundle(published);
    // Only searches answer 404; the bundle and manifest are still served.
    if (fault == QLatin1String("404")) {
        ServiceFault notFound;
        notFound.path = SearchPath;
        notFound.status = 404;
        s.server.injectFault(notFound);
    } else if (fault == QLatin1String("late")) {
        // Each answer is held 700 ms, below the 1 s limit, but the two steps run one after the
        // other: 700 + 700 = 1400 ms, past the limit on the whole check.
        s.c().setUpdateLookupTimeoutSeconds(1);
        s.answerLate(BundlePath, 700, 1);
        s.answerLate(QString::fromLatin1(ReleaseService::ManifestPath), 700, 1);
    } else if (fault == QLatin1String("silence")) {
        ServiceFault silence;
        silence.kind = ServiceFault::Silence;
        silence.path = BundlePath;
        s.server.injectFault(silence);
        // The look-up's own time-out decides, shortened from its 10 s.
        QCOMPARE(s.c().updateLookupTimeoutSeconds(), Flow::DefaultUpdateLookupTimeoutSeconds);
        s.c().setUpdateLookupTimeoutSeconds(1);
    }
    // Created after the set-up and before the ring is chosen, so it counts only the changes that
    // the pairing makes.
    QSignalSpy pendingChanges(s.w.controller.get(), &Flow::pendingUnifiedUpdateAfterPairChanged);

    // A new ring stops at RingVerifyComplete, while a set-up ring completes pairing; both read the
    // clock first.
    QVERIFY(s.chooseRing(newRing));
    QVERIFY(s.waitForClockSet());
    if (newRing)
        QTRY_COMPARE(s.c().flowState(), Flow::RingVerifyComplete);
    else
        QTRY_VERIFY(s.c().pairingCompleted());

    QCOMPARE(s.c().pendingUnifiedUpdateAfterPair(), pending);
    // A pending update is announced exactly once; otherwise the signal never fires.
    QCOMPARE(pendingChanges.size(), pending ? 1 : 0);
    // The consume call both reads and clears the ring's one-shot flag. It must be set on the ring
    // that was armed, and must not be set on the target ring when nothing is pending.
    if (pending) {
        QVERIFY(s.armedRing);
        QVERIFY(s.armedRing->consumeKnownSetupSeedForNextUnifiedUpdate());
    } else {
        QVERIFY(!s.c().resolvePairingTargetRing()->consumeKnownSetupSeedForNextUnifiedUpdate());
    }

    // One copy of each optional request is removed before the comparison. In the 404 row, the
    // received manifest, bundle and search shrink to the single required search, whichever of the
    // first two arrived.
    QStringList received = s.serviceLog();
    for (const QString &request : requests) {
        if (request.startsWith(QLatin1Char('?')))
            received.removeOne(request.mid(1));
    }
    QStringList required;
    for (const QString &request : requests) {
        if (!request.startsWith(QLatin1Char('?')))
            required << request;
    }
    // On a mismatch, the failure message lists what actually arrived.
    QVERIFY2(received == required, qPrintable(received.join(QStringLiteral(" | "))));

    // The clock read follows the end of the check, once.
    QCOMPARE(s.w.responder.requestCount(24), 2);
    QCOMPARE(s.w.responder.requestCount(22), 1);
    // The opening line of the check; all the decision lines are searched from here.
    const int start = lineIndex("Starting deferred unified update precheck from setup GetInfo snapshot: firmware=");
    QVERIFY(start >= 0);
    // The first clock request in the log; each decision line must come before it.
    const int clock = lineIndex("Request RTC");
    QVERIFY(clock > start);
    QCOMPARE(linesWith("Request RTC"), 1);
    // Each expected line must fall strictly between the start of the check and the clock read, so
    // the check must end before the clock is read.
    for (const QString &line : lines) {
        const int at = lineIndex(line.toStdString(), start);
        QVERIFY2(at > start && at < clock, qPrintable(line));
    }
    // A time-out must be reported as a time-out, not as a failed bundle look-up.
    if (fault == QLatin1String("silence") || fault == QLatin1String("late"))
        QCOMPARE(linesWith("Skipping deferred firmware-update launch after latest bundle lookup failed"), 0);
}

void TestPairingUpdate::newFlowDuringThePrecheckSilencesIt()
{
    UpdateWorld s;
    s.offerNewerFirmware();
    // The bundle answer comes late: the installed release is known by then.
    s.answerLate(BundlePath, 1500, 1);
    // Counts any pending-flag change the stale check might still cause.
    QSignalSpy pendingChanges(s.w.controller.get(), &Flow::pendingUnifiedUpdateAfterPairChanged);

    QVERIFY(s.chooseRing(false));
    // The check has begun, so the installed release is already being looked up.
    QTRY_VERIFY_WITH_TIMEOUT(lineIndex("Starting deferred unified update precheck") >= 0, 20000);
    // The bundle request is on the server and its answer is still held, so the check is in flight.
    QTRY_COMPARE(s.server.requestsTo(BundlePath).size(), 1);
    // Starting a new flow must raise the generation; answers tagged with the old one are then
    // ignored.
    const quint64 generation = s.c().precheckGeneration();
    s.c().beginFlow();
    QVERIFY(s.c().precheckGeneration() > generation);

    // Well past the late answer: nothing of the old check reached the controller.
    QTest::qWait(2500);
    // The clock is never read, because the old check never reached its end.
    QCOMPARE(s.w.responder.requestCount(24), 0);
    QCOMPARE(linesWith("Pairing bundle bootloader precheck resolved"), 0);
    QCOMPARE(linesWith("Firmware is upgradeable"), 0);
    QVERIFY(!s.c().pendingUnifiedUpdateAfterPair());
    QCOMPARE(pendingChanges.size(), 0);
    // The new flow is left idle; the late answer did not move it.
    QCOMPARE(s.c().flowState(), Flow::Nothing);
}

// The release client finishes a look-up even when its reply was dropped:
// an answer after the controller has gone must find nothing to call.
void TestPairingUpdate::controllerGoneDuringThePrecheck()
{
    UpdateWorld s;
    s.offerNewerFirmware();
    // Holds the first three search answers for 1 s each, so the check is still waiting when the
    // controller is destroyed.
    s.answerLate(SearchPath, 1000, 3);

    QVERIFY(s.chooseRing(false));
    QTRY_VERIFY_WITH_TIMEOUT(lineIndex("Starting deferred unified update precheck") >= 0, 20000);
    QTRY_VERIFY(!s.server.requestsTo(SearchPath).isEmpty());
    // Watches the controller so the case can confirm it was actually destroyed.
    QPointer<Flow> controller(s.w.controller.get());
    // Destroys the controller while the search answers are still held.
    s.w.controller.reset();
    QVERIFY(!controller);

    // The delayed answers arrive and go nowhere (the sanitizers watch).
    QTest::qWait(2000);
    // Neither a decision nor a skip was logged, so the late answers reached no controller.
    QCOMPARE(linesWith("Firmware is upgradeable"), 0);
    QCOMPARE(linesWith("Skipping deferred firmware-update launch"), 0);
}

void TestPairingUpdate::pendingUpdateOutlivesOnlyACompletedPairing()
{
    UpdateWorld s;
    s.offerNewerFirmware();
    QSignalSpy pendingChanges(s.w.controller.get(), &Flow::pendingUnifiedUpdateAfterPairChanged);
    QVERIFY(s.chooseRing(false));
    // Pairing of a set-up ring completes with the update pending, announced once.
    QTRY_VERIFY_WITH_TIMEOUT(s.c().pairingCompleted(), 20000);
    QVERIFY(s.c().pendingUnifiedUpdateAfterPair());
    QCOMPARE(pendingChanges.size(), 1);
    QVERIFY(s.armedRing);

    // The pairing page closes; the router still finds the update.
    s.c().terminateFlow();
    // Ending the flow keeps the pending update and emits no change.
    QVERIFY(s.c().pendingUnifiedUpdateAfterPair());
    QCOMPARE(pendingChanges.size(), 1);

    // Taking the update clears the flag, emits once and logs once.
    s.c().consumePendingUnifiedUpdateAfterPair();
    QVERIFY(!s.c().pendingUnifiedUpdateAfterPair());
    QCOMPARE(pendingChanges.size(), 2);
    QCOMPARE(linesWith("Consuming pending unified update after pair for UI handoff"), 1);
    // Nothing left to take: no line, no signal.
    s.c().consumePendingUnifiedUpdateAfterPair();
    QCOMPARE(pendingChanges.size(), 2);
    QCOMPARE(linesWith("Consuming pending unified update after pair for UI handoff"), 1);
    // The update flow still finds the ring's flag armed.
    QVERIFY(s.armedRing->consumeKnownSetupSeedForNextUnifiedUpdate());
}

void TestPairingUpdate::errorBeforePairingClearsThePendingUpdate()
{
    UpdateWorld s;
    s.offerNewerFirmware();
    QVERIFY(s.chooseRing(true));
    QTRY_COMPARE_WITH_TIMEOUT(s.c().flowState(), Flow::RingVerifyComplete, 20000);
    QVERIFY(s.c().pendingUnifiedUpdateAfterPair());
    QVERIFY(s.armedRing);

    // The set-up update page is never entered: its start button does nothing.
    const int requests = int(s.w.responder.requests().size());
    s.c().startUpdateClicked();
    QCOMPARE(int(s.w.responder.requests().size()), requests);
    QCOMPARE(s.c().flowState(), Flow::RingVerifyComplete);
    // The click is still logged with the state it arrived in.
    QCOMPARE(linesWith("Clicked RingPairController::startUpdateClicked in state RingVerifyComplete"), 1);

    // Created after the update was armed, so it counts only the clearing.
    QSignalSpy pendingChanges(s.w.controller.get(), &Flow::pendingUnifiedUpdateAfterPairChanged);
    // The time-out returns the flow to Nothing, clears the pending update with one signal and
    // disarms the ring's one-shot flag.
    s.c().patternSelectionTimeout();
    QCOMPARE(s.c().flowState(), Flow::Nothing);
    QVERIFY(!s.c().pendingUnifiedUpdateAfterPair());
    QCOMPARE(pendingChanges.size(), 1);
    QVERIFY(!s.armedRing->consumeKnownSetupSeedForNextUnifiedUpdate());
}

void TestPairingUpdate::setupUpdaterNotifications_data()
{
    // Steps: a state name, or "p<percent>" for a progress change. Each step
    // lists the notification events it caused ("open|update|close <id>
    // [<progress>/<max>]") and whether the background task runs after it.
    QTest::addColumn<QStringList>("steps");
    // One list of events per step, in the order the recorder saw them.
    QTest::addColumn<QList<QStringList>>("events");
    // Whether the controller's background task runs after each step.
    QTest::addColumn<QList<bool>>("active");

    const QString progress = QStringLiteral("SetupFwuProgress");
    // "p40" while waiting changes no notification, and Uploading shows 0/100 again. Each later "p"
    // step sets the fraction, so p37 becomes 0.37 and shows as 37/100. Confirming shows 100/100,
    // Success swaps the progress notification for the success one and stops the task, and Nothing
    // closes it.
    QTest::newRow("to success")
        << QStringList{"WaitingForRing", "p40", "Uploading", "p37", "p99", "Confirming", "Success", "Nothing"}
        << QList<QStringList>{{"open SetupFwuProgress 0/100"},
                              {},
                              {"update SetupFwuProgress 0/100"},
                              {"update SetupFwuProgress 37/100"},
                              {"update SetupFwuProgress 99/100"},
                              {"update SetupFwuProgress 100/100"},
                              {"close SetupFwuProgress", "open SetupFwuSuccess"},
                              {"close SetupFwuSuccess"}}
        << QList<bool>{true, true, true, true, true, true, false, false};
    // After Failure, "p60" changes nothing. The next WaitingForRing closes the error, reopens
    // progress at 0/100 and restarts the task.
    QTest::newRow("to failure and again")
        << QStringList{"WaitingForRing", "Connecting", "Uploading", "p50", "Failure", "p60", "WaitingForRing"}
        << QList<QStringList>{{"open SetupFwuProgress 0/100"},
                              {"update SetupFwuProgress 0/100"},
                              {"update SetupFwuProgress 0/100"},
                              {"update SetupFwuProgress 50/100"},
                              {"close SetupFwuProgress", "open SetupFwuError"},
                              {},
                              {"close SetupFwuError", "open SetupFwuProgress 0/100"}}
        << QList<bool>{true, true, true, true, false, false, true};
}

void TestPairingUpdate::setupUpdaterNotifications()
{
    QFETCH(QStringList, steps);
    QFETCH(QList<QStringList>, events);
    QFETCH(QList<bool>, active);

    // Records each notification open, update and close; it is cleared before every step so each
    // step's events are compared alone.
    RecordingNotificationManager recorder;
    PairingWorld w;
    Flow &c = *w.controller;
    FirmwareUpdaterInterface &updater = *c.otaUpdater();
    // The notification checks depend on the controller's updater being the STM32 implementation.
    QVERIFY(qobject_cast<FirmwareUpdaterSTM32 *>(&updater));
    // The task is idle before any step.
    QVERIFY(!c.backgroundTask()->active());

    // Maps step names such as "Uploading" to the updater's state values.
    const QMetaEnum states = QMetaEnum::fromType<FirmwareUpdaterInterface::UpdateState>();
    for (int i = 0; i < steps.size(); ++i) {
        recorder.clear();
        const QString &step = steps.at(i);
        if (step.startsWith(QLatin1Char('p'))) {
            // "p37" becomes setUpdateProgress(0.37f).
            updater.setUpdateProgress(step.mid(1).toFloat() / 100.0f);
        } else {
            bool known = false;
            // An unknown state name fails the case instead of sending some arbitrary value.
            const int state = states.keyToValue(step.toLatin1().constData(), &known);
            QVERIFY(known);
            UpdaterScript::setState(updater, FirmwareUpdaterInterface::UpdateState(state));
        }
        QStringList seen;
        for (const RecordingNotificationManager::Event &event : recorder.events()) {
            // Builds each event in the table's "kind id [current/max]" form.
            QString text = event.kind == RecordingNotificationManager::Kind::Open     ? QStringLiteral("open ")
                : event.kind == RecordingNotificationManager::Kind::Update ? QStringLiteral("update ")
                                                                           : QStringLiteral("close ");
            text += event.id;
            // Close events carry no progress; the others add it only when they report progress.
            if (event.kind != RecordingNotificationManager::Kind::Close && event.containsProgress)
                text += QStringLiteral(" %1/%2").arg(event.currentProgress).arg(event.maxProgress);
            seen << text;

            // What each kind of notification carries.
            if (event.kind == RecordingNotificationManager::Kind::Close)
                continue;
            if (event.id == QLatin1String("SetupFwuProgress")) {
                QVERIFY(!event.progressIndeterminate);
                QCOMPARE(event.category, int(SysNotify::NotificationEnums::Progress));
                QCOMPARE(event.visibility, int(SysNotify::NotificationEnums::Public));
                QCOMPARE(event.priority, int(SysNotify::NotificationEnums::Default));
            } else if (event.id == QLatin1String("SetupFwuSuccess")) {
                QCOMPARE(event.title, QStringLiteral("Ring update succeeded"));
                QCOMPARE(event.description, QStringLiteral("Successfully updated Vaxon firmware"));
                QCOMPARE(event.category, int(SysNotify::NotificationEnums::None));
                QCOMPARE(event.visibility, int(SysNotify::NotificationEnums::Public));
                QCOMPARE(event.priority, int(SysNotify::NotificationEnums::Default));
                QVERIFY(!event.containsProgress);
            } else {
                QCOMPARE(event.id, QStringLiteral("SetupFwuError"));
                QCOMPARE(event.title, QStringLiteral("Ring update failed"));
                QCOMPARE(event.description, QStringLiteral("Please check the application window"));
                QCOMPARE(event.category, int(SysNotify::NotificationEnums::Error));
                QCOMPARE(event.visibility, int(SysNotify::NotificationEnums::Secret));
                QCOMPARE(event.priority, int(SysNotify::NotificationEnums::High));
                QVERIFY(!event.containsProgress);
            }
        }
        // On a mismatch, the message names the step and lists what was seen.
        QVERIFY2(seen == events.at(i), qPrintable(step + QStringLiteral(": ") + seen.join(QStringLiteral("; "))));
        QVERIFY2(c.backgroundTask()->active() == active.at(i), qPrintable(step));
    }
}

void TestPairingUpdate::setupUpdateStartStaysIdle()
{
    PairingWorld w;
    Flow &c = *w.controller;
    // An acknowledged restart into update mode: the start waits 5 s.
    c.executeRebootInOtaMode();
    // The restart is acknowledged, but the update start is still queued and marked as in progress.
    QVERIFY(c.packetInProgress());
    // Exactly one deferred item waits, with the controller's update start delay.
    QCOMPARE(c.dispatcher().pendingCount(), std::size_t(1));
    QCOMPARE(c.dispatcher().frontDelayMs(), Flow::UpdateStartDelayMs);
    // The acknowledgement is logged first, then the device name is stored, then the start is
    // queued.
    const int acknowledged = lineIndex("Restart ACKed. Disconnect");
    QVERIFY(acknowledged >= 0);
    QVERIFY(lineIndex("Storing ring device name ", acknowledged) > acknowledged);
    QVERIFY(lineIndex("Enqueue update start") > lineIndex("Storing ring device name "));

    // Runs the queued start at once instead of waiting for the delay.
    c.dispatcher().runFrontNow();
    QVERIFY(!c.packetInProgress());
    QVERIFY(lineIndex("Issue update after restart") >= 0);
    // The set-up never provides an image: the updater is not started.
    QVERIFY(lineIndex("Cannot start set-up update without a connection address, image and metadata") >= 0);
    // Without an image, the updater never leaves Nothing and the background task stays idle.
    QCOMPARE(c.otaUpdater()->updateState(), FirmwareUpdaterInterface::Nothing);
    QVERIFY(!c.backgroundTask()->active());
}

VAXON_PAIRING_TEST_MAIN(TestPairingUpdate)
#include "tst_pairingupdate.moc"
