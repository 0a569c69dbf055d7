// Every request builder's bytes, judged by protoc --decode_raw, and the
// encoder's buffer rules.

#include <QtTest>

#include <cstring>
#include <functional>

#include "protocol/protocolerrors.h"
#include "protocol/requests.h"
#include "protocoltestutil.h"

using namespace dravik::protocol;
using protocoltest::cEscape;
using protocoltest::decodeRaw;

// Registers the builder-function type with Qt's meta-type system so that QTest::addColumn can
// store it as a data column.
Q_DECLARE_METATYPE(std::function<unifiedProtocol_Request()>)

namespace {

// Copies the vector byte for byte into a QByteArray, the form decodeRaw takes. An empty vector
// gives an empty array.
QByteArray bytesOf(const std::vector<uint8_t> &v)
{
    return QByteArray(reinterpret_cast<const char *>(v.data()), static_cast<qsizetype>(v.size()));
}

// Gives the C-escaped text of n zero bytes, the way decode_raw prints zero padding inside a bytes
// field. For example, zeros(1019) completes a 5-byte APDU to the 1024 bytes the field always
// carries.
QString zeros(int n)
{
    return cEscape(QByteArray(n, '\0'));
}

// Builds n bytes counting up from start and wrapping at 256. For example, sequence(300) gives 0 to
// 255 and then 0 to 43. No byte repeats within any 256 in a row, so a cut at the wrong offset
// shows up in the decoded text.
QByteArray sequence(int n, int start = 0)
{
    QByteArray b(n, '\0');
    for (int i = 0; i < n; ++i)
        b[i] = static_cast<char>((start + i) % 256);
    return b;
}

// The inverse of bytesOf: turns a QByteArray into the byte vector the builders take.
std::vector<uint8_t> vec(const QByteArray &b)
{
    return std::vector<uint8_t>(b.begin(), b.end());
}

} // namespace

class TestRequestBuilders : public QObject
{
    Q_OBJECT

private slots:
    void decodesToThePartsFields_data();
    void decodesToThePartsFields();
    void timestampIsTakenWhenBuilt();
    void requestEndsWithOneZeroByte();
    void resetRequestBytes();
    void keepAliveQueryFitsItsBuffer();
    void unknownPackageIsRefused();
    void overflowIsASerializationError();
};

