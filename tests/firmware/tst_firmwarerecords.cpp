// Release records: the two readers, the stored record, the upgrade rule,
// image reads and the channel order.
#include "firmwaretest.h"

#include "webservice/firmwaremeta.h"

#include <QJsonDocument>

#include <nlohmann/json.hpp>

using nlohmann::json;

// Registers the enum as a metatype so it can serve as a QTest data column in upgradeRule_data.
Q_DECLARE_METATYPE(FirmwareMeta::UpgradeCheck)

class TestFirmwareRecords : public QObject
{
    Q_OBJECT

private slots:
    void libraryReader_data();
    void libraryReader();
    void libraryReaderRefuses_data();
    void libraryReaderRefuses();
    void qtReader_data();
    void qtReader();
    void storedRecordRoundTrip();
    void storedRecordRefuses_data();
    void storedRecordRefuses();
    void upgradeRule_data();
    void upgradeRule();
    void imageReadsAndSeeks();
    void readBytesOutliveTheImage_data();
    void readBytesOutliveTheImage();
    void channelOrder();
    void logForms();
};

// This data runs through the nlohmann-based reader. "-" marks an absent protocol and -1 an absent
// fingerprint. A bool id true reads as 1 and a float id 9.9 is cut to 9. A null version gives
// empty text. Notes that are not a string read as empty. A releaseMeta that is not an object
// leaves both optional fields absent.
void TestFirmwareRecords::libraryReader_data()
{
    QTest::addColumn<QByteArray>("release");
    QTest::addColumn<int>("id");
    QTest::addColumn<QByteArray>("version");
    QTest::addColumn<QString>("notes");
    QTest::addColumn<QByteArray>("protocol"); // "-": absent
    QTest::addColumn<qint64>("fingerprint");  // -1: absent

    QTest::newRow("full") << QByteArray(R"({"id":7,"version":"6.2.0","releaseNotes":"n",
        "releaseMeta":{"protocol_version":"6.1.0","fingerprint_template_version":3}})")
                          << 7 << QByteArray("6.2.0") << "n" << QByteArray("6.1.0") << qint64(3);
    QTest::newRow("null version, bool id") << QByteArray(R"({"id":true,"version":null})") << 1 << QByteArray()
                                           << "" << QByteArray("-") << qint64(-1);
    QTest::newRow("float id truncated") << QByteArray(R"({"id":9.9,"version":"1.2.3"})") << 9
                                        << QByteArray("1.2.3") << "" << QByteArray("-") << qint64(-1);
    QTest::newRow("notes not a string, meta not an object")
        << QByteArray(R"({"id":2,"version":"1.0.0","releaseNotes":5,"releaseMeta":"{}"})") << 2
        << QByteArray("1.0.0") << "" << QByteArray("-") << qint64(-1);
}

void TestFirmwareRecords::libraryReader()
{
    QFETCH(QByteArray, release);
    const FirmwareMeta meta(json::parse(release.toStdString()));
    QTEST(int(meta.id()), "id");
    QTEST(meta.version().rawText, "version");
    QTEST(meta.releaseNotes(), "notes");
    QFETCH(QByteArray, protocol);
    // Presence is checked apart from the value, because an absent field and a present empty one
    // are different results.
    QCOMPARE(meta.protocolVersion().has_value(), protocol != "-");
    if (meta.protocolVersion())
        QCOMPARE(meta.protocolVersion()->rawText, protocol);
    QFETCH(qint64, fingerprint);
    // Absence is folded into -1 so that one column covers both cases.
    QCOMPARE(meta.fingerprintAlgorithmVersion() ? qint64(*meta.fingerprintAlgorithmVersion()) : qint64(-1),
             fingerprint);
}

// This reader refuses input it cannot type and throws. The exact exception text is compared: the
// reader's own messages for an array or a numeric version, and nlohmann's type error for a text
// id.
void TestFirmwareRecords::libraryReaderRefuses_data()
{
    QTest::addColumn<QByteArray>("release");
    QTest::addColumn<QString>("message");
    QTest::newRow("array") << QByteArray("[1]") << "JSON is not object";
    QTest::newRow("numeric version") << QByteArray(R"({"id":1,"version":6})") << "Argument is not string";
    QTest::newRow("text id") << QByteArray(R"({"id":"1","version":"6.0.0"})")
                             << "[json.exception.type_error.302] type must be number, but is string";
}

void TestFirmwareRecords::libraryReaderRefuses()
{
    QFETCH(QByteArray, release);
    QFETCH(QString, message);
    try {
        FirmwareMeta meta(json::parse(release.toStdString()));
        QFAIL("accepted");
    } catch (const std::exception &exception) {
        QCOMPARE(QString::fromUtf8(exception.what()), message);
    }
}

