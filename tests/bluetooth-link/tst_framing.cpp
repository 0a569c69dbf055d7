// Ring-service framing: the request header, the pacing rule and the
// reassembly of notifications into responses.

#include "bluetooth/framing.h"

#include <QTest>

using namespace vaxon;

// Each row pairs a payload size with the four-byte header frameRequest must put in front: two zero
// bytes, then the size as a big-endian 16-bit number, so 300 = 0x012c gives 00 00 01 2c and 65535
// is the largest size that still fits.
class TestFraming : public QObject
{
    Q_OBJECT
private slots:
    void frameHeader_data()
    {
        QTest::addColumn<int>("payloadSize");
        QTest::addColumn<QByteArray>("header");
        QTest::newRow("empty") << 0 << QByteArray::fromHex("00000000");
        QTest::newRow("one byte") << 1 << QByteArray::fromHex("00000001");
        QTest::newRow("300 bytes") << 300 << QByteArray::fromHex("0000012c");
        QTest::newRow("largest") << 65535 << QByteArray::fromHex("0000ffff");
    }
    void frameHeader()
    {
        QFETCH(int, payloadSize);
        QFETCH(QByteArray, header);
        const QByteArray payload(payloadSize, 'x');
        // Header and payload come back as one array: the first four bytes are checked against the
        // row, and the rest must equal the payload unchanged.
        const std::optional<QByteArray> frame = framing::frameRequest(payload);
        QVERIFY(frame);
        QCOMPARE(frame->left(4), header);
        QCOMPARE(frame->mid(4), payload);
    }

    // The length field has 16 bits: a longer payload would wrap around.
    void oversizedPayloadIsRefused()
    {
        // 65536 is the first size past the 16-bit field, so both calls must return an empty
        // optional instead of a frame.
        QVERIFY(!framing::frameRequest(QByteArray(65536, 'x')));
        QVERIFY(!framing::frameRequest(QByteArray(70000, 'x')));
    }

    // The rows put the switch from no delay to 15 ms at 51 whole chunks: 10200 / 200 = 51 is
    // paced, while 10199 falls one byte short and is not.
    void pacing_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("chunkSize");
        QTest::addColumn<int>("delay");
        QTest::newRow("short") << 304 << 200 << 0;
        QTest::newRow("exactly 51 chunks minus one byte") << 10199 << 200 << 0;
        QTest::newRow("51 whole chunks") << 10200 << 200 << 15;
        QTest::newRow("large") << 60000 << 244 << 15;
    }
    void pacing()
    {
        QFETCH(int, size);
        QFETCH(int, chunkSize);
        QFETCH(int, delay);
        QCOMPARE(framing::pacingDelayMs(size, chunkSize), delay);
    }

    // Column delivered holds what append must return after each notification: a null QByteArray
    // means no value and QByteArray("") an empty payload. The last two rows expect nothing when
    // byte 0 has its top bit set, or when one notification carries bytes beyond the declared
    // length.
    void reassembly_data()
    {
        QTest::addColumn<QList<QByteArray>>("notifications");
        QTest::addColumn<QList<QByteArray>>("delivered");
        const auto hex = [](const char *text) { return QByteArray::fromHex(text); };
        QTest::newRow("whole") << QList<QByteArray> { hex("000000020102") }
                               << QList<QByteArray> { hex("0102") };
        QTest::newRow("split in three") << QList<QByteArray> { hex("00000005"), hex("010203"), hex("0405") }
                                        << QList<QByteArray> { {}, {}, hex("0102030405") };
        QTest::newRow("header split")
            << QList<QByteArray> { hex("0000"), hex("0001ff") } << QList<QByteArray> { {}, hex("ff") };
        QTest::newRow("length zero") << QList<QByteArray> { hex("00000000") }
                                     << QList<QByteArray> { QByteArray("") };
        QTest::newRow("byte 1 not interpreted")
            << QList<QByteArray> { hex("7f3300015a") } << QList<QByteArray> { hex("5a") };
        QTest::newRow("top bit set never completes")
            << QList<QByteArray> { hex("80000001"), hex("aa") } << QList<QByteArray> { {}, {} };
        QTest::newRow("two responses in one notification")
            << QList<QByteArray> { hex("0000000101000000010200") } << QList<QByteArray> { {} };
    }
    void reassembly()
    {
        QFETCH(QList<QByteArray>, notifications);
        QFETCH(QList<QByteArray>, delivered);
        framing::ResponseAssembler assembler;
        // One assembler takes every notification of the row in order, so bytes buffered by one
        // call carry into the next.
        for (int i = 0; i < notifications.size(); ++i) {
            const std::optional<QByteArray> payload = assembler.append(notifications.at(i));
            const QByteArray &expected = delivered.at(i);
            // A null QByteArray in the table marks "nothing delivered yet".
            QCOMPARE(payload.has_value(), !expected.isNull());
            if (payload)
                QCOMPARE(*payload, expected);
        }
    }

    // A frame with the top bit set stays buffered without completing, so clear() must drop it; the
    // next well-formed frame then delivers alone and leaves nothing buffered.
    void clearStartsOver()
    {
        framing::ResponseAssembler assembler;
        QVERIFY(!assembler.append(QByteArray::fromHex("80000001aa")));
        assembler.clear();
        QCOMPARE(assembler.append(QByteArray::fromHex("00000001bb")),
            std::optional<QByteArray>(QByteArray::fromHex("bb")));
        QVERIFY(assembler.buffered().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestFraming)
#include "tst_framing.moc"
