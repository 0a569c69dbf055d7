// The ring device model: its properties and setters, the texts for the
// pages, the start-up pairing check, unpairing, and the Device Information
// strings and connection state that reach it over the virtual ring.

#include "devicestest.h"
#include "idlelinks.h"
#include "ringworld.h"

#include "deviceInfo.pb.h"
#include "logcapture.h"
#include "services/localwebservices.h"
#include "services/releaseservice.h"
#include "settings.h"
#include "components/firmwarecache.h"
#include "webservice/releaserequesters.h"

#include <QSignalSpy>

#include <spdlog/spdlog.h>

using namespace devicestest;
using vaxon::Ring;

// Checks the Ring model against the in-process store, idle scanner and channel, and a logger that
// captures every message. Each test builds its own Ring from the shared App, scanner and channel
// members. init wipes the store and the captured log before every test and data row, so stored-key
// lists and log-line counts start from nothing. Data-driven tests pair a _data function with
// columns fetched by name. The asynchronous cases use the virtual link in RingWorld or a local web
// service, and wait with 30-second QTRY timeouts.
class TestRingModel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void freshRingDefaults();
    void handAndFingerShareOneSignal();
    void settersThatSaveAndThoseThatDoNot();
    void textsForThePages_data();
    void textsForThePages();
    void startUpCheck_data();
    void startUpCheck();
    void unpairClearsItsOwnScope_data();
    void unpairClearsItsOwnScope();
    void clearTransientDataKeepsGenerationVersionsAndBattery();
    void clearUnpairedDataSparesAPairedRing();
    void knownSetupSeedIsConsumedOnce();
    void deviceInfoAnswerFillsRevisionsAndMac();
    void linkReportsReachTheRing();
    void firmwareRevisionPrefetchesMetadata_data();
    void firmwareRevisionPrefetchesMetadata();

private:
    // m_app is built from m_screenSaver, so this member must stay declared above m_app: members
    // are initialised in declaration order.
    AppScreenSaver m_screenSaver{std::make_unique<RecordingKeepAwake>()};
    App m_app{m_screenSaver};
    IdleScanner m_scanner;
    IdleChannel m_channel;
    // Shared with the default spdlog logger as its sink, so the test reads back everything the
    // ring code logs.
    std::shared_ptr<LogCapture> m_log;
};

namespace {

// Counts captured messages that contain fragment anywhere. Each message adds at most one, even if
// the fragment occurs in it twice, which is what the exactly-once assertions rely on.
int countLines(LogCapture &log, const std::string &fragment)
{
    int n = 0;
    for (const auto &text : log.texts())
        n += text.find(fragment) != std::string::npos ? 1 : 0;
    return n;
}

// Builds the same address on every call, with the name matching the device-info name. Tests can
// therefore compare a stored or loaded bond address to a fresh call with QCOMPARE.
vaxon::Address someAddress()
{
    return vaxon::Address(QStringLiteral("XJ3-0001"),
                          QBluetoothDeviceInfo(QBluetoothAddress(QStringLiteral("C0:FE:00:00:00:01")),
                                               QStringLiteral("XJ3-0001"), 0));
}

} // namespace

// Runs once for the whole class. Setting the default logger sends all later spdlog output to
// m_log. The trace level keeps debug and trace lines too, so their counts are not filtered away.
void TestRingModel::initTestCase()
{
    m_log = std::make_shared<LogCapture>();
    auto logger = std::make_shared<spdlog::logger>("test", m_log);
    logger->set_level(spdlog::level::trace);
    spdlog::set_default_logger(logger);
}

// Runs before every test function and every data row.
void TestRingModel::init()
{
    clearStore();
    m_log->clear();
}

