// The pairing controller end to end on the virtual ring: connection, the
// set-up exchange, fingerprint enrolment, commit and the final pairing, with
// the faults of each step and what the user sees for them.

#include "pairingworld.h"

#include "bluetooth/pairing.h"
#include "codec.h"
#include "connectors/ringpairingconnector.h"
#include "controllers/failurereportcontroller.h"
#include "controllers/setupresponsehandlerproxy.h"
#include "devices/ringprotectedoperations.h"
#include "services/localwebservices.h"
#include "services/popsservice.h"
#include "testaccountstore.h"
#include "failurequeuereader.h"
#include "logcapture.h"
#include "persistentappstatestorage.h"
#include "protocol/requests.h"

#include <QProcess>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <pb_encode.h>
#include <spdlog/spdlog.h>

using namespace pairingtest;
using Flow = RingPairController;
using Fault = vaxon::sim::RingProtocolResponder::Fault;
using vaxon::sim::LocalWebServices;
using vaxon::sim::PopsService;
using vaxon::sim::RingProtectedOperations;
using vaxon::sim::ServiceFault;

namespace {

// Reaches the codec of a ring's device (a protected member of the ring).
struct CodecOf : vaxon::Ring
{
    // A class derived from vaxon::Ring may name the protected member through its own scope, and
    // the resulting pointer-to-member can then be applied to any Ring object. This lets the test
    // reach the codec without changing Ring, and the codec is called as a member function that
    // returns a reference.
    static Codec &of(vaxon::Ring &ring) { return (ring.*(&CodecOf::codec))(); }
};

// "package/procedure" of a request as protoc reads its bytes, plus the
// package a package query asks for.
QString describeWithProtoc(QByteArray encoded)
{
    // Only one trailing zero byte is dropped. A lone zero byte would parse as field tag 0, which
    // the protobuf wire format does not allow, so protoc would reject the whole input.
    if (encoded.endsWith('\0'))
        encoded.chop(1);
    QProcess protoc;
    protoc.start(QStringLiteral("protoc"), {QStringLiteral("--decode_raw")});
    protoc.write(encoded);
    protoc.closeWriteChannel();
    // The wait is capped at 30 s. A timeout or a non-zero exit returns a marker string rather than
    // an empty one, so a frame comparison then fails with a visible entry.
    if (!protoc.waitForFinished(30000) || protoc.exitCode() != 0)
        return QStringLiteral("<protoc failed>");
    // Top level: "1: <package>", then the member block whose "1: <proc>" is
    // left out when the procedure is 0.
    int package = 0;
    // Traced for a package query: "1: 12" at depth 0 gives the package, the member block raises
    // depth to 1 without any "1:" line, so the procedure stays 0. A nested block then raises depth
    // to 2, where "2: 16" sets queried, and the result is "12/0(16)".
    int procedure = 0;
    // -1 means no "2:" line was seen at depth 2, so no "(n)" suffix is added even for a package
    // query.
    int queried = -1;
    // Nesting is tracked only by lines ending in "{" and lines that are exactly "}". Any "1: "
    // line at depth 2 or deeper is ignored.
    int depth = 0;
    // The loop variable is a copy so that it can be trimmed, because decode_raw indents nested
    // fields.
    for (QString line : QString::fromUtf8(protoc.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        line = line.trimmed();
        if (line.endsWith(QLatin1Char('{'))) {
            ++depth;
            continue;
        }
        if (line == QLatin1String("}")) {
            --depth;
            continue;
        }
        // This check runs before the generic "1: " test, so a depth-2 "2:" line never reaches the
        // package or procedure assignment.
        if (depth == 2 && line.startsWith(QLatin1String("2: "))) {
            queried = line.mid(3).toInt(); // the package a package query asks for
            continue;
        }
        if (!line.startsWith(QLatin1String("1: ")))
            continue;
        const int value = line.mid(3).toInt();
        if (depth == 0)
            package = value;
        else if (depth == 1)
            procedure = value;
    }
    QString text = QStringLiteral("%1/%2").arg(package).arg(procedure);
    // The suffix is added only to package queries. Any other package that happens to carry a
    // depth-2 "2:" field still prints as plain "package/procedure".
    if (package == commonDataTypes_PackageId_PACKAGE_QUERY && queried >= 0)
        text += QStringLiteral("(%1)").arg(queried);
    return text;
}

// Produces one description per recorded request, in the order the responder recorded them. The
// tests compare this whole list, so any extra or missing request fails them.
QStringList framesOf(const vaxon::sim::RingProtocolResponder &responder)
{
    QStringList frames;
    for (const auto &request : responder.requests())
        frames << describeWithProtoc(request.encoded);
    return frames;
}

// Runs the queued delayed steps of the controller now, in their order.
void runDelayedSteps(Flow &controller)
{
    // The count is read again on every pass, so a step that queues another step is run by the same
    // call. The delays themselves are never waited out.
    while (controller.dispatcher().pendingCount() > 0)
        controller.dispatcher().runFrontNow();
}

// Keeps the arguments of one showErrorDialog emission. The error code is stored as int so it
// compares directly with the int column of the fault table.
struct Dialog
{
    QString title;
    QString detail;
    int code = 0;
};

// The pairing world with the registry, the failure reports and one virtual
// ring whose PIN the user types when the system pairs with it.
struct SetupWorld
{
    // A failure queue of this world's own, so each case counts only its reports.
    QTemporaryDir queueDir;
    // The temporary directory is declared first, so it exists when this controller opens its
    // database and is removed only after the controller is destroyed, since members are destroyed
    // in reverse order.
    FailureReportController reports{queueDir.filePath(QStringLiteral("ringlogs.db")), nullptr};
    // Reads the same database file the controller writes, so each call reflects the reports queued
    // so far.
    QList<FailureObject> queued() const { return queuedFailureReports(queueDir.filePath(QStringLiteral("ringlogs.db"))); }
    PairingWorld w{true};
    vaxon::sim::VirtualRing *ring = nullptr;
    QString ringId;
    QList<Dialog> dialogs;
    QList<Flow::FlowScreenId> screens;
    // Counts how many times the system asked for the PIN. Cases check it to prove that bonding
    // happened once, or not at all.
    int pinPrompts = 0;

    SetupWorld()
    {
        ring = w.addRing();
        ring->setBatteryLevel(80);
        ringId = QBluetoothAddress(kRingAddress).toString();
        // The prompt hook is global and captures this world. It answers with the ring's own PIN,
        // and the destructor clears the hook so that no later world calls into a destroyed one.
        winrt_ble::setPinPrompt([this] {
            ++pinPrompts;
            return std::optional<QString>(ring->pin());
        });
        // The controller is the context object, so both lambdas are disconnected once the
        // controller is destroyed.
        QObject::connect(w.controller.get(), &Flow::showErrorDialog, w.controller.get(),
                         [this](const QString &title, const QString &detail, VaxonErrorCodes::VaxonError code) {
                             dialogs << Dialog{title, detail, int(code)};
                         });
        QObject::connect(w.controller.get(), &Flow::screenIdChanged, w.controller.get(),
                         [this](Flow::FlowScreenId screen) { screens << screen; });
    }

    ~SetupWorld() { winrt_ble::setPinPrompt({}); }

    Flow &c() { return *w.controller; }

    // The pages' order up to the device list, then the ring chosen there.
    bool chooseRing(bool newRing) { return pairingtest::chooseRing(c(), *ring, ringId, newRing); }

    bool waitForState(Flow::FlowState state, int ms = 15000)
    {
        // Polls until the state matches. It returns false after the given number of milliseconds,
        // 15 s by default, and leaves the failing to the caller's QVERIFY.
        return QTest::qWaitFor([&] { return c().flowState() == state; }, ms);
    }

    // Ring verified: the user chooses a finger and the scan page opens.
    bool reachScan()
    {
        // A new ring must first reach verification. The finger choice and scan start below are
        // then called directly rather than waited for.
        if (!chooseRing(true) || !waitForState(Flow::RingVerifyComplete))
            return false;
        c().enterFingerSelection();
        c().fingerAndHandSelected(vaxon::Ring::RightHand, vaxon::Ring::IndexFinger);
        c().startFpScanExecute();
        // Checked straight after the call: the scan page must be waiting for the first image
        // without running the event loop.
        return c().flowState() == Flow::FpScanNext;
    }

    // One sensor touch once the ring waits for it.
    bool touch()
    {
        // The responder holds a request only while the ring waits for a finger. Touching earlier
        // would not be paired with any request, so the wait, up to 10 s, comes first.
        if (!QTest::qWaitFor([&] { return w.responder.holdsRequest(); }, 10000))
            return false;
        ring->touchSensor();
        return true;
    }

    // Another ring in the registry, paired and stored as an earlier pairing
    // left it.
    vaxon::Ring *addPairedRing(const QString &name, const QString &serial, quint64 address)
    {
        // Returns nullptr when the registry gives no new slot, and callers check for that.
        vaxon::Ring *held = w.deviceManager->addDevice();
        if (!held)
            return nullptr;
        // The device's own JSON is read first so that only the name and serial change and every
        // other field keeps the value it was written with.
        nlohmann::json record;
        held->do_to_json(record);
        record["m_name"] = name.toStdString();
        record["m_serialNumber"] = serial.toStdString();
        held->do_from_json(record);
        held->setBondAddress(
            vaxon::Address(name, QBluetoothDeviceInfo(QBluetoothAddress(address), name, 0)));
        // Persists the record, so the ring counts as paired in the registry before the case
        // starts.
        held->savePairedState();
        return held;
    }
};

} // namespace

// Each slot builds its own world, so cases share only the settings table and the log capture. Both
// are reset in init().
class TestPairingSetup : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void newRingIsEnrolledCommittedAndPaired();
    void existingRingIsPairedAfterTheClockSet();
    void rejectedImageIsAskedForAgain();
    void faultTable_data();
    void faultTable();
    void retryReconnectsToTheSameRingWithoutUpdateCheck();
    void tryAgainOverTheConnectingPageConnectsAgain();
    void secondDevicePairsIntoSlotOneAndBecomesActive();
    void progressStaysInRangeForFewImages_data();
    void progressStaysInRangeForFewImages();
    void handAndFingerOutsideTheirValuesAreRefused();
    void answerAfterTheControllerIsGoneIsRefused();
    void protectedSetUpRefusedTwiceGivesTwoDialogsAndOneReport();

private:
    // Counts captured log lines that contain the fragment, not occurrences: a line that holds it
    // twice still counts once.
    int linesWith(const std::string &fragment)
    {
        int n = 0;
        for (const std::string &text : m_log->texts())
            n += text.find(fragment) != std::string::npos ? 1 : 0;
        return n;
    }

