/*
 * Feeds 64-byte CTAPHID reports to FidoPacketSequencer through processPacket. It checks the
 * reports the sequencer sends back through send_frame, the requests it hands to cbor_receiver and
 * msg_receiver, and the lines it logs. init installs each callback as a lambda over the test's
 * fields, so a test steers request acceptance, APDU support, send failures and the clock by
 * setting those fields. Helpers build reports byte by byte, and messageReports splits a whole
 * message the way a host does, so expected replies are built the same way.
 */
#include "desktop/FidoPacketSequencer.h"
#include "testlog.h"

#include <QTest>

#include <cstring>
#include <memory>

// The CTAPHID sequencer towards a host, with a recording owner and a clock the
// test moves.

namespace {

constexpr quint32 Broadcast = 0xFFFFFFFF;
constexpr quint32 Channel = 0x01020304;
constexpr quint32 OtherChannel = 0x0A0B0C0D;

// Least significant byte first: 0x01020304 becomes 04 03 02 01.
QByteArray cidBytes(quint32 cid)
{
    QByteArray bytes;
    for (int shift = 0; shift < 32; shift += 8)
        bytes.append(char((cid >> shift) & 0xFF));
    return bytes;
}

QByteArray padded(QByteArray report)
{
    // Pads with zero bytes up to the 64-byte report size.
    report.append(64 - report.size(), '\0');
    return report;
}

// An initial report: CID, CMD, BCNT and up to 57 bytes of data.
QByteArray initReport(quint32 cid, quint8 cmd, int bcnt, const QByteArray &data)
{
    // 4 CID bytes, CMD, BCNT high byte then low byte, and 57 data bytes fill 64. BCNT is given
    // apart from the data so a test can announce a longer message than the first report carries.
    return padded(cidBytes(cid) + char(cmd) + char(bcnt >> 8) + char(bcnt & 0xFF) + data.left(57));
}

QByteArray initReport(quint32 cid, quint8 cmd, const QByteArray &data)
{
    return initReport(cid, cmd, int(data.size()), data);
}

QByteArray contReport(quint32 cid, quint8 seq, const QByteArray &data)
{
    // 4 CID bytes, SEQ and 59 data bytes make 64.
    return padded(cidBytes(cid) + char(seq) + data.left(59));
}

// Every report of a whole message, as a host sends it.
QList<QByteArray> messageReports(quint32 cid, quint8 cmd, const QByteArray &data)
{
    QList<QByteArray> reports{initReport(cid, cmd, data)};
    // The first 57 bytes go in the initial report, then 59 per continuation with SEQ from 0. For
    // example, 200 bytes give 57, 59, 59 and 25, which is four reports with SEQ 0 to 2; 7,609
    // bytes give 129 reports, the last with SEQ 0x7F.
    quint8 seq = 0;
    for (qsizetype at = 57; at < data.size(); at += 59)
        reports << contReport(cid, seq++, data.mid(at, 59));
    return reports;
}

QByteArray errorReport(quint32 cid, quint8 code)
{
    // Command 0xBF with the single error code as data.
    return initReport(cid, 0xBF, QByteArray(1, char(code)));
}

QByteArray nonce()
{
    return QByteArray::fromHex("0102030405060708");
}

} // namespace

class TestFidoPacketSequencer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void initAllocatesChannel_data();
    void initAllocatesChannel();
    void channelsWrapPastZero();
    void initOnAllocatedChannelKeepsIt();
    void shortInitIsRefused();
    void refusals_data();
    void refusals();
    void responseFraming_data();
    void responseFraming();
    void largestRequestAccepted();
    void initialPacketReplacesMessage_data();
    void initialPacketReplacesMessage();
    void foreignContinuationLeavesMessage();
    void badSequenceDropsMessage();
    void pendingRequests();
    void msgRequests();
    void unanswerableResponseGetsError();
    void timeOut();
    void failedSendStops();

