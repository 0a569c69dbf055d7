/*
 * Tests the decoding of ring advertisements and the vaxon::Address type. A table of
 * manufacturer-data layouts is run through the static decode helpers and the Advertisement
 * constructor from a heap block of exact size. Each result is compared with the expected type,
 * generation, battery, firmware, bootloader and FIDO values. Other test functions cover Address
 * equality, ordering, formatting, JSON form, display names and isSameAddress. initTestCase
 * installs a LogCapture sink as spdlog's default logger, which decoderLogLines reads after
 * clearing it for each row.
 */
#include "logcapture.h"
#include "address.h"
#include "advertisement.h"

#include <QtTest>

#include <nlohmann/json.hpp>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <memory>

namespace {

// Service UUID put on the device info of rows that ask for the recovery service; the table expects
// it to force type 254 whatever the name.
const QBluetoothUuid kRecoveryService(QStringLiteral("bd34b93b-4a63-4179-b109-af48bf101001"));

// With no Bluetooth address and no recovery service, the device info is reset to a default one;
// the no-device-info rows of the equality, formatting and sameAddress tests rely on this.
// Otherwise the info carries the name, the parsed address and, if asked, the recovery UUID.
vaxon::Address makeAddress(const QString &name, const QString &bdaddr = QString(), bool recoveryService = false)
{
    QBluetoothDeviceInfo info(QBluetoothAddress(bdaddr), name, 0);
    if (bdaddr.isEmpty() && !recoveryService)
        info = QBluetoothDeviceInfo();
    if (recoveryService)
        info.setServiceUuids({kRecoveryService});
    return vaxon::Address(name, info);
}

} // namespace

class TestAdvertisement : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void metaTypesKnownByName();
    void decodeTable_data();
    void decodeTable();
    void defaultValue();
    void decodeTypeValues_data();
    void decodeTypeValues();
    void seAppletVersion_data();
    void seAppletVersion();
    void equalityIgnoresDecodedFields();
    void addressEquality();
    void storedForm();
    void displayName_data();
    void displayName();
    void sameAddress_data();
    void sameAddress();
    void decoderLogLines_data();
    void decoderLogLines();

private:
    // Every captured line as "<level> <text>", in order.
    QStringList loggedLines();

    // Shared between the test and the spdlog logger that writes into it, so lines logged by the
    // decoders can be read and cleared here.
    std::shared_ptr<LogCapture> m_capture;
};

void TestAdvertisement::initTestCase()
{
    // Trace level and default-logger status make every spdlog call of the code under test, at any
    // level, land in the capture.
    m_capture = std::make_shared<LogCapture>();
    auto logger = std::make_shared<spdlog::logger>("test", m_capture);
    logger->set_level(spdlog::level::trace);
    spdlog::set_default_logger(logger);
}

QStringList TestAdvertisement::loggedLines()
{
    QStringList result;
    for (const auto &line : m_capture->lines()) {
        const auto level = spdlog::level::to_string_view(line.level);
        // The level prints as its spdlog name, such as info or error, which is how
        // decoderLogLines_data spells the expected lines.
        result << QString::fromStdString(std::string(level.data(), level.size()) + ' ' + line.text);
    }
    return result;
}

void TestAdvertisement::metaTypesKnownByName()
{
    // Runs first, before this program has made or named any of these values.
    for (const char *name : {"vaxon::Address", "Advertisement", "QList<Advertisement>"})
        QVERIFY2(QMetaType::fromName(name).isValid(), name);
    // The name must resolve to the very metatype of the C++ type, not to a second registration
    // under the same name.
    QCOMPARE(QMetaType::fromName("Advertisement"), QMetaType::fromType<Advertisement>());
}