    std::shared_ptr<LogCapture> m_log;
};

void TestPairingSetup::initTestCase()
{
    // The logger is set to trace and made the default, so messages at every level, from any code
    // that logs through spdlog's default logger, reach the capture that linesWith reads.
    m_log = std::make_shared<LogCapture>();
    auto logger = std::make_shared<spdlog::logger>("test", m_log);
    logger->set_level(spdlog::level::trace);
    spdlog::set_default_logger(logger);
}

void TestPairingSetup::init()
{
    QSqlQuery query(PersistentAppStateStorage::instance()->database);
    // Empties the persisted settings so that stored state from an earlier case does not change
    // this case's flow.
    QVERIFY(query.exec(QStringLiteral("DELETE FROM settings")));
    m_log->clear();
}

void TestPairingSetup::newRingIsEnrolledCommittedAndPaired()
{
    // Declared outside the first block so the second block, a fresh world standing in for a
    // restart, can check the same serial.
    QString serial;
    {
        SetupWorld s;
        s.ring->setSetUp(false);
        serial = s.ring->serialNumber();
        QVERIFY(serial.startsWith(QLatin1Char('R')));
        QCOMPARE(s.ring->advertisedType(), Advertisement::Type::UnregisteredBattery);

        QVERIFY(s.chooseRing(true));
        QCOMPARE(s.ring->advertisedType(), Advertisement::Type::FirstTimeSetup);
        QCOMPARE(s.c().screenId(), Flow::ConnectingRingScreenXJ3);
        QVERIFY(s.waitForState(Flow::RingVerifyComplete));
        QCOMPARE(s.c().screenId(), Flow::PutYourRingOnFts);
        // 25 is the image count the controller takes as its maximum; the loop below feeds 24
        // images and the 25th completes the enrolment.
        QCOMPARE(s.c().maxFingerprintNum(), 25);
        QVERIFY(s.c().skipFwUpdate());
        QCOMPARE(s.pinPrompts, 1);
        // The serial of Device Information and of the ring's own answer.
        QCOMPARE(s.w.ring->serialNumber(), serial);
        QCOMPARE(s.w.responder.state().serialNumber, serial);

        s.c().enterFingerSelection();
        QCOMPARE(s.c().screenId(), Flow::SelectFingerScreen);
        s.c().fingerAndHandSelected(vaxon::Ring::RightHand, vaxon::Ring::IndexFinger);
        QCOMPARE(s.c().screenId(), Flow::FpScanScreen);
        QSignalSpy next(s.w.controller.get(), &Flow::fingerScanNext);
        QSignalSpy last(s.w.controller.get(), &Flow::lastFingerprintScanned);
        s.c().startFpScanExecute();
        QList<int> stages;
        // After each accepted image the stage is recorded. With 25 images in all, the 24
        // intermediate ones give five stages of five images each, and the last stage holds only
        // four before completion.
        for (int image = 1; image <= 24; ++image) {
            QVERIFY(s.touch());
            QTRY_COMPARE(next.size(), image);
            stages << s.c().fingerprintScanProgress();
            QVERIFY(s.c().packetInProgress());
        }
        QCOMPARE(stages, (QList<int>{1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 4, 4, 4, 4, 4, 5, 5, 5, 5}));
        // The bar counts accepted images over the maximum, so 24 of 25 gives 24/25 here and 1.0
        // once the last image is taken.
        QCOMPARE(s.c().fingerprintScanBarProgress(), 24.0f / 25.0f);
        QVERIFY(s.touch());
        QTRY_COMPARE(last.size(), 1);
        QCOMPARE(s.c().flowState(), Flow::FpScanComplete);
        QCOMPARE(s.c().fingerprintScanBarProgress(), 1.0f);

        QSignalSpy committed(s.w.controller.get(), &Flow::secureElementCommitComplete);
        QSignalSpy paired(s.w.controller.get(), &Flow::pairingComplete);
        s.c().startSecureElementCommit();
        QCOMPARE(s.c().screenId(), Flow::SecureElementCommitScreen);
        QTRY_COMPARE(committed.size(), 1);
        // Committed: the ring is set up and advertises so; the controller
        // waits 5 s before it pairs.
        QCOMPARE(s.c().flowState(), Flow::SecureElementCommit);
        // The commit-to-pair delay is the front queued step. runDelayedSteps runs it at once
        // instead of waiting it out.
        QCOMPARE(s.c().dispatcher().frontDelayMs(), Flow::CommitToPairDelayMs);
        QVERIFY(s.ring->isSetUp());
        QCOMPARE(s.ring->advertisedType(), Advertisement::Type::RegisteredBattery);
        runDelayedSteps(s.c());
        QCOMPARE(paired.size(), 1);
        QCOMPARE(s.c().flowState(), Flow::Nothing);
        QCOMPARE(s.w.app->pairState(), App::Paired);
        QVERIFY(s.c().pairingCompleted());
        QCOMPARE(s.w.ring->hand(), vaxon::Ring::RightHand);
        QCOMPARE(s.w.ring->finger(), vaxon::Ring::IndexFinger);

        // The expected frames are: the package query for package 16, the four exchanges before
        // enrolment, one 16/8 per image (25 in total, matching the maximum above), and the 16/6
        // commit.
        QStringList expected{QStringLiteral("12/0(16)"), QStringLiteral("16/0"), QStringLiteral("22/0"),
                             QStringLiteral("24/0"), QStringLiteral("24/1")};
        for (int i = 0; i < 25; ++i)
            expected << QStringLiteral("16/8");
        expected << QStringLiteral("16/6");
        QCOMPARE(framesOf(s.w.responder), expected);
        // The failure issue of the attempt is dropped, not reported.
        QVERIFY(s.queued().isEmpty());
        // The attempt ended in success, so no issue may stay open for a later failure to attach
        // to.
        QVERIFY(!FailureReportController::currentIssue());
    }
    // After a restart the registry holds the ring as the active device.
    {
        SetupWorld s;
        // The first world has been destroyed by now, so this reads only what was persisted during
        // the first block.
        QVERIFY(vaxon::Ring::intializeStoreAndCheckIfPaired());
        QVERIFY(s.w.deviceManager->activeDevice());
        QCOMPARE(s.w.deviceManager->activeDevice()->serialNumber(), serial);
        QVERIFY(s.w.deviceManager->activeDevice()->isPaired());
    }
}

