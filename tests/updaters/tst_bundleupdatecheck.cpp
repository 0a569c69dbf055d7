// The bundle update's decisions: what a check ends in for each release
// service answer, when the host is kept awake, when the secure element needs
// the new script, and what a repeated selection, a changed active device or
// a vanished script do to a running flow.

#include "bundleworld.h"

#include "../firmware/firmwaretest.h"

#include <QCryptographicHash>
#include <QTimer>

using namespace updatertest;
using Service = vaxon::sim::ReleaseService;

namespace {

// Each value picks how checkOutcomes prepares the release service or its server before the check;
// the second switch in checkOutcomes then adds the checks that belong to that setup only.
enum class Setup {
    RequirementInstalled,
    RequirementUnpublished,
    RequirementChain,
    RequirementCycle,
    AppTooOld,
    AppRequirementUnparsable,
    ProtocolTooNew,
    FingerprintDiffers,
    InstalledReleaseUnknown,
    BundleFailsOnce,
    BundleFailsTwice,
    BootloaderMetadataFails,
};

// Counts exact matches of a path with its query in the service log; the count is narrowed to int
// so QCOMPARE can take plain int literals. Two identical StableBundle entries give 2.
int requestCount(const QStringList &log, const QString &entry)
{
    return int(log.count(entry));
}

// Built from the service's own search path, so the expected queries follow whatever path the
// service answers on; StableBundle is the path the bundle load is logged under and the path the
// bundle-load faults target.
const QString Search = QString::fromLatin1(Service::SearchPath);
const QString StableBundle = QStringLiteral("/api/v2/channels/Stable+6/release");

} // namespace

// Placed at global scope, outside the anonymous namespace, where the macro's specialisation has to
// sit; without it addColumn<Setup> and QFETCH(Setup, ...) do not compile.
Q_DECLARE_METATYPE(Setup)

using Steps = QList<QPair<int, int>>;

class TestBundleUpdateCheck : public QObject
{
    Q_OBJECT

private slots:
    void checkOutcomes_data();
    void checkOutcomes();
    void keepAwakeFollowsBothStates_data();
    void keepAwakeFollowsBothStates();
    void secureElementNeed_data();
    void secureElementNeed();
    void repeatedRowSelectionStartsOneRun();
    void scriptGoneDuringTheWaitFails();
    void connectorGoneDuringTheDisconnectWaitFails();
    void activeDeviceChangeRestartsThePrecheck();
};