// passedType is both what decodeType must return and what the constructor is given. type is what
// the built advertisement reports; it differs only in recovery rows, where a recovery name or
// service turns it into 254. An expected -1 means the field is absent.
void TestAdvertisement::decodeTable_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("recoveryService");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("passedType");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("generation");
    QTest::addColumn<int>("battery");
    QTest::addColumn<int>("firmware");
    QTest::addColumn<int>("bootloader");
    QTest::addColumn<int>("fido");

    const auto hex = [](const char *text) { return QByteArray::fromHex(text); };
    // Current layout: type 0, battery 85, firmware 1.2.3, bootloader 1 2 3, SE 2.9.
    QTest::newRow("current layout") << "XJ3-0001" << false << hex("00005512312329") << 0 << 0 << 3 << 85 << 123 << 123 << 29;
    QTest::newRow("current layout, firmware 0.9.1") << "XJ3-0001" << false << hex("00015509100029") << 1 << 1 << 3 << 85 << 91 << 0 << 29;
    // The firmware digits 1 a 3 are read as 1, 10 and 3 and joined in decimal, giving 1103; the SE
    // byte 0x30 shows as fido 30.
    QTest::newRow("minor 10 written in decimal") << "XJ3-0001" << false << hex("0003641a300030") << 3 << 3 << 3 << 100 << 1103 << 0 << 30;
    QTest::newRow("bootloader letters count as 0") << "XJ3-0001" << false << hex("000040120abc29") << 0 << 0 << 3 << 64 << 120 << 0 << 29;
    QTest::newRow("longer data: extra bytes unused") << "XJ3-0001" << false << hex("00005512312329ffffffff") << 0 << 0 << 3 << 85 << 123 << 123 << 29;
    QTest::newRow("six bytes: no SE byte") << "XJ3-0001" << false << hex("000455123123") << 4 << 4 << 3 << 85 << 123 << 123 << 4;
    QTest::newRow("five bytes: too short for bootloader") << "XJ3-0001" << false << hex("0004551231") << 4 << 4 << 3 << 85 << 123 << -1 << 4;
    // Under seven bytes fido falls back to byte 1, as in the six- to two-byte rows, and from four
    // bytes down to two, firmware does too.
    QTest::newRow("four bytes: old firmware, no bootloader") << "XJ3-0001" << false << hex("00045512") << 4 << 4 << 3 << 85 << 4 << -1 << 4;
    // From three bytes on, byte 2 is the battery as is, so 0xc8 stays 200.
    QTest::newRow("three bytes: battery unclamped") << "XJ3-0001" << false << hex("0005c8") << 5 << 5 << 3 << 200 << 5 << -1 << 5;
    // Two-byte rows take the battery from the top five bits c of byte 0, and the rows fit c * 100
    // / 31 rounded down: 0xc0 >> 3 = 24 gives 77, 1 gives 3 and 31 gives 100. c = 0 gives 0, or -1
    // for a generation-2 name.
    QTest::newRow("old layout, c = 24") << "XJ3-0001" << false << hex("c002") << 2 << 2 << 3 << 77 << 2 << -1 << 2;
    QTest::newRow("old layout, c = 1") << "XJ3-0001" << false << hex("0803") << 3 << 3 << 3 << 3 << 3 << -1 << 3;
    QTest::newRow("old layout, c = 31") << "QLN-0001" << false << hex("f800") << 0 << 0 << 3 << 100 << 0 << -1 << 0;
    QTest::newRow("old layout, c = 0, generation 2") << "Vaxon-1A2B" << false << hex("0500") << 0 << 0 << 2 << -1 << 0 << -1 << 0;
    QTest::newRow("old layout, c = 0, generation 3") << "XJ3-1A2B" << false << hex("0500") << 0 << 0 << 3 << 0 << 0 << -1 << 0;
    // One byte leaves type 255 and every version at -1, but still yields a battery from byte 0.
    QTest::newRow("one byte") << "XJ3-0001" << false << hex("c0") << 255 << 255 << 3 << 77 << -1 << -1 << -1;
    QTest::newRow("empty data") << "XJ3-0001" << false << QByteArray() << 255 << 255 << 3 << -1 << -1 << -1 << -1;
    QTest::newRow("recovery payload injected by the scanner") << "xj3-recovery" << true << hex("c0fe") << 254 << 254 << 3 << 77 << 254 << -1 << 254;
    // The recovery name upgrades type 0 to 254 while decodeType itself still returns 0.
    QTest::newRow("recovery by exact name") << "xj3-recovery" << false << hex("0000") << 0 << 254 << 3 << 0 << 0 << -1 << 0;
    QTest::newRow("upper-case recovery name is not recovery") << "XJ3-RECOVERY" << false << hex("0000") << 0 << 0 << 3 << 0 << 0 << -1 << 0;
    QTest::newRow("recovery service beats Vaxon- prefix") << "Vaxon-1A2B" << true << hex("0002") << 2 << 254 << 3 << 0 << 2 << -1 << 2;
    QTest::newRow("VAXON- in other case stays generation 3") << "VAXON-1A2B" << false << hex("0500") << 0 << 0 << 3 << 0 << 0 << -1 << 0;
    QTest::newRow("xj3 prefix is case-insensitive") << "xj3-0001" << false << hex("0500") << 0 << 0 << 3 << 0 << 0 << -1 << 0;
    QTest::newRow("qln prefix is case-insensitive") << "qln-0001" << false << hex("0500") << 0 << 0 << 3 << 0 << 0 << -1 << 0;
    QTest::newRow("STM32 prefix") << "STM32-boot" << false << hex("0500") << 0 << 0 << 3 << 0 << 0 << -1 << 0;
    QTest::newRow("stm32 in lower case is not the prefix") << "stm32-boot" << false << hex("0500") << 0 << 0 << 3 << 0 << 0 << -1 << 0;
    QTest::newRow("Vaxon- prefix is generation 2") << "Vaxon-0123" << false << hex("00005512312329") << 0 << 0 << 2 << 85 << 123 << 123 << 29;
}

