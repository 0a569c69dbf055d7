/*
 * Tests the frame a later start sends: a four-byte big-endian length, then that many bytes of
 * UTF-8 text. decode reports whether the buffer holds a whole frame, too little so far, or a
 * length it refuses, and how many bytes the frame took, so that the reader keeps any bytes after
 * it for the next frame. A second test checks that encode's output reads back whole.
 */
#include "singleinstanceframe.h"

#include <QtTest>

using SingleInstanceFrame::Status;

// The frame a later start sends to the running instance, read from whatever
// the socket holds so far.
class TestSingleInstanceFrame : public QObject
{
    Q_OBJECT

private slots:
    void decode_data();
    void decode();
    void encodedFrameReadsBack();
};

void TestSingleInstanceFrame::decode_data()
{
    QTest::addColumn<QByteArray>("buffer");
    QTest::addColumn<Status>("status");
    QTest::addColumn<int>("consumed");
    QTest::addColumn<QString>("message");

    QTest::newRow("empty") << QByteArray() << Status::Incomplete << 0 << QString();
    QTest::newRow("part of the length") << QByteArray::fromHex("0000") << Status::Incomplete << 0 << QString();
    // Five bytes are promised but only two have come, so nothing is consumed and the reader keeps
    // the buffer and waits for more.
    QTest::newRow("text still coming") << QByteArray::fromHex("00000005") + "ab" << Status::Incomplete << 0 << QString();
    QTest::newRow("empty message") << QByteArray::fromHex("00000000") << Status::Complete << 4 << QString();
    QTest::newRow("whole message") << QByteArray::fromHex("00000004") + "show" << Status::Complete << 8 << "show";
    QTest::newRow("bytes after the frame stay") << QByteArray::fromHex("00000002") + "okXYZ" << Status::Complete << 6
                                                << "ok";
    // With the limit of 16 passed to decode below, 0xffffffff read as a signed length is below
    // zero and 0x11 is 17, one over the limit. Both are refused before any text arrives.
    QTest::newRow("negative length") << QByteArray::fromHex("ffffffff") << Status::Refused << 0 << QString();
    QTest::newRow("one above the limit") << QByteArray::fromHex("00000011") << Status::Refused << 0 << QString();
    QTest::newRow("at the limit") << QByteArray::fromHex("00000010") + QByteArray(16, 'x') << Status::Complete << 20
                                  << QString(16, 'x');
    // C3 opens a two-byte sequence, but 28 is no continuation byte. The expected text is what
    // QString::fromUtf8 makes of the same bytes.
    QTest::newRow("broken UTF-8 is replaced, not trusted")
        << QByteArray::fromHex("00000002c328") << Status::Complete << 6 << QString::fromUtf8("\xc3\x28", 2);
}

void TestSingleInstanceFrame::decode()
{
    QFETCH(QByteArray, buffer);
    QFETCH(Status, status);
    QFETCH(int, consumed);
    QFETCH(QString, message);

    const auto decoded = SingleInstanceFrame::decode(buffer, 16);
    QCOMPARE(decoded.status, status);
    QCOMPARE(decoded.consumed, consumed);
    QCOMPARE(decoded.message, message);
}

void TestSingleInstanceFrame::encodedFrameReadsBack()
{
    // The é takes two UTF-8 bytes, so the round trip only holds if the length counts bytes rather
    // than characters.
    const QString message = QStringLiteral("--show ring \u00e9");
    const QByteArray frame = SingleInstanceFrame::encode(message);
    const auto decoded = SingleInstanceFrame::decode(frame, 1024);
    QCOMPARE(decoded.status, Status::Complete);
    QCOMPARE(decoded.consumed, frame.size());
    QCOMPARE(decoded.message, message);
}

QTEST_APPLESS_MAIN(TestSingleInstanceFrame)
#include "tst_singleinstanceframe.moc"