private:
    bool feed(const QList<QByteArray> &reports);
    QStringList loggedLines() { return ::loggedLines(*m_capture); }

    // Shared by all tests; init clears it.
    std::shared_ptr<LogCapture> m_capture;
    std::unique_ptr<FidoPacketSequencer> m_sequencer;
    QList<QByteArray> m_sent;
    QList<QByteArray> m_cborRequests;
    QList<QPair<quint32, QByteArray>> m_msgRequests;
    bool m_acceptRequests = true;
    bool m_apdu = false;
    // -1 means sends never fail, since the count only goes down from there. A value of 1 lets one
    // report out and fails the next one.
    int m_sendsBeforeFailure = -1;
    // Milliseconds as returned by now; tests move it forward to reach the timeout.
    qint64 m_now = 1'000'000;
};

void TestFidoPacketSequencer::initTestCase()
{
    m_capture = captureDefaultLogger();
}

void TestFidoPacketSequencer::init()
{
    m_capture->clear();
    m_sent.clear();
    m_cborRequests.clear();
    m_msgRequests.clear();
    m_acceptRequests = true;
    m_apdu = false;
    m_sendsBeforeFailure = -1;
    m_sequencer = std::make_unique<FidoPacketSequencer>();
    m_sequencer->send_frame = [this](const QByteArray &report) {
        // A failing send is not recorded in m_sent.
        if (m_sendsBeforeFailure == 0)
            return false;
        --m_sendsBeforeFailure;
        m_sent << report;
        return true;
    };
    m_sequencer->cbor_receiver = [this](const QByteArray &request) {
        m_cborRequests << request;
        return m_acceptRequests;
    };
    m_sequencer->msg_receiver = [this](quint32 cid, const QByteArray &apdu) {
        m_msgRequests << qMakePair(cid, apdu);
        return m_acceptRequests;
    };
    m_sequencer->apdu_query = [this] { return m_apdu; };
    m_sequencer->now = [this] { return m_now; };
}

bool TestFidoPacketSequencer::feed(const QList<QByteArray> &reports)
{
    // Only the last report's result is returned.
    bool result = false;
    for (const QByteArray &report : reports) {
        U2FHID_FRAME frame;
        std::memcpy(frame.bytes, report.constData(), sizeof frame.bytes);
        result = m_sequencer->processPacket(&frame);
    }
    return result;
}

void TestFidoPacketSequencer::initAllocatesChannel_data()
{
    QTest::addColumn<bool>("apdu");
    QTest::addColumn<quint8>("capabilities");
    // NMSG is advertised only when APDU is not supported.
    QTest::newRow("APDU supported: WINK and CBOR") << true << quint8(0x05);
    QTest::newRow("no APDU: WINK, CBOR and NMSG") << false << quint8(0x0D);
}

void TestFidoPacketSequencer::initAllocatesChannel()
{
    QFETCH(bool, apdu);
    QFETCH(quint8, capabilities);
    m_apdu = apdu;

    QVERIFY(feed({initReport(Broadcast, 0x86, nonce())}));
    // The answer echoes the nonce, then gives the new channel 01 00 00 00 and further fixed bytes,
    // then the capabilities.
    const QByteArray answer = nonce() + QByteArray::fromHex("0100000002000000") + char(capabilities);
    QCOMPARE(m_sent, QList<QByteArray>{initReport(Broadcast, 0x86, answer)});
}

void TestFidoPacketSequencer::channelsWrapPastZero()
{
    for (int allocation = 1; allocation <= 256; ++allocation)
        QVERIFY(feed({initReport(Broadcast, 0x86, nonce())}));
    QCOMPARE(m_sent.size(), 256);
    // The new channel sits after the 7-byte header and the 8-byte nonce, at offset 15. The 255th
    // allocation gets 0xFF, and the 256th wraps to 1, skipping 0.
    QCOMPARE(m_sent[254].mid(15, 4).toHex(), QByteArray("ff000000"));
    QCOMPARE(m_sent[255].mid(15, 4).toHex(), QByteArray("01000000"));
}

