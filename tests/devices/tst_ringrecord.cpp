// The persisted record of a ring: every stored member survives a restart,
// the stored bytes are plain CBOR that an independent decoder reads, and the
// reader's defaults, tables, correction and failures.

#include "devicestest.h"
#include "idlelinks.h"

#include "app.h"
#include "host/appscreensaver.h"
#include "host/recordingkeepawake.h"
#include "devicemanager.h"
#include "ring.h"
#include "storedjson.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <nlohmann/json.hpp>

using namespace devicestest;
using nlohmann::json;
using vaxon::Ring;

// Checks how a ring's persisted record is written and read back. pairFullRing fills every stored
// member through a DeviceManager and saves it. recordOf takes the JSON form the writer produces.
// load wraps a record, encodes it to CBOR with nlohmann::json, stores it under a test key and
// reads it back through the store, so hand-edited records can exercise the reader's defaults, name
// tables and failures. A restart is simulated by a second DeviceManager reading the same store,
// and an outside check pipes the stored blob through the sqlite3 and python3 programs.
class TestRingRecord : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void everyStoredFieldSurvivesARestart();
    void storedBytesDecodeIndependently();
    void valueForms_data();
    void valueForms();
    void missingOptionalMembersTakeTheirDefaults();
    void stickGenerationIsCorrected_data();
    void stickGenerationIsCorrected();
    void failedReadKeepsTheFieldsBeforeIt();
    void bondAddressKeyFollowsTheBondAddress();
    void unpairedRingSavesNothing();

private:
    Ring &pairFullRing(DeviceManager &manager);
    json recordOf(const Ring &ring) const;
    bool load(const json &record, Ring &ring);

    // Must stay above m_app, which is built from it during member initialisation.
    AppScreenSaver m_screenSaver{std::make_unique<RecordingKeepAwake>()};
    App m_app{m_screenSaver};
    IdleScanner m_scanner;
    IdleChannel m_channel;
};

namespace {

// Gives the bond address non-empty device info: manufacturer data, one service UUID and the
// low-energy core configuration. The test can then check that the manufacturer data survives
// storage.
QBluetoothDeviceInfo bondInfo()
{
    QBluetoothDeviceInfo info(QBluetoothAddress(QStringLiteral("C0:FE:00:00:00:01")), QStringLiteral("XJ3-0001"),
                              0x1f00);
    info.setManufacturerData(0x083D, QByteArray::fromHex("3D0803550102"));
    info.setServiceUuids({QBluetoothUuid(QStringLiteral("{ad34b93b-4a63-4179-b109-af48bf101001}"))});
    info.setCoreConfigurations(QBluetoothDeviceInfo::LowEnergyCoreConfiguration);
    return info;
}

// The timestamp has a millisecond part, which the stored text keeps. The single discovered 16-bit
// service shows up in its expanded 128-bit form.
Advertisement batteryAdvertisement()
{
    Advertisement advertisement(Advertisement::Type::RegisteredBattery,
                                vaxon::Address(QStringLiteral("XJ3-0001"), bondInfo()),
                                QByteArray::fromHex("035507010203090029"));
    advertisement.setDiscoveredServices({QBluetoothUuid(quint16(0xFFFD))});
    advertisement.setTimestamp(QDateTime(QDate(2026, 12, 13), QTime(10, 30, 15, 250), Qt::UTC));
    return advertisement;
}

} // namespace

void TestRingRecord::init()
{
    clearStore();
}

// Sets every stored member before one savePairedState call. That call writes at once, as
// bondAddressKeyFollowsTheBondAddress shows by checking the keys straight after it.
Ring &TestRingRecord::pairFullRing(DeviceManager &manager)
{
    Ring &ring = *manager.addDevice();
    ring.setName(QString::fromUtf8("XJ3-R\xc3\xa9gis"));
    ring.setHand(Ring::LeftHand);
    ring.setFinger(Ring::IndexFinger);
    ring.setXjVersion(3);
    ring.setFirmwareRevision(QByteArray("6.2.0"));
    ring.setPairingTs(QStringLiteral("2026-12-13T10:00:00Z"));
    // Given with colons here, but stored and loaded lower case without them.
    ring.bluetooth()->setMacAddress(QStringLiteral("C0:FE:00:00:00:01"));
    ring.battery()->forceUpdate(batteryAdvertisement());
    ring.setBootloaderVersion(QStringLiteral("1.2.3"));
    ring.setFirmwareVersion(QStringLiteral("6.2.0"));
    ring.setFidoVersion(QStringLiteral("2.9"));
    ring.setBondAddress(vaxon::Address(QStringLiteral("XJ3-0001"), bondInfo()));
    ring.savePairedState();
    return ring;
}

