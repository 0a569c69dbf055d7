/*
 * Checks the CTAP CBOR codec against a table of byte inputs and a table of encoder outputs.
 * initTestCase sends each table's CBOR to judge_cbor.py as one hex line per row and keeps cbor2's
 * readings by row index. Each decode row then compares the codec's reading and end position with
 * the expected text, and cbor2's actual reading with the one the row records. Encode rows also
 * compare exact bytes and read the output back through decodeValue, with any CTAP command byte
 * stripped first. Further slots check headers, scalar readers, maps that stop part way,
 * string-keyed maps and the warnings logged into a capture that init clears before each test.
 */
#include "ctap_cbor.h"
#include "testlog.h"
#include "oracle.h"

#include <QTest>

#include <memory>
#include <vector>

// The CTAP CBOR codec. Every decoding case and every encoded value is also
// given to cbor2: where both read the bytes as CBOR they must agree, and where
// the codec refuses something cbor2 shows what the bytes really are.

namespace {

using IntMap = CtapCbor::IntMap;

// fromHex skips characters that are not hex digits, so the tables can group bytes with spaces.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

// A decoded value in the notation of judge_cbor.py: numbers, h'..' for bytes,
// "..." for text, [..] for arrays, {k:v,..} for maps; "invalid" for null.
QString render(const QVariant &value)
{
    // A null QVariant is how decodeValue reports a refusal.
    if (value.isNull())
        return QStringLiteral("invalid");
    switch (value.typeId()) {
    // Unsigned values come as ULongLong and negative ones as LongLong.
    case QMetaType::ULongLong:
        return QString::number(value.toULongLong());
    case QMetaType::LongLong:
        return QString::number(value.toLongLong());
    case QMetaType::QByteArray:
        return QStringLiteral("h'%1'").arg(QString::fromLatin1(value.toByteArray().toHex()));
    case QMetaType::QString: {
        QString text = value.toString();
        // Backslashes are escaped before quotes, so the backslashes added for quotes are not
        // doubled.
        text.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('"'), QLatin1String("\\\""));
        return QLatin1Char('"') + text + QLatin1Char('"');
    }
    case QMetaType::QVariantList: {
        QStringList items;
        for (const QVariant &item : value.toList())
            items << render(item);
        return QLatin1Char('[') + items.join(QLatin1Char(',')) + QLatin1Char(']');
    }
    default:
        break;
    }
    // DecodedMap has no built-in type id, so it is checked after the switch. Entries come in the
    // map's own order, which the expected texts show ascending, e.g. {-1:"a",1:2}.
    if (value.metaType() == QMetaType::fromType<CtapCbor::DecodedMap>()) {
        const auto map = value.value<CtapCbor::DecodedMap>();
        QStringList entries;
        for (auto entry = map.cbegin(); entry != map.cend(); ++entry)
            entries << QString::number(entry.key()) + QLatin1Char(':') + render(entry.value());
        return QLatin1Char('{') + entries.join(QLatin1Char(',')) + QLatin1Char('}');
    }
    // Any other type is shown by name, so a mismatch names it.
    return QStringLiteral("other:") + QString::fromLatin1(value.typeName());
}

QString nested(int depth, const QString &inner)
{
    // nested(2, "1") gives [[1]].
    return QString(depth, QLatin1Char('[')) + inner + QString(depth, QLatin1Char(']'));
}

struct DecodeCase
{
    const char *name;
    QByteArray bytes;
    QString ours;  // decodeValue from position 0, "@" and the position after
    QString cbor2; // cbor2's reading, "@" and the bytes it took; "error" when refused
};