void TestPairingSetup::existingRingIsPairedAfterTheClockSet()
{
    SetupWorld s;
    QSignalSpy paired(s.w.controller.get(), &Flow::pairingComplete);
    // A second press of "Pair my device" once the pairing runs adds nothing.
    connect(s.w.controller.get(), &Flow::flowStateChanged, this, [&] {
        if (s.c().flowState() == Flow::PairingInProgress)
            s.c().pairMyRing();
    });
    QVERIFY(s.chooseRing(false));
    QCOMPARE(s.ring->advertisedType(), Advertisement::Type::Pairing);
    QTRY_COMPARE_WITH_TIMEOUT(paired.size(), 1, 15000);
    QCOMPARE(linesWith("Change flow RingVerifyComplete -> PairingInProgress"), 1);
    QCOMPARE(linesWith("Pairing device with index"), 1);
    QCOMPARE(s.c().flowState(), Flow::Nothing);
    QCOMPARE(s.w.app->pairState(), App::Paired);
    // An existing ring stops after the clock exchange, 24/1. No enrolment or commit frames are
    // sent.
    QCOMPARE(framesOf(s.w.responder), (QStringList{QStringLiteral("12/0(16)"), QStringLiteral("16/0"),
                                                   QStringLiteral("22/0"), QStringLiteral("24/0"),
                                                   QStringLiteral("24/1")}));
}