// Each row pairs a setup with the flow the check must end in, the update label, the error text and
// detail, and the requests the service must have logged in that order; an empty list asks for no
// particular request.
void TestBundleUpdateCheck::checkOutcomes_data()
{
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<Flow>("flow");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("errorText");
    QTest::addColumn<QString>("errorDetail");
    QTest::addColumn<QStringList>("requested");

    // The label when both a bootloader and a firmware stage are pending.
    const QString bothStages = QStringLiteral("2.2.0 (Bootloader) + 6.5.0 (Firmware)");
    const QString update =
        QStringLiteral("Please update your application to version %1 or newer before installing this bundle update.");
    // The catalogue's bundle 6.5.0 requires 6.4.0, which the ring runs: no
    // look-up, whatever form the service's searches take.
    QTest::newRow("required version installed")
        << Setup::RequirementInstalled << Flow::TimeToUpdate << bothStages << QString() << QString() << QStringList{};
    // 6.5.5 is looked up once and not found, so the check fails with no label.
    QTest::newRow("required version not published")
        << Setup::RequirementUnpublished << Flow::UpdateFailed << QString()
        << QStringLiteral("No release of bundle version 6.5.5 was found") << QString()
        << QStringList{Search + QStringLiteral("?version=6.5.5&model=6")};
    // Bundle 6.5.0's own requirement (6.4.0) is installed: it is not looked up.
    QTest::newRow("requirements 3 -> 2 -> 1, ring on 1")
        << Setup::RequirementChain << Flow::TimeToUpdate << bothStages << QString() << QString()
        << QStringList{Search + QStringLiteral("?version=6.5.0&model=6")};
    // The published 6.6.0 requires 6.7.0, whose bundle requires 6.6.0 again: the searches for
    // 6.7.0 and then 6.6.0 reveal the cycle, and the detail names 6.7.0.
    QTest::newRow("requirement cycle")
        << Setup::RequirementCycle << Flow::UpdateFailed << QString()
        << QStringLiteral("Bundle update requirements contain a cycle") << QStringLiteral("6.7.0")
        << QStringList{Search + QStringLiteral("?version=6.7.0&model=6"), Search + QStringLiteral("?version=6.6.0&model=6")};
    // The installed application, 6.5.1, is older than the required 6.5.2; no search is made.
    QTest::newRow("application 6.5.2 required")
        << Setup::AppTooOld << Flow::AppOutOfDate << QString() << update.arg(QStringLiteral("6.5.2"))
        << QStringLiteral("Installed app version: 6.5.1") << QStringList{};
    // A requirement of two parts is refused as invalid rather than read as 6.5.0.
    QTest::newRow("application requirement 6.5")
        << Setup::AppRequirementUnparsable << Flow::UpdateFailed << QString()
        << QStringLiteral("This bundle update contains an invalid application version requirement.")
        << QStringLiteral("Unsupported vaxon_app_version value: 6.5") << QStringList{};
    QTest::newRow("protocol 6.2.0")
        << Setup::ProtocolTooNew << Flow::AppOutOfDate << QString()
        << QStringLiteral("Please update your application before installing this firmware update.") << QString()
        << QStringList{};
    // A differing template ends in no update at all, not in a failure.
    QTest::newRow("fingerprint template differs")
        << Setup::FingerprintDiffers << Flow::NoUpdateAvailable << QString() << QString() << QString() << QStringList{};
    // The 404 on the installed firmware's release does not stop the check: it still ends ready
    // with both stages.
    QTest::newRow("installed release unknown (404)")
        << Setup::InstalledReleaseUnknown << Flow::TimeToUpdate << bothStages << QString() << QString()
        << QStringList{Search + QStringLiteral("?version=6.4.0&model=2")};
    // One 500 on the bundle load is retried once and the second answer is used.
    QTest::newRow("bundle load fails once")
        << Setup::BundleFailsOnce << Flow::TimeToUpdate << bothStages << QString() << QString()
        << QStringList{StableBundle, StableBundle};
    // "*" in both texts: only the NetworkError code is checked, since the texts are the service's
    // own. Exactly two loads are logged, so a second failure brings no third attempt.
    QTest::newRow("bundle load fails twice")
        << Setup::BundleFailsTwice << Flow::NetworkError << QString() << QStringLiteral("*") << QStringLiteral("*")
        << QStringList{StableBundle, StableBundle};
    // The failing bootloader metadata is bypassed: the blob is fetched by the manifest's hash
    // alone.
    QTest::newRow("bootloader metadata fails, manifest has the hash")
        << Setup::BootloaderMetadataFails << Flow::TimeToUpdate << bothStages << QString() << QString()
        << QStringList{};
}