// nlohmann::json keeps object keys sorted, so two records with equal members dump to the same
// text.
json TestRingRecord::recordOf(const Ring &ring) const
{
    json record;
    ring.do_to_json(record);
    return record;
}

bool TestRingRecord::load(const json &record, Ring &ring)
{
    // Wraps the record under "object", the top-level key the stored format uses. Without it the
    // reader would not find the members.
    json document{{"object", record}};
    const std::vector<std::uint8_t> bytes = json::to_cbor(document);
    store()->saveSettings(QStringLiteral("test.record.cbor"),
                          QByteArray(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size())));
    // Returns false when any member fails to read, and the ring keeps whatever was applied before
    // the failure.
    return store()->loadCBor(QStringLiteral("test.record.cbor"), ring);
}

void TestRingRecord::everyStoredFieldSurvivesARestart()
{
    // The first manager stays alive while the second reads the same store, just as a restart reads
    // what the earlier run saved.
    auto first = std::make_unique<DeviceManager>(m_app, m_scanner, m_channel);
    first->initializeFromStorage();
    Ring &saved = pairFullRing(*first);
    const json before = recordOf(saved);
    // Taken after saving, because setBondAddress stamped it while the ring was being filled.
    const QDateTime bondAt = saved.lastBondConnectionAt();

    DeviceManager second(m_app, m_scanner, m_channel);
    second.initializeFromStorage();
    QCOMPARE(second.deviceCount(), 1);
    Ring &loaded = *second.deviceAt(0);
    QVERIFY(loaded.isPaired());
    QCOMPARE(loaded.name(), saved.name());
    QCOMPARE(loaded.serialNumber(), saved.serialNumber());
    QCOMPARE(loaded.hand(), Ring::LeftHand);
    QCOMPARE(loaded.finger(), Ring::IndexFinger);
    QCOMPARE(loaded.xjVersion(), 3);
    QCOMPARE(loaded.firmwareRevision(), QByteArray("6.2.0"));
    QCOMPARE(loaded.pairingTs(), QStringLiteral("2026-12-13T10:00:00Z"));
    QCOMPARE(loaded.bluetooth()->macAddress(), QStringLiteral("c0fe00000001"));
    QCOMPARE(loaded.battery()->lastAdvertisement().type(), Advertisement::Type::RegisteredBattery);
    QCOMPARE(loaded.battery()->lastAdvertisement().timestamp(), batteryAdvertisement().timestamp());
    QCOMPARE(loaded.battery()->level(), saved.battery()->level());
    QCOMPARE(loaded.battery()->lastAdvertisement().discoveredServices(), batteryAdvertisement().discoveredServices());
    QCOMPARE(loaded.bootloaderVersion(), QStringLiteral("1.2.3"));
    QCOMPARE(loaded.firmwareVersion(), QStringLiteral("6.2.0"));
    QCOMPARE(loaded.fidoVersion(), QStringLiteral("2.9"));
    QCOMPARE(loaded.bondAddress(), saved.bondAddress());
    QCOMPARE(loaded.bondAddress().deviceInfo().manufacturerData(), bondInfo().manufacturerData());
    QCOMPARE(loaded.lastBondConnectionAt(), bondAt);
    // Every member, value for value, as the writer produces it.
    QCOMPARE(QString::fromStdString(recordOf(loaded).dump()), QString::fromStdString(before.dump()));
}

