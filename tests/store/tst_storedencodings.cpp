#include "defaultloggercapture.h"
#include "persistentappstatestorage.h"
#include "address.h"
#include "storedjson.h"

#include <QBluetoothAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <memory>
#include <stdexcept>

using nlohmann::json;

namespace {

// The bonded ring address is the record the store keeps.
using vaxon::Address;

QBluetoothDeviceInfo sampleDeviceInfo()
{
    QBluetoothDeviceInfo info(QBluetoothAddress(QStringLiteral("11:22:33:44:55:66")), QStringLiteral("Vaxon R\u00e9gis"),
                              (0x04 << 2) | (0x07 << 8) | (0x001 << 13));
    info.setServiceUuids({QBluetoothUuid(QStringLiteral("ad34b93b-4a63-4179-b109-af48bf101001"))});
    info.setManufacturerData(0x083D, QByteArray::fromHex("0102ff"));
    info.setServiceData(QBluetoothUuid(quint16(0xfffd)), QByteArray("sd"));
    info.setCoreConfigurations(QBluetoothDeviceInfo::LowEnergyCoreConfiguration);
    info.setDeviceUuid(QBluetoothUuid(QStringLiteral("{6fa459ea-ee8a-3ca4-894e-db77e160355e}")));
    return info;
}

QByteArray toBytes(const std::vector<std::uint8_t> &bytes)
{
    return QByteArray(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size()));
}

// Runs the system's Python with cbor2 on a script; returns its standard output.
QByteArray runPython(const QString &script, const QStringList &arguments = {})
{
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral("-c"), script} + arguments);
    if (!python.waitForFinished(30000) || python.exitCode() != 0) {
        qWarning() << python.readAllStandardError();
        return QByteArray();
    }
    return python.readAllStandardOutput();
}

// A record type whose conversions fail with something that is not a
// standard exception.
struct Unconvertible
{
};
void to_json(json &, const Unconvertible &)
{
    throw 42;
}
void from_json(const json &, Unconvertible &)
{
    throw 42;
}

} // namespace

class TestStoredEncodings : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void recordRoundTrips();
    void recordDecodesWithIndependentDecoder();
    void absentKeyFailsSilently();
    void malformedRecordsAreRefused_data();
    void malformedRecordsAreRefused();
    void foreignTagsAreRefused();
    void addressMembersDefaultWhenMissing();
    void textConversion();
    void uuidConversion();
    void invalidDeviceInfoIsNull();
    void saveFailureIsRethrown();
    void failuresNameTheirFunction();
    void nonStandardExceptionsAreReported();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<PersistentAppStateStorage> m_store;
    const QString m_key = QStringLiteral("ring.deviceaddress.cbor");
};

void TestStoredEncodings::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_store = std::make_unique<PersistentAppStateStorage>(m_dir->filePath(QStringLiteral("appstate_v2.db")));
}

void TestStoredEncodings::cleanup()
{
    m_store.reset();
    m_dir.reset();
}

void TestStoredEncodings::recordRoundTrips()
{
    const Address saved{QString::fromUtf8("Bague \xc3\xa9t\xc3\xa9 \xe2\x9c\x93"), sampleDeviceInfo()};
    m_store->saveCBor(m_key, saved);

    Address loaded;
    QVERIFY(m_store->loadCBor(m_key, loaded));
    QCOMPARE(loaded.m_name, saved.m_name);
    QCOMPARE(loaded.m_deviceInfo.address(), saved.m_deviceInfo.address());
    QCOMPARE(loaded.m_deviceInfo.name(), saved.m_deviceInfo.name());
    QCOMPARE(loaded.m_deviceInfo.majorDeviceClass(), saved.m_deviceInfo.majorDeviceClass());
    QCOMPARE(loaded.m_deviceInfo.minorDeviceClass(), saved.m_deviceInfo.minorDeviceClass());
    QCOMPARE(loaded.m_deviceInfo.serviceClasses(), saved.m_deviceInfo.serviceClasses());
    QCOMPARE(loaded.m_deviceInfo.serviceUuids(), saved.m_deviceInfo.serviceUuids());
    QCOMPARE(loaded.m_deviceInfo.manufacturerData(), saved.m_deviceInfo.manufacturerData());
    QCOMPARE(loaded.m_deviceInfo.serviceData(), saved.m_deviceInfo.serviceData());
    QCOMPARE(loaded.m_deviceInfo.coreConfigurations(), saved.m_deviceInfo.coreConfigurations());
    QCOMPARE(loaded.m_deviceInfo.deviceUuid(), saved.m_deviceInfo.deviceUuid());
}