void TestPairingSetup::rejectedImageIsAskedForAgain()
{
    SetupWorld s;
    s.ring->setSetUp(false);
    QVERIFY(s.reachScan());
    QSignalSpy next(s.w.controller.get(), &Flow::fingerScanNext);
    QSignalSpy failed(s.w.controller.get(), &Flow::fingerScanFailed);
    for (int image = 1; image <= 6; ++image) {
        QVERIFY(s.touch());
        QTRY_COMPARE(next.size(), image);
    }
    // The request for the next image has reached the ring.
    QVERIFY(QTest::qWaitFor([&] { return s.w.responder.holdsRequest(); }, 10000));
    // Package 16 requests are counted after the seventh image's request has arrived, so the retry
    // shows up as exactly one more.
    const int requestsBefore = s.w.responder.requestCount(16);
    s.w.responder.state().rejectImages = 1;
    QVERIFY(s.touch());
    QTRY_COMPARE(failed.size(), 1);
    // The same request again; counters unchanged.
    QTRY_COMPARE(s.w.responder.requestCount(16), requestsBefore + 1);
    QCOMPARE(next.size(), 6);
    // Six accepted images leave the stage at 2 and the bar at 6/25. The rejected image changes
    // neither value.
    QCOMPARE(s.c().fingerprintScanProgress(), 2);
    QCOMPARE(s.c().fingerprintScanBarProgress(), 6.0f / 25.0f);
    QCOMPARE(s.c().flowState(), Flow::FpScanNext);
    QVERIFY(s.touch());
    QTRY_COMPARE(next.size(), 7);
    // A rejected image is handled inside the scan page and never produces an error dialog.
    QVERIFY(s.dialogs.isEmpty());
}

void TestPairingSetup::faultTable_data()
{
    QTest::addColumn<QString>("fault");
    // NoScreenId means an error dialog must appear instead of a page; -1 marks the row that
    // returns early and is never compared.
    QTest::addColumn<int>("screen"); // the screen shown, or NoScreenId for a dialog
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    // "*" in the text or detail column means that field is not checked, for faults whose wording
    // is not fixed here.
    QTest::addColumn<QString>("detail");
    // Whether exactly one failure report must be queued; false expects none.
    QTest::addColumn<bool>("reported");
    const QString alreadyPaired = QStringLiteral("Device already paired");
    const QString selectOther =
        QStringLiteral("This device is already paired on this phone. Please select a different device.");
    QTest::newRow("refused set-up") << "refused" << int(Flow::ConnectionFailureScreen) << int(VaxonError::ProtocolError)
                                    << "Pairing failed. Invalid intent !" << "" << true;
    QTest::newRow("scan failure") << "scanFailure" << int(Flow::NoScreenId) << int(VaxonError::FingerprintScanFailed)
                                  << "Fingerprint scan failure" << "Unable to perform fingerprint scan: Finger moved"
                                  << true;
    QTest::newRow("legacy answer") << "legacy" << int(Flow::NoScreenId) << int(VaxonError::FingerprintScanFailed)
                                   << "Unsupported firmware" << "Please update ring firmware to the latest version"
                                   << true;
    QTest::newRow("commit failure") << "commit" << int(Flow::NoScreenId) << int(VaxonError::GeneralError)
                                    << "Secure Element Failure" << "Unable to commit fingerprint to Secure Element"
                                    << true;
    QTest::newRow("duplicate serial") << "duplicateSerial" << int(Flow::NoScreenId) << int(VaxonError::GeneralError)
                                      << alreadyPaired << selectOther << true;
    QTest::newRow("device already bonded") << "bonded" << int(Flow::NoScreenId) << int(VaxonError::GeneralError)
                                           << alreadyPaired << selectOther << true;
    QTest::newRow("silence") << "silence" << int(Flow::ConnectionFailureScreen) << int(VaxonError::GeneralError)
                             << "Command execution timeout" << "" << true;
    QTest::newRow("request that cannot go out") << "unsent" << int(Flow::ConnectionFailureScreen)
                                                << int(VaxonError::BluetoothConnectionError)
                                                << "Device is not connected" << "" << true;
    QTest::newRow("link dropped mid-enrolment") << "drop" << int(Flow::ConnectionFailureScreen)
                                                << int(VaxonError::BluetoothConnectionError) << "*" << "*" << true;
    // Reaching the lookup time-out page is not counted as a flow error: the check below then
    // expects no flowErrorOccured emission.
    QTest::newRow("nothing advertised") << "nothing" << int(Flow::RingLookupTimeout) << int(VaxonError::NoRingFound)
                                        << "*" << "*" << false;
    // The late error is emitted after the flow has been cancelled. All its checks live inside its
    // own branch.
    QTest::newRow("error after a reset") << "afterReset" << -1 << 0 << "" << "" << false;
}