// Each row pairs a builder with the text protoc --decode_raw prints for its bytes. The time stamp
// field 2 appears as TS rather than a number, so the rows do not depend on when they run.
void TestRequestBuilders::decodesToThePartsFields_data()
{
    QTest::addColumn<std::function<unifiedProtocol_Request()>>("build");
    QTest::addColumn<QString>("expected");

    using Build = std::function<unifiedProtocol_Request()>;
    auto row = [](const char *name, Build build, const QString &expected) {
        QTest::newRow(name) << build << expected;
    };

    // An empty member, such as the reset member 17, is still written: decode_raw shows it as an
    // empty string, not as a missing field.
    row("reset", reset::buildResetRequest, "1: 15\n2: TS\n17: \"\"\n");
    row("device info", device_info::buildGetInfoRequest, "1: 22\n2: TS\n23: \"\"\n");
    row("get UTC time", rtc_sync::buildGetUtcTimeRequest, "1: 24\n2: TS\n25: \"\"\n");
    // The time travels in milliseconds inside a nested params message (field 2 of member 25), with
    // procedure 1 beside it.
    row("set UTC time", [] { return rtc_sync::buildSetUtcTimeRequest(1700000000123ull); },
        "1: 24\n2: TS\n25 {\n  1: 1\n  2 {\n    1: 1700000000123\n  }\n}\n");
    // A zero time still writes the params message and prints as "1: 0". This differs from the
    // top-level time stamp, which is dropped at zero, as resetRequestBytes shows.
    row("set UTC time zero keeps params", [] { return rtc_sync::buildSetUtcTimeRequest(0); },
        "1: 24\n2: TS\n25 {\n  1: 1\n  2 {\n    1: 0\n  }\n}\n");
    // The queried package id sits two levels down, in field 2 of field 2. For example, package 12
    // queries itself and SETUP appears as 16.
    row("keep-alive query (package 12)",
        [] { return package_query::buildQueryPackageRequest(commonDataTypes_PackageId_PACKAGE_QUERY); },
        "1: 12\n2: TS\n14 {\n  2 {\n    2: 12\n  }\n}\n");
    row("query setup package",
        [] { return package_query::buildQueryPackageRequest(commonDataTypes_PackageId_SETUP); },
        "1: 12\n2: TS\n14 {\n  2 {\n    2: 16\n  }\n}\n");
    // NEW_RING encodes as 0 and still appears in the output. EXISTING_RING below gives 1.
    row("setup new ring", [] { return setup::buildSetupRequest(setup_commands_SetupRequestType_NEW_RING); },
        "1: 16\n2: TS\n18 {\n  2 {\n    1: 0\n  }\n}\n");
    row("setup existing ring",
        [] { return setup::buildSetupRequest(setup_commands_SetupRequestType_EXISTING_RING); },
        "1: 16\n2: TS\n18 {\n  2 {\n    1: 1\n  }\n}\n");
    // Procedure 3 carries the answer 42 in field 2 of the params. Commit (6) and collect (8) below
    // carry no params at all.
    row("pair challenge answer", [] { return setup::buildPairChallengeAnswerRequest(42); },
        "1: 16\n2: TS\n18 {\n  1: 3\n  2 {\n    2: 42\n  }\n}\n");
    row("commit to flash", setup::buildCommitToFlashRequest, "1: 16\n2: TS\n18 {\n  1: 6\n}\n");
    row("collect next finger", setup::buildCollectAndProcessNextFingerRequest, "1: 16\n2: TS\n18 {\n  1: 8\n}\n");
    row("update", update::buildUpdateRequest, "1: 25\n2: TS\n26: \"\"\n");
    row("start log transfer", logging::buildStartLogTransferRequest, "1: 20\n2: TS\n21 {\n  1: 1\n}\n");
    row("next chunk", logging::buildNextChunkRequest, "1: 20\n2: TS\n21 {\n  1: 2\n}\n");
    row("end log transfer", logging::buildEndLogTransferRequest, "1: 20\n2: TS\n21 {\n  1: 3\n}\n");
    row("remaining blocks", logging::buildGetNumberOfRemainingBlocksRequest, "1: 20\n2: TS\n21 {\n  1: 4\n}\n");
    row("system", system::buildSystemRequest, "1: 19\n2: TS\n20: \"\"\n");

    // The APDU data field has a fixed 1024 bytes and is written whole. The length field 1 tells
    // how many bytes count: here 5, followed by 1019 zeros.
    const QByteArray apdu5("\x00\xA4\x04\x00\x05", 5);
    row("APDU of 5 bytes is padded to 1024", [apdu5] { return apdu::buildExecuteRequest(vec(apdu5)); },
        QStringLiteral("1: 2\n2: TS\n4 {\n  2 {\n    1 {\n      1: 5\n      2: \"%1\"\n    }\n  }\n}\n")
            .arg(cEscape(apdu5) + zeros(1019)));
    // With no APDU the length is 0 and is left out, so no "1:" line appears. The data field is
    // still 1024 zero bytes.
    row("empty APDU", [] { return apdu::buildExecuteRequest({}); },
        QStringLiteral("1: 2\n2: TS\n4 {\n  2 {\n    1 {\n      2: \"%1\"\n    }\n  }\n}\n").arg(zeros(1024)));
    // 1500 bytes are cut to the first 1024, and the length field says 1024, not 1500.
    const QByteArray apdu1500 = sequence(1500);
    row("APDU of 1500 bytes is cut to 1024", [apdu1500] { return apdu::buildExecuteRequest(vec(apdu1500)); },
        QStringLiteral("1: 2\n2: TS\n4 {\n  2 {\n    1 {\n      1: 1024\n      2: \"%1\"\n    }\n  }\n}\n")
            .arg(cEscape(apdu1500.left(1024))));

    // Requests outside the builders: the secure-element updater writes the
    // script header itself, and the encoder still accepts package 5.
    row("script header (set header)", [] {
        // Starts from an execute request and then replaces its procedure and params union by hand.
        auto request = apdu::buildExecuteRequest({});
        auto &member = request.member.apduCommands;
        member.procId = 3;
        member.params.which_params = apdu_commands_RequestParams_scriptHeader_tag;
        auto &header = member.params.params.scriptHeader;
        // Clears the union before the header is written, so no APDU bytes left in the shared
        // storage end up in the header's fields.
        std::memset(&header, 0, sizeof header);
        std::strcpy(header.magic, "VXSE");
        header.protocol = 2;
        header.script_length = 0x0102;
        // The nonce bytes 0x41 to 0x4C print as ABCDEFGHIJKL, and the tag bytes 0x61 to 0x70 as
        // abcdefghijklmnop. The script length 0x0102 prints as 258.
        for (int i = 0; i < 12; ++i)
            header.nonce[i] = static_cast<uint8_t>(0x41 + i);
        for (int i = 0; i < 16; ++i)
            header.tag[i] = static_cast<uint8_t>(0x61 + i);
        return request;
    }, "1: 2\n2: TS\n4 {\n  1: 3\n  2 {\n    3 {\n      1: \"VXSE\"\n      2: 2\n      3: 258\n"
       "      4: \"ABCDEFGHIJKL\"\n      5: \"abcdefghijklmnop\"\n    }\n  }\n}\n");
    // Reuses a reset request and switches both the package id and the member tag to package 5. The
    // memset clears any reset bytes from the member union.
    row("package 5 member", [] {
        auto request = reset::buildResetRequest();
        request.packageId = commonDataTypes_PackageId_PACKAGE_5;
        request.which_member = unifiedProtocol_Request_package5_tag;
        std::memset(&request.member, 0, sizeof request.member);
        request.member.package5.procId = 4;
        request.member.package5.has_params = true;
        request.member.package5.params.which_params = legacy_Package5Params_flag_tag;
        // A true flag is written as varint 1, inside oneof field 2 of params field 2.
        request.member.package5.params.params.flag.value = true;
        return request;
    }, "1: 5\n2: TS\n7 {\n  1: 4\n  2 {\n    2 {\n      2: 1\n    }\n  }\n}\n");

    // The nonce is 0 to 11 and the tag is 0x80 to 0x8F with its first byte set to zero. The
    // expected text holds all 16 tag bytes, so the row passes only if the tag is written in full
    // despite that leading zero.
    std::array<uint8_t, 12> nonce{};
    std::array<uint8_t, 16> tag{};
    for (int i = 0; i < 12; ++i)
        nonce[i] = static_cast<uint8_t>(i);
    for (int i = 0; i < 16; ++i)
        tag[i] = static_cast<uint8_t>(0x80 + i);
    tag[0] = 0;
    const QByteArray nonceBytes(reinterpret_cast<const char *>(nonce.data()), 12);
    const QByteArray tagBytes(reinterpret_cast<const char *>(tag.data()), 16);
    const QByteArray cipher300 = sequence(300, 0);
    // Without AAD, field 2 of the block is absent. The 300-byte ciphertext is cut to its 256-byte
    // field and its length says 256.
    row("AES-GCM response without AAD, ciphertext cut to 256",
        [=] { return protected_operations::buildAesGcmEncryptedResponseRequest(nonce, std::nullopt, vec(cipher300), tag); },
        QStringLiteral("1: 29\n2: TS\n29 {\n  1: 1\n  2 {\n    1: \"%1\"\n    3 {\n      1: 256\n      2: \"%2\"\n    }\n"
                       "    4: \"%3\"\n  }\n}\n")
            .arg(cEscape(nonceBytes), cEscape(cipher300.left(256)), cEscape(tagBytes)));
    const QByteArray aad("\x00\x01\x02\x03\x04", 5);
    const QByteArray cipher4("\x00\xfe\xfd\xfc", 4);
    // The 5-byte AAD is padded to its 32-byte field (5 + 27 zeros). The 4-byte ciphertext is
    // padded to 256 (4 + 252).
    row("AES-GCM response with AAD",
        [=] { return protected_operations::buildAesGcmEncryptedResponseRequest(nonce, vec(aad), vec(cipher4), tag); },
        QStringLiteral("1: 29\n2: TS\n29 {\n  1: 1\n  2 {\n    1: \"%1\"\n    2 {\n      1: 5\n      2: \"%2\"\n    }\n"
                       "    3 {\n      1: 4\n      2: \"%3\"\n    }\n    4: \"%4\"\n  }\n}\n")
            .arg(cEscape(nonceBytes), cEscape(aad) + zeros(27), cEscape(cipher4) + zeros(252), cEscape(tagBytes)));
    const QByteArray aad40 = sequence(40);
    // 40 AAD bytes are cut to the first 32, with length 32.
    row("AES-GCM AAD longer than its field is cut to 32",
        [=] { return protected_operations::buildAesGcmEncryptedResponseRequest(nonce, vec(aad40), vec(cipher4), tag); },
        QStringLiteral("1: 29\n2: TS\n29 {\n  1: 1\n  2 {\n    1: \"%1\"\n    2 {\n      1: 32\n      2: \"%2\"\n    }\n"
                       "    3 {\n      1: 4\n      2: \"%3\"\n    }\n    4: \"%4\"\n  }\n}\n")
            .arg(cEscape(nonceBytes), cEscape(aad40.left(32)), cEscape(cipher4) + zeros(252), cEscape(tagBytes)));
}