void TestFidoPacketSequencer::initOnAllocatedChannelKeepsIt()
{
    QVERIFY(feed({initReport(Channel, 0x86, nonce())}));
    QCOMPARE(m_sent.size(), 1);
    // BCNT 0x0011 is 17 bytes: the nonce, the channel and the rest of the answer. The channel
    // returned is the one the host asked on.
    QCOMPARE(m_sent[0].left(7), cidBytes(Channel) + QByteArray::fromHex("860011"));
    QCOMPARE(m_sent[0].mid(15, 4), cidBytes(Channel));
    // The next broadcast INIT still gets the first new channel.
    QVERIFY(feed({initReport(Broadcast, 0x86, nonce())}));
    QCOMPARE(m_sent[1].mid(15, 4).toHex(), QByteArray("01000000"));
}

void TestFidoPacketSequencer::shortInitIsRefused()
{
    // Without a whole nonce the host could not match the answer: ERROR 0x03.
    QVERIFY(feed({initReport(Broadcast, 0x86, nonce().left(7))}));
    QCOMPARE(m_sent, QList<QByteArray>{errorReport(Broadcast, 0x03)});
    QVERIFY(loggedLines().contains("error \tError handling HID message"));
    // No channel was used up.
    QVERIFY(feed({initReport(Broadcast, 0x86, nonce())}));
    QCOMPARE(m_sent[1].mid(15, 4).toHex(), QByteArray("01000000"));
}

void TestFidoPacketSequencer::refusals_data()
{
    QTest::addColumn<QList<QByteArray>>("reports");
    QTest::addColumn<QList<QByteArray>>("sent");
    QTest::addColumn<QStringList>("logged");

    // CID 0 is refused with error 0x0B and nothing is logged.
    QTest::newRow("CID 0") << QList<QByteArray>{initReport(0, 0x81, "x")}
                           << QList<QByteArray>{errorReport(0, 0x0B)} << QStringList();
    QTest::newRow("SYNC while idle") << QList<QByteArray>{initReport(Channel, 0xBC, "x")}
                                     << QList<QByteArray>{errorReport(Channel, 0x01)}
                                     << QStringList{"error SYNC frame out of order. Bailing."};
    QTest::newRow("PING on the broadcast channel")
        << QList<QByteArray>{initReport(Broadcast, 0x81, "x")} << QList<QByteArray>{errorReport(Broadcast, 0x0B)}
        << QStringList{"error Non U2FHID_INIT message on broadcast CID."};
    // One byte over the largest message, 7,609 bytes, that 128 continuations can carry.
    QTest::newRow("BCNT 7,610") << QList<QByteArray>{initReport(Channel, 0x90, 7610, "x")}
                                << QList<QByteArray>{errorReport(Channel, 0x03)}
                                << QStringList{"error BCNT too large (7610). Bailing."};
    // A continuation while idle and an unknown command get no reply, only a log line.
    QTest::newRow("continuation while idle") << QList<QByteArray>{contReport(Channel, 0, "x")} << QList<QByteArray>()
                                             << QStringList{"error CONT frame out of order. Ignoring"};
    QTest::newRow("unknown command") << QList<QByteArray>{initReport(Channel, 0x84, "x")} << QList<QByteArray>()
                                     << QStringList{"warning No channel found for cmd 0x84",
                                                    "error \tNo handler for HID message"};
}

void TestFidoPacketSequencer::refusals()
{
    QFETCH(QList<QByteArray>, reports);
    QFETCH(QList<QByteArray>, sent);
    QFETCH(QStringList, logged);

    // Every refusal makes processPacket return false, and no request reaches the owner.
    QVERIFY(!feed(reports));
    QCOMPARE(m_sent, sent);
    QCOMPARE(loggedLines(), logged);
    QVERIFY(m_cborRequests.isEmpty());
}