void TestBundleUpdateCheck::checkOutcomes()
{
    QFETCH(Setup, setup);
    QFETCH(Flow, flow);
    QFETCH(QString, label);
    QFETCH(QString, errorText);
    QFETCH(QString, errorDetail);
    QFETCH(QStringList, requested);

    BundleWorld w;
    QVERIFY(w.startService());
    Service &service = *w.releases.service;
    // The base bundle that most setups change and publish; the fault-only setups leave it
    // unpublished and check against the catalogue's own bundle 6.5.0.
    auto bundle = w.stableBundle(700, "6.6.0");
    switch (setup) {
    case Setup::RequirementInstalled:
        // The service's usual search form: a list, empty when nothing matches.
        service.setSearchForm(Service::SearchForm::Embedded);
        break;
    case Setup::RequirementUnpublished:
        bundle.requiredBundleVersion = QStringLiteral("6.5.5");
        service.publishBundle(bundle);
        break;
    case Setup::RequirementChain:
        bundle.requiredBundleVersion = QStringLiteral("6.5.0");
        service.publishBundle(bundle);
        break;
    // The braces give `other` its own scope; without them the jump to the later case labels would
    // cross its initialisation and not compile.
    case Setup::RequirementCycle: {
        bundle.requiredBundleVersion = QStringLiteral("6.7.0");
        service.publishBundle(bundle);
        auto other = w.stableBundle(650, "6.7.0");
        // Put on a channel other than Stable, so the stable release stays the 6.6.0 bundle and
        // 6.7.0 is reached only through the requirement search.
        other.channel = QStringLiteral("Archive");
        other.requiredBundleVersion = QStringLiteral("6.6.0");
        service.publishBundle(other);
        break;
    }
    case Setup::AppTooOld:
        bundle.requiredAppVersion = QStringLiteral("6.5.2");
        service.publishBundle(bundle);
        break;
    case Setup::AppRequirementUnparsable:
        bundle.requiredAppVersion = QStringLiteral("6.5");
        service.publishBundle(bundle);
        break;
    // The application release of these bundles is looked up by version, and
    // its record names its protocol and fingerprint-template versions.
    case Setup::ProtocolTooNew:
        // The two published records differ only in the fifth and sixth fields (6.2.0 and 3 here,
        // 6.1.0 and 4 below), which is what splits AppOutOfDate from NoUpdateAvailable.
        service.publish({771, QStringLiteral("6.6.0"), QStringLiteral("2"), QString(), QStringLiteral("6.2.0"), 3,
                         QStringLiteral("Firmware"), 17});
        bundle.hashedApplication = false;
        service.publishBundle(bundle);
        break;
    case Setup::FingerprintDiffers:
        service.publish({771, QStringLiteral("6.6.0"), QStringLiteral("2"), QString(), QStringLiteral("6.1.0"), 4,
                         QStringLiteral("Firmware"), 17});
        bundle.hashedApplication = false;
        service.publishBundle(bundle);
        break;
    case Setup::InstalledReleaseUnknown:
        // Only the first search gets the 404; the InstalledReleaseUnknown check below confirms
        // that first search was the installed firmware's.
        w.releases.server->injectFault(failingOnce(Search, 404));
        break;
    case Setup::BundleFailsOnce:
        w.releases.server->injectFault(failingOnce(StableBundle, 500));
        break;
    case Setup::BundleFailsTwice: {
        // A count of 2 makes both the first load and its retry fail.
        auto fault = failingOnce(StableBundle, 500);
        fault.count = 2;
        w.releases.server->injectFault(fault);
        break;
    }
    case Setup::BootloaderMetadataFails:
        // Only this path fails; the catalogue's bootloader blob must still be fetched, as the
        // check below shows.
        w.releases.server->injectFault(failingOnce(QStringLiteral("/api/v2/channels/Stable+3/release"), 500));
        break;
    }
    // Made before the controller and the check, so every line they log is captured for the checks
    // below.
    FirmwareLogs logs;
    w.makeController();
    BundleUpdateController &c = *w.controller;
    c.enterFirmwareUpdateCheck();
    QVERIFY(w.checkEnds());
    const QStringList log = w.releases.log();
    // A plain QVERIFY2 rather than QCOMPARE, so a wrong flow prints the whole request log.
    QVERIFY2(c.flowState() == flow, qPrintable(log.join('\n')));
    QCOMPARE(c.updateVersion(), label);
    // "*": the service's own error, whatever its texts.
    if (errorText != QLatin1String("*")) {
        QCOMPARE(c.lastError().text(), errorText);
        QCOMPARE(c.lastError().detail(), errorDetail);
    } else {
        QCOMPARE(c.lastError().errorCode(), VaxonErrorCodes::VaxonError::NetworkError);
    }
    // The release service received the requests, in this order.
    qsizetype from = 0;
    // Each entry is searched from just past the previous match, so the order is enforced and a
    // repeated entry needs its own occurrence: {StableBundle, StableBundle} needs two log lines.
    for (const QString &entry : requested) {
        const qsizetype at = log.indexOf(entry, from);
        QVERIFY2(at >= 0, qPrintable(entry + QStringLiteral(" missing in\n") + log.join('\n')));
        from = at + 1;
    }
    // A finished resolution is let go.
    QVERIFY(!BundleUpdateControllerTestAccess::resolutionHeld(c));

    switch (setup) {
    case Setup::RequirementInstalled:
    case Setup::RequirementChain:
        // The requirement is met by the ring's firmware, so its version is never searched for.
        QVERIFY(logs.contains(spdlog::level::info, "Required bundle version 6.4.0 is already installed (firmware 6.4.0)"));
        QCOMPARE(requestCount(log, Search + QStringLiteral("?version=6.4.0&model=6")), 0);
        if (setup == Setup::RequirementChain)
            QVERIFY(logs.contains(spdlog::level::info, "Selected bundle target after requirement resolution: 6.5.0"));
        break;
    case Setup::RequirementUnpublished:
        QCOMPARE(c.lastError().errorCode(), VaxonErrorCodes::VaxonError::FirmwareNotFound);
        break;
    case Setup::RequirementCycle:
        // No third query once the cycle shows.
        QCOMPARE(requestCount(log, Search + QStringLiteral("?version=6.6.0&model=6"))
                     + requestCount(log, Search + QStringLiteral("?version=6.7.0&model=6")),
                 2);
        QCOMPARE(c.lastError().errorCode(), VaxonErrorCodes::VaxonError::GeneralError);
        break;
    case Setup::InstalledReleaseUnknown:
        // The first look-up was the installed firmware's, and it got the 404.
        QCOMPARE(w.releases.requestsTo(Search).first().url.query(), QStringLiteral("version=6.4.0&model=2"));
        break;
    case Setup::BundleFailsOnce:
    case Setup::BundleFailsTwice:
        QCOMPARE(requestCount(log, StableBundle), 2);
        break;
    case Setup::BootloaderMetadataFails: {
        // The blob path carries the md5 of the catalogue's bootloader image, the same hash the
        // manifest gives.
        const QString blob = QStringLiteral("/api/v2/binaryBlobs/%1?dataType=23")
                                 .arg(QString::fromLatin1(QCryptographicHash::hash(catalogueFile("bootloader-2.2.0.vxi"),
                                                                                   QCryptographicHash::Md5)
                                                              .toHex()));
        QVERIFY2(log.contains(blob), qPrintable(log.join('\n')));
        QVERIFY(logs.containsPrefix(spdlog::level::info, "Preparing bootloader bundle stage directly from manifest"));
        break;
    }
    default:
        break;
    }
    // Whatever the outcome, the host's keep-awake lock must be released once the check ends.
    QCOMPARE(w.saver.lockCount(), 0);
}