void TestRingModel::freshRingDefaults()
{
    Ring ring(m_app, m_scanner, m_channel);
    QCOMPARE(ring.serialNumber(), QStringLiteral("UNPAIRED"));
    QCOMPARE(ring.xjVersion(), 3);
    QVERIFY(!ring.isPaired());
    QCOMPARE(ring.hand(), Ring::UnselectedHand);
    QCOMPARE(ring.finger(), Ring::UnselectedFinger);
    QVERIFY(ring.lastBondConnectionAt().isNull());
    QCOMPARE(ring.deviceIndex(), 0);
    QCOMPARE(ring.bondAddress(), vaxon::Address());
    // The battery is a QObject child of the ring, so it is deleted with it, and the "battery"
    // property returns the same pointer.
    QCOMPARE(ring.battery()->parent(), &ring);
    QCOMPARE(ring.property("battery").value<vaxon::Battery *>(), ring.battery());
    QCOMPARE(countLines(*m_log, "Creating Ring with device index 0"), 1);
    // Only index 1 is checked here. Index 0 uses the bare "ring." prefix, as the stored keys in
    // the other tests show.
    QCOMPARE(Ring(m_app, m_scanner, m_channel, 1).storageScope(), QStringLiteral("ring.1"));
}

// Both hand and finger report through handChanged. Writing the same finger twice emits once,
// because only a real change emits, and changing the hand afterwards leaves the finger as it was.
void TestRingModel::handAndFingerShareOneSignal()
{
    Ring ring(m_app, m_scanner, m_channel);
    QSignalSpy hand(&ring, &Ring::handChanged);
    // setProperty returns true only when "finger" is a writable declared property and the write
    // went through the meta-object.
    QVERIFY(ring.setProperty("finger", Ring::IndexFinger));
    QVERIFY(ring.setProperty("finger", Ring::IndexFinger));
    QCOMPARE(hand.count(), 1);
    ring.setHand(Ring::LeftHand);
    QCOMPARE(hand.count(), 2);
    QCOMPARE(ring.finger(), Ring::IndexFinger);
}

void TestRingModel::settersThatSaveAndThoseThatDoNot()
{
    Ring ring(m_app, m_scanner, m_channel);
    // Saves once and then wipes the store and the log, so the keys and log lines checked below
    // come only from the setters that follow.
    ring.savePairedState();
    clearStore();
    m_log->clear();
    // The sync timer is found by its object name. Whether it is active tells the test whether a
    // save has been scheduled.
    auto *timer = ring.findChild<QTimer *>(Ring::PropertySyncTimerName);
    QVERIFY(timer);

    QSignalSpy name(&ring, &Ring::nameChanged);
    ring.setName(QStringLiteral("XJ3-0001"));
    ring.setHand(Ring::RightHand);
    ring.setXjVersion(4);
    ring.setFirmwareVersion(QStringLiteral("1.2.3"));
    QCOMPARE(ring.name(), QStringLiteral("XJ3-0001"));
    // The setters above store their values without emitting nameChanged and without starting the
    // timer. Their values only reach the store with a later save.
    QCOMPARE(name.count(), 0);
    QVERIFY(!timer->isActive());

    QSignalSpy pairingTs(&ring, &Ring::pairingTsChanged);
    ring.setPairingTs(QStringLiteral("2026-12-13T10:00:00Z"));
    ring.setPairingTs(QStringLiteral("2026-12-13T10:00:00Z"));
    // Repeating the same timestamp emits once. The first call is also the one that arms the save
    // timer.
    QCOMPARE(pairingTs.count(), 1);
    QVERIFY(timer->isActive());
    ring.setBondAddress(someAddress());
    // Setting a bond address also stamps lastBondConnectionAt, which was null on a fresh ring.
    QVERIFY(ring.lastBondConnectionAt().isValid());
    QTRY_VERIFY_WITH_TIMEOUT(!storedKeys().isEmpty(), 30000);
    // One write for the burst, with what the silent setters left behind.
    QCOMPARE(countLines(*m_log, "Save persistent ring state for device index 0"), 1);
    // The address is kept under its own key, apart from the rest of the state.
    QCOMPARE(storedKeys(), (QStringList{"ring.deviceaddress.cbor", "ring.state.cbor"}));
    Ring loaded(m_app, m_scanner, m_channel);
    // Loading into a second ring shows that the single timed write also carried the name, hand,
    // generation and version set silently before it.
    QVERIFY(store()->loadCBor(QStringLiteral("ring.state.cbor"), loaded));
    QCOMPARE(loaded.name(), QStringLiteral("XJ3-0001"));
    QCOMPARE(loaded.hand(), Ring::RightHand);
    QCOMPARE(loaded.xjVersion(), 4);
    QCOMPARE(loaded.firmwareVersion(), QStringLiteral("1.2.3"));
    QCOMPARE(loaded.bondAddress(), someAddress());
}