std::vector<DecodeCase> decodeCases()
{
    // The 10,000-deep rendering is built once and shared by the row that needs it.
    const QString deep = nested(10000, QStringLiteral("1"));
    // Each row gives the input, the codec's reading with the position after it, and cbor2's
    // reading. A string longer than the input gives an empty string and moves past the head only
    // (450102 reads as h''@1). Values the codec does not take (simple values, floats, tags,
    // indefinite lengths) give invalid without moving. Nesting stops at 16 levels, at position 16,
    // whatever the true depth. In maps, text keys are skipped, while keys outside 32 bits or an
    // unsupported value end the map and keep the entries before.
    return {
        {"unsigned 23", hex("17"), "23@1", "23@1"},
        {"unsigned 2^31 as qulonglong", hex("1a80000000"), "2147483648@5", "2147483648@5"},
        {"largest unsigned", hex("1bffffffffffffffff"), "18446744073709551615@9", "18446744073709551615@9"},
        {"non-shortest head accepted", hex("1900 17"), "23@3", "23@3"},
        {"negative -25", hex("3818"), "-25@2", "-25@2"},
        // -1 - n is computed in 64 bits; below -2^63 it wraps (no CTAP value is near it).
        {"negative below 64 bits wraps", hex("3bffffffffffffffff"), "0@9", "-18446744073709551616@9"},
        {"byte string", hex("4401020304"), "h'01020304'@5", "h'01020304'@5"},
        {"empty byte string", hex("40"), "h''@1", "h''@1"},
        {"text string in UTF-8", hex("63c3a961"), "\"\u00e9a\"@4", "\"\u00e9a\"@4"},
        {"byte string of 5 with 2 present", hex("450102"), "h''@1", "error"},
        {"text string cut short", hex("6561"), "\"\"@1", "error"},
        {"byte string of 2^64 - 1 bytes", hex("5bffffffffffffffff00"), "h''@9", "error"},
        {"head argument cut short", hex("1901"), "invalid@0", "error"},
        {"empty input", QByteArray(), "invalid@0", "error"},
        {"reserved additional information", hex("1c"), "invalid@0", "error"},
        {"true is unsupported", hex("f5"), "invalid@0", "True@1"},
        {"null is unsupported", hex("f6"), "invalid@0", "None@1"},
        {"float is unsupported", hex("fa3fc00000"), "invalid@0", "1.5@5"},
        {"tag is unsupported", hex("c601"), "invalid@0", "tag6(1)@2"},
        {"indefinite-length array", hex("9f01ff"), "invalid@0", "[1]@3"},
        {"array", hex("83012041 00"), "[1,-1,h'00']@5", "[1,-1,h'00']@5"},
        {"array with an unsupported element", hex("8201f6"), "invalid@2", "[1,None]@3"},
        {"array declaring 2^64 - 1 items", hex("9bffffffffffffffff01"), "invalid@10", "error"},
        {"map", hex("a2010220 6161"), "{-1:\"a\",1:2}@6", "{-1:\"a\",1:2}@6"},
        {"unsupported value ends the map", hex("a2010203f5"), "{1:2}@4", "{1:2,3:True}@5"},
        {"later key replaces earlier", hex("a201010102"), "{1:2}@5", "{1:2}@5"},
        {"text key entry skipped", hex("a3010162696402 0303"), "{1:1,3:3}@9", "{1:1,\"id\":2,3:3}@9"},
        {"option of any type skipped", hex("a2 04a2 62726bf4 6174c600 0102"), "{1:2,4:{}}@13",
         "{1:2,4:{\"rk\":False,\"t\":tag6(0)}}@13"},
        {"getInfo of a CTAP 2.1 device",
         hex("a4 0182 684649444f5f325f30 684649444f5f325f31 0350") + QByteArray(16, '\0')
             + hex("04a3 62726bf5 627576f5 6863726564 4d676d74f5 06820201"),
         "{1:[\"FIDO_2_0\",\"FIDO_2_1\"],3:h'" + QByteArray(16, '\0').toHex() + "',4:{},6:[2,1]}@63",
         "{1:[\"FIDO_2_0\",\"FIDO_2_1\"],3:h'" + QByteArray(16, '\0').toHex()
             + "',4:{\"rk\":True,\"uv\":True,\"credMgmt\":True},6:[2,1]}@63"},
        {"key above 32 bits ends the map", hex("a201011a8000000002"), "{1:1}@3", "{1:1,2147483648:2}@9"},
        {"negative key below 32 bits ends the map", hex("a13a8000000001"), "{}@1", "{-2147483649:1}@7"},
        {"smallest 32-bit key", hex("a13a7fffffff01"), "{-2147483648:1}@7", "{-2147483648:1}@7"},
        {"map declaring 2^64 - 1 entries", hex("bbffffffffffffffff0102"), "{1:2}@11", "error"},
        {"16 nested arrays", QByteArray(16, char(0x81)) + hex("01"), nested(16, "1") + "@17", nested(16, "1") + "@17"},
        {"17 nested arrays", QByteArray(17, char(0x81)) + hex("01"), "invalid@16", nested(17, "1") + "@18"},
        {"map value nested too deep", hex("a101") + QByteArray(16, char(0x81)) + hex("01"), "{}@17",
         "{1:" + nested(16, "1") + "}@19"},
        {"10,000 nested arrays", QByteArray(10000, char(0x81)) + hex("01"), "invalid@16", deep + "@10001"},
    };
}