void TestAdvertisement::decodeTable()
{
    QFETCH(QString, name);
    QFETCH(bool, recoveryService);
    QFETCH(QByteArray, data);
    QFETCH(int, passedType);
    const vaxon::Address address = makeAddress(name, QStringLiteral("C0:FE:12:34:56:78"), recoveryService);

    // Decode from a heap block of exactly the data's size, with no
    // terminator or spare capacity behind it (a QByteArray copy always has a
    // readable '\0' there), so that any read past the end fails: ASan reports
    // raw reads, the bounds assertions of this debug build indexed ones.
    const auto block = std::make_unique<char[]>(size_t(std::max<qsizetype>(data.size(), 1)));
    std::copy(data.cbegin(), data.cend(), block.get());
    const QByteArrayView view(block.get(), data.size());
    // fromRawData wraps the block without copying, so the constructor reads from the exact-size
    // block too; the block lives until the function returns.
    const QByteArray exact = QByteArray::fromRawData(block.get(), data.size());
    QCOMPARE(int(Advertisement::decodeType(view)), passedType);
    QTEST(Advertisement::decodeBootloaderVersion(view), "bootloader");
    QTEST(Advertisement::decodeFirmwareVersion(view), "firmware");
    // The result is not checked here; the call only runs the SE applet decoder over the bounded
    // block.
    Advertisement::checkSeAppletVersionForPasskeyManagement(view);
    const Advertisement ad(static_cast<Advertisement::Type>(passedType), address, exact);

    QTEST(int(ad.type()), "type");
    QTEST(ad.xjVersion(), "generation");
    QTEST(ad.batteryLevel(), "battery");
    QTEST(ad.firmwareVersion(), "firmware");
    QTEST(ad.bootloaderVersion(), "bootloader");
    QTEST(ad.fidoVersion(), "fido");
    // The stored data must equal the row's bytes even though it was built from the raw-data
    // wrapper.
    QCOMPARE(ad.manufacturerData(), data);
    QVERIFY(ad.discoveredServices().isEmpty());
    QVERIFY(ad.timestamp().isValid());
    QCOMPARE(ad.timestamp().timeSpec(), Qt::UTC);
}