void TestRingRecord::storedBytesDecodeIndependently()
{
    DeviceManager manager(m_app, m_scanner, m_channel);
    manager.initializeFromStorage();
    pairFullRing(manager);

    // sqlite3 reads the blob out of appstate_v2.db; cbor2 decodes it.
    QVERIFY(store()->database.databaseName().endsWith(QLatin1String("appstate_v2.db")));
    QProcess sqlite;
    sqlite.start(QStringLiteral("sqlite3"), {store()->database.databaseName(),
                                             QStringLiteral("select hex(contents) from settings where id='ring.state.cbor'")});
    QVERIFY(sqlite.waitForFinished(30000));
    const QByteArray hex = sqlite.readAllStandardOutput().trimmed();
    QVERIFY(!hex.isEmpty());

    QProcess python;
    // The script decodes the blob with cbor2 rather than the application's reader and prints a
    // JSON summary of the shape it finds.
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral(R"(
import cbor2, json, sys
top = cbor2.loads(bytes.fromhex(sys.argv[1]))
r = top['object']
ad = r['m_battery']['m_lastAdvertisement']
print(json.dumps({
    'top': list(top.keys()),
    'members': list(r.keys()),
    'xj': r['m_xjVersion'],
    'mac': r['m_bluetooth']['m_macAddress'],
    'serial': r['m_serialNumber'],
    'firmwareRevision': r['m_firmwareRevision'].hex(),
    'name': r['m_name'],
    'hand': r['m_hand'],
    'finger': r['m_finger'],
    'adType': ad['m_type'],
    'adMembers': sorted(ad.keys()),
    'adMfg': ad['m_mfgData'].hex(),
    'adTime': ad['m_timeStamp'],
    'adServices': ad['m_discoveredServices'],
    'bondName': r['m_bondAddress']['m_name'],
    'bondMfg': [[e['key'], e['value'].hex()] for e in r['m_bondAddress']['m_deviceInfo']['manufacturerData']],
    'versions': [r['m_bootloaderVersion'], r['m_firmwareVersion'], r['m_fidoVersion']],
}))
)"),
                                                     QString::fromLatin1(hex)});
    QVERIFY(python.waitForFinished(30000));
    QCOMPARE(python.exitCode(), 0);
    const QJsonObject shape = QJsonDocument::fromJson(python.readAllStandardOutput()).object();
    QCOMPARE(shape.value("top").toVariant().toStringList(), QStringList{"object"});
    // All seventeen members, in the byte order that the encoder sorts them in.
    QCOMPARE(shape.value("members").toVariant().toStringList(),
             (QStringList{"m_battery", "m_bluetooth", "m_bondAddress", "m_bootloaderVersion", "m_fidoRevision",
                          "m_fidoVersion", "m_finger", "m_firmwareRevision", "m_firmwareVersion", "m_hand",
                          "m_hardwareRevision", "m_lastBondConnectionAt", "m_name", "m_pairingTs",
                          "m_serialNumber", "m_softwareRevision", "m_xjVersion"}));
    QCOMPARE(shape.value("xj").toInt(), 3);
    QCOMPARE(shape.value("mac").toString(), QStringLiteral("c0fe00000001"));
    // Empty, because pairFullRing never sets a serial number.
    QCOMPARE(shape.value("serial").toString(), QString());
    // The revision is stored as a CBOR byte string, not text, so the script renders it with
    // .hex().
    QCOMPARE(shape.value("firmwareRevision").toString(), QStringLiteral("362e322e30"));
    QCOMPARE(shape.value("name").toString(), QString::fromUtf8("XJ3-R\xc3\xa9gis"));
    // Enums are stored by their enumerator names as text, not as numbers.
    QCOMPARE(shape.value("hand").toString(), QStringLiteral("LeftHand"));
    QCOMPARE(shape.value("finger").toString(), QStringLiteral("IndexFinger"));
    QCOMPARE(shape.value("adType").toString(), QStringLiteral("RegisteredBattery"));
    QCOMPARE(shape.value("adMembers").toVariant().toStringList(),
             (QStringList{"m_address", "m_batteryLevel", "m_bootloaderVersion", "m_discoveredServices", "m_fidoVersion",
                          "m_firmwareVersion", "m_mfgData", "m_timeStamp", "m_type", "m_xjVersion"}));
    QCOMPARE(shape.value("adMfg").toString(), QStringLiteral("035507010203090029"));
    // Stored as ISO text with milliseconds and a "Z" suffix.
    QCOMPARE(shape.value("adTime").toString(), QStringLiteral("2026-12-13T10:30:15.250Z"));
    QCOMPARE(shape.value("adServices").toVariant().toStringList(),
             QStringList{"{0000fffd-0000-1000-8000-00805f9b34fb}"});
    QCOMPARE(shape.value("bondName").toString(), QStringLiteral("XJ3-0001"));
    // Manufacturer data is stored as a list of entries, each with a numeric key and a byte-string
    // value.
    QCOMPARE(shape.value("bondMfg").toVariant().toList().value(0).toList(), (QVariantList{0x083D, "3d0803550102"}));
    QCOMPARE(shape.value("versions").toVariant().toStringList(), (QStringList{"1.2.3", "6.2.0", "2.9"}));
}