struct EncodeCase
{
    const char *name;
    QByteArray encoded;
    QByteArray expected;
    // cbor2's reading of the CBOR part, in render's notation with the bytes taken.
    QString cbor2;
    QString readBack = {}; // decodeValue of the CBOR, when it differs from cbor2's reading
};

std::vector<EncodeCase> encodeCases()
{
    const QByteArray x32(32, '\x2a');
    // The rows cover the encoder's head sizes at each boundary (23/24, 65535/65536, 2^32 - 1 /
    // 2^32). String-key maps are written with "id" before "type" whatever the given order. The
    // pinUvAuthParam is cut to 16 bytes under protocol 1 and to 32 under protocol 2.
    return {
        {"unsigned 23", CtapCbor::encodeUnsigned(23), hex("17"), "23@1"},
        {"unsigned 24", CtapCbor::encodeUnsigned(24), hex("1818"), "24@2"},
        {"unsigned 65535", CtapCbor::encodeUnsigned(65535), hex("19ffff"), "65535@3"},
        {"unsigned 65536", CtapCbor::encodeUnsigned(65536), hex("1a00010000"), "65536@5"},
        {"unsigned 2^32 - 1", CtapCbor::encodeUnsigned(0xFFFFFFFFull), hex("1affffffff"), "4294967295@5"},
        {"unsigned 2^32", CtapCbor::encodeUnsigned(0x100000000ull), hex("1b0000000100000000"), "4294967296@9"},
        {"negative -25", CtapCbor::encodeNegative(24), hex("3818"), "-25@2"},
        {"negative -1", CtapCbor::encodeNegative(0), hex("20"), "-1@1"},
        {"256-byte string", CtapCbor::encodeByteString(QByteArray(256, 'a')),
         hex("590100") + QByteArray(256, 'a'), "h'" + QString(256, 'a').toLatin1().toHex() + "'@259"},
        {"text in UTF-8", CtapCbor::encodeTextString(QStringLiteral("\u00e9a")), hex("63c3a961"), "\"\u00e9a\"@4"},
        {"empty integer map", CtapCbor::encodeMap({}), hex("a0"), "{}@1"},
        // Negative keys first: not the CTAP canonical order, which no request
        // needs (the COSE key has its own writer).
        {"integer map in signed key order",
         CtapCbor::encodeMap({{3, CtapCbor::encodeUnsigned(3)}, {-1, CtapCbor::encodeUnsigned(1)},
                              {1, CtapCbor::encodeUnsigned(2)}}),
         hex("a3200101020303"), "{-1:1,1:2,3:3}@7"},
        {"credential descriptor",
         CtapCbor::encodeMapStringKeys({{"type", CtapCbor::encodeTextString("public-key")},
                                        {"id", CtapCbor::encodeByteString(hex("00"))}}),
         hex("a262696441006474797065 6a7075626c69632d6b6579"), "{\"id\":h'00',\"type\":\"public-key\"}@22",
         "{}@22"}, // an integer-keyed reading skips text keys
        {"getKeyAgreement", CtapCbor::buildClientPinRequest(2), hex("06a201020202"), "{1:2,2:2}@5"},
        {"getKeyAgreement under protocol 1",
         CtapCbor::buildClientPinRequest(2, {{1, CtapCbor::encodeUnsigned(1)}}), hex("06a201010202"),
         "{1:1,2:2}@5"},
        {"getPinUvAuthTokenUsingUvWithPermissions",
         CtapCbor::buildClientPinRequest(6, {{3, hex("a0")}, {9, CtapCbor::encodeUnsigned(4)}}),
         hex("06a40102020603a00904"), "{1:2,2:6,3:{},9:4}@9"},
        {"credential management without parameters",
         CtapCbor::buildCredentialManagementRequest(2, {}, QByteArray(16, '\x05'), 1),
         hex("0aa3010203010450") + QByteArray(16, '\x05'),
         "{1:2,3:1,4:h'" + QByteArray(16, '\x05').toHex() + "'}@23"},
        {"credential management with parameters",
         CtapCbor::buildCredentialManagementRequest(4, {{1, CtapCbor::encodeByteString(x32)}}, x32, 2),
         hex("0aa4010402a1015820") + x32 + hex("03020458 20") + x32,
         "{1:4,2:{1:h'" + x32.toHex() + "'},3:2,4:h'" + x32.toHex() + "'}@77"},
        {"deleteCredential under protocol 1 sends 16 bytes",
         CtapCbor::buildDeleteCredentialRequest({}, x32, 1), hex("0aa3010603010450") + x32.left(16),
         "{1:6,3:1,4:h'" + x32.left(16).toHex() + "'}@23"},
        {"deleteCredential under protocol 2 sends 32 of 40 bytes",
         CtapCbor::buildDeleteCredentialRequest({}, x32 + QByteArray(8, '\x01'), 2),
         hex("0aa30106030204 5820") + x32, "{1:6,3:2,4:h'" + x32.toHex() + "'}@40"},
    };
}