void TestStoredEncodings::recordDecodesWithIndependentDecoder()
{
    const Address saved{QString::fromUtf8("R\xc3\xa9gis"), sampleDeviceInfo()};
    m_store->saveCBor(m_key, saved);
    const QString file = m_dir->filePath(QStringLiteral("record.cbor"));
    QFile out(file);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(m_store->querySettings(m_key));
    out.close();

    // cbor2 keeps map order; report the shape as JSON.
    const QByteArray report = runPython(QStringLiteral(R"(
import cbor2, json, sys
top = cbor2.loads(open(sys.argv[1], 'rb').read())
record = top['object']
info = record['m_deviceInfo']
print(json.dumps({
    'topKeys': list(top.keys()),
    'recordKeys': list(record.keys()),
    'name': record['m_name'],
    'address': info['address'],
    'deviceName': info['name'],
    'manufacturer': {str(e['key']): e['value'].hex() for e in info['manufacturerData']},
    'serviceUuids': info['serviceUuids'],
}))
)"),
                                        {file});
    QVERIFY(!report.isEmpty());
    const QJsonObject shape = QJsonDocument::fromJson(report).object();
    QCOMPARE(shape.value("topKeys").toVariant().toStringList(), QStringList{"object"});
    QCOMPARE(shape.value("recordKeys").toVariant().toStringList(), (QStringList{"m_deviceInfo", "m_name"}));
    QCOMPARE(shape.value("name").toString(), saved.m_name);
    QCOMPARE(shape.value("address").toString(), QStringLiteral("11:22:33:44:55:66"));
    QCOMPARE(shape.value("deviceName").toString(), saved.m_deviceInfo.name());
    QCOMPARE(shape.value("manufacturer").toObject().value("2109").toString(), QStringLiteral("0102ff"));
    QCOMPARE(shape.value("serviceUuids").toVariant().toStringList(),
             QStringList{"{ad34b93b-4a63-4179-b109-af48bf101001}"});
}

void TestStoredEncodings::absentKeyFailsSilently()
{
    DefaultLoggerCapture log;
    Address target{QStringLiteral("untouched"), {}};
    QVERIFY(!m_store->loadCBor(m_key, target));
    QCOMPARE(target.m_name, QStringLiteral("untouched"));
    QVERIFY(log.isEmpty());
}

void TestStoredEncodings::malformedRecordsAreRefused_data()
{
    QTest::addColumn<QByteArray>("blob");
    QTest::addColumn<QString>("reason");

    const QByteArray good = toBytes(json::to_cbor(json{{"object", json{{"m_name", "a"}}}}));
    QTest::newRow("trailing bytes") << good + QByteArray(1, '\0') << "parse_error";
    QTest::newRow("not CBOR") << QByteArray("\xff\xff", 2) << "parse_error";
    QTest::newRow("truncated") << good.left(good.size() - 1) << "parse_error";
    QTest::newRow("no object member") << toBytes(json::to_cbor(json{{"other", 1}})) << "type_error";
    QTest::newRow("top level not a map") << toBytes(json::to_cbor(json::array({1, 2}))) << "type_error";
    QTest::newRow("name is a number") << toBytes(json::to_cbor(json{{"object", json{{"m_name", 5}}}}))
                                      << "Argument is not string";
    QTest::newRow("device info of wrong kind")
        << toBytes(json::to_cbor(json{{"object", json{{"m_deviceInfo", "x"}}}})) << "This is not object";
    json badUuids = sampleDeviceInfo();
    badUuids["serviceUuids"] = "x";
    QTest::newRow("service UUIDs of wrong kind")
        << toBytes(json::to_cbor(json{{"object", json{{"m_deviceInfo", badUuids}}}})) << "Type is not array";

    // Nested deeper than any record: refused before the reader recurses.
    QByteArray deep(100000, char(0x81)); // arrays of one element, nested
    deep.append(char(0x01));
    QTest::newRow("deeply nested") << QByteArray("\xa1\x66object", 8) + deep
                                   << "nests too deeply";

    QByteArray variantBlob;
    QDataStream stream(&variantBlob, QIODevice::WriteOnly);
    stream << QVariant(QStringLiteral("a preference"));
    QTest::newRow("QDataStream blob") << variantBlob << "parse_error";
}

void TestStoredEncodings::malformedRecordsAreRefused()
{
    QFETCH(QByteArray, blob);
    QFETCH(QString, reason);
    m_store->saveSettings(m_key, blob);
    DefaultLoggerCapture log;
    Address target;
    QVERIFY(!m_store->loadCBor(m_key, target));
    const QStringList lines = log.lines();
    QCOMPARE(log.count(QStringLiteral("Caught exception")), 1);
    QVERIFY2(log.count(reason) >= 1, qPrintable(lines.join('\n')));
}