// Serialises the built request and checks the bytes against the row's expected decode_raw text.
void TestRequestBuilders::decodesToThePartsFields()
{
    QFETCH(std::function<unifiedProtocol_Request()>, build);
    QFETCH(QString, expected);

    // serializeRequest appends one zero byte after the message. That byte is checked and removed
    // before decoding, because a zero tag byte is not a valid protobuf field and would make
    // decode_raw fail.
    std::vector<uint8_t> bytes = serializeRequest(build());
    QVERIFY(!bytes.empty());
    QCOMPARE(bytes.back(), uint8_t(0));
    bytes.pop_back();

    QString error;
    const QString decoded = decodeRaw(bytesOf(bytes), &error);
    // A non-empty error means decode_raw rejected the bytes; its text is shown as the failure
    // message.
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(decoded, expected);
}

void TestRequestBuilders::timestampIsTakenWhenBuilt()
{
    // The clock is cut to its low 32 bits on both sides, the same width as the request's time
    // stamp field.
    const uint32_t before = static_cast<uint32_t>(currentTimestampMs());
    const auto request = device_info::buildGetInfoRequest();
    const uint32_t after = static_cast<uint32_t>(currentTimestampMs());
    // Both ends are low 32 bits of the clock; the wrap is ignored in this
    // instant-long window unless it happens right now.
    if (before <= after)
        QVERIFY(request.timestamp >= before && request.timestamp <= after);
}