// The CTAP command byte in front of a request is no CBOR.
QByteArray cborPart(const QByteArray &encoded)
{
    // Empty input yields 0, which matches neither command byte, so it passes through unchanged.
    const auto first = encoded.isEmpty() ? quint8(0) : static_cast<quint8>(encoded.at(0));
    // Only encodings led by the clientPIN or credential-management command byte lose their first
    // byte. Every other encoding is used whole.
    return first == CtapCbor::ClientPinCommand || first == CtapCbor::CredentialManagementCommand
               ? encoded.mid(1)
               : encoded;
}

} // namespace

class TestCtapCbor : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void decodeTable_data();
    void decodeTable();
    void encodeTable_data();
    void encodeTable();

    void heads_data();
    void heads();
    void scalarReadersRefuseOtherTypes();
    void unsupportedTypeIsLogged();
    void decodeMapKeepsEntriesBeforeAStop();
    void stringKeyMaps_data();
    void stringKeyMaps();
    void shortProtocol2ParamIsWarnedAndSent();

private:
    QStringList loggedWarnings();

    std::shared_ptr<LogCapture> m_capture;
    QStringList m_cbor2Decodes;
    QStringList m_cbor2Encodes;
};

void TestCtapCbor::initTestCase()
{
    // The capture is set once for the whole test object. init only clears it.
    m_capture = captureDefaultLogger();

    // One cbor2 run for each table.
    QByteArray input;
    // One hex line per row, in table order, so cbor2's answer for row i is output line i.
    for (const auto &entry : decodeCases())
        input += entry.bytes.toHex() + '\n';
    m_cbor2Decodes = QString::fromUtf8(runPythonScript("judge_cbor.py", {}, input)).split('\n');
    // The output ends with a newline, so the split has one element more than there are rows. A
    // failed script returns nothing, splits into a single element and fails here.
    QCOMPARE(m_cbor2Decodes.size(), int(decodeCases().size()) + 1);

    input.clear();
    // The command byte is stripped first, since cbor2 would read it as a CBOR value of its own.
    for (const auto &entry : encodeCases())
        input += cborPart(entry.encoded).toHex() + '\n';
    m_cbor2Encodes = QString::fromUtf8(runPythonScript("judge_cbor.py", {}, input)).split('\n');
    QCOMPARE(m_cbor2Encodes.size(), int(encodeCases().size()) + 1);
}