void TestBundleUpdateCheck::keepAwakeFollowsBothStates_data()
{
    // Steps: (0 = flowState, 1 = secureElementFlowState, new state); the lock
    // count after each step.
    QTest::addColumn<Steps>("steps");
    QTest::addColumn<QList<int>>("locks");
    using P = QPair<int, int>;
    // Checking and downloading hold the lock; reaching TimeToUpdate releases it.
    QTest::newRow("check, download, ready") << QList<P>{{0, Flow::CheckingForUpdate}, {0, Flow::DownloadingImage},
                                                      {0, Flow::TimeToUpdate}}
                                            << QList<int>{1, 1, 0};
    // The lock is held while either state is active and is one lock, not one per state: the count
    // stays 1 with both active and drops only when the secure element rests too.
    QTest::newRow("secure element keeps it past the flow")
        << QList<P>{{0, Flow::CheckingForUpdate}, {1, Flow::UpdateInProgress}, {0, Flow::TimeToUpdate},
                    {1, Flow::UpdateSuccess}}
        << QList<int>{1, 1, 1, 0};
    QTest::newRow("every active state")
        << QList<P>{{0, Flow::SearchingForRing}, {0, Flow::ConnectingToRing}, {0, Flow::UpdateInProgress},
                    {0, Flow::ConfirmingUpdate}, {0, Flow::BootloaderUpdateInProgress}, {0, Flow::UpdateFailed}}
        << QList<int>{1, 1, 1, 1, 1, 0};
    QTest::newRow("resting states never take it")
        << QList<P>{{0, Flow::TimeToUpdate}, {1, Flow::NetworkError}, {0, Flow::AppOutOfDate},
                    {1, Flow::NoUpdateAvailable}, {0, Flow::UpdateSuccess}, {1, Flow::Nothing}}
        << QList<int>{0, 0, 0, 0, 0, 0};
    // Setting an active state again takes no second lock.
    QTest::newRow("same state again") << QList<P>{{1, Flow::SearchingForRing}, {1, Flow::SearchingForRing}}
                                      << QList<int>{1, 1};
    // The lock still held here is checked after the controller is destroyed.
    QTest::newRow("held at destruction") << QList<P>{{1, Flow::ConnectingToRing}} << QList<int>{1};
}