void TestFidoPacketSequencer::responseFraming_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("reports");
    QTest::newRow("57 bytes: one report") << 57 << 1;
    QTest::newRow("58 bytes: one continuation") << 58 << 2;
    QTest::newRow("116 bytes") << 116 << 2;
    QTest::newRow("117 bytes") << 117 << 3;
    // 57 + 128 × 59 = 7,609, the most that fits with SEQ ending at 0x7F.
    QTest::newRow("7,609 bytes: SEQ up to 0x7F") << 7609 << 129;
}

void TestFidoPacketSequencer::responseFraming()
{
    QFETCH(int, size);
    QFETCH(int, reports);

    // Opens a one-byte CBOR request so that a response is pending.
    QVERIFY(feed({initReport(Channel, 0x90, QByteArray::fromHex("04"))}));
    QCOMPARE(m_cborRequests, QList<QByteArray>{QByteArray::fromHex("04")});
    QByteArray response(size, Qt::Uninitialized);
    for (int index = 0; index < size; ++index)
        response[index] = char(index * 7 + 1);
    m_sequencer->writeCborResponse(response);

    QCOMPARE(m_sent, messageReports(Channel, 0x90, response));
    QCOMPARE(m_sent.size(), reports);
    if (size == 58)
        QCOMPARE(m_sent[1], cidBytes(Channel) + char(0) + response.right(1) + QByteArray(58, '\0'));
    if (reports > 1)
        QCOMPARE(quint8(m_sent.last().at(4)), quint8(reports - 2));
}

void TestFidoPacketSequencer::largestRequestAccepted()
{
    QByteArray request(7609, 'r');
    // Distinct first and last bytes reveal truncation or misplaced fragments.
    request[0] = 0x0A;
    request[7608] = 'e';
    const QList<QByteArray> reports = messageReports(Channel, 0x90, request);
    QCOMPARE(reports.size(), 129);
    QVERIFY(feed(reports));
    QCOMPARE(m_cborRequests, QList<QByteArray>{request});
    // The sequencer sends nothing itself until the owner answers.
    QVERIFY(m_sent.isEmpty());
}

void TestFidoPacketSequencer::initialPacketReplacesMessage_data()
{
    QTest::addColumn<quint8>("command");
    QTest::addColumn<QStringList>("logged");
    QTest::newRow("PING") << quint8(0x81) << QStringList();
    QTest::newRow("SYNC") << quint8(0xBC) << QStringList();
    // Only INIT logs the replacement; PING and SYNC replace the partial message silently.
    QTest::newRow("INIT") << quint8(0x86) << QStringList{"warning U2FHID_INIT while waiting for CONT. Resetting."};
}

void TestFidoPacketSequencer::initialPacketReplacesMessage()
{
    QFETCH(quint8, command);
    QFETCH(QStringList, logged);

    // A CBOR request of 100 bytes has sent its first report only.
    QVERIFY(feed({initReport(Channel, 0x90, 100, QByteArray(57, 'c'))}));
    // A new initial packet on the same channel is handled at once and drops the partial request.
    QVERIFY(feed({initReport(Channel, command, nonce())}));
    QCOMPARE(m_sent.size(), 1);
    QCOMPARE(quint8(m_sent[0].at(4)), command);
    QCOMPARE(loggedLines(), logged);
    // The CBOR request is gone: its continuation is out of order now.
    m_capture->clear();
    // 43 bytes would have completed the 100 (57 + 43).
    QVERIFY(!feed({contReport(Channel, 0, QByteArray(43, 'c'))}));
    QCOMPARE(loggedLines(), QStringList{"error CONT frame out of order. Ignoring"});
    QVERIFY(m_cborRequests.isEmpty());
}