void TestCtapCbor::init()
{
    // Each test sees only its own warnings.
    m_capture->clear();
}

QStringList TestCtapCbor::loggedWarnings()
{
    QStringList result;
    // Lines start with the level. "warning " is 8 characters, and only the text after it is kept.
    for (const QString &line : loggedLines(*m_capture))
        if (line.startsWith(QLatin1String("warning ")))
            result << line.mid(8);
    return result;
}

void TestCtapCbor::decodeTable_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("ours");
    QTest::addColumn<QString>("cbor2Expected");
    QTest::addColumn<QString>("cbor2");
    const auto cases = decodeCases();
    // value() gives an empty string when cbor2 returned fewer lines than there are rows.
    for (std::size_t index = 0; index < cases.size(); ++index)
        QTest::newRow(cases[index].name) << cases[index].bytes << cases[index].ours << cases[index].cbor2
                                         << m_cbor2Decodes.value(int(index));
}

void TestCtapCbor::decodeTable()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, ours);
    QFETCH(QString, cbor2Expected);
    QFETCH(QString, cbor2);

    int position = 0;
    const QVariant value = CtapCbor::decodeValue(bytes, position);
    // The reading and the position it stopped at must both match the row.
    QCOMPARE(render(value) + QLatin1Char('@') + QString::number(position), ours);
    // The row records what cbor2 makes of the bytes, so a row where the codec refuses shows what
    // the bytes really are.
    QCOMPARE(cbor2, cbor2Expected);
}

void TestCtapCbor::encodeTable_data()
{
    QTest::addColumn<QByteArray>("encoded");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<QString>("cbor2Expected");
    QTest::addColumn<QString>("cbor2");
    QTest::addColumn<QString>("readBack");
    const auto cases = encodeCases();
    for (std::size_t index = 0; index < cases.size(); ++index) {
        const auto &entry = cases[index];
        // readBack falls back to the cbor2 text when the row leaves it empty.
        QTest::newRow(entry.name) << entry.encoded << entry.expected << entry.cbor2
                                  << m_cbor2Encodes.value(int(index))
                                  << (entry.readBack.isEmpty() ? entry.cbor2 : entry.readBack);
    }
}

void TestCtapCbor::encodeTable()
{
    QFETCH(QByteArray, encoded);
    QFETCH(QByteArray, expected);
    QFETCH(QString, cbor2Expected);
    QFETCH(QString, cbor2);
    QFETCH(QString, readBack);

    QCOMPARE(encoded.toHex(), expected.toHex());
    QCOMPARE(cbor2, cbor2Expected);
    // What we write we read back.
    const QByteArray cbor = cborPart(encoded);
    int position = 0;
    const QVariant value = CtapCbor::decodeValue(cbor, position);
    QCOMPARE(render(value) + QLatin1Char('@') + QString::number(position), readBack);
}