void TestRingRecord::valueForms_data()
{
    QTest::addColumn<QString>("member");
    QTest::addColumn<QByteArray>("storedJson");
    QTest::addColumn<QString>("expected");

    // A null hand reads as 0. Unknown finger text and a number both read as finger 0, because
    // fingers are matched only by name.
    QTest::newRow("hand 0 is null") << "m_hand" << QByteArray("null") << "hand=0";
    QTest::newRow("finger text outside the table") << "m_finger" << QByteArray("\"Pinky\"") << "finger=0";
    QTest::newRow("finger as a number") << "m_finger" << QByteArray("4") << "finger=0";
    // The key as written here is the table's entry for finger 3.
    QTest::newRow("finger by name") << "m_finger" << QByteArray("\"MidldeFinger\"") << "finger=3";
    QTest::newRow("firmware revision null") << "m_firmwareRevision" << QByteArray("null") << "fw=";
    // A float is truncated and true reads as 1. A number outside the int range, or text in place
    // of a number, fails the whole read.
    QTest::newRow("generation as float") << "m_xjVersion" << QByteArray("2.9") << "xj=2";
    QTest::newRow("generation as boolean") << "m_xjVersion" << QByteArray("true") << "xj=1";
    QTest::newRow("generation too large") << "m_xjVersion" << QByteArray("1e300") << "fail";
    QTest::newRow("generation as text") << "m_xjVersion" << QByteArray("\"3\"") << "fail";
    QTest::newRow("serial as number") << "m_serialNumber" << QByteArray("5") << "fail";
    // The revision must be a byte string, so text fails, while null gives an empty revision.
    QTest::newRow("firmware revision as text") << "m_firmwareRevision" << QByteArray("\"6.2.0\"") << "fail";
    // An empty storedJson column means "erase this member". The name is required, so the read
    // fails without it.
    QTest::newRow("missing required member") << "m_name" << QByteArray() << "fail";
}

void TestRingRecord::valueForms()
{
    QFETCH(QString, member);
    QFETCH(QByteArray, storedJson);
    QFETCH(QString, expected);

    Ring source(m_app, m_scanner, m_channel);
    // The source ring gets values other than the defaults, so a value that was read can be told
    // apart from a default.
    source.setFinger(Ring::RingFinger);
    source.setHand(Ring::RightHand);
    source.setFirmwareRevision("1.0.0");
    json record = recordOf(source);
    if (storedJson.isEmpty())
        record.erase(member.toStdString());
    else
        record[member.toStdString()] = json::parse(storedJson.toStdString());

    Ring ring(m_app, m_scanner, m_channel);
    const bool loaded = load(record, ring);
    if (expected == QLatin1String("fail")) {
        QVERIFY(!loaded);
        return;
    }
    QVERIFY(loaded);
    const QString actual = QStringLiteral("hand=%1;finger=%2;fw=%3;xj=%4")
                               .arg(int(ring.hand()))
                               .arg(int(ring.finger()))
                               .arg(QString::fromLatin1(ring.firmwareRevision()))
                               .arg(ring.xjVersion());
    // expected must equal one whole part of the line. For the float row the parts are "hand=2",
    // "finger=...", "fw=1.0.0" and "xj=2", and "xj=2" matches.
    QVERIFY2(actual.split(QLatin1Char(';')).contains(expected), qPrintable(actual));
}

