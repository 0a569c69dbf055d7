// The JSON forms of byte arrays and Bluetooth device infos in persisted
// records: a round trip keeps every written property, malformed input of
// each member kind is refused with its error, and a refused address record
// stores nothing.

#include "deviceinfojson.h"
#include "address.h"
#include "persistentappstatestorage.h"
#include "storedjson.h"

#include <QTemporaryDir>
#include <QtTest>

using nlohmann::json;

class TestDeviceInfoJson : public QObject
{
    Q_OBJECT

private slots:
    // Compares each of the ten properties on its own, so a failure names the property, then
    // compares the dumps, so writing what was read gives back the same text.
    void roundTripKeepsEveryProperty();
    void writtenForm();
    void invalidDeviceInfoIsNull();
    void emptyDataIsNull();
    void severalValuesOfOneCompanySurvive();
    void writtenFormDoesNotFollowTheHashOrder();
    void malformedMembersAreRefused_data();
    void malformedMembersAreRefused();
    void refusedRecordLoadsNothing();
};

namespace {

// Builds one device info that sets every property compared in roundTripKeepsEveryProperty. It has
// two company ids in the manufacturer data and a 16-bit UUID that serves as both a service UUID
// and a service data key, so no member of the written form is empty.
QBluetoothDeviceInfo sample()
{
    // The third argument packs a class of device: service classes from bit 13, major class from
    // bit 8 and minor class from bit 2. writtenForm reads these back as 0x120, 0x1f and 0x2a. The
    // name is UTF-8 with a non-ASCII letter, so the round trip also covers text beyond ASCII.
    QBluetoothDeviceInfo info(QBluetoothAddress(QStringLiteral("C0:FE:00:00:00:01")), QString::fromUtf8("XJ3-R\xc3\xa9gis"),
                              (0x120u << 13) | (0x1fu << 8) | (0x2au << 2));
    // The short UUID 0xFFFD is given as a 16-bit value here; writtenForm expects its full braced
    // 128-bit string as the service data key.
    info.setServiceUuids({QBluetoothUuid(QStringLiteral("{ad34b93b-4a63-4179-b109-af48bf101001}")),
                          QBluetoothUuid(quint16(0xFFFD))});
    // Two different company ids give the written manufacturer array two entries.
    info.setManufacturerData(0x083D, QByteArray::fromHex("3d0803550102"));
    info.setManufacturerData(0x004C, QByteArray::fromHex("ff"));
    info.setServiceData(QBluetoothUuid(quint16(0xFFFD)), QByteArray::fromHex("0102"));
    info.setCoreConfigurations(QBluetoothDeviceInfo::LowEnergyCoreConfiguration);
    info.setDeviceUuid(QBluetoothUuid(QStringLiteral("{11111111-2222-3333-4444-555555555555}")));
    return info;
}

// The valid written form that malformedMembersAreRefused starts from. Each row changes one member
// of it, so that member alone can cause the refusal.
json validForm()
{
    return json(sample());
}

} // namespace

void TestDeviceInfoJson::roundTripKeepsEveryProperty()
{
    const QBluetoothDeviceInfo original = sample();
    // Assigning a device info to a json value goes through the library's conversion for
    // QBluetoothDeviceInfo; get<QBluetoothDeviceInfo>() on the next line is the reverse
    // conversion.
    const json written = original;
    const auto read = written.get<QBluetoothDeviceInfo>();
    QCOMPARE(read.address(), original.address());
    QCOMPARE(read.name(), original.name());
    QCOMPARE(read.majorDeviceClass(), original.majorDeviceClass());
    QCOMPARE(read.minorDeviceClass(), original.minorDeviceClass());
    QCOMPARE(read.serviceClasses(), original.serviceClasses());
    QCOMPARE(read.serviceUuids(), original.serviceUuids());
    QCOMPARE(read.manufacturerData(), original.manufacturerData());
    QCOMPARE(read.serviceData(), original.serviceData());
    QCOMPARE(read.coreConfigurations(), original.coreConfigurations());
    QCOMPARE(read.deviceUuid(), original.deviceUuid());
    // Writing the info that was read must give the same text, so no member is lost, added or
    // reordered by a round trip.
    QCOMPARE(QString::fromStdString(json(read).dump()), QString::fromStdString(written.dump()));

    // And through CBOR, as the store keeps it.
    const auto cbor = json::to_cbor(written);
    // Manufacturer values are written as binary values, which have no text form. CBOR keeps them
    // as byte strings, so this checks the bytes survive the encoding the store uses.
    QCOMPARE(json::from_cbor(cbor).get<QBluetoothDeviceInfo>().manufacturerData(), original.manufacturerData());
}