void TestCtapCbor::heads_data()
{
    QTest::addColumn<int>("major");
    QTest::addColumn<quint64>("argument");
    QTest::addColumn<QByteArray>("head");
    QTest::newRow("23") << 0 << quint64(23) << hex("17");
    QTest::newRow("24") << 0 << quint64(24) << hex("1818");
    QTest::newRow("255") << 0 << quint64(255) << hex("18ff");
    QTest::newRow("byte string of 256") << 2 << quint64(256) << hex("590100");
    QTest::newRow("65536") << 0 << quint64(65536) << hex("1a00010000");
    QTest::newRow("2^32") << 0 << quint64(4294967296) << hex("1b0000000100000000");
    QTest::newRow("map of 5") << 5 << quint64(5) << hex("a5");
}

void TestCtapCbor::heads()
{
    QFETCH(int, major);
    QFETCH(quint64, argument);
    QFETCH(QByteArray, head);

    // The same head must encode, then decode to the same major type and argument, ending at its
    // last byte.
    QCOMPARE(CtapCbor::encodeHeader(quint8(major), argument).toHex(), head.toHex());
    int position = 0;
    quint8 decodedMajor = 0xFF;
    quint64 decodedArgument = 0;
    QVERIFY(CtapCbor::decodeHeader(head, position, decodedMajor, decodedArgument));
    QCOMPARE(int(decodedMajor), major);
    QCOMPARE(decodedArgument, argument);
    QCOMPARE(position, head.size());

    // At the end, or with the argument cut short, nothing moves.
    QVERIFY(!CtapCbor::decodeHeader(head, position, decodedMajor, decodedArgument));
    QCOMPARE(position, head.size());
    position = 0;
    // A one-byte head has no argument bytes to cut.
    if (head.size() > 1) {
        // chopped(1) drops the last argument byte, e.g. 590100 becomes 5901, and the failed read
        // must not move.
        QVERIFY(!CtapCbor::decodeHeader(head.chopped(1), position, decodedMajor, decodedArgument));
        QCOMPARE(position, 0);
    }
}

void TestCtapCbor::scalarReadersRefuseOtherTypes()
{
    const QByteArray text = hex("6161");
    int position = 0;
    // Each reader for another type returns its zero value and leaves position at 0, so the text
    // reader can still take the same bytes.
    QCOMPARE(CtapCbor::decodeUnsigned(text, position), quint64(0));
    QCOMPARE(CtapCbor::decodeNegative(text, position), qint64(0));
    QCOMPARE(CtapCbor::decodeByteString(text, position), QByteArray());
    QCOMPARE(position, 0);
    QCOMPARE(CtapCbor::decodeTextString(text, position), QStringLiteral("a"));
    QCOMPARE(position, 2);

    // Reading goes on from the given position.
    const QByteArray two = hex("0a3818");
    // Starting at 1 skips the leading 0a (unsigned 10). 3818 is -1 - 24 = -25, ending at 3.
    position = 1;
    QCOMPARE(CtapCbor::decodeNegative(two, position), qint64(-25));
    QCOMPARE(position, 3);
}

void TestCtapCbor::unsupportedTypeIsLogged()
{
    // f5 and f6 are simple values of major type 7, which the codec refuses with the same warning.
    for (const QByteArray &bytes : {hex("f5"), hex("f6")}) {
        m_capture->clear();
        int position = 0;
        QVERIFY(CtapCbor::decodeValue(bytes, position).isNull());
        QCOMPARE(position, 0);
        QCOMPARE(loggedWarnings(), QStringList{"Unsupported CBOR type: 7"});
    }
}