void TestRingModel::textsForThePages_data()
{
    QTest::addColumn<int>("hand");
    QTest::addColumn<int>("finger");
    QTest::addColumn<QString>("scan");
    QTest::addColumn<QString>("scanFts");
    // Hand 1 and finger 5 give "Left Thumb". The text for full-text search is lower case and adds
    // the words "hand" and "finger".
    QTest::newRow("left thumb") << 1 << 5 << "Left Thumb" << "left hand thumb finger";
    QTest::newRow("right middle") << 2 << 3 << "Right Middle" << "right hand middle finger";
    QTest::newRow("unselected") << 0 << 0 << "Unselected Unselected" << "unselected hand unselected finger";
    // Integers with no matching enum value fall back to the same texts as 0.
    QTest::newRow("out of range") << 7 << 9 << "Unselected Unselected" << "unselected hand unselected finger";
}

void TestRingModel::textsForThePages()
{
    QFETCH(int, hand);
    QFETCH(int, finger);
    QFETCH(QString, scan);
    QFETCH(QString, scanFts);
    Ring ring(m_app, m_scanner, m_channel);
    // The casts are unchecked, so out-of-range integers reach the text functions unchanged.
    ring.setHand(Ring::HandId(hand));
    ring.setFinger(Ring::FingerId(finger));
    QCOMPARE(ring.scanFingerName(), scan);
    QCOMPARE(ring.scanFingerNameForFts(), scanFts);
}

void TestRingModel::startUpCheck_data()
{
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<bool>("paired");
    QTest::addColumn<QString>("logLine");
    QTest::addColumn<QStringList>("keysAfter");

    // The test body reads a prefix on a key as an instruction: "empty:" writes a default Address
    // and "garbage:" writes bytes that do not decode.
    const QString addressOnly = QStringLiteral("ring.deviceaddress.cbor");
    QTest::newRow("address") << QStringList{addressOnly} << true << "Application is paired. Key is present"
                             << QStringList{addressOnly};
    // The legacy state key alone, or a second device's address alone, still counts as paired. The
    // log line names the source that decided it.
    QTest::newRow("legacy state only")
        << QStringList{"ring.state"} << true << "(state=true, legacy=true, secondDevice=false)"
        << QStringList{"ring.state"};
    QTest::newRow("second device address only")
        << QStringList{"ring.1.deviceaddress.cbor"} << true << "(state=false, legacy=false, secondDevice=true)"
        << QStringList{"ring.1.deviceaddress.cbor"};
    // An empty stored address counts as no address, and the check deletes the key, which is why
    // keysAfter is empty.
    QTest::newRow("empty address counts as missing")
        << QStringList{"empty:ring.deviceaddress.cbor"} << false << "Application is not paired" << QStringList{};
    QTest::newRow("nothing") << QStringList{} << false << "Application is not paired" << QStringList{};
    // An unreadable address key is left in place. The state record alone is enough to report
    // paired.
    QTest::newRow("unreadable address, state present")
        << QStringList{"garbage:ring.deviceaddress.cbor", "ring.state.cbor"} << true
        << "(state=true, legacy=false, secondDevice=false)"
        << QStringList{"ring.deviceaddress.cbor", "ring.state.cbor"};
}

void TestRingModel::startUpCheck()
{
    QFETCH(QStringList, keys);
    QFETCH(bool, paired);
    QFETCH(QString, logLine);
    QFETCH(QStringList, keysAfter);
    // mid(6) and mid(8) strip "empty:" and "garbage:", which are 6 and 8 characters long. Every
    // key without "deviceaddress.cbor" in its name gets placeholder bytes, since only its presence
    // matters.
    for (const QString &entry : keys) {
        if (entry.startsWith(QLatin1String("empty:")))
            store()->saveCBor(entry.mid(6), vaxon::Address());
        else if (entry.startsWith(QLatin1String("garbage:")))
            store()->saveSettings(entry.mid(8), QByteArray("\xff\x01", 2));
        else if (entry.endsWith(QLatin1String("deviceaddress.cbor")))
            store()->saveCBor(entry, someAddress());
        else
            store()->saveSettings(entry, QByteArray("state"));
    }
    // The check is static and runs without any Ring. It reads only what the loop above wrote.
    QCOMPARE(Ring::intializeStoreAndCheckIfPaired(), paired);
    QCOMPARE(countLines(*m_log, logLine.toStdString()), 1);
    QCOMPARE(storedKeys(), keysAfter);
}