void TestDeviceInfoJson::writtenForm()
{
    const json written = sample();
    // One member for each of the ten properties and none besides.
    QCOMPARE(written.size(), size_t(10));
    QCOMPARE(written.at("address").get<std::string>(), std::string("C0:FE:00:00:00:01"));
    QCOMPARE(written.at("majorDeviceClass").get<int>(), 0x1f);
    QCOMPARE(written.at("minorDeviceClass").get<int>(), 0x2a);
    QCOMPARE(written.at("serviceClasses").get<int>(), 0x120);
    QCOMPARE(written.at("serviceUuids").at(0).get<std::string>(),
             std::string("{ad34b93b-4a63-4179-b109-af48bf101001}"));
    QCOMPARE(written.at("deviceUuid").get<std::string>(), std::string("{11111111-2222-3333-4444-555555555555}"));
    // Manufacturer data is an array of key/value objects rather than an object keyed by id, so
    // numeric ids stay numbers and one id can appear more than once.
    QVERIFY(written.at("manufacturerData").is_array());
    for (const json &entry : written.at("manufacturerData")) {
        QVERIFY(entry.at("key").is_number_unsigned());
        QVERIFY(entry.at("value").is_binary());
    }
    // Service data is keyed by the UUID's full braced string, even for a UUID built from the
    // 16-bit value 0xFFFD.
    QCOMPARE(written.at("serviceData").at(0).at("key").get<std::string>(),
             std::string("{0000fffd-0000-1000-8000-00805f9b34fb}"));
}

void TestDeviceInfoJson::invalidDeviceInfoIsNull()
{
    // An invalid info writes null, and null reads back as an invalid info, so the empty case
    // agrees in both directions.
    QVERIFY(json(QBluetoothDeviceInfo()).is_null());
    QVERIFY(!json(nullptr).get<QBluetoothDeviceInfo>().isValid());
}

void TestDeviceInfoJson::emptyDataIsNull()
{
    QBluetoothDeviceInfo info(QBluetoothAddress(QStringLiteral("C0:FE:00:00:00:02")), QStringLiteral("x"), 0);
    // A device with no manufacturer data writes an empty array, not null.
    QCOMPARE(json(info).at("manufacturerData"), json::array());
    info.setManufacturerData(0x083D, QByteArray());
    const json written = info;
    QVERIFY(written.at("manufacturerData").at(0).at("value").is_null());
    const auto read = written.get<QBluetoothDeviceInfo>();
    QCOMPARE(read.manufacturerData(0x083D), QByteArray());
    // manufacturerData(id) returns an empty array both when the id is absent and when it holds
    // empty data; the id list tells the two apart.
    QVERIFY(read.manufacturerIds().contains(0x083D));
    QVERIFY(json(QByteArray()).is_null());
}

void TestDeviceInfoJson::severalValuesOfOneCompanySurvive()
{
    QBluetoothDeviceInfo info(QBluetoothAddress(QStringLiteral("C0:FE:00:00:00:03")), QStringLiteral("x"), 0);
    info.setManufacturerData(0x083D, QByteArray());
    // A second value under the same id is kept next to the first; the written array has one entry
    // per value, two here.
    info.setManufacturerData(0x083D, QByteArray::fromHex("fe"));
    const json written = info;
    QCOMPARE(written.at("manufacturerData").size(), size_t(2));
    const auto read = written.get<QBluetoothDeviceInfo>();
    // Compares the values of the one id as lists, so both the empty value and 0xfe must come back.
    QCOMPARE(read.manufacturerData().values(0x083D), info.manufacturerData().values(0x083D));
    QCOMPARE(QString::fromStdString(json(read).dump()), QString::fromStdString(written.dump()));
}

