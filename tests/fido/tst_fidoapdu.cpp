/*
 * Checks how APDU reads raw command bytes in short or extended form, what
 * VaxonFidoTransport::encodeApdu sends for each valid one, and how FidoCommandId numbers sessions
 * and commands. apduForms_data gives one row per byte string with the expected validity, form, Lc,
 * data and encoded bytes. apduForms builds an APDU from each row and compares every accessor.
 * commandIdentifiers checks the validity rule, the order that newSession and nextCommand produce,
 * and both text forms.
 */
#include "bluetooth/vaxonfidotransport.h"
#include "controllers/apdu.h"
#include "controllers/fidocommandid.h"

#include <QtTest>

// The APDU reading rules, the bytes the ring transport sends for an APDU, and
// the request identifiers.
class TestFidoApdu : public QObject
{
    Q_OBJECT

private slots:
    void apduForms_data();
    void apduForms();
    void commandIdentifiers();
};

void TestFidoApdu::apduForms_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<bool>("extended");
    QTest::addColumn<int>("lc");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QByteArray>("sent"); // what the ring transport sends (valid ones)

    const QByteArray data300 = QByteArray(300, '\x5a');
    const auto hex = [](const char *text) { return QByteArray::fromHex(text); };
    QTest::newRow("empty") << QByteArray() << false << false << 0 << QByteArray() << QByteArray();
    QTest::newRow("3 bytes") << hex("000100") << false << false << 0 << QByteArray() << QByteArray();
    QTest::newRow("bare header") << hex("00010000") << false << false << 0 << QByteArray() << QByteArray();
    // A header plus one Le byte is valid with no data, and the encoder drops the Le, leaving the
    // bare four-byte header.
    QTest::newRow("short, Le only") << hex("0003000000") << true << false << 0 << QByteArray() << hex("00030000");
    QTest::newRow("short, no data, Lc 0 and Le")
        << hex("000300000000") << true << false << 0 << QByteArray() << hex("00030000");
    QTest::newRow("short with data") << hex("0002030402aabb") << true << false << 2 << hex("aabb")
                                     << hex("0002030402aabb");
    QTest::newRow("short with data and Le") << hex("0002030402aabb00") << true << false << 2 << hex("aabb")
                                            << hex("0002030402aabb");
    // Lc says 5 but only 2 data bytes follow, so the APDU is invalid; dataLength still reports the
    // Lc byte while data stays empty.
    QTest::newRow("short, Lc too large") << hex("0002030405aabb") << false << false << 5 << QByteArray()
                                         << QByteArray();
    // One trailing byte would be read as Le, but two leave bytes that fit no form, so the APDU is
    // rejected.
    QTest::newRow("short, two bytes too many") << hex("0002030402aabbccdd") << false << false << 2 << QByteArray()
                                               << QByteArray();
    // A zero byte after the header marks the extended form with a two-byte Lc (0003). Since 3 fits
    // in one byte, the encoder resends it in short form.
    QTest::newRow("extended with data") << hex("00010000000003010203") << true << true << 3 << hex("010203")
                                        << hex("0001000003010203");
    QTest::newRow("extended with data and Le")
        << hex("000100000000030102030000") << true << true << 3 << hex("010203") << hex("0001000003010203");
    QTest::newRow("extended, no data") << hex("00010000000000") << true << true << 0 << QByteArray()
                                       << hex("00010000");
    QTest::newRow("extended, one byte short") << hex("000100000000030102") << false << true << 3 << QByteArray()
                                              << QByteArray();
    // 300 bytes (Lc 012c) cannot be counted in one byte, so the encoded form keeps the extended
    // Lc.
    QTest::newRow("extended, 300 bytes")
        << (hex("00020000") + hex("00012c") + data300) << true << true << 300 << data300
        << (hex("00020000") + hex("00012c") + data300);
    // 255 (Lc 00ff) is the largest count that still fits one byte, so it goes out short with Lc
    // ff.
    QTest::newRow("extended, 255 bytes sent short")
        << (hex("00020000") + hex("0000ff") + QByteArray(255, '\x01')) << true << true << 255 << QByteArray(255, '\x01')
        << (hex("00020000ff") + QByteArray(255, '\x01'));
}

void TestFidoApdu::apduForms()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, valid);
    QFETCH(bool, extended);
    QFETCH(int, lc);
    QFETCH(QByteArray, data);
    QFETCH(QByteArray, sent);

    const APDU apdu(bytes);
    QCOMPARE(apdu.isValid(), valid);
    QCOMPARE(apdu.isExtended(), extended);
    QCOMPARE(apdu.dataLength(), lc);
    QCOMPARE(apdu.data(), data);
    // CLA and P2 are read from the raw bytes even when the APDU is invalid, and read as 0 when the
    // byte is absent.
    QCOMPARE(apdu.cla(), bytes.size() > 0 ? quint8(bytes.at(0)) : quint8(0));
    QCOMPARE(apdu.p2(), bytes.size() > 3 ? quint8(bytes.at(3)) : quint8(0));
    // Encoding is compared only for valid rows; invalid rows leave sent empty.
    if (valid)
        QCOMPARE(VaxonFidoTransport::encodeApdu(apdu).toHex(), sent.toHex());
}

void TestFidoApdu::commandIdentifiers()
{
    // A default identifier is invalid, session 0 command 0 is valid, and a negative command makes
    // the identifier invalid.
    QVERIFY(!FidoCommandId().isValid());
    QVERIFY(FidoCommandId(0, 0).isValid());
    QVERIFY(!FidoCommandId(0, -1).isValid());

    const FidoCommandId first = FidoCommandId::newSession();
    const FidoCommandId next = FidoCommandId::nextCommand(first);
    const FidoCommandId other = FidoCommandId::newSession();
    QCOMPARE(next.session(), first.session());
    QVERIFY(next.command() > first.command());
    QVERIFY(other.session() > first.session());
    // Command numbers keep rising across sessions, so a new session's first command is above the
    // previous session's last command.
    QVERIFY(other.command() > next.command());
    QVERIFY(!FidoCommandId::nextCommand(FidoCommandId(3, -1)).isValid());
    QCOMPARE(first.toString(), QStringLiteral("Session %1 Command %2").arg(first.session()).arg(first.command()));
    // The fmt formatter gives the same text as toString, so session 4 command 9 prints as Session
    // 4 Command 9.
    QCOMPARE(QString::fromStdString(fmt::format("{}", FidoCommandId(4, 9))), QStringLiteral("Session 4 Command 9"));
}

QTEST_GUILESS_MAIN(TestFidoApdu)
#include "tst_fidoapdu.moc"