void TestRingModel::unpairClearsItsOwnScope_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QStringList>("left");
    // Slot 0 removes its two keys and also the legacy "ring.state" key. Slot 1 removes only the
    // keys under "ring.1.".
    QTest::newRow("slot 0 with its legacy key") << 0 << QStringList{"ring.1.deviceaddress.cbor", "ring.1.state.cbor"};
    QTest::newRow("slot 1") << 1 << QStringList{"ring.deviceaddress.cbor", "ring.state", "ring.state.cbor"};
}

void TestRingModel::unpairClearsItsOwnScope()
{
    QFETCH(int, index);
    QFETCH(QStringList, left);
    // Seeds both slots and the legacy key with placeholder bytes, so each row can show which keys
    // unpairing removes.
    for (const char *key : {"ring.deviceaddress.cbor", "ring.state.cbor", "ring.state", "ring.1.deviceaddress.cbor",
                            "ring.1.state.cbor"})
        store()->saveSettings(QString::fromLatin1(key), QByteArray("x"));
    // The advertisement cache singleton exists only for this test and is destroyed at its end, so
    // no instance carries over to later tests.
    AdvertisementCache::createInstance();
    AdvertisementCache::instance()->setPairedDeviceName(QStringLiteral("XJ3-0001"));
    Ring ring(m_app, m_scanner, m_channel, index);
    ring.setPairedFromStorage();
    ring.setName(QStringLiteral("XJ3-0001"));
    QSignalSpy paired(&ring, &Ring::isPairedChanged);
    QSignalSpy name(&ring, &Ring::nameChanged);
    ring.unpairThisRing();
    QCOMPARE(storedKeys(), left);
    QVERIFY(!ring.isPaired());
    // Unpairing emits isPairedChanged and nameChanged exactly once each.
    QCOMPARE(paired.count(), 1);
    QCOMPARE(name.count(), 1);
    QVERIFY(ring.name().isEmpty());
    AdvertisementCache::destroyInstance();
}

void TestRingModel::clearTransientDataKeepsGenerationVersionsAndBattery()
{
    Ring ring(m_app, m_scanner, m_channel);
    QProperty<int> source(4);
    // The generation is bound to a property rather than set directly, so the test can see whether
    // clearing drops the binding.
    ring.bindableXjVersion().setBinding([&] { return source.value(); });
    ring.setBootloaderVersion(QStringLiteral("1.0.0"));
    ring.setFirmwareVersion(QStringLiteral("2.0.0"));
    ring.setFidoVersion(QStringLiteral("2.9"));
    ring.setHand(Ring::LeftHand);
    ring.bluetooth()->setMacAddress(QStringLiteral("AABBCCDDEEFF"));
    ring.setBondAddress(someAddress());
    // A forced battery update gives the battery a level to compare after clearing.
    ring.battery()->forceUpdate(Advertisement(Advertisement::Type::RegisteredBattery, someAddress(),
                                              QByteArray::fromHex("3D0803550000")));
    const int level = ring.battery()->level();
    const QStringList versions{ring.bootloaderVersion(), ring.firmwareVersion(), ring.fidoVersion()};
    // Armed here to show that clearing disarms it: the consume call at the end returns false.
    ring.armKnownSetupSeedForNextUnifiedUpdate(true);

    QSignalSpy serial(&ring, &Ring::serialNumberChanged);
    QSignalSpy hand(&ring, &Ring::handChanged);
    ring.clearTransientData();
    // Clearing resets the serial number, hand, MAC address and bond address. The last bond
    // connection time, the generation, the three version strings and the battery level survive.
    QCOMPARE(serial.count(), 1);
    QCOMPARE(hand.count(), 1);
    QCOMPARE(ring.hand(), Ring::UnselectedHand);
    QVERIFY(ring.bluetooth()->macAddress().isEmpty());
    QCOMPARE(ring.bondAddress(), vaxon::Address());
    QVERIFY(ring.lastBondConnectionAt().isValid());
    QCOMPARE(ring.xjVersion(), 4);
    source = 2; // the binding is gone
    QCOMPARE(ring.xjVersion(), 4);
    QCOMPARE((QStringList{ring.bootloaderVersion(), ring.firmwareVersion(), ring.fidoVersion()}), versions);
    QCOMPARE(ring.battery()->level(), level);
    QVERIFY(!ring.consumeKnownSetupSeedForNextUnifiedUpdate());
}