void TestAdvertisement::defaultValue()
{
    const Advertisement ad;
    QCOMPARE(ad.type(), Advertisement::Type::None);
    QCOMPARE(ad.xjVersion(), 3);
    QCOMPARE(ad.batteryLevel(), -1);
    QCOMPARE(ad.firmwareVersion(), -1);
    QCOMPARE(ad.bootloaderVersion(), -1);
    QCOMPARE(ad.fidoVersion(), -1);
    QVERIFY(ad.getAddress().isEmpty());
    QVERIFY(ad.manufacturerData().isEmpty());
    QVERIFY(!ad.isRecoveryMode());
}

void TestAdvertisement::decodeTypeValues_data()
{
    QTest::addColumn<int>("byte1");
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("valid");
    // State values 0 to 8 pass through and are valid. 9 to 253 and 255 become 255, and 254 stays
    // 254 but also counts as invalid.
    for (int value = 0; value <= 8; ++value)
        QTest::addRow("state %d", value) << value << value << true;
    QTest::newRow("9 is unknown") << 9 << 255 << false;
    QTest::newRow("253 is unknown") << 253 << 255 << false;
    QTest::newRow("recovery") << 254 << 254 << false;
    QTest::newRow("255") << 255 << 255 << false;
}

void TestAdvertisement::decodeTypeValues()
{
    QFETCH(int, byte1);
    // Byte 0 stays zero so only byte 1 varies between rows.
    QByteArray data(2, '\0');
    data[1] = char(byte1);
    const auto type = Advertisement::decodeType(data);
    QTEST(int(type), "type");
    QTEST(Advertisement::isValidType(type), "valid");
}

// The applet version is byte 6, so seven bytes are needed; shorter data gives -1 and no passkey
// support. Acceptance is a raw byte comparison against 0x29, so 0x30 passes.
void TestAdvertisement::seAppletVersion_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("version");
    QTest::addColumn<bool>("passkeys");
    QTest::newRow("0x29 accepted") << QByteArray::fromHex("00005512312329") << 0x29 << true;
    QTest::newRow("0x28 refused") << QByteArray::fromHex("00005512312328") << 0x28 << false;
    QTest::newRow("0x30 compared as a raw byte") << QByteArray::fromHex("00005512312330") << 0x30 << true;
    QTest::newRow("six bytes") << QByteArray::fromHex("000055123123") << -1 << false;
    QTest::newRow("empty") << QByteArray() << -1 << false;
    QTest::newRow("24 bytes, only 20 listed") << QByteArray(24, '\x29') << 0x29 << true;
}

void TestAdvertisement::seAppletVersion()
{
    QFETCH(QByteArray, data);
    QTEST(Advertisement::decodeSeAppletVersion(data), "version");
    QTEST(Advertisement::checkSeAppletVersionForPasskeyManagement(data), "passkeys");
}

void TestAdvertisement::equalityIgnoresDecodedFields()
{
    const auto address = makeAddress(QStringLiteral("XJ3-0001"), QStringLiteral("C0:FE:12:34:56:78"));
    // a and b differ only in the battery byte, 0x55 against 0x20, and still compare equal; c
    // differs in type and does not.
    const Advertisement a(Advertisement::Type::RegisteredBattery, address, QByteArray::fromHex("00035512312329"));
    const Advertisement b(Advertisement::Type::RegisteredBattery, address, QByteArray::fromHex("00032012312329"));
    const Advertisement c(Advertisement::Type::RegisteredShore, address, QByteArray::fromHex("00035512312329"));
    QVERIFY(a == b);
    QVERIFY(a != c);
}