// The Qt reader never throws. "{}" gives id 0, an empty version and no optional fields. A
// releaseMeta given as JSON text is parsed to fill both optional fields. Unreadable input gives a
// text id of 0, an empty version for a numeric one, and both optional fields present with empty
// text and 0.
void TestFirmwareRecords::qtReader_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<int>("id");
    QTest::addColumn<QByteArray>("version");
    QTest::addColumn<QByteArray>("protocol"); // "-": absent
    QTest::addColumn<qint64>("fingerprint");  // -1: absent

    QTest::newRow("empty") << QByteArray("{}") << 0 << QByteArray() << QByteArray("-") << qint64(-1);
    QTest::newRow("meta as text") << QByteArray(
        R"({"id":319,"version":"2.1.9","releaseMeta":"{\"protocol_version\":\"6.0.0\",\"fingerprint_template_version\":2}"})")
                                  << 319 << QByteArray("2.1.9") << QByteArray("6.0.0") << qint64(2);
    // Present whatever the inner text held.
    QTest::newRow("meta unreadable") << QByteArray(R"({"id":"x","version":4,"releaseMeta":"nonsense"})") << 0
                                     << QByteArray() << QByteArray() << qint64(0);
}

void TestFirmwareRecords::qtReader()
{
    QFETCH(QByteArray, answer);
    const FirmwareMeta meta(QJsonDocument::fromJson(answer).object());
    QTEST(int(meta.id()), "id");
    QTEST(meta.version().rawText, "version");
    QFETCH(QByteArray, protocol);
    QCOMPARE(meta.protocolVersion().has_value(), protocol != "-");
    if (meta.protocolVersion())
        QCOMPARE(meta.protocolVersion()->rawText, protocol);
    QFETCH(qint64, fingerprint);
    QCOMPARE(meta.fingerprintAlgorithmVersion() ? qint64(*meta.fingerprintAlgorithmVersion()) : qint64(-1),
             fingerprint);
}

// Each record goes through json, then CBOR, then back. Equality, notes and the version suffix must
// survive, both with the optional fields set and without them.
void TestFirmwareRecords::storedRecordRoundTrip()
{
    const FirmwareMeta full(json::parse(R"({"id":77,"version":"6.2.1-rc","releaseNotes":"Fixes",
        "releaseMeta":{"protocol_version":"6.1.0","fingerprint_template_version":4}})"));
    const FirmwareMeta bare(json::parse(R"({"id":5,"version":"6.0.0"})"));
    for (const FirmwareMeta &meta : {full, bare}) {
        const std::vector<std::uint8_t> cbor = json::to_cbor(json(meta));
        const FirmwareMeta back = json::from_cbor(cbor).get<FirmwareMeta>();
        QVERIFY(back == meta);
        QCOMPARE(back.releaseNotes(), meta.releaseNotes());
        QCOMPARE(back.version().suffix, meta.version().suffix);
    }
    // Keys sorted byte-wise; texts as text, bytes as byte strings, empties as null.
    const json record = json(bare);
    QCOMPARE(QString::fromStdString(record.dump()),
             QStringLiteral(R"({"m_fingerprintAlgorithmVersion":null,"m_id":5,"m_protocolVersion":null,)"
                            R"("m_releaseNotes":"","m_version":{"m_hash":null,"m_major":6,"m_minor":0,)"
                            R"("m_revision":0,"m_string":{"bytes":[54,46,48,46,48],"subtype":null}}})"));
}

// Reading a stored record needs m_id and m_releaseNotes to be present and correctly typed. A
// missing key throws nlohmann's out_of_range 403, and a wrong type throws the messages below.
void TestFirmwareRecords::storedRecordRefuses_data()
{
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("value"); // empty: the key is removed
    QTest::addColumn<QString>("message");
    QTest::newRow("no id") << QByteArray("m_id") << QByteArray()
                           << "[json.exception.out_of_range.403] key 'm_id' not found";
    QTest::newRow("no notes") << QByteArray("m_releaseNotes") << QByteArray()
                              << "[json.exception.out_of_range.403] key 'm_releaseNotes' not found";
    QTest::newRow("notes a number") << QByteArray("m_releaseNotes") << QByteArray("3") << "Argument is not string";
    QTest::newRow("id a text") << QByteArray("m_id") << QByteArray("\"5\"")
                               << "[json.exception.type_error.302] type must be number, but is string";
}

void TestFirmwareRecords::storedRecordRefuses()
{
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, value);
    QFETCH(QString, message);
    // The test starts from a valid record, so the one edited key is the only reason for the
    // refusal.
    json record = json(FirmwareMeta(json::parse(R"({"id":5,"version":"6.0.0","releaseNotes":"x"})")));
    if (value.isEmpty())
        record.erase(key.toStdString());
    else
        record[key.toStdString()] = json::parse(value.toStdString());
    try {
        (void)record.get<FirmwareMeta>();
        QFAIL("accepted");
    } catch (const std::exception &exception) {
        QCOMPARE(QString::fromUtf8(exception.what()), message);
    }
}