void TestPairingSetup::faultTable()
{
    QFETCH(QString, fault);
    QFETCH(int, screen);
    QFETCH(int, code);
    QFETCH(QString, text);
    QFETCH(QString, detail);
    QFETCH(bool, reported);

    SetupWorld s;
    // Every case starts from a ring that is not set up. Some branches change this below.
    s.ring->setSetUp(false);
    DeviceManager &devices = *s.w.deviceManager;
    // Counts flow errors. Each error case except the lookup time-out expects exactly one.
    QSignalSpy errors(s.w.controller.get(), &Flow::flowErrorOccured);

    if (fault == "refused") {
        // The ring announces set-up mode although its firmware is set up.
        s.ring->setSetUp(true);
        s.ring->setAdvertisedTypeOverride(Advertisement::Type::FirstTimeSetup);
        QVERIFY(s.chooseRing(true));
    } else if (fault == "scanFailure") {
        QVERIFY(s.reachScan());
        s.w.responder.state().imageFailure = QStringLiteral("Finger moved");
        QVERIFY(s.touch());
    } else if (fault == "legacy") {
        QVERIFY(s.reachScan());
        s.w.responder.state().legacyEnrolment = true;
        QVERIFY(s.touch());
    } else if (fault == "commit") {
        // With one image required, the single touch below ends the enrolment, so the commit runs
        // without scanning 25 times.
        s.w.responder.state().samplesRequired = 1;
        s.w.responder.state().commitFailure = QStringLiteral("Flash busy");
        QVERIFY(s.reachScan());
        QSignalSpy last(s.w.controller.get(), &Flow::lastFingerprintScanned);
        QVERIFY(s.touch());
        QTRY_COMPARE(last.size(), 1);
        s.c().startSecureElementCommit();
    } else if (fault == "duplicateSerial" || fault == "bonded") {
        // Slot 0 holds a paired device: the same serial under another
        // address, or another serial under this ring's address.
        QVERIFY(s.addPairedRing(QStringLiteral("Held"),
                                fault == "duplicateSerial" ? s.ring->serialNumber() : QStringLiteral("R-other"),
                                fault == "bonded" ? kRingAddress : 0xC0FE000000AAull));
        // Opening a second-device flow adds a slot, so the registry holds the paired ring and the
        // new slot.
        s.c().beginFlowForSecondDevice();
        QCOMPARE(devices.deviceCount(), 2);
        QVERIFY(s.chooseRing(true));
    } else if (fault == "silence") {
        // The silence is aimed at package 22. The wait that follows makes sure that request went
        // out before the clock is moved.
        s.w.responder.injectFault(Fault::Silence, 1, 22);
        QVERIFY(s.chooseRing(true));
        QTRY_COMPARE(s.w.responder.requestCount(22), 1);
        // The request's deadline passes.
        CodecOf::of(*s.w.ring).setClock([] { return QDateTime::currentDateTimeUtc().addSecs(3600); });
    } else if (fault == "unsent") {
        // The link goes away unheard (the connector's own disconnect tells
        // the flow nothing): the first scan request cannot go out.
        QVERIFY(s.chooseRing(true));
        QVERIFY(s.waitForState(Flow::RingVerifyComplete));
        s.c().pairingConnector()->disconnectFromDevice();
        // The state is unchanged, which shows the connector's disconnect did not reach the flow.
        QCOMPARE(s.c().flowState(), Flow::RingVerifyComplete);
        s.c().enterFingerSelection();
        s.c().fingerAndHandSelected(vaxon::Ring::RightHand, vaxon::Ring::IndexFinger);
        s.c().startFpScanExecute();
        // At once: no answer is waited for.
        QCOMPARE(s.c().flowState(), Flow::Nothing);
    } else if (fault == "drop") {
        QVERIFY(s.reachScan());
        QVERIFY(s.touch());
        // The second image's request must already be held before the drop is armed for package 16,
        // so the link drops while the ring is mid-enrolment.
        QTRY_VERIFY(s.w.responder.holdsRequest());
        s.w.responder.injectFault(Fault::DropLink, 1, 16);
        QVERIFY(s.touch());
    } else if (fault == "nothing") {
        s.ring->setAdvertising(false);
        s.c().beginFlow();
        // The pages are walked by hand up to the connection, because chooseRing would wait for a
        // ring that never advertises.
        s.c().setSelectedXj(3);
        s.c().newRingSetup();
        s.c().placeRingOnChargerNext();
        s.c().connectForPairing();
        QTRY_COMPARE(s.c().pairingConnector()->connectorState(), RingConnector::Discovering);
        auto *timer = s.c().pairingConnector()->findChild<QTimer *>(QStringLiteral("NothingFoundTimer"));
        QVERIFY(timer && timer->isActive());
        QCOMPARE(timer->interval(), 60000);
        // Restarting the 60 s timer with interval 0 makes it fire on the next event-loop pass, so
        // the case does not wait a minute.
        timer->start(0);
    } else if (fault == "afterReset") {
        QVERIFY(s.reachScan());
        s.c().cancelPairing();
        // Screens are cleared after the cancel, so only changes caused by the late error would be
        // seen.
        s.screens.clear();
        emit s.c().pairingConnector()->errorOccured(Error(VaxonError::ProtocolError, QStringLiteral("late"), {}));
        QCOMPARE(s.c().flowState(), Flow::Nothing);
        QVERIFY(s.screens.isEmpty());
        QVERIFY(s.dialogs.isEmpty());
        QCOMPARE(errors.size(), 0);
        QVERIFY(s.queued().isEmpty());
        return;
    }

    // The flow has failed once the last error holds any code other than NoError. All the checks
    // below rely on that.
    QTRY_VERIFY_WITH_TIMEOUT(s.c().lastError().errorCode() != VaxonError::NoError, 15000);
    QCOMPARE(s.c().flowState(), Flow::Nothing);
    const Error error = s.c().lastError();
    // The lookup time-out page is no failure of the flow.
    QCOMPARE(errors.size(), screen == int(Flow::RingLookupTimeout) ? 0 : 1);
    QCOMPARE(int(error.errorCode()), code);
    if (text != "*")
        QCOMPARE(error.text(), text);
    if (detail != "*")
        QCOMPARE(error.detail(), detail);
    if (screen == int(Flow::NoScreenId)) {
        QCOMPARE(s.dialogs.size(), 1);
        // The dialog must show the same title, detail and code that lastError holds.
        QCOMPARE(s.dialogs.first().title, error.text());
        QCOMPARE(s.dialogs.first().detail, error.detail());
        QCOMPARE(s.dialogs.first().code, code);
    } else {
        QVERIFY(s.dialogs.isEmpty());
        QCOMPARE(int(s.c().screenId()), screen);
    }
    QCOMPARE(s.queued().size(), reported ? 1 : 0);
    // After any failure the controller must have cleared both the open issue and the packet in
    // progress.
    QVERIFY(!FailureReportController::currentIssue());
    QVERIFY(!s.c().packetInProgress());
    // Each fault, including a dropped link, has to end with the connector disconnected.
    QTRY_COMPARE(s.c().pairingConnector()->connectorState(), RingConnector::Disconnected);

    if (fault == "duplicateSerial") {
        // The second device's slot is gone and the clock was never asked.
        QCOMPARE(devices.deviceCount(), 1);
        QCOMPARE(s.c().pairingDeviceRing(), nullptr);
        // No 24 request means the flow stopped before the clock exchange.
        QCOMPARE(s.w.responder.requestCount(24), 0);
    }
    if (fault == "bonded") {
        // The choice never reached the connector.
        QCOMPARE(s.w.responder.requests().size(), 0);
        // With zero requests and zero PIN prompts, the bonded case was refused before any
        // connection or bonding.
        QCOMPARE(s.pinPrompts, 0);
    }
}