void TestFidoPacketSequencer::foreignContinuationLeavesMessage()
{
    const QByteArray request = QByteArray(1, 0x0A) + QByteArray(99, 'q');
    const QList<QByteArray> reports = messageReports(Channel, 0x90, request);
    QVERIFY(feed({reports[0]}));
    // Another channel's continuation is not spliced in: that channel hears
    // that the device is busy.
    QVERIFY(!feed({contReport(OtherChannel, 0, QByteArray(59, 'X'))}));
    // Error 0x06 goes to the other channel only, and the partial message on Channel is kept.
    QCOMPARE(m_sent, QList<QByteArray>{errorReport(OtherChannel, 0x06)});
    QVERIFY(feed({reports[1]}));
    QCOMPARE(m_cborRequests, QList<QByteArray>{request});
}

void TestFidoPacketSequencer::badSequenceDropsMessage()
{
    const QList<QByteArray> reports = messageReports(Channel, 0x90, QByteArray(200, 's'));
    QVERIFY(feed({reports[0], reports[1]}));
    // reports[3] carries SEQ 2 where 1 is expected, so error 0x04 is sent and the message is
    // dropped; reports[2] arriving late is refused too.
    QVERIFY(!feed({reports[3]}));
    QCOMPARE(m_sent, QList<QByteArray>{errorReport(Channel, 0x04)});
    QVERIFY(loggedLines().contains("error Bad SEQ in CONT frame (2). Bailing"));
    QVERIFY(!feed({reports[2]}));
    QVERIFY(m_cborRequests.isEmpty());
}

void TestFidoPacketSequencer::pendingRequests()
{
    QVERIFY(feed({initReport(Channel, 0x90, QByteArray::fromHex("0a01"))}));
    // A second request while one is pending gets no answer at all.
    QVERIFY(!feed({initReport(OtherChannel, 0x90, QByteArray::fromHex("04"))}));
    QVERIFY(m_sent.isEmpty());
    QCOMPARE(loggedLines(), (QStringList{"error Another CBOR or MSG is already in progress",
                                         "error \tNo handler for HID message"}));
    // PING is echoed at once meanwhile.
    QVERIFY(feed({initReport(OtherChannel, 0x81, "ping")}));
    QCOMPARE(m_sent, QList<QByteArray>{initReport(OtherChannel, 0x81, "ping")});
    // The first request is still the pending one.
    m_sequencer->writeCborResponse(QByteArray::fromHex("00a0"));
    QCOMPARE(m_sent.last(), initReport(Channel, 0x90, QByteArray::fromHex("00a0")));
    QCOMPARE(m_cborRequests.size(), 1);

    // Nothing pending: nothing sent.
    m_capture->clear();
    m_sequencer->writeCborResponse(QByteArray::fromHex("00"));
    m_sequencer->writeMsgResponse(QByteArray::fromHex("9000"));
    // Only the PING echo and the first response were sent: unwanted responses are logged and
    // dropped.
    QCOMPARE(m_sent.size(), 2);
    QCOMPARE(loggedLines(), (QStringList{"error CBOR response not needed", "error MSG response not needed"}));

    // An empty response reports a failed request.
    QVERIFY(feed({initReport(Channel, 0x90, QByteArray::fromHex("04"))}));
    m_sequencer->writeCborResponse(QByteArray());
    // An empty response turns into error 0x01 on the requester's channel.
    QCOMPARE(m_sent.last(), errorReport(Channel, 0x01));

    // A request the owner refuses is not pending: the next one is taken.
    m_acceptRequests = false;
    m_capture->clear();
    // When cbor_receiver returns false, the sequencer logs an error and leaves nothing pending.
    QVERIFY(feed({initReport(Channel, 0x90, QByteArray::fromHex("04"))}));
    QCOMPARE(loggedLines(), QStringList{"error \tError handling HID message"});
    m_acceptRequests = true;
    QVERIFY(feed({initReport(Channel, 0x90, QByteArray::fromHex("04"))}));
    // The refused request still reached cbor_receiver, so four were handed over: 0a01, the 04
    // answered empty, the refused one and this one. The OtherChannel request was never handed
    // over.
    QCOMPARE(m_cborRequests.size(), 4);
}