// The installed release is 6.2.0 with protocol 6.0.0 and fingerprint 3. An empty log line means
// nothing may be logged. A target protocol of 6.1.0 passes, while 6.1.1 is refused as too new.
void TestFirmwareRecords::upgradeRule_data()
{
    QTest::addColumn<QByteArray>("installed");
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<FirmwareMeta::UpgradeCheck>("expected");
    QTest::addColumn<QString>("logLine");
    using C = FirmwareMeta::UpgradeCheck;
    const QByteArray installed = R"({"id":1,"version":"6.2.0","releaseMeta":{"protocol_version":"6.0.0","fingerprint_template_version":3}})";
    QTest::newRow("newer") << installed
                           << QByteArray(R"({"id":2,"version":"6.3.0","releaseMeta":{"protocol_version":"6.1.0","fingerprint_template_version":3}})")
                           << C::Approved
                           << "Update approved from SemanticVersion(6.2.0) to SemanticVersion(6.3.0)";
    QTest::newRow("same") << installed << QByteArray(R"({"id":2,"version":"6.2.0"})") << C::NotNewer
                          << "Don't allow firmware downgrade from SemanticVersion(6.2.0) to SemanticVersion(6.2.0)";
    QTest::newRow("older") << installed << QByteArray(R"({"id":2,"version":"6.1.9"})") << C::NotNewer
                           << "Don't allow firmware downgrade from SemanticVersion(6.2.0) to SemanticVersion(6.1.9)";
    // Not three parts: only equality stops it; an older target passes.
    QTest::newRow("short text, older") << QByteArray(R"({"id":1,"version":"6.2"})")
                                       << QByteArray(R"({"id":2,"version":"6.1.0"})") << C::Approved
                                       << "Update approved from SemanticVersion(6.2) to SemanticVersion(6.1.0)";
    QTest::newRow("short text, same") << QByteArray(R"({"id":1,"version":"6.2"})")
                                      << QByteArray(R"({"id":2,"version":"6.2"})") << C::NotNewer
                                      << "Firmware version is the same";
    QTest::newRow("protocol too new") << installed
                                      << QByteArray(R"({"id":2,"version":"6.3.0","releaseMeta":{"protocol_version":"6.1.1","fingerprint_template_version":3}})")
                                      << C::ProtocolTooNew << "Unsupported protocol SemanticVersion(6.1.1)";
    // A different fingerprint version is refused without any log line.
    QTest::newRow("other fingerprint") << installed
                                       << QByteArray(R"({"id":2,"version":"6.3.0","releaseMeta":{"protocol_version":"6.0.0","fingerprint_template_version":4}})")
                                       << C::IncompatibleFingerprint << "";
    // The suffix does not count when versions are ordered: 6.2.0-rc to 6.2.0 is treated as the
    // same version and refused with the downgrade text.
    QTest::newRow("suffix ignored in order") << QByteArray(R"({"id":1,"version":"6.2.0-rc"})")
                                             << QByteArray(R"({"id":2,"version":"6.2.0"})") << C::NotNewer
                                             << "Don't allow firmware downgrade from SemanticVersion(6.2.0-rc) to SemanticVersion(6.2.0)";
}

void TestFirmwareRecords::upgradeRule()
{
    QFETCH(QByteArray, installed);
    QFETCH(QByteArray, target);
    QFETCH(QString, logLine);
    FirmwareLogs logs;
    const FirmwareMeta from(json::parse(installed.toStdString()));
    const FirmwareMeta to(json::parse(target.toStdString()));
    // The log check searches every captured text for the exact line, not just the last one.
    QTEST(from.checkUpgradeabilityTo(to), "expected");
    if (logLine.isEmpty())
        QVERIFY(logs.texts().empty());
    else
        QVERIFY2(std::find(logs.texts().begin(), logs.texts().end(), logLine.toStdString()) != logs.texts().end(),
                 qPrintable(logLine));
}