void TestRingModel::clearUnpairedDataSparesAPairedRing()
{
    Ring ring(m_app, m_scanner, m_channel);
    ring.setName(QStringLiteral("kept"));
    ring.setPairedFromStorage();
    // On a paired ring this call keeps the name. After clearPairedData the same call wipes the
    // name set again.
    ring.clearUnpairedData();
    QCOMPARE(ring.name(), QStringLiteral("kept"));
    ring.clearPairedData();
    QVERIFY(ring.name().isEmpty());
    ring.setName(QStringLiteral("wiped"));
    ring.clearUnpairedData();
    QVERIFY(ring.name().isEmpty());
    // Only one of the two clearUnpairedData calls writes this line.
    QCOMPARE(countLines(*m_log, "Clear unpaired data requested"), 1);
}

void TestRingModel::knownSetupSeedIsConsumedOnce()
{
    Ring ring(m_app, m_scanner, m_channel);
    ring.armKnownSetupSeedForNextUnifiedUpdate(true);
    // Arming twice with the same value logs once. The armed flag is then consumed by the first
    // call and reads false afterwards.
    ring.armKnownSetupSeedForNextUnifiedUpdate(true);
    QCOMPARE(countLines(*m_log, "known setup seed armed for next unified update: true"), 1);
    QVERIFY(ring.consumeKnownSetupSeedForNextUnifiedUpdate());
    QVERIFY(!ring.consumeKnownSetupSeedForNextUnifiedUpdate());
}

void TestRingModel::deviceInfoAnswerFillsRevisionsAndMac()
{
    Ring ring(m_app, m_scanner, m_channel);
    // Starts from the zero initialiser, so any field not copied below is an empty string.
    deviceInfo_ResponseData info = deviceInfo_ResponseData_init_zero;
    // qstrncpy copies at most sizeof minus one characters and always terminates the copy.
    qstrncpy(info.hardwareRevision, "HW-7", sizeof(info.hardwareRevision));
    qstrncpy(info.fidoRevision, "2.1", sizeof(info.fidoRevision));
    qstrncpy(info.macAddress, "C0:FE:00:00:00:01", sizeof(info.macAddress));
    // A field that fills its whole buffer without a terminating NUL.
    memset(info.bootloaderVersion, '9', sizeof(info.bootloaderVersion));
    ring.updateFromDeviceInfo(info);
    QCOMPARE(ring.hardwareRevision(), QStringLiteral("HW-7"));
    QCOMPARE(ring.fidoRevision(), QStringLiteral("2.1"));
    // The MAC address is stored lower case without separators. formattedMacAddress puts it back in
    // upper case with colons.
    QCOMPARE(ring.bluetooth()->macAddress(), QStringLiteral("c0fe00000001"));
    QCOMPARE(ring.bluetooth()->formattedMacAddress(), QStringLiteral("C0:FE:00:00:00:01"));
    // The expected length equals the field's buffer size, so the conversion stops at the end of
    // the buffer when no NUL is found.
    QCOMPARE(ring.bootloaderVersion(), QString(21, QLatin1Char('9')));
}