// A hash iterates in an order that changes from run to run and with the order
// of insertion: the written form lists entries by key, so one device info is
// always stored as the same bytes and reads back to them.
void TestDeviceInfoJson::writtenFormDoesNotFollowTheHashOrder()
{
    // Builds a device with 12 manufacturer ids, 0x0007, 0x0107 up to 0x0B07, and 12 service UUIDs,
    // 0xFE00 to 0xFE0B. They are inserted in ascending or descending order depending on reversed.
    const auto withEntries = [](bool reversed) {
        QBluetoothDeviceInfo info(QBluetoothAddress(QStringLiteral("C0:FE:00:00:00:04")), QStringLiteral("x"), 0);
        for (int i = 0; i < 12; ++i) {
            const int n = reversed ? 11 - i : i;
            info.setManufacturerData(quint16(0x0100 * n + 7), QByteArray(1, char(n)));
            info.setServiceData(QBluetoothUuid(quint16(0xFE00 + n)), QByteArray(2, char(n)));
        }
        return json(info);
    };
    const json written = withEntries(false);
    QCOMPARE(QString::fromStdString(withEntries(true).dump()), QString::fromStdString(written.dump()));
    for (const char *member : {"manufacturerData", "serviceData"}) {
        const json &entries = written.at(member);
        QCOMPARE(entries.size(), size_t(12));
        // json's operator< compares manufacturer keys as numbers and service keys as strings. For
        // "{0000fe09-...}" and "{0000fe0a-...}" the digit '9' sorts before 'a', so string order
        // matches numeric order here.
        for (size_t i = 1; i < entries.size(); ++i)
            QVERIFY2(entries.at(i - 1).at("key") < entries.at(i).at("key"), member);
    }
    QCOMPARE(QString::fromStdString(json(written.get<QBluetoothDeviceInfo>()).dump()),
             QString::fromStdString(written.dump()));
}

void TestDeviceInfoJson::malformedMembersAreRefused_data()
{
    // member names the member to change: empty replaces the whole form with value, and a leading
    // '-' erases the member instead. error is a fragment expected in the exception text.
    QTest::addColumn<QByteArray>("member");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QString>("error");

    // Type errors carry the library's own wording, such as "type must be number"; values of the
    // right type but outside what the member holds carry "out of range".
    QTest::newRow("not an object") << QByteArray() << QByteArray("[1]") << "This is not object";
    QTest::newRow("address as number") << QByteArray("address") << QByteArray("1") << "Argument is not string";
    QTest::newRow("name as number") << QByteArray("name") << QByteArray("5") << "Argument is not string";
    QTest::newRow("major class as text") << QByteArray("majorDeviceClass") << QByteArray("\"1\"")
                                         << "type must be number, but is string";
    QTest::newRow("minor class out of range") << QByteArray("minorDeviceClass") << QByteArray("64") << "out of range";
    // 1e300 parses as a floating value and is refused rather than truncated into the field.
    QTest::newRow("service classes not finite") << QByteArray("serviceClasses") << QByteArray("1e300")
                                                << "out of range";
    QTest::newRow("service UUIDs as object") << QByteArray("serviceUuids") << QByteArray("{}") << "Type is not array";
    QTest::newRow("service UUID as number") << QByteArray("serviceUuids") << QByteArray("[1]") << "UUID is not string";
    // The object form keyed by id text is refused; only the array of key/value objects is read.
    QTest::newRow("manufacturer data as object") << QByteArray("manufacturerData") << QByteArray("{\"2109\":null}")
                                                 << "Array required";
    QTest::newRow("manufacturer entry as text") << QByteArray("manufacturerData") << QByteArray("[\"x\"]")
                                                << "Object required";
    QTest::newRow("manufacturer id beyond 16 bits")
        << QByteArray("manufacturerData") << QByteArray("[{\"key\":70000,\"value\":null}]") << "out of range";
    QTest::newRow("manufacturer id negative")
        << QByteArray("manufacturerData") << QByteArray("[{\"key\":-1,\"value\":null}]") << "out of range";
    QTest::newRow("manufacturer id as text")
        << QByteArray("manufacturerData") << QByteArray("[{\"key\":\"12abc\",\"value\":null}]")
        << "type must be number, but is string";
    QTest::newRow("manufacturer value as text")
        << QByteArray("manufacturerData") << QByteArray("[{\"key\":1,\"value\":\"ab\"}]")
        << "type must be binary, but is string";
    QTest::newRow("manufacturer entry without value")
        << QByteArray("manufacturerData") << QByteArray("[{\"key\":1}]") << "key 'value' not found";
    QTest::newRow("service data key as number")
        << QByteArray("serviceData") << QByteArray("[{\"key\":1,\"value\":null}]") << "UUID is not string";
    QTest::newRow("service data as text") << QByteArray("serviceData") << QByteArray("\"x\"") << "Array required";
    QTest::newRow("core configurations as array") << QByteArray("coreConfigurations") << QByteArray("[]")
                                                  << "type must be number, but is array";
    QTest::newRow("device UUID as number") << QByteArray("deviceUuid") << QByteArray("7") << "UUID is not string";
    // Erases deviceUuid, so a form that lacks a member fails even though every remaining member is
    // valid.
    QTest::newRow("member missing") << QByteArray("-deviceUuid") << QByteArray() << "key 'deviceUuid' not found";
}