void TestBundleUpdateCheck::keepAwakeFollowsBothStates()
{
    QFETCH(Steps, steps);
    QFETCH(QList<int>, locks);
    BundleWorld w;
    w.makeController();
    for (qsizetype i = 0; i < steps.size(); ++i) {
        // Steps keep the state as an int in the pair; it is cast back to Flow here.
        const auto state = Flow(steps.at(i).second);
        if (steps.at(i).first == 0)
            BundleUpdateControllerTestAccess::setFlowState(*w.controller, state);
        else
            BundleUpdateControllerTestAccess::setSecureElementFlowState(*w.controller, state);
        QCOMPARE(w.saver.lockCount(), locks.at(i));
    }
    // Destroying the controller must release a lock it still holds, as the last row shows: 1
    // before the reset, 0 after.
    w.controller.reset();
    QCOMPARE(w.saver.lockCount(), 0);
}

void TestBundleUpdateCheck::secureElementNeed_data()
{
    // The rows show the rules: an advertised version and a stored one count as the larger of the
    // two, GetInfo for the chosen address overrides both, parts compare as numbers (2.10 is below
    // 3.0 and 3.0 is above 2.10), and a 2.9.4 target counts as met by 2.9.
    QTest::addColumn<int>("advertised");   // byte 6 of the company data; -1: data too short
    QTest::addColumn<QString>("stored");   // the ring model's FIDO version
    QTest::addColumn<QString>("getInfo");  // the applet version of the ring's GetInfo; empty: none
    QTest::addColumn<bool>("ring");        // the chosen ring is a paired ring
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("needed");

    QTest::newRow("0x29, 2.8 against 2.9") << 0x29 << QStringLiteral("2.8") << QStringLiteral("") << true << QStringLiteral("2.9") << false;
    QTest::newRow("0x29, 2.8 against 3.0") << 0x29 << QStringLiteral("2.8") << QStringLiteral("") << true << QStringLiteral("3.0") << true;
    QTest::newRow("0x29 against 2.9.4") << 0x29 << QStringLiteral("") << QStringLiteral("") << true << QStringLiteral("2.9.4") << false;
    QTest::newRow("stored 2.9 against 2.9.4") << -1 << QStringLiteral("2.9") << QStringLiteral("") << true << QStringLiteral("2.9.4") << false;
    QTest::newRow("stored 2.10 against 3.0") << -1 << QStringLiteral("2.10") << QStringLiteral("") << true << QStringLiteral("3.0") << true;
    QTest::newRow("stored 3.0 against 2.10") << -1 << QStringLiteral("3.0") << QStringLiteral("") << true << QStringLiteral("2.10") << false;
    QTest::newRow("0x28, stored 2.9: the larger") << 0x28 << QStringLiteral("2.9") << QStringLiteral("") << true << QStringLiteral("2.9") << false;
    // Not read as a version, so only the stored 2.8 counts and the 2.9 target is needed.
    QTest::newRow("0x2A is no version: stored 2.8") << 0x2A << QStringLiteral("2.8") << QStringLiteral("") << true << QStringLiteral("2.9") << true;
    QTest::newRow("GetInfo 2.9 over advertised 0x28") << 0x28 << QStringLiteral("") << QStringLiteral("2.9") << true << QStringLiteral("2.9.4") << false;
    QTest::newRow("GetInfo 2.8 over stored 2.9") << -1 << QStringLiteral("2.9") << QStringLiteral("2.8") << true << QStringLiteral("3.0") << true;
    QTest::newRow("GetInfo 2.10 against 3.0") << -1 << QStringLiteral("") << QStringLiteral("2.10") << true << QStringLiteral("3.0") << true;
    // With no ring model, GetInfo for the matching address still decides; with nothing known at
    // all the update is needed.
    QTest::newRow("GetInfo 2.9 for the address alone") << -1 << QStringLiteral("") << QStringLiteral("2.9") << false << QStringLiteral("2.9") << false;
    QTest::newRow("nothing known") << -1 << QStringLiteral("") << QStringLiteral("") << false << QStringLiteral("2.9") << true;
}