void TestRingModel::linkReportsReachTheRing()
{
    RingWorld world;
    // The simulated server answers with these values once the link is up.
    world.server->serialNumber = "VX0042";
    world.server->firmwareRevision = "6.2.0";
    QSignalSpy serial(world.ring.get(), &Ring::serialNumberChanged);
    QSignalSpy firmware(world.ring.get(), &Ring::firmwareRevisionChanged);
    world.ring->setPairedFromStorage();
    QVERIFY(world.connect());
    // The serial arrives asynchronously after connecting. The firmware revision and the API
    // version are already in place by the time it does.
    QTRY_COMPARE_WITH_TIMEOUT(serial.count(), 1, 30000);
    QCOMPARE(world.ring->serialNumber(), QStringLiteral("VX0042"));
    QCOMPARE(firmware.count(), 1);
    QCOMPARE(world.ring->firmwareRevision(), QByteArray("6.2.0"));
    QVERIFY(!world.ring->apiVersion().isZero());
    QVERIFY(world.ring->battery()->connectionActive());
    // ">= 1" because the connected state may be logged more than once.
    QVERIFY(countLines(*m_log, "Connection state is Connected") >= 1);
    world.ring->disconnect(0);
    // Disconnecting is also asynchronous, so the battery's connection flag is polled until it
    // clears.
    QTRY_VERIFY_WITH_TIMEOUT(!world.ring->battery()->connectionActive(), 30000);
}

void TestRingModel::firmwareRevisionPrefetchesMetadata_data()
{
    QTest::addColumn<int>("generation");
    QTest::addColumn<QString>("model");
    // Generation 2 maps to model "1". Generations 3 and 4 both map to model "2".
    QTest::newRow("older ring") << 2 << "1";
    QTest::newRow("current ring") << 3 << "2";
    QTest::newRow("stick") << 4 << "2";
}

void TestRingModel::firmwareRevisionPrefetchesMetadata()
{
    QFETCH(int, generation);
    QFETCH(QString, model);
    vaxon::sim::LocalWebServices services;
    QVERIFY(services.start());
    vaxon::sim::ReleaseService releases(services);
    // A version per row: the client's cache would otherwise answer.
    const QString version = QStringLiteral("6.2.%1-rc1+x").arg(generation);
    releases.publish({7, version, model, QStringLiteral("notes"), QStringLiteral("6.0.0"), 3});
    // The release service URL comes from this environment variable. Its old value is kept and put
    // back at the end of the test.
    const QByteArray before = qgetenv(Settings::ReleaseServiceVariable);
    qputenv(Settings::ReleaseServiceVariable, services.baseUrl().toUtf8());

    // The cast assumes the singleton is the concrete implementation, which is the type that
    // exposes cache().
    auto *client = static_cast<ReleaseRequestersImpl *>(ReleaseRequesters::instance());
    Ring ring(m_app, m_scanner, m_channel);
    ring.setXjVersion(generation);
    // Sets an empty revision before the real one, so the second call is a change from empty.
    ring.setFirmwareRevision(QByteArray());
    ring.setFirmwareRevision(version.toUtf8());
    QTRY_COMPARE_WITH_TIMEOUT(services.requestsTo(QString::fromLatin1(vaxon::sim::ReleaseService::SearchPath)).size(), 1, 30000);
    const auto request = services.requestsTo(QString::fromLatin1(vaxon::sim::ReleaseService::SearchPath)).first();
    QCOMPARE(request.query.queryItemValue(QStringLiteral("model")), model);
    // FullyDecoded is used because the version holds "+", which would otherwise come back in
    // encoded form.
    QCOMPARE(request.query.queryItemValue(QStringLiteral("version"), QUrl::FullyDecoded), version);
    // The answer lands in the client's cache: asking again makes no request.
    QTRY_VERIFY_WITH_TIMEOUT(client->cache()->queryFirmwareMeta(vaxon::SemanticVersion(version.toUtf8()), model), 30000);
    std::optional<ReleaseRequesters::FirmwareMetaResult> answer;
    client->requestFirmwareMeta(vaxon::SemanticVersion(version.toUtf8()), model,
                                [&](ReleaseRequesters::FirmwareMetaResult r) { answer = r; }, 17);
    // Even with the answer cached, the callback runs later, never inside requestFirmwareMeta.
    QVERIFY(!answer);
    QTRY_VERIFY_WITH_TIMEOUT(answer, 30000);
    QCOMPARE(std::get<FirmwareMeta>(*answer).id(), 7);
    // The count of all requests is still one, so the second answer came from the cache.
    QCOMPARE(services.requests().size(), 1);
    qputenv(Settings::ReleaseServiceVariable, before);
}

VAXON_DEVICES_TEST_MAIN(TestRingModel)
#include "tst_ringmodel.moc"