void TestFidoPacketSequencer::msgRequests()
{
    QVERIFY(feed({initReport(Channel, 0x83, QByteArray::fromHex("00010000"))}));
    QCOMPARE(m_msgRequests.size(), 1);
    // MSG requests reach msg_receiver together with their channel.
    QCOMPARE(m_msgRequests[0].first, Channel);
    QCOMPARE(m_msgRequests[0].second, QByteArray::fromHex("00010000"));
    // A CBOR request waits for the MSG answer.
    QVERIFY(!feed({initReport(Channel, 0x90, QByteArray::fromHex("04"))}));
    m_sequencer->writeMsgResponse(QByteArray::fromHex("6985"));
    // The MSG answer is framed with command 0x83; the CBOR request refused meanwhile caused no
    // report.
    QCOMPARE(m_sent, QList<QByteArray>{initReport(Channel, 0x83, QByteArray::fromHex("6985"))});

    QVERIFY(feed({initReport(Channel, 0x83, QByteArray::fromHex("00010000"))}));
    m_sequencer->writeMsgResponse(QByteArray());
    QCOMPARE(m_sent.last(), errorReport(Channel, 0x01));

    // WINK is echoed as PING is.
    QVERIFY(feed({initReport(Channel, 0x88, QByteArray())}));
    QCOMPARE(m_sent.last(), initReport(Channel, 0x88, QByteArray()));
}

void TestFidoPacketSequencer::unanswerableResponseGetsError()
{
    // 7,610 bytes cannot be framed (SEQ would pass 0x7F): the host gets an
    // error instead of a message whose SEQ wraps.
    QVERIFY(feed({initReport(Channel, 0x90, QByteArray::fromHex("04"))}));
    m_sequencer->writeCborResponse(QByteArray(7610, 'x'));
    // Error 0x7F replaces the response and clears the pending request.
    QCOMPARE(m_sent, QList<QByteArray>{errorReport(Channel, 0x7F)});
    // The request is answered; the next one is taken.
    QVERIFY(feed({initReport(Channel, 0x90, QByteArray::fromHex("04"))}));
    QCOMPARE(m_cborRequests.size(), 2);
}

void TestFidoPacketSequencer::timeOut()
{
    const QList<QByteArray> reports = messageReports(Channel, 0x90, QByteArray(200, 't'));
    QVERIFY(feed({reports[0]}));
    // 500 ms after the initial packet is still in time.
    m_now += 500;
    QVERIFY(feed({reports[1]}));
    m_now += 1;
    // 501 ms after the initial packet and still incomplete: dropped silently.
    QVERIFY(!feed({reports[2]}));
    QVERIFY(m_sent.isEmpty());
    // The CID is logged in hex without leading zeros.
    QCOMPARE(loggedLines(), QStringList{"error \tMessage timeout on CID: 0x1020304"});
    // The last report of the dropped message is refused as well.
    QVERIFY(!feed({reports[3]}));
    QVERIFY(m_cborRequests.isEmpty());

    // A report that completes the message is never too late.
    m_capture->clear();
    const QList<QByteArray> two = messageReports(Channel, 0x90, QByteArray(100, 'u'));
    QVERIFY(feed({two[0]}));
    m_now += 10'000;
    QVERIFY(feed({two[1]}));
    QCOMPARE(m_cborRequests.size(), 1);
}

void TestFidoPacketSequencer::failedSendStops()
{
    // The first report of the 200-byte, four-report response goes out; the second send fails, and
    // the sequencer sends no more.
    m_sendsBeforeFailure = 1;
    QVERIFY(feed({initReport(Channel, 0x90, QByteArray::fromHex("04"))}));
    m_sequencer->writeCborResponse(QByteArray(200, 'x'));
    QCOMPARE(m_sent.size(), 1);
    QCOMPARE(loggedLines(), QStringList{"error Error calling send_frame: 0x1020304"});
}

QTEST_GUILESS_MAIN(TestFidoPacketSequencer)
#include "tst_fidopacketsequencer.moc"