void TestBundleUpdateCheck::secureElementNeed()
{
    QFETCH(int, advertised);
    QFETCH(QString, stored);
    QFETCH(QString, getInfo);
    QFETCH(bool, ring);
    QFETCH(QString, target);
    QFETCH(bool, needed);

    BundleWorld w;
    w.makeController();
    // The script is a placeholder byte: only the target version takes part in the decision.
    BundleUpdateControllerTestAccess::setSecureElementStage(*w.controller, target.toLatin1().constData(), QByteArray("x"));
    w.model->setFidoVersion(stored);
    InstalledComponentVersions versions;
    // An empty GetInfo leaves the versions default, with fromGetInfo false, so the advertised and
    // stored versions decide.
    if (!getInfo.isEmpty()) {
        versions.fidoAppletVersion = getInfo;
        versions.address = w.ringAddress();
        versions.fromGetInfo = true;
    }
    BundleUpdateControllerTestAccess::setInstalledVersions(*w.controller, versions);
    // Five base bytes; appending 00 and the advertised byte puts that byte at index 6, while -1
    // leaves the data five bytes long, too short to carry it.
    QByteArray data = QByteArray::fromHex("3d08010264");
    if (advertised >= 0)
        data += QByteArray::fromHex("00") + char(advertised);
    // A false ring passes no model, so the stored FIDO version cannot take part.
    QCOMPARE(BundleUpdateControllerTestAccess::needsSecureElementUpdate(*w.controller, data,
                                                                        ring ? w.model.get() : nullptr,
                                                                        w.ringAddress()),
             needed);
}

void TestBundleUpdateCheck::repeatedRowSelectionStartsOneRun()
{
    BundleWorld w;
    w.makeController();
    BundleUpdateController &c = *w.controller;
    BundleUpdateControllerTestAccess::setSecureElementStage(c, "2.9.4", catalogueFile("se-2.9.4.jwt"));
    FirmwareLogs logs;
    const vaxon::Address address = w.ringAddress();
    c.selectRingForUpdate(address.name(), address.deviceInfo());
    // The first selection only schedules the start; the run begins after the wait.
    QVERIFY(c.secureElementStartScheduled());
    // The second click on the row, during the wait and while the updater runs.
    c.selectRingForUpdate(address.name(), address.deviceInfo());
    QVERIFY(w.secureElementReaches(Flow::UpdateInProgress));
    c.selectRingForUpdate(address.name(), address.deviceInfo());
    QVERIFY(w.secureElementReaches(Flow::UpdateSuccess));
    // Long enough for a second run to send its header; one header means one run.
    QTest::qWait(1500);
    QCOMPARE(w.setHeaders(), 1);
    QVERIFY(logs.containsPrefix(spdlog::level::info, "Ignoring ring selection"));
    QCOMPARE(w.model->fidoVersion(), QStringLiteral("2.9"));
}

void TestBundleUpdateCheck::scriptGoneDuringTheWaitFails()
{
    BundleWorld w;
    w.makeController();
    BundleUpdateController &c = *w.controller;
    BundleUpdateControllerTestAccess::setSecureElementStage(c, "2.9.4", catalogueFile("se-2.9.4.jwt"));
    const vaxon::Address address = w.ringAddress();
    c.selectRingForUpdate(address.name(), address.deviceInfo());
    QVERIFY(c.secureElementStartScheduled());
    // The update flow ends during the 1000 ms wait and takes the script with it.
    c.finishFirmwareUpdateCheck();
    QVERIFY(w.secureElementReaches(Flow::UpdateFailed, 5000));
    QVERIFY(!c.secureElementStartScheduled());
    // The uploader never started: the failure is the controller's own.
    QCOMPARE(c.secureElementUploader()->updateState(), FirmwareUpdaterInterface::Nothing);
    QCOMPARE(w.setHeaders(), 0);
}

