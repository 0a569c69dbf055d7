// The passkey link's Status notifications put back together on their own:
// each row is a sequence of notifications (each at a time in milliseconds);
// every notification but the last must leave the answer pending.

#include "passkeystatusreassembler.h"

#include <QtTest>

using Result = PasskeyStatusReassembler::Result;
using Notifications = QList<QPair<qint64, QByteArray>>;

// Registering the type lets QTest pass a whole sequence of notifications, each paired with its
// arrival time, as one data column.
Q_DECLARE_METATYPE(Notifications)

class TestPasskeyStatusReassembler : public QObject
{
    Q_OBJECT

private slots:
    void receive_data();
    void receive();
    void resetDropsAPartialAnswer();
};

namespace {

// Every notification gets arrival time 0, so timing plays no part in rows built this way; an empty
// hex string gives an empty notification.
Notifications at0(const QList<QByteArray> &hexes)
{
    Notifications list;
    for (const QByteArray &hex : hexes)
        list.append({0, QByteArray::fromHex(hex)});
    return list;
}

} // namespace

void TestPasskeyStatusReassembler::receive_data()
{
    QTest::addColumn<Notifications>("notifications");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QByteArray>("response");
    QTest::addColumn<qint64>("elapsed");

    const QByteArray none;
    // 0x83 opens a framed answer with a two-byte big-endian length: 00 02 declares two bytes, and
    // anything past them is cut off, as the next row shows.
    QTest::newRow("framed in one") << at0({"83000200a0"}) << int(Result::Complete) << QByteArray::fromHex("00a0") << 0LL;
    QTest::newRow("framed, extra bytes cut") << at0({"83000200a0ffff"}) << int(Result::Complete)
                                             << QByteArray::fromHex("00a0") << 0LL;
    // 00 04 declares four bytes; the first fragment brings 00 A1, and each continuation adds one
    // byte after its SEQ byte, 00 then 01.
    QTest::newRow("framed over continuations") << at0({"83000400a1", "0001", "0102"}) << int(Result::Complete)
                                               << QByteArray::fromHex("00a10102") << 0LL;
    // A continuation with an unexpected SEQ drops the partial answer, leaving the result Pending
    // rather than failing.
    QTest::newRow("wrong SEQ drops it") << at0({"83000400a1", "010102"}) << int(Result::Pending) << none << 0LL;
    QTest::newRow("SEQ 0x80 drops it") << at0({"83000400a1", "800102"}) << int(Result::Pending) << none << 0LL;
    QTest::newRow("after a drop a new first fragment") << at0({"83000400a1", "020102", "83000100"})
                                                        << int(Result::Complete) << QByteArray(1, '\0') << 0LL;
    QTest::newRow("unframed") << at0({"00a0"}) << int(Result::Complete) << QByteArray::fromHex("00a0") << 0LL;
    // Four bytes after 00 A0 still form an unframed answer that is kept whole, while a fifth, in
    // the next row, leaves it Pending.
    QTest::newRow("unframed, 4 trailing bytes") << at0({"00a000000000"}) << int(Result::Complete)
                                                << QByteArray::fromHex("00a000000000") << 0LL;
    QTest::newRow("unframed, 5 trailing bytes") << at0({"00a00000000000"}) << int(Result::Pending) << none << 0LL;
    QTest::newRow("status byte alone") << at0({"00"}) << int(Result::Pending) << none << 0LL;
    // A 0x82 keep-alive, with length 1 and status 02, never completes an answer, and the framed
    // answer that follows it still completes.
    QTest::newRow("keepalive") << at0({"82000102"}) << int(Result::Pending) << none << 0LL;
    QTest::newRow("keepalive, then framed") << at0({"82000102", "83000100"}) << int(Result::Complete)
                                            << QByteArray(1, '\0') << 0LL;
    QTest::newRow("stray first fragment") << at0({"c0"}) << int(Result::Pending) << none << 0LL;
    QTest::newRow("empty notification") << at0({""}) << int(Result::Pending) << none << 0LL;

    // Continuations wrap from SEQ 0x7F to 0x00.
    Notifications wrapped{{0, QByteArray::fromHex("830083") + char(0)}};
    // 83 00 83 declares 131 bytes and carries the first, a zero; the 130 continuations add bytes 0
    // to 129 with SEQ i % 128, so SEQ runs to 0x7F and restarts at 0x00 and 0x01.
    QByteArray whole(1, '\0');
    for (int i = 0; i < 130; ++i) {
        wrapped.append({0, QByteArray(1, char(i % 128)) + char(i)});
        whole.append(char(i));
    }
    QTest::newRow("SEQ wraps after 0x7F") << wrapped << int(Result::Complete) << whole << 0LL;

    // The second fragment brings one of the two missing bytes 1600 ms after the first, so the
    // result is TimedOut and reports those 1600 ms.
    const Notifications gap{{0, QByteArray::fromHex("83000400a1")}, {1600, QByteArray::fromHex("0001")}};
    QTest::newRow("1.6 s gap") << gap << int(Result::TimedOut) << none << 1600LL;
    const Notifications inTime{{0, QByteArray::fromHex("83000400a1")}, {1500, QByteArray::fromHex("0001")}};
    QTest::newRow("1.5 s is in time") << inTime << int(Result::Pending) << none << 0LL;
    // A continuation that finishes the answer gives Complete even after 1600 ms.
    const Notifications gapCompletes{{0, QByteArray::fromHex("83000400a1")}, {1600, QByteArray::fromHex("000102")}};
    QTest::newRow("late but whole") << gapCompletes << int(Result::Complete) << QByteArray::fromHex("00a10102")
                                    << 0LL;
}

void TestPasskeyStatusReassembler::receive()
{
    QFETCH(Notifications, notifications);
    QFETCH(int, kind);
    QFETCH(QByteArray, response);
    QFETCH(qint64, elapsed);

    // The clock lambda reads now by reference, so setting now before each receive gives that
    // notification its arrival time.
    qint64 now = 0;
    PasskeyStatusReassembler reassembler([&now] { return now; });
    Result result;
    for (int i = 0; i < notifications.size(); ++i) {
        now = notifications.at(i).first;
        result = reassembler.receive(notifications.at(i).second);
        if (i + 1 < notifications.size())
            QCOMPARE(int(result.kind), int(Result::Pending));
    }
    QCOMPARE(int(result.kind), kind);
    QCOMPARE(result.response.toHex(), response.toHex());
    QCOMPARE(result.elapsedMs, elapsed);
}

// A new command starts from nothing: the half of an earlier answer is gone.
void TestPasskeyStatusReassembler::resetDropsAPartialAnswer()
{
    PasskeyStatusReassembler reassembler([] { return qint64(0); });
    QCOMPARE(int(reassembler.receive(QByteArray::fromHex("83000400a1")).kind), int(Result::Pending));
    reassembler.reset();
    // Without the reset this would be the earlier answer's continuation.
    const Result result = reassembler.receive(QByteArray::fromHex("00a0"));
    QCOMPARE(int(result.kind), int(Result::Complete));
    QCOMPARE(result.response.toHex(), QByteArray("00a0"));
}

QTEST_GUILESS_MAIN(TestPasskeyStatusReassembler)
#include "tst_passkeystatusreassembler.moc"