void TestPairingSetup::retryReconnectsToTheSameRingWithoutUpdateCheck()
{
    SetupWorld s;
    s.ring->setSetUp(false);
    QVERIFY(s.reachScan());
    s.w.responder.state().imageFailure = QStringLiteral("Finger moved");
    QVERIFY(s.touch());
    QTRY_COMPARE(s.dialogs.size(), 1);
    QTRY_COMPARE(s.c().pairingConnector()->connectorState(), RingConnector::Disconnected);
    // The flow remembers the ring it tried, and the retry below must connect to that same address.
    const std::optional<vaxon::Address> target = s.c().pairingTargetAddress();
    QVERIFY(target);
    QCOMPARE(target->address(), s.ringId);

    // The log is cleared so the counts below cover only the retry.
    m_log->clear();
    s.c().retryPairing();
    QVERIFY(s.c().skipFwUpdate());
    QCOMPARE(s.c().screenId(), Flow::ConnectingRingScreenXJ3);
    // The connecting page starts the connection when it becomes active.
    s.c().connectForPairingXJ3();
    QVERIFY(s.waitForState(Flow::RingVerifyComplete));
    QCOMPARE(s.c().connectionAddress()->address(), s.ringId);
    // Exactly one line each shows the update check was skipped once and the address was logged for
    // a single connection.
    QCOMPARE(linesWith("First-time setup deferred update check is disabled because skipFwUpdate is already true"), 1);
    QCOMPARE(linesWith("Ring address is"), 1);
}

// An error dialog over the connecting page: its "Try again" connects again,
// although the page it asks for is the one already shown.
void TestPairingSetup::tryAgainOverTheConnectingPageConnectsAgain()
{
    SetupWorld s;
    // The registry's only slot holds another paired ring: no slot is free for
    // this one, so its pairing fails at the end with a dialog.
    DeviceManager &devices = *s.w.deviceManager;
    // The slot holding a paired ring with its own address is made active, and the app is marked
    // paired.
    QVERIFY(s.addPairedRing(QStringLiteral("First"), QStringLiteral("R-first"), 0xC0FE000000BBull));
    devices.setActiveDeviceIndex(0);
    s.w.app->setPairState(App::Paired);

    QVERIFY(s.chooseRing(false));
    QTRY_COMPARE_WITH_TIMEOUT(s.dialogs.size(), 1, 15000);
    QCOMPARE(s.dialogs.first().title, QStringLiteral("Pairing failed"));
    QCOMPARE(s.c().screenId(), Flow::ConnectingRingScreenXJ3);
    QTRY_COMPARE(s.c().pairingConnector()->connectorState(), RingConnector::Disconnected);
    // The request count at the failure; the checks below use it to tell whether the retry has
    // already reached the ring.
    const int requests = s.w.responder.requests().size();

    // A stranger's ring waits in pairing mode nearby meanwhile.
    vaxon::sim::RingProtocolResponder strangerSide;
    auto *stranger = s.w.radio.addDevice<vaxon::sim::VirtualRing>(QStringLiteral("XJ3-0009"), 0xC0FE00000009ull);
    vaxon::sim::VirtualGattServer *strangerServer = vaxon::sim::attachRingProtocol(*stranger, strangerSide);
    // The stranger advertises from its own address and answers through its own responder, so any
    // contact with it shows up there.
    stranger->doubleTap();

    s.c().retryPairing(); // "Try again" on the dialog
    QCOMPARE(s.c().screenId(), Flow::ConnectingRingScreenXJ3);
    // The retry starts a new connection at once, even though the connecting page it returns to was
    // already shown.
    QVERIFY(s.c().pairingConnector()->connectorState() != RingConnector::Disconnected);
    // The retried search looks for the ring being set up, not for the paired
    // one: it finds the ring, which left pairing mode once the system bonded
    // with it, and asks for the double tap; then it reaches the ring again.
    // The paired ring's record keeps its address.
    const vaxon::Address ringAddress(s.ring->name(), QBluetoothDeviceInfo(s.ring->bluetoothAddress(), s.ring->name(), 0));
    // The search must settle on the ring being set up. No new request reaches it until the double
    // tap below.
    QTRY_VERIFY_WITH_TIMEOUT(s.c().pairingConnector()->lastAdvertisement().getAddress().isSameAddress(ringAddress),
                             15000);
    QCOMPARE(s.w.responder.requests().size(), requests);
    s.ring->doubleTap();
    QTRY_VERIFY_WITH_TIMEOUT(s.w.responder.requests().size() > requests, 15000);
    QCOMPARE(s.c().connectionAddress()->address(), s.ringId);
    // The first ring's stored address must be unchanged by the retry.
    QVERIFY(devices.deviceAt(0)->bondAddress().isSameAddress(
        vaxon::Address(QStringLiteral("First"), QBluetoothDeviceInfo(QBluetoothAddress(0xC0FE000000BBull),
                                                                     QStringLiteral("First"), 0))));
    // The stranger's server was never connected to and its responder recorded nothing.
    QCOMPARE(strangerServer->connectionCount(), 0);
    QVERIFY(strangerSide.requests().isEmpty());
}