void TestAdvertisement::addressEquality()
{
    const auto a = makeAddress(QStringLiteral("XJ3-0001"), QStringLiteral("C0:FE:12:34:56:78"));
    const auto sameAgain = makeAddress(QStringLiteral("XJ3-0001"), QStringLiteral("C0:FE:12:34:56:78"));
    const auto otherAddress = makeAddress(QStringLiteral("XJ3-0001"), QStringLiteral("C0:FE:12:34:56:79"));
    const auto noInfo = makeAddress(QStringLiteral("XJ3-0001"));
    QVERIFY(a == sameAgain);
    QVERIFY(a != otherAddress);
    QVERIFY(a != noInfo);
    // The pair below puts A with FF:FF:FF:FF:FF:FF before B with 00:00:00:00:00:01, so the name is
    // compared before the device address.
    QVERIFY(a < otherAddress);
    QVERIFY(makeAddress(QStringLiteral("A"), QStringLiteral("FF:FF:FF:FF:FF:FF"))
            < makeAddress(QStringLiteral("B"), QStringLiteral("00:00:00:00:00:01")));
    QCOMPARE(a.address(), QStringLiteral("C0:FE:12:34:56:78"));
    QCOMPARE(fmt::format("{}", a), std::string("Address(Name=XJ3-0001, DeviceAddress=C0:FE:12:34:56:78)"));
    // Without device info the formatted form drops the DeviceAddress part.
    QCOMPARE(fmt::format("{}", noInfo), std::string("Address(Name=XJ3-0001)"));
    QVERIFY(vaxon::Address().isEmpty());
}

void TestAdvertisement::storedForm()
{
    const auto address = makeAddress(QStringLiteral("XJ3-0001"), QStringLiteral("C0:FE:12:34:56:78"));
    // The JSON form must keep m_name as a string and the device address under
    // m_deviceInfo.address, and it must convert back to an equal Address.
    const nlohmann::json json = address;
    QCOMPARE(QString::fromStdString(json.at("m_name").get<std::string>()), QStringLiteral("XJ3-0001"));
    QCOMPARE(json.at("m_deviceInfo").at("address").get<std::string>(), std::string("C0:FE:12:34:56:78"));
    QCOMPARE(json.get<vaxon::Address>(), address);

    // Missing members give defaults; a member of the wrong kind throws.
    QCOMPARE(nlohmann::json::object().get<vaxon::Address>(), vaxon::Address());
    QVERIFY_THROWS_EXCEPTION(std::exception, (nlohmann::json{{"m_name", 5}}.get<vaxon::Address>()));
}

// Only the exact-case prefixes Vaxon-, XJ3- and QLN- are stripped; the prefix alone leaves an
// empty name.
void TestAdvertisement::displayName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("display");
    QTest::newRow("Vaxon-") << "Vaxon-1A2B" << "1A2B";
    QTest::newRow("Vaxon- alone") << "Vaxon-" << "";
    QTest::newRow("XJ3-") << "XJ3-0001" << "0001";
    QTest::newRow("QLN-") << "QLN-0001" << "0001";
    QTest::newRow("lower-case prefix kept") << "vaxon-1234" << "vaxon-1234";
    QTest::newRow("xj3- kept") << "xj3-0001" << "xj3-0001";
    QTest::newRow("other") << "Headset" << "Headset";
}

void TestAdvertisement::displayName()
{
    QFETCH(QString, name);
    QTEST(makeAddress(name).displayName(), "display");
}