void TestBundleUpdateCheck::connectorGoneDuringTheDisconnectWaitFails()
{
    BundleWorld w;
    QVERIFY(w.startService());
    // A paired ring with the simulated ring's name and bond address, so the controller gets a
    // connector to it.
    vaxon::Ring *paired = w.devices->addDevice();
    paired->setName(w.ring->name());
    paired->setBondAddress(w.ringAddress());
    paired->setPairedFromStorage();
    w.makeController();
    BundleUpdateController &c = *w.controller;
    c.enterFirmwareUpdateCheck();
    QVERIFY(w.flowReaches(Flow::TimeToUpdate));
    c.startSecureElementUpdate(false);
    QVERIFY(w.secureElementReaches(Flow::TimeToUpdate));
    // The ring's link is up (the page read something): the stage asks it to close first.
    c.ringConnector()->connectToDevice([](const Advertisement &) { return true; });
    QTRY_VERIFY_WITH_TIMEOUT(c.ringConnector()->connectorState() == RingConnector::Authorized, 20000);
    // With the link up, the start waits for the link to close before it runs.
    c.startSecureElementUpdateClick(false);
    QVERIFY(c.secureElementStartScheduled());
    // The ring is removed during the 2000 ms wait and takes the connector along.
    QVERIFY(w.devices->removeDevice(0));
    QCOMPARE(c.ringConnector(), nullptr);
    QVERIFY(w.secureElementReaches(Flow::UpdateFailed, 5000));
    // The failed state must hold and no header may be sent after the wait ends.
    QTest::qWait(1500);
    QCOMPARE(c.secureElementFlowState(), Flow::UpdateFailed);
    QCOMPARE(w.setHeaders(), 0);
}

void TestBundleUpdateCheck::activeDeviceChangeRestartsThePrecheck()
{
    BundleWorld w;
    QVERIFY(w.startService());
    // Only the first device has the simulated ring's bond address; the second has none.
    vaxon::Ring *first = w.devices->addDevice();
    first->setBondAddress(w.ringAddress());
    vaxon::Ring *second = w.devices->addDevice();
    QCOMPARE(w.devices->activeDevice(), first);
    w.makeController();
    BundleUpdateController &c = *w.controller;
    FirmwareLogs logs;

    c.enterFirmwareUpdateCheck();
    QVERIFY(w.probe()->isActive());
    // The user switches rings while the first ring's versions are asked for.
    w.devices->setActiveDeviceIndex(1);
    QCOMPARE(w.devices->activeDevice(), second);
    // Switching devices restarts the precheck: both starts are logged, index 0 first.
    QVERIFY(logs.contains(spdlog::level::info, "Starting installed-version precheck for device index 0 ()"));
    QVERIFY(logs.contains(spdlog::level::info, "Starting installed-version precheck for device index 1 ()"));
    QVERIFY(w.checkEnds());
    // The first ring's answer, had it come, changed nothing.
    QTest::qWait(1500);
    // After the wait, nothing from the first ring's answer was applied: no GetInfo versions and no
    // bootloader version stored on it.
    QVERIFY(!c.installedComponentVersions().fromGetInfo);
    QVERIFY(first->bootloaderVersion().isEmpty());
    QVERIFY(!logs.contains(spdlog::level::info, "Skipping update-check continuation because flow state changed to 1"));

    // A check started anew ignores the first check's late snapshot.
    w.devices->setActiveDeviceIndex(0);
    // Two checks in a row: the second replaces the first, whose late snapshot is ignored, and the
    // second's own GetInfo result is applied to the first ring.
    c.enterFirmwareUpdateCheck();
    c.enterFirmwareUpdateCheck();
    QVERIFY(w.checkEnds());
    QVERIFY(c.installedComponentVersions().fromGetInfo);
    QCOMPARE(first->bootloaderVersion(), QStringLiteral("2.1.9"));
    QCOMPARE(w.saver.lockCount(), 0);
}

VAXON_ISOLATED_TEST_MAIN(TestBundleUpdateCheck, QApplication, "VaxonTest")

#include "tst_bundleupdatecheck.moc"