void TestPairingSetup::secondDevicePairsIntoSlotOneAndBecomesActive()
{
    SetupWorld s;
    s.ring->setSetUp(false);
    DeviceManager &devices = *s.w.deviceManager;
    QVERIFY(s.addPairedRing(QStringLiteral("First"), QStringLiteral("R-first"), 0xC0FE000000BBull));
    devices.setActiveDeviceIndex(0);

    // Cancelling a second device's flow while it connects removes its slot.
    s.c().beginFlowForSecondDevice();
    QVERIFY(s.chooseRing(true));
    // The slot for the second device exists from the ring's choice until the cancel below.
    QCOMPARE(devices.deviceCount(), 2);
    s.c().cancelConnectingScreen();
    QCOMPARE(devices.deviceCount(), 1);
    QCOMPARE(s.c().pairingDeviceRing(), nullptr);

    // Again, to the end.
    s.c().beginFlowForSecondDevice();
    QSignalSpy paired(s.w.controller.get(), &Flow::pairingComplete);
    QSignalSpy last(s.w.controller.get(), &Flow::lastFingerprintScanned);
    // One image is enough, so a single touch ends the enrolment before the commit.
    s.w.responder.state().samplesRequired = 1;
    QVERIFY(s.reachScan());
    QVERIFY(s.touch());
    QTRY_COMPARE(last.size(), 1);
    s.c().startSecureElementCommit();
    // The one pending step is the commit-to-pair delay. Running it completes the pairing.
    QTRY_COMPARE(s.c().dispatcher().pendingCount(), std::size_t(1));
    runDelayedSteps(s.c());
    QCOMPARE(paired.size(), 1);
    QCOMPARE(devices.deviceCount(), 2);
    // The new ring sits in slot 1 and becomes the active device, while slot 0 keeps the first
    // ring.
    QCOMPARE(devices.activeDeviceIndex(), 1);
    QCOMPARE(devices.deviceAt(1)->serialNumber(), s.ring->serialNumber());
    QVERIFY(devices.deviceAt(1)->isPaired());
    QCOMPARE(devices.deviceAt(0)->serialNumber(), QStringLiteral("R-first"));
    QCOMPARE(s.c().pairingDeviceRing(), nullptr);
}

void TestPairingSetup::progressStaysInRangeForFewImages_data()
{
    // The stages shown for each image the ring accepts before its last one.
    QTest::addColumn<int>("images");
    QTest::addColumn<QList<int>>("stages");
    // For 25 images only the first ten stages are checked. The test returns before the last image
    // because 10 is less than 24.
    QTest::newRow("25 images, first ten") << 25 << QList<int>{1, 1, 1, 1, 1, 2, 2, 2, 2, 2};
    QTest::newRow("3 images") << 3 << QList<int>{5, 5};
    // With one image there is no intermediate stage: the first touch is the last one.
    QTest::newRow("1 image") << 1 << QList<int>{};
    QTest::newRow("7 images") << 7 << QList<int>{5, 5, 5, 5, 5, 5};
    QTest::newRow("10 images") << 10 << QList<int>{2, 2, 2, 2, 2, 5, 5, 5, 5};
}

void TestPairingSetup::progressStaysInRangeForFewImages()
{
    QFETCH(int, images);
    QFETCH(QList<int>, stages);
    SetupWorld s;
    s.ring->setSetUp(false);
    // A verified new ring that takes that many images: the flow's count
    // follows it, the enrolment runs on the live link.
    s.w.responder.state().samplesRequired = images;
    QVERIFY(s.chooseRing(true));
    QVERIFY(s.waitForState(Flow::RingVerifyComplete));
    // Calling this by hand sets the controller's maximum to the row's image count, which is
    // checked just below.
    s.c().ringVerificationCompleteForNewSet(uint32_t(images));
    QCOMPARE(s.c().maxFingerprintNum(), images);
    s.c().enterFingerSelection();
    s.c().fingerAndHandSelected(vaxon::Ring::RightHand, vaxon::Ring::IndexFinger);
    s.c().startFpScanExecute();
    QCOMPARE(s.c().flowState(), Flow::FpScanNext);
    QSignalSpy next(s.w.controller.get(), &Flow::fingerScanNext);
    QSignalSpy last(s.w.controller.get(), &Flow::lastFingerprintScanned);
    QList<int> seen;
    // The loop feeds exactly the row's intermediate images, and the bar must stay within 0..1
    // after each one.
    for (int image = 1; image <= stages.size(); ++image) {
        QVERIFY(s.touch());
        QTRY_COMPARE(next.size(), image);
        seen << s.c().fingerprintScanProgress();
        QVERIFY(s.c().fingerprintScanBarProgress() >= 0.0f && s.c().fingerprintScanBarProgress() <= 1.0f);
    }
    QCOMPARE(seen, stages);
    // The enrolment is finished only when the row lists every intermediate image, that is images -
    // 1 stages. For 10 images, 9 stages continue here; for 25, the ten listed stages return early.
    if (stages.size() < images - 1)
        return;
    // The last image completes the enrolment at the last stage.
    QVERIFY(s.touch());
    QTRY_COMPARE(last.size(), 1);
    // Whatever the image count, completion lands on stage 5 with a full bar.
    QCOMPARE(s.c().fingerprintScanProgress(), 5);
    QCOMPARE(s.c().fingerprintScanBarProgress(), 1.0f);
    QVERIFY(s.dialogs.isEmpty());
}