void TestRingRecord::missingOptionalMembersTakeTheirDefaults()
{
    Ring source(m_app, m_scanner, m_channel);
    source.setName(QStringLiteral("XJ3-0007"));
    source.setBondAddress(vaxon::Address(QStringLiteral("other"), bondInfo()));
    source.setFidoVersion(QStringLiteral("2.9"));
    json record = recordOf(source);
    // Removes four optional members to show the reader fills each one with a default instead of
    // failing.
    for (const char *optional : {"m_bondAddress", "m_lastBondConnectionAt", "m_fidoVersion", "m_fidoRevision"})
        record.erase(optional);

    Ring ring(m_app, m_scanner, m_channel);
    // Taken one millisecond before loading, so a default stamped within the same clock tick still
    // passes the ">=" check.
    const QDateTime before = QDateTime::currentDateTimeUtc().addMSecs(-1);
    QVERIFY(load(record, ring));
    // With no stored bond address, the reader builds one from the ring's own name, with empty
    // device info.
    QCOMPARE(ring.bondAddress().name(), QStringLiteral("XJ3-0007"));
    QVERIFY(!ring.bondAddress().deviceInfo().isValid());
    QVERIFY(ring.lastBondConnectionAt() >= before);
    QVERIFY(ring.fidoVersion().isEmpty());
}

void TestRingRecord::stickGenerationIsCorrected_data()
{
    QTest::addColumn<int>("stored");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("serial");
    QTest::addColumn<int>("loaded");
    // A lower-case "k" serial or a "qln" name turns a stored 3 into 4. A stored 2 stays 2 even
    // with such a serial, and a plain ring stays 3.
    QTest::newRow("serial with lower-case k") << 3 << "XJ3-0001" << "k00012" << 4;
    QTest::newRow("stick name") << 3 << "qln-0001" << "" << 4;
    QTest::newRow("older ring keeps its generation") << 2 << "Vaxon-1" << "k00012" << 2;
    QTest::newRow("ring") << 3 << "XJ3-0001" << "VX0001" << 3;
}

void TestRingRecord::stickGenerationIsCorrected()
{
    QFETCH(int, stored);
    QFETCH(QString, name);
    QFETCH(QString, serial);
    QFETCH(int, loaded);
    Ring source(m_app, m_scanner, m_channel);
    // A default ring's record is the base, and only the three members under test are overwritten.
    json record = recordOf(source);
    record["m_xjVersion"] = stored;
    record["m_name"] = name;
    record["m_serialNumber"] = serial;
    Ring ring(m_app, m_scanner, m_channel);
    QVERIFY(load(record, ring));
    QCOMPARE(ring.xjVersion(), loaded);
}

void TestRingRecord::failedReadKeepsTheFieldsBeforeIt()
{
    Ring source(m_app, m_scanner, m_channel);
    source.setName(QStringLiteral("XJ3-0009"));
    source.setHand(Ring::LeftHand);
    json record = recordOf(source);
    // Removes a required member deep inside the battery's last advertisement, so the failure comes
    // only after the top-level members were read.
    record["m_battery"]["m_lastAdvertisement"].erase("m_fidoVersion");
    Ring ring(m_app, m_scanner, m_channel);
    QVERIFY(!load(record, ring));
    // Members read before the failure have already been applied to the ring. The advertisement,
    // which failed, keeps its default type None.
    QCOMPARE(ring.name(), QStringLiteral("XJ3-0009"));
    QCOMPARE(ring.hand(), Ring::LeftHand);
    QCOMPARE(ring.battery()->lastAdvertisement().type(), Advertisement::Type::None);
}

void TestRingRecord::bondAddressKeyFollowsTheBondAddress()
{
    Ring ring(m_app, m_scanner, m_channel, 1);
    ring.setBondAddress(vaxon::Address(QStringLiteral("XJ3-0001"), bondInfo()));
    ring.savePairedState();
    // Keys for index 1 carry the "ring.1." prefix. A set bond address adds its own address key.
    QCOMPARE(storedKeys(), (QStringList{"ring.1.deviceaddress.cbor", "ring.1.state.cbor"}));
    ring.setBondAddress(vaxon::Address());
    // Clearing the bond address removes the address key. QTRY is used because the removal can
    // happen after this call returns.
    QTRY_COMPARE(storedKeys(), QStringList{"ring.1.state.cbor"});
}

void TestRingRecord::unpairedRingSavesNothing()
{
    Ring ring(m_app, m_scanner, m_channel);
    ring.setPairingTs(QStringLiteral("now"));
    ring.saveState();
    // The 20 ms wait gives any deferred save time to run before the test checks that nothing was
    // stored.
    QTest::qWait(20);
    QVERIFY(storedKeys().isEmpty());
}

VAXON_DEVICES_TEST_MAIN(TestRingRecord)
#include "tst_ringrecord.moc"