// When both sides have device info, the Bluetooth addresses decide regardless of name. When either
// lacks it, the names must match exactly, case included.
void TestAdvertisement::sameAddress_data()
{
    QTest::addColumn<QString>("nameA");
    QTest::addColumn<QString>("bdaddrA");
    QTest::addColumn<QString>("nameB");
    QTest::addColumn<QString>("bdaddrB");
    QTest::addColumn<bool>("same");
    QTest::newRow("same address, other names") << "XJ3-0001" << "C0:FE:00:00:00:01" << "XJ3-0002" << "C0:FE:00:00:00:01" << true;
    QTest::newRow("equal names, one without device info") << "XJ3-0001" << "C0:FE:00:00:00:01" << "XJ3-0001" << "" << true;
    QTest::newRow("other names, one without device info") << "XJ3-0001" << "C0:FE:00:00:00:01" << "XJ3-0002" << "" << false;
    // Two rings of one model may share a name; their addresses tell them apart.
    QTest::newRow("equal names, different addresses") << "XJ3-0001" << "C0:FE:00:00:00:01" << "XJ3-0001" << "C0:FE:00:00:00:02" << false;
    QTest::newRow("no device infos, equal names") << "XJ3-0001" << "" << "XJ3-0001" << "" << true;
    QTest::newRow("names differ in case") << "XJ3-0001" << "" << "xj3-0001" << "" << false;
}

void TestAdvertisement::sameAddress()
{
    QFETCH(QString, nameA);
    QFETCH(QString, bdaddrA);
    QFETCH(QString, nameB);
    QFETCH(QString, bdaddrB);
    const auto a = makeAddress(nameA, bdaddrA);
    const auto b = makeAddress(nameB, bdaddrB);
    QTEST(a.isSameAddress(b), "same");
    // Both directions are checked, so the relation must be symmetric.
    QTEST(b.isSameAddress(a), "same");
}

void TestAdvertisement::decoderLogLines_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<bool>("passkeyCheck");
    QTest::addColumn<QStringList>("lines");
    // Each expected line is the level name, a space and the text. The recovery row expects three
    // info lines from building an advertisement from c0fe, and the current layout expects none.
    QTest::newRow("recovery payload") << QByteArray::fromHex("c0fe") << false << QStringList{
        "info Hex string too short for bootloader version extraction (length=4)",
        "info Using old format for firmware version decoding.",
        "info mfgData.at(1): 0xfe"};
    QTest::newRow("no data: one line") << QByteArray() << false << QStringList{"info Empty advertisement data"};
    QTest::newRow("current layout decodes silently") << QByteArray::fromHex("00005512312329") << false << QStringList{};
    QTest::newRow("SE applet too old for passkeys") << QByteArray::fromHex("00005512312328") << true << QStringList{
        "info decodeSeAppletVersion: Manufacturer data length=7, hex=00005512312328",
        "info decodeSeAppletVersion: Bytes: [0]=0x00, [1]=0x00, [2]=0x55, [3]=0x12, [4]=0x31, [5]=0x23, [6]=0x28",
        "info Found SE applet version at index 6: 0x28 (2.8)",
        "error SE applet version too low for Passkey Management: 0x28, required: 0x29"};
    QTest::newRow("SE applet version missing") << QByteArray::fromHex("0000551231") << true << QStringList{
        "info decodeSeAppletVersion: Manufacturer data length=5, hex=0000551231",
        "info decodeSeAppletVersion: Bytes: [0]=0x00, [1]=0x00, [2]=0x55, [3]=0x12, [4]=0x31",
        "info Manufacturer data too short for SE applet version (length=5), need at least 7 bytes",
        "error Unable to decode SE applet version from advertisement data"};
}

void TestAdvertisement::decoderLogLines()
{
    QFETCH(QByteArray, data);
    QFETCH(bool, passkeyCheck);
    // Cleared for each row so lines from earlier rows and tests do not count.
    m_capture->clear();
    if (passkeyCheck) {
        Advertisement::checkSeAppletVersionForPasskeyManagement(data);
    } else {
        // Built only for the lines its constructor logs; the name xj3-recovery is the same for
        // every row.
        const Advertisement ad(Advertisement::decodeType(data), makeAddress(QStringLiteral("xj3-recovery")), data);
        Q_UNUSED(ad);
    }
    QTEST(loggedLines(), "lines");
}

QTEST_GUILESS_MAIN(TestAdvertisement)
#include "tst_advertisement.moc"