void TestPairingSetup::handAndFingerOutsideTheirValuesAreRefused()
{
    // No ring is connected here. The pair-new-ring flag and verification are set by hand so the
    // finger page can be reached directly.
    PairingWorld w;
    Flow &c = *w.controller;
    c.setPairNewRing(true);
    c.ringVerificationCompleteForNewSet(25);
    c.enterFingerSelection();
    // Each invalid pair leaves the flow on finger selection, with neither hand nor finger recorded
    // on the ring.
    for (const auto &[hand, finger] : QList<QPair<int, int>>{{3, 1}, {-1, 1}, {1, 6}, {1, -2}}) {
        c.fingerAndHandSelected(hand, finger);
        QCOMPARE(c.flowState(), Flow::SelectFinger);
        QCOMPARE(w.ring->hand(), vaxon::Ring::UnselectedHand);
        QCOMPARE(w.ring->finger(), vaxon::Ring::UnselectedFinger);
    }
    c.fingerAndHandSelected(vaxon::Ring::LeftHand, vaxon::Ring::ThumbFinger);
    // A valid pair moves the flow to FpScan. FpScanNext would come only from startFpScanExecute,
    // which is not called here.
    QCOMPARE(c.flowState(), Flow::FpScan);
    QCOMPARE(w.ring->finger(), vaxon::Ring::ThumbFinger);
}

void TestPairingSetup::answerAfterTheControllerIsGoneIsRefused()
{
    std::shared_ptr<SetupResponseHandlerProxy> proxy;
    {
        PairingWorld w;
        // The proxy outlives the world: when the block ends the controller is destroyed and the
        // proxy is left pointing at nothing.
        proxy = std::make_shared<SetupResponseHandlerProxy>(w.controller.get());
    }
    // A commit answer that arrives late: the handler's call fails with
    // "Class expired" and touches nothing.
    unifiedProtocol_Response response{};
    response.packageId = commonDataTypes_PackageId_SETUP;
    response.which_member = unifiedProtocol_Response_setupCommands_tag;
    response.member.setupCommands.procId = 6;
    // The buffer is sized to nanopb's largest encoded response, and only the bytes_written prefix
    // is passed to the handler.
    QByteArray bytes(unifiedProtocol_Response_size, '\0');
    pb_ostream_t stream = pb_ostream_from_buffer(reinterpret_cast<pb_byte_t *>(bytes.data()), std::size_t(bytes.size()));
    QVERIFY(pb_encode(&stream, unifiedProtocol_Response_fields, &response));
    const std::vector<uint8_t> encoded(bytes.begin(), bytes.begin() + qsizetype(stream.bytes_written));
    dravik::protocol::SetupResponseHandler handler(proxy);
    // The handler has to throw a runtime_error instead of acting on a controller that no longer
    // exists.
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, handler.handle(encoded));
    QVERIFY(linesWith("Class expired") >= 1);
}

void TestPairingSetup::protectedSetUpRefusedTwiceGivesTwoDialogsAndOneReport()
{
    LocalWebServices server;
    // A start() result of 0 counts as failure, and the case stops there.
    QVERIFY(server.start() != 0);
    // The service variable and the account store both point at the local server, so authorisation
    // calls go there.
    qputenv(Settings::PopsServiceVariable, server.baseUrl().toUtf8());
    PopsService pops(server);
    DashboardPropertyProvider::useInstance(std::make_shared<TestAccountStore>(server.baseUrl()));

    {
        SetupWorld s;
        s.ring->setSetUp(false);
        // The ring's begin set-up waits for the protected-operations service,
        // which refuses it twice.
        RingProtectedOperations ringSide(s.ring->name());
        ringSide.install(s.w.responder.state());
        s.w.responder.state().protectedPackages = {commonDataTypes_PackageId_SETUP};
        // The injected fault makes the authorise path refuse. The case expects it to be hit twice.
        server.injectFault({ServiceFault::Error, PopsService::AuthorizePath, 403, 0, 2, QByteArray("{}")});
        QSignalSpy popsDialogs(s.w.controller.get(), &Flow::showPopsFailureDialog);

        QVERIFY(s.chooseRing(true));
        QTRY_COMPARE_WITH_TIMEOUT(popsDialogs.size(), 1, 15000);
        QCOMPARE(popsDialogs.first().at(0).toString(), QStringLiteral("Error"));
        QCOMPARE(popsDialogs.first().at(1).toString(), QStringLiteral("There was a network failure. Try again later."));
        // The flow waits; the failure is reported once.
        QCOMPARE(s.c().flowState(), Flow::SendSetupRequest);
        QCOMPARE(s.queued().size(), 1);
        const FailureObject report = s.queued().first();
        // The report must name the refusal and classify it as an authorisation denial rather than
        // a network failure.
        QVERIFY(report.keyValues.value(QStringLiteral("ErrorObject")).contains(QLatin1String(": ActionRefused")));
        QVERIFY((report.description.toUtf8() + report.logDetail)
                    .contains("[POPS] Classification: authorization denial (not a network failure)."));

        // "OK", then the user tries again: refused again, shown again, not
        // reported again.
        s.c().acknowledgePopsFailure();
        QCOMPARE(s.c().flowState(), Flow::Nothing);
        QTRY_COMPARE(s.c().pairingConnector()->connectorState(), RingConnector::Disconnected);
        QVERIFY(s.chooseRing(true));
        QTRY_COMPARE_WITH_TIMEOUT(popsDialogs.size(), 2, 15000);
        // The second refusal shows a second dialog but adds no report. The suppression is logged
        // exactly once.
        QCOMPARE(s.queued().size(), 1);
        QCOMPARE(linesWith("[POPS] Suppressing duplicate issue report"), 1);
        QCOMPARE(server.requestsTo(PopsService::AuthorizePath).size(), 2);
        // No protected-operations request reached the ring, since authorisation never succeeded.
        QCOMPARE(s.w.responder.requestCount(commonDataTypes_PackageId_PROTECTED_OPERATIONS), 0);
    }
    // Cleanup runs after the world's block has ended, so other cases in the binary see neither the
    // account store nor the server variable.
    DashboardPropertyProvider::useInstance(nullptr);
    qunsetenv(Settings::PopsServiceVariable);
}

VAXON_PAIRING_TEST_MAIN(TestPairingSetup)
#include "tst_pairingsetup.moc"