void TestDeviceInfoJson::malformedMembersAreRefused()
{
    QFETCH(QByteArray, member);
    QFETCH(QByteArray, value);
    QFETCH(QString, error);
    json form = validForm();
    if (member.isEmpty())
        form = json::parse(value.toStdString());
    else if (member.startsWith('-'))
        form.erase(member.mid(1).toStdString());
    else
        form[member.toStdString()] = json::parse(value.toStdString());

    // If reading does not throw, message stays empty and cannot contain the non-empty error. A
    // malformed form that reads cleanly therefore fails its row.
    QString message;
    try {
        (void)form.get<QBluetoothDeviceInfo>();
    } catch (const std::exception &exception) {
        message = QString::fromUtf8(exception.what());
    }
    // The actual message is printed on failure, so a changed wording shows what to expect instead.
    QVERIFY2(message.contains(error), qPrintable(message));
}

void TestDeviceInfoJson::refusedRecordLoadsNothing()
{
    // The directory and the store file inside it are removed when dir goes out of scope.
    QTemporaryDir dir;
    PersistentAppStateStorage store(dir.filePath(QStringLiteral("appstate_v2.db")));
    json address = vaxon::Address(QStringLiteral("XJ3-0001"), sample());
    // One malformed member deep in the device info; everything else in the record is valid.
    address["m_deviceInfo"]["manufacturerData"] = "x";
    // Wrapped under "object" and encoded as CBOR, so only the malformed member can stop loadCBor
    // from reading it.
    const auto bytes = json::to_cbor(json{{"object", address}});
    store.saveSettings(QStringLiteral("ring.deviceaddress.cbor"),
                       QByteArray(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size())));
    // The target starts with a recognisable name and an empty info, so a partial fill would show
    // in either.
    vaxon::Address target(QStringLiteral("untouched"), {});
    QVERIFY(!store.loadCBor(QStringLiteral("ring.deviceaddress.cbor"), target));
    // The address reader fills the target only from a whole record.
    QCOMPARE(target.name(), QStringLiteral("untouched"));
    QVERIFY(!target.deviceInfo().isValid());
}

// Generates main with a QCoreApplication and no GUI, then runs every private slot of the class.
QTEST_GUILESS_MAIN(TestDeviceInfoJson)
#include "tst_deviceinfojson.moc"