void TestCtapCbor::decodeMapKeepsEntriesBeforeAStop()
{
    // The map starts with entry 9, to show that decodeMap adds to the caller's map without
    // clearing it.
    CtapCbor::DecodedMap map{{9, QVariant(QStringLiteral("kept"))}};
    int position = 0;
    // Three entries are declared. 1:2 is read, then the true value stops the map, so 4:5 is never
    // reached and false is returned.
    QVERIFY(!CtapCbor::decodeMap(hex("a3010203f50405"), position, map));
    QCOMPARE(render(QVariant::fromValue(map)), QStringLiteral("{1:2,9:\"kept\"}"));

    map.clear();
    position = 0;
    // A negative key (0x21 is -2) with a 32-byte string, then 1:2, reads fully.
    QVERIFY(CtapCbor::decodeMap(hex("a2 215820") + QByteArray(32, '\x01') + hex("0102"), position, map));
    QCOMPARE(map.value(-2).toByteArray().size(), 32);
    QCOMPARE(map.value(1).toULongLong(), 2ull);

    position = 0;
    // An array head is refused without moving.
    QVERIFY(!CtapCbor::decodeMap(hex("8101"), position, map));
    QCOMPARE(position, 0);
    // A key beyond 32 bits ends the map instead of landing on another key.
    map.clear();
    position = 0;
    // The key is 2^32 + 1, which cut to 32 bits would be 1. The map ends there, so nothing is
    // stored.
    QVERIFY(!CtapCbor::decodeMap(hex("a21b000000010000000101 0102"), position, map));
    QVERIFY(map.isEmpty());
}

void TestCtapCbor::stringKeyMaps_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("complete");
    QTest::addColumn<QVariantMap>("entries");
    QTest::addColumn<QStringList>("warnings");

    QTest::newRow("credential descriptor")
        << hex("a262696441006474797065 6a7075626c69632d6b6579") << true
        << QVariantMap{{"id", QByteArray(1, '\0')}, {"type", QStringLiteral("public-key")}} << QStringList();
    // An unsigned key is stored under its decimal text.
    QTest::newRow("unsigned key as text") << hex("a10102") << true
                                          << QVariantMap{{"1", QVariant::fromValue<qulonglong>(2)}}
                                          << QStringList();
    // A negative key fails the map, and the warning names its major type, 1.
    QTest::newRow("negative key refused") << hex("a12001") << false << QVariantMap() << QStringList{
        "Unsupported map key type for string-key map: 1"};
    // A text key cut short fails with no warning.
    QTest::newRow("truncated text key") << hex("a1656964") << false << QVariantMap() << QStringList();
    QTest::newRow("empty text key") << hex("a16001") << true
                                    << QVariantMap{{"", QVariant::fromValue<qulonglong>(1)}} << QStringList();
    // The entry read before the unsupported value is kept.
    QTest::newRow("unsupported value fails, entries before stay")
        << hex("a26169016162f5") << false << QVariantMap{{"i", QVariant::fromValue<qulonglong>(1)}}
        << QStringList{"Unsupported CBOR type: 7"};
    QTest::newRow("not a map") << hex("8101") << false << QVariantMap() << QStringList();
}

void TestCtapCbor::stringKeyMaps()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, complete);
    QFETCH(QVariantMap, entries);
    QFETCH(QStringList, warnings);

    QVariantMap map;
    int position = 0;
    // The return tells whether the whole map was read.
    QCOMPARE(CtapCbor::decodeMapStringKeys(bytes, position, map), complete);
    QCOMPARE(map, entries);
    QCOMPARE(loggedWarnings(), warnings);
}

void TestCtapCbor::shortProtocol2ParamIsWarnedAndSent()
{
    // 20 bytes is short of the 32 that protocol 2 sends. The builder keeps all 20, written under
    // head 54 as a 20-byte string, and logs the warning.
    const QByteArray param(20, '\x07');
    const QByteArray request = CtapCbor::buildDeleteCredentialRequest({}, param, 2);
    QCOMPARE(request.toHex(), (hex("0aa301060302 0454") + param).toHex());
    QCOMPARE(loggedWarnings(), QStringList{"pinUvAuthParam too short for protocol 2: 20 bytes (expected 32)"});
}

QTEST_GUILESS_MAIN(TestCtapCbor)
#include "tst_ctapcbor.moc"