// Checks that the request ends with exactly one terminating zero.
void TestRequestBuilders::requestEndsWithOneZeroByte()
{
    // A request whose last field is itself zero-terminated must still end
    // with exactly one extra zero: the encoded message plus its terminator.
    auto request = rtc_sync::buildSetUtcTimeRequest(0);
    // With a zero time, the last message byte is the time's zero varint, so the bytes end in two
    // zeros. Only the final one is the terminator, and the total stays within 31 bytes.
    const auto bytes = serializeRequest(request);
    QCOMPARE(bytes.back(), uint8_t(0));
    QCOMPARE(bytes[bytes.size() - 2], uint8_t(0)); // the zero varint of the time
    QVERIFY(bytes.size() <= 31);
}

// Checks the exact bytes of a reset request, with and without a time stamp.
void TestRequestBuilders::resetRequestBytes()
{
    auto request = reset::buildResetRequest();
    // The time stamp 0x01020304 encodes as 7-bit groups, low group first: 0x04, 0x06, 0x08, 0x08.
    // With continuation bits set on all but the last, that gives 84 86 88 08.
    request.timestamp = 0x01020304;
    const auto bytes = serializeRequest(request);
    // field 1 = 15, field 2 = varint of the time stamp, field 17 (two-byte tag)
    // with length 0, terminating zero.
    const std::vector<uint8_t> expected{0x08, 0x0f, 0x10, 0x84, 0x86, 0x88, 0x08, 0x8a, 0x01, 0x00, 0x00};
    QCOMPARE(bytes, expected);

    // A time stamp whose low 32 bits are 0 is not written at all.
    request.timestamp = 0;
    const std::vector<uint8_t> withoutTime{0x08, 0x0f, 0x8a, 0x01, 0x00, 0x00};
    QCOMPARE(serializeRequest(request), withoutTime);
}

void TestRequestBuilders::keepAliveQueryFitsItsBuffer()
{
    // A keep-alive query with the largest time stamp is the longest this package can be.
    auto request = package_query::buildQueryPackageRequest(commonDataTypes_PackageId_PACKAGE_QUERY);
    // 0xFFFFFFFF needs five varint bytes, the most any 32-bit value takes.
    request.timestamp = 0xFFFFFFFFu; // the longest time stamp varint
    QVERIFY(serializeRequest(request).size() <= 22);
}

void TestRequestBuilders::unknownPackageIsRefused()
{
    auto request = reset::buildResetRequest();
    // 7 is not a package the encoder handles, so serializeRequest throws before encoding anything.
    request.packageId = static_cast<commonDataTypes_PackageId>(7);
    try {
        serializeRequest(request);
        QFAIL("no exception");
    } catch (const std::runtime_error &e) {
        QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("package ID not yet implemented"));
    }
}

void TestRequestBuilders::overflowIsASerializationError()
{
    // A package-query request carrying an APDU member does not fit the
    // 22-byte buffer of its package.
    auto request = apdu::buildExecuteRequest({1, 2, 3});
    // The APDU member is far larger than the query package's buffer, so the encoder runs out of
    // room part-way through.
    request.packageId = commonDataTypes_PackageId_PACKAGE_QUERY;
    // A known time stamp is set so the error can be checked to report the same package and time as
    // the request.
    request.timestamp = 77;
    try {
        serializeRequest(request);
        QFAIL("no exception");
    } catch (const serialization_error &e) {
        QCOMPARE(QString::fromUtf8(e.what()),
                 QStringLiteral("PB encode failure (ctx=serializeRequest). Root cause: stream full"));
        QCOMPARE(e.packageId(), 12);
        QCOMPARE(e.timestamp(), 77);
    }
}

QTEST_GUILESS_MAIN(TestRequestBuilders)
#include "tst_requestbuilders.moc"