void TestStoredEncodings::foreignTagsAreRefused()
{
    // Tagged items written by an independent encoder, at the top and inside.
    const QByteArray hex = runPython(QStringLiteral(R"(
import cbor2
print(cbor2.dumps(cbor2.CBORTag(4242, {'object': {'m_name': 'a'}})).hex())
print(cbor2.dumps({'object': {'m_name': cbor2.CBORTag(1, 1700000000)}}).hex())
)"));
    const QList<QByteArray> records = hex.trimmed().split('\n');
    QCOMPARE(records.size(), 2);
    for (const QByteArray &record : records) {
        m_store->saveSettings(m_key, QByteArray::fromHex(record));
        DefaultLoggerCapture log;
        Address target;
        QVERIFY(!m_store->loadCBor(m_key, target));
        QCOMPARE(log.count(QStringLiteral("Caught exception")), 1);
    }
}

void TestStoredEncodings::addressMembersDefaultWhenMissing()
{
    m_store->saveSettings(m_key, toBytes(json::to_cbor(json{{"object", json::object()}})));
    Address target{QStringLiteral("old"), sampleDeviceInfo()};
    QVERIFY(m_store->loadCBor(m_key, target));
    QVERIFY(target.m_name.isEmpty());
    QVERIFY(!target.m_deviceInfo.isValid());
}

void TestStoredEncodings::textConversion()
{
    QCOMPARE(json(nullptr).get<QString>(), QString());
    const QString text = QString::fromUtf8("\xc3\xa9\xe2\x9c\x93");
    const json value = text;
    QCOMPARE(value.get_ref<const std::string &>(), std::string("\xc3\xa9\xe2\x9c\x93"));
    QCOMPARE(value.get<QString>(), text);
    try {
        json(3).get<QString>();
        QFAIL("a number is not a text");
    } catch (const std::invalid_argument &error) {
        QCOMPARE(QByteArray(error.what()), QByteArray("Argument is not string"));
    }
}

void TestStoredEncodings::uuidConversion()
{
    const QBluetoothUuid upper = json("AD34B93B-4A63-4179-B109-AF48BF101001").get<QBluetoothUuid>();
    QCOMPARE(upper, QBluetoothUuid(QStringLiteral("ad34b93b-4a63-4179-b109-af48bf101001")));
    QVERIFY(json("not a uuid").get<QBluetoothUuid>().isNull());
    try {
        json(1).get<QBluetoothUuid>();
        QFAIL("a number is not a UUID");
    } catch (const std::invalid_argument &error) {
        QCOMPARE(QByteArray(error.what()), QByteArray("UUID is not string"));
    }
}

void TestStoredEncodings::invalidDeviceInfoIsNull()
{
    QVERIFY(json(QBluetoothDeviceInfo()).is_null());
    QVERIFY(!json(nullptr).get<QBluetoothDeviceInfo>().isValid());
}

void TestStoredEncodings::saveFailureIsRethrown()
{
    DefaultLoggerCapture log;
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, m_store->saveCBor(QString(), Address{}));
    QCOMPARE(log.count(QStringLiteral("Caught exception")), 1);
}

void TestStoredEncodings::failuresNameTheirFunction()
{
    m_store->saveSettings(m_key, "not cbor");
    {
        DefaultLoggerCapture log("%l %! %v");
        Address target;
        QVERIFY(!m_store->loadCBor(m_key, target));
        QCOMPARE(log.count(QStringLiteral("critical PersistentAppStateInterface::loadCBor Caught exception: ")), 1);
    }
    DefaultLoggerCapture log("%l %! %v");
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, m_store->saveCBor(QString(), Address{}));
    QCOMPARE(log.count(QStringLiteral("critical PersistentAppStateInterface::saveCBor Caught exception: ")), 1);
}

void TestStoredEncodings::nonStandardExceptionsAreReported()
{
    m_store->saveSettings(m_key, toBytes(json::to_cbor(json{{"object", 1}})));
    {
        DefaultLoggerCapture log;
        Unconvertible target;
        QVERIFY(!m_store->loadCBor(m_key, target));
        QCOMPARE(log.lines(), QStringList{QStringLiteral("critical Unknown exception type caught")});
    }
    DefaultLoggerCapture log;
    bool rethrown = false;
    try {
        m_store->saveCBor(m_key, Unconvertible{});
    } catch (int value) {
        rethrown = value == 42;
    }
    QVERIFY(rethrown);
    QCOMPARE(log.lines(), QStringList{QStringLiteral("critical Unknown exception thrown")});
    // The earlier record is untouched.
    QCOMPARE(m_store->querySettings(m_key), toBytes(json::to_cbor(json{{"object", 1}})));
}

QTEST_GUILESS_MAIN(TestStoredEncodings)
#include "tst_storedencodings.moc"