// A read returns at most the bytes that remain and moves the position by what it returned. At the
// end it returns nothing. Seeking past the end leaves the position at 7, and a negative seek gives
// 0. After seek(5), read(5) returns only the two remaining bytes.
void TestFirmwareRecords::imageReadsAndSeeks()
{
    FirmwareImage image(QByteArrayLiteral("abcdefg"));
    QCOMPARE(image.read(3), QByteArray("abc"));
    QCOMPARE(image.read(10), QByteArray("defg"));
    QCOMPARE(image.read(1), QByteArray());
    QCOMPARE(image.position, 7);
    image.seek(100);
    QCOMPARE(image.position, 7);
    image.seek(-5);
    QCOMPARE(image.position, 0);
    image.seek(5);
    QCOMPARE(image.read(5), QByteArray("fg"));

    // Bytes held by a backing store live as long as any copy.
    auto backing = std::make_shared<QByteArray>("mapped bytes");
    // The image reads through a raw pointer while the shared owner keeps the bytes alive. Copies
    // share the owner, so the block ends only when the last image holding it goes.
    FirmwareImage mapped(backing->constData(), backing->size(), backing);
    std::weak_ptr<QByteArray> watch = backing;
    backing.reset();
    FirmwareImage copy = mapped;
    mapped = FirmwareImage();
    QVERIFY(!watch.expired());
    QCOMPARE(copy.read(6), QByteArray("mapped"));
    copy = FirmwareImage();
    QVERIFY(watch.expired());
}

// "mapped image bytes" is 18 bytes long, so the first two rows read the same whole image. Offset 7
// starts at "image".
void TestFirmwareRecords::readBytesOutliveTheImage_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("count");
    QTest::addColumn<QByteArray>("expected");
    // An uploader reads the whole image at once; the others are pieces.
    QTest::newRow("whole image") << 0 << 1000 << QByteArray("mapped image bytes");
    QTest::newRow("exactly its size") << 0 << 18 << QByteArray("mapped image bytes");
    QTest::newRow("the rest") << 7 << 1000 << QByteArray("image bytes");
    QTest::newRow("a piece") << 7 << 5 << QByteArray("image");
}

// The read must return its own copy: the slice is checked only after the backing has expired.
void TestFirmwareRecords::readBytesOutliveTheImage()
{
    QFETCH(int, from);
    QFETCH(int, count);
    // A heap block stands for the mapping of a downloaded file: it ends with
    // the last image sharing it, and the bytes read must not end with it.
    auto backing = std::make_shared<QByteArray>("mapped image bytes");
    std::weak_ptr<QByteArray> watch = backing;
    auto image = std::make_unique<FirmwareImage>(backing->constData(), backing->size(), std::move(backing));
    image->seek(from);
    const QByteArray slice = image->read(count);
    image.reset();
    QVERIFY(watch.expired());
    QTEST(slice, "expected");
}

// The expected order puts Stable, the only entry with 1 in the second field, first, even though
// its name comes later in the alphabet. The Beta entries follow in version order, and upper-case
// Beta comes before lower-case beta.
void TestFirmwareRecords::channelOrder()
{
    FirmwareLogs logs;
    QList<FirmwareChannel> channels{{QStringLiteral("beta"), 2, QStringLiteral("6.1"), QStringLiteral("{}")},
                                    {QStringLiteral("Beta"), 2, QStringLiteral("6.2"), QStringLiteral("{}")},
                                    {QStringLiteral("Stable"), 1, QStringLiteral("6.0"), QStringLiteral("{\"a\":1}")},
                                    {QStringLiteral("Beta"), 2, QStringLiteral("6.1"), QStringLiteral("{}")}};
    std::sort(channels.begin(), channels.end());
    QStringList order;
    for (const FirmwareChannel &channel : channels)
        order << channel.name + QLatin1Char(' ') + channel.fwVersion;
    QCOMPARE(order, (QStringList{"Stable 6.0", "Beta 6.1", "Beta 6.2", "beta 6.1"}));
    // The logs afterwards contain the Stable entry's last field at info level.
    QVERIFY(logs.contains(spdlog::level::info, "{\"a\":1}"));
}

void TestFirmwareRecords::logForms()
{
    const FirmwareMeta bare(json::parse(R"({"id":5,"version":"6.0.0"})"));
    const FirmwareMeta full(json::parse(
        R"({"id":6,"version":"6.1.0","releaseMeta":{"protocol_version":"6.1.0","fingerprint_template_version":2}})"));
    // Protocol and fingerprint appear in the log form only when present. An image prints only its
    // size, and an empty optional prints as std::nullopt.
    QCOMPARE(fmt::format("{}", bare), std::string("FirmwareMeta(id=5, version=SemanticVersion(6.0.0))"));
    QCOMPARE(fmt::format("{}", full), std::string("FirmwareMeta(id=6, version=SemanticVersion(6.1.0), "
                                                  "ProtocolVersion=SemanticVersion(6.1.0), FpAlgo=2)"));
    QCOMPARE(fmt::format("{}", FirmwareImage(QByteArray(12, 'x'))), std::string("FirmwareImage(Size=12)"));
    QCOMPARE(fmt::format("{}", bare.protocolVersion()), std::string("std::nullopt"));
}

VAXON_FIRMWARE_TEST_MAIN(TestFirmwareRecords)
#include "tst_firmwarerecords.moc"
