// The FIDO-over-BLE channel against the virtual ring's FIDO service: the
// framing both ways, the Control Point Length, the send limits, the ring's
// faults and stale events.

#include "fidoblefixture.h"
#include "logcapture.h"
#include "devices/virtualdevice.h"
#include "logging.h"

#include <QSignalSpy>

using vaxon::sim::VirtualFidoService;

namespace {

// A deterministic pattern in which byte i = (7i + seed) mod 256, so a message reassembled at the
// ring can be compared with bytes(size). For example, bytes(3) is 00 07 0e.
QByteArray bytes(int size, int seed = 0)
{
    QByteArray result(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        result[i] = char((i * 7 + seed) & 0xFF);
    return result;
}

// Command 0x83, then a 16-bit big-endian length, then the data. For example, length 300 gives 83
// 01 2c.
QByteArray initialFragment(int length, const QByteArray &data)
{
    return QByteArray::fromHex("83") + char((length >> 8) & 0xFF) + char(length & 0xFF) + data;
}

// A response of `length` bytes cut into 20-byte notifications whose
// continuation SEQ runs 0x00..0x7F and wraps to 0x00.
QList<QByteArray> fragmentedResponse(const QByteArray &message)
{
    // The first notification carries 17 data bytes (20 minus a 3-byte header), and each
    // continuation carries 19 (20 minus the SEQ byte).
    QList<QByteArray> pieces { initialFragment(message.size(), message.left(17)) };
    quint8 seq = 0;
    for (int offset = 17; offset < message.size(); offset += 19) {
        pieces << (QByteArray(1, char(seq)) + message.mid(offset, 19));
        // Masking to 7 bits makes continuation i carry SEQ i mod 128: 0x7F at index 127, then 0x00
        // again.
        seq = (seq + 1) & 0x7F;
    }
    return pieces;
}

using SeqCheck = QPair<int, int>; // fragment index, its expected first byte

// Installs a trace-level default logger that writes into a LogCapture, so tests can count lines.
// It replaces the default logger for the rest of the process.
std::shared_ptr<LogCapture> captureLog()
{
    auto capture = std::make_shared<LogCapture>();
    auto logger = std::make_shared<spdlog::logger>("test", capture);
    logger->set_level(spdlog::level::trace);
    spdlog::set_default_logger(logger);
    return capture;
}

// Counts how many captured lines contain the text.
int count(LogCapture &capture, const std::string &text)
{
    int n = 0;
    for (const auto &line : capture.texts())
        n += line.find(text) != std::string::npos ? 1 : 0;
    return n;
}

} // namespace

class TestLowEnergyChannelU2F : public QObject
{
    Q_OBJECT

private slots:
    // The simulated GATT central has to be installed before any fixture connects; cleanupTestCase
    // clears the factory again.
    void initTestCase() { vaxon::sim::SimulatedGattCentral::install(); }
    void cleanupTestCase() { vaxon::platform::GattCentral::setFactory({}); }

    // Each row sets the raw Control Point Length bytes the ring returns, the MTU, the write mode,
    // the message sizes to send and the notifications to inject. It then states the expected
    // length, the warning, the fragments, the refusals, the messages reassembled at the ring, the
    // frames received and any error.
    void framing_data()
    {
        QTest::addColumn<QByteArray>("cpl");
        QTest::addColumn<int>("mtu");
        QTest::addColumn<bool>("withResponseOnly");
        QTest::addColumn<QList<int>>("sends");
        QTest::addColumn<QList<QByteArray>>("notifications");
        QTest::addColumn<int>("expectedCpl");
        QTest::addColumn<bool>("capWarning");
        QTest::addColumn<QList<int>>("fragmentSizes"); // accepted by the ring; empty: not checked
        QTest::addColumn<int>("fragmentCount"); // -1: not checked
        QTest::addColumn<QList<SeqCheck>>("fragmentHeads");
        QTest::addColumn<int>("refusedByRing");
        QTest::addColumn<QList<int>>("messagesAtRing"); // sizes of the messages the ring put together
        QTest::addColumn<QList<QByteArray>>("received");
        QTest::addColumn<QString>("error");

        // Empty lists for columns that a row leaves unused or unchecked.
        const QList<int> none;
        const QList<QByteArray> quiet;
        const QList<SeqCheck> noHeads;
        // The frames that a row expects back: for each sent size, one zero byte followed by the
        // first 8 bytes of bytes(size, seed).
        const auto echo = [](const QList<int> &sizes, int seed = 0) {
            QList<QByteArray> result;
            for (int size : sizes)
                result << QByteArray(1, '\0') + bytes(size, seed).left(8);
            return result;
        };

        // Control Point Length values.
        QTest::newRow("CPL empty") << QByteArray() << 247 << false << QList<int> { 17 } << quiet << 20 << true
                                   << QList<int> { 20 } << 1 << noHeads << 0 << QList<int> { 17 } << echo({ 17 })
                                   << QString();
        // A zero length, like the empty reply in the row above, falls back to 20 with one warning;
        // nothing is sent.
        QTest::newRow("CPL 0x0000") << QByteArray::fromHex("0000") << 247 << false << none << quiet << 20 << true
                                    << none << 0 << noHeads << 0 << none << quiet << QString();
        // The ring announced 19 and refuses the 20 bytes the channel writes.
        QTest::newRow("CPL 0x0013") << QByteArray::fromHex("0013") << 247 << false << QList<int> { 17 } << quiet << 20
                                    << true << none << 0 << noHeads << 1 << none << quiet << QString();
        // 0x0014 is 20, which needs no warning. A 3-byte header plus 17 bytes fill exactly one
        // 20-byte fragment.
        QTest::newRow("CPL 0x0014, 17 bytes")
            << QByteArray::fromHex("0014") << 247 << false << QList<int> { 17 } << quiet << 20 << false
            << QList<int> { 20 } << 1 << QList<SeqCheck> { { 0, 0x83 } } << 0 << QList<int> { 17 } << echo({ 17 })
            << QString();
        // 18 bytes need one more fragment: 20 bytes carrying 17, then SEQ 0x00 plus 1 byte, which
        // is 2.
        QTest::newRow("CPL 0x0014, 18 bytes")
            << QByteArray::fromHex("0014") << 247 << false << QList<int> { 18 } << quiet << 20 << false
            << QList<int> { 20, 2 } << 2 << QList<SeqCheck> { { 0, 0x83 }, { 1, 0x00 } } << 0 << QList<int> { 18 }
            << echo({ 18 }) << QString();
        // 0x00F4 is 244, matching MTU 247 minus the 3-byte ATT header. 300 bytes go as 244 (3 +
        // 241) and 60 (1 + 59).
        QTest::newRow("CPL 0x00F4") << QByteArray::fromHex("00F4") << 247 << false << QList<int> { 300 } << quiet
                                    << 244 << false << QList<int> { 244, 60 } << 2 << noHeads << 0
                                    << QList<int> { 300 } << echo({ 300 }) << QString();
        // 0x0300 (768) is above 512, so it is capped at 512 with a warning. 600 bytes go as 512 (3
        // + 509) and 92 (1 + 91).
        QTest::newRow("CPL 0x0300") << QByteArray::fromHex("0300") << 517 << true << QList<int> { 600 } << quiet
                                    << 512 << true << QList<int> { 512, 92 } << 2 << noHeads << 0
                                    << QList<int> { 600 } << echo({ 600 }) << QString();
        // A four-byte reply yields 256 without a warning; nothing is sent.
        QTest::newRow("CPL 00 00 01 00") << QByteArray::fromHex("00000100") << 517 << true << none << quiet << 256
                                         << false << none << 0 << noHeads << 0 << none << quiet << QString();

        // Message sizes and SEQ on the way out.
        QTest::newRow("65,535 bytes") << QByteArray::fromHex("0200") << 517 << true << QList<int> { 65535 } << quiet
                                      << 512 << false << none << 129 << QList<SeqCheck> { { 0, 0x83 }, { 128, 0x7F } }
                                      << 0 << QList<int> { 65535 } << echo({ 65535 }) << QString();
        // 65,536 does not fit the 16-bit length, so the channel fails with "Data too large" and
        // sends nothing. The 65,535 of the row above takes 509 + 128 × 511 bytes, which is 129
        // fragments.
        QTest::newRow("65,536 bytes") << QByteArray::fromHex("0200") << 517 << true << QList<int> { 65536 } << quiet
                                      << 512 << false << none << 0 << noHeads << 0 << none << quiet
                                      << QStringLiteral("Data too large");
        // 17 + 129 x 19 bytes: the 129th continuation carries SEQ 0x00 again.
        QTest::newRow("SEQ 0x00 after 0x7F, out")
            << QByteArray::fromHex("0014") << 247 << true << QList<int> { 17 + 130 * 19 } << quiet << 20 << false
            << none << 131 << QList<SeqCheck> { { 1, 0x00 }, { 128, 0x7F }, { 129, 0x00 }, { 130, 0x01 } } << 0
            << QList<int> { 17 + 130 * 19 } << echo({ 17 + 130 * 19 }) << QString();
        // 65 messages of 30 bytes each fit one fragment apiece at length 512, giving 65 fragments
        // and 65 answers.
        QTest::newRow("64 queued messages")
            << QByteArray::fromHex("0200") << 517 << true << QList<int>(65, 30) << quiet << 512 << false << none << 65
            << noHeads << 0 << QList<int>(65, 30) << echo(QList<int>(65, 30)) << QString();
        // With 66 messages in one turn the channel fails; only the first message has reached the
        // ring.
        QTest::newRow("65 queued messages")
            << QByteArray::fromHex("0200") << 517 << true << QList<int>(66, 30) << quiet << 512 << false << none << -1
            << noHeads << 0 << QList<int> { 30 } << quiet << QStringLiteral("Trying to send too much data");

        // Notifications on the way in.
        const QByteArray long1 = bytes(17 + 130 * 19, 3);
        // long1 is 17 + 130 × 19 = 2,487 bytes. It arrives as 131 notifications whose SEQ wraps,
        // and it reaches the observer as one frame.
        QTest::newRow("SEQ 0x00 after 0x7F, in")
            << QByteArray::fromHex("0014") << 247 << false << none << fragmentedResponse(long1) << 20 << false << none
            << 0 << noHeads << 0 << none << QList<QByteArray> { long1 } << QString();
        // Two one-frame commands (0x82, 0x81) between the initial fragment and its continuation
        // leave the reassembly intact, so the observer still gets aabbccdd.
        QTest::newRow("KEEPALIVE inside a reassembly")
            << QByteArray::fromHex("0014") << 247 << false << none
            << QList<QByteArray> { QByteArray::fromHex("830004aabb"), QByteArray::fromHex("82000102"),
                   QByteArray::fromHex("81000101"), QByteArray::fromHex("00ccdd") }
            << 20 << false << none << 0 << noHeads << 0 << none
            << QList<QByteArray> { QByteArray::fromHex("aabbccdd") } << QString();
        // A second 0x83 while the first is still short drops the partial message; only 1122 is
        // delivered.
        QTest::newRow("new 0x83 restarts the reassembly")
            << QByteArray::fromHex("0014") << 247 << false << none
            << QList<QByteArray> { QByteArray::fromHex("830004aabb"), QByteArray::fromHex("8300021122") } << 20
            << false << none << 0 << noHeads << 0 << none << QList<QByteArray> { QByteArray::fromHex("1122") }
            << QString();
        // Length 0 delivers an empty frame at once and ignores the trailing ffff. Length 1 keeps
        // only aa of aabb.
        QTest::newRow("length 0, extra bytes dropped")
            << QByteArray::fromHex("0014") << 247 << false << none
            << QList<QByteArray> { QByteArray::fromHex("830000ffff"), QByteArray::fromHex("830001aabb") } << 20
            << false << none << 0 << noHeads << 0 << none
            << QList<QByteArray> { QByteArray(), QByteArray::fromHex("aa") } << QString();
        // An ERROR notification ends the connection with this error.
        QTest::newRow("ERROR from the ring")
            << QByteArray::fromHex("0014") << 247 << false << none
            << QList<QByteArray> { QByteArray::fromHex("bf000101") } << 20 << false << none << 0 << noHeads << 0
            << none << quiet << QStringLiteral("Received error from authenticator");
        // Length 0x30 (48) expects a continuation with SEQ 0x00, but 0x01 arrives.
        QTest::newRow("wrong SEQ") << QByteArray::fromHex("0014") << 247 << false << none
                                   << QList<QByteArray> { QByteArray::fromHex("830030aabb"), QByteArray::fromHex("01cc") }
                                   << 20 << false << none << 0 << noHeads << 0 << none << quiet
                                   << QStringLiteral("Invalid FIDO frame sequence");
        // A continuation arrives with no message in progress.
        QTest::newRow("continuation while idle")
            << QByteArray::fromHex("0014") << 247 << false << none << QList<QByteArray> { QByteArray::fromHex("00cc") }
            << 20 << false << none << 0 << noHeads << 0 << none << quiet << QStringLiteral("FIDO packet out of sequence");
        QTest::newRow("empty notification")
            << QByteArray::fromHex("0014") << 247 << false << none << QList<QByteArray> { QByteArray() } << 20 << false
            << none << 0 << noHeads << 0 << none << quiet << QStringLiteral("Received empty FIDO packet");
    }

    // Configures the ring's MTU, Control Point Length bytes and write mode, connects, drives the
    // row's sends and notifications, and then compares what each side saw.
    void framing()
    {
        QFETCH(QByteArray, cpl);
        QFETCH(int, mtu);
        QFETCH(bool, withResponseOnly);
        QFETCH(QList<int>, sends);
        QFETCH(QList<QByteArray>, notifications);
        QFETCH(int, expectedCpl);
        QFETCH(bool, capWarning);
        QFETCH(QList<int>, fragmentSizes);
        QFETCH(int, fragmentCount);
        QFETCH(QList<SeqCheck>, fragmentHeads);
        QFETCH(int, refusedByRing);
        QFETCH(QList<int>, messagesAtRing);
        QFETCH(QList<QByteArray>, received);
        QFETCH(QString, error);

        auto log = captureLog();
        FidoBleFixture f;
        // These are set before connectAndWait because the length is read while connecting.
        f.ring->mtu = mtu;
        f.fido()->controlPointLength = cpl;
        f.fido()->controlPointWriteWithoutResponse = !withResponseOnly;
        QVERIFY(f.connectAndWait());
        QCOMPARE(f.channel->controlPointLength(), expectedCpl);
        // The cap warning has to be logged exactly once, or not at all.
        QCOMPARE(count(*log, "Cap invalid CP len"), capWarning ? 1 : 0);

        for (int i = 0; i < sends.size(); ++i)
            f.channel->sendFrame(bytes(sends.at(i), i == 0 ? 0 : 0));
        // The ring delivers the notifications later, on the event loop, from its status
        // characteristic.
        if (!notifications.isEmpty())
            f.ring->notifyLater(VirtualFidoService::serviceUuid(), VirtualFidoService::statusUuid(), notifications);

        // An error row has to end with exactly that one error, the channel Disconnected, and the
        // ring's link dropped.
        if (!error.isEmpty()) {
            QTRY_COMPARE(f.observer->errors, QStringList { error });
            QCOMPARE(f.channel->state(), LowEnergyChannelU2F::Disconnected);
            QTRY_VERIFY(!f.ring->isConnected());
        } else {
            // 15 s leaves room for the 129- and 131-fragment rows.
            QTRY_COMPARE_WITH_TIMEOUT(f.observer->frames.size(), received.size(), 15000);
            QCOMPARE(f.observer->frames, received);
            QVERIFY(f.observer->errors.isEmpty());
            // Nothing more trickles in once the expected answers are there.
            QTest::qWait(30);
            QCOMPARE(f.observer->frames.size(), received.size());
        }

        // The fragments in the order the ring received them.
        const QList<QByteArray> fragments = f.fido()->fragments();
        if (!fragmentSizes.isEmpty()) {
            QList<int> sizes;
            for (const QByteArray &fragment : fragments)
                sizes << fragment.size();
            QCOMPARE(sizes, fragmentSizes);
        }
        if (fragmentCount >= 0)
            QCOMPARE(fragments.size(), fragmentCount);
        for (const SeqCheck &head : fragmentHeads)
            QCOMPARE(quint8(fragments.value(head.first).left(1).toHex().toUInt(nullptr, 16)), quint8(head.second));
        // Writes that the ring refused, such as the 20-byte write against an announced 19.
        QCOMPARE(f.fido()->refusedFragments().size(), refusedByRing);
        QList<int> messageSizes;
        for (const QByteArray &message : f.fido()->messages())
            messageSizes << message.size();
        QCOMPARE(messageSizes, messagesAtRing);
        // Each reassembled message has to equal the pattern that was sent.
        for (int i = 0; i < messagesAtRing.size(); ++i)
            QCOMPARE(f.fido()->messages().at(i), bytes(messagesAtRing.at(i)));
    }

    // The ring's faults, each as the channel reports it.
    void ringFaults_data()
    {
        // fault names the flag set below, bonded sets the ring's bond, and connects says whether
        // the observer sees a connection before the error.
        QTest::addColumn<QString>("fault");
        QTest::addColumn<bool>("bonded");
        QTest::addColumn<bool>("connects");
        QTest::addColumn<QString>("error");

        QTest::newRow("ERROR 0xBF answer") << "errorAnswer" << true << true << "Received error from authenticator";
        QTest::newRow("wrong SEQ in the answer") << "wrongSeq" << true << true << "Invalid FIDO frame sequence";
        QTest::newRow("answer without header") << "answerWithoutHeader" << true << true << "FIDO packet out of sequence";
        QTest::newRow("link dropped") << "dropLinkOnMessage" << true << true << "Remote device closed the connection";
        QTest::newRow("write with response fails") << "failWriteWithResponse" << true << true
                                                   << "Control point write failed";
        // Neither of these reaches the end of discovery, so both end in the discovery timeout.
        QTest::newRow("CCCD write never confirmed") << "cccdNeverConfirmed" << true << false
                                                    << "Service discovery timeout";
        QTest::newRow("no bond: encryption refused") << "" << false << false << "Service discovery timeout";
    }

    void ringFaults()
    {
        QFETCH(QString, fault);
        QFETCH(bool, bonded);
        QFETCH(bool, connects);
        QFETCH(QString, error);

        FidoBleFixture f;
        f.ring->bonded = bonded;
        // MTU 23 and length 20, with a 60-byte answer and a 40-byte request, make both directions
        // span several fragments: 60 = 17 + 19 + 19 + 5.
        f.ring->mtu = 23;
        f.authenticator.answerSize = 60;
        f.fido()->controlPointLength = QByteArray::fromHex("0014");
        auto &faults = f.fido()->faults();
        faults.errorAnswer = fault == "errorAnswer";
        faults.wrongSeq = fault == "wrongSeq";
        faults.answerWithoutHeader = fault == "answerWithoutHeader";
        faults.dropLinkOnMessage = fault == "dropLinkOnMessage";
        faults.cccdNeverConfirmed = fault == "cccdNeverConfirmed";
        faults.failWriteWithResponse = fault == "failWriteWithResponse";
        // A failing write with response only shows when the channel writes with response, so that
        // row turns write-without-response off.
        f.fido()->controlPointWriteWithoutResponse = fault != "failWriteWithResponse";

        f.connect();
        if (!connects) {
            // The discovery time runs out without the subscription or the
            // length read; fire the channel's own timer instead of waiting.
            QTRY_VERIFY(f.discoveryTimer()->isActive());
            // The 50 ms show that no connection happens while discovery hangs.
            QTest::qWait(50);
            QCOMPARE(f.observer->connected, 0);
            // The real timer is stopped and its timeout invoked directly, so the test does not
            // wait out the full discovery time.
            f.discoveryTimer()->stop();
            QVERIFY(QMetaObject::invokeMethod(f.discoveryTimer(), "timeout", Qt::DirectConnection));
        } else {
            QTRY_COMPARE(f.observer->connected, 1);
            f.channel->sendFrame(bytes(40));
        }
        QTRY_COMPARE(f.observer->errors, QStringList { error });
        QCOMPARE(f.channel->state(), LowEnergyChannelU2F::Disconnected);
    }

    // KEEPALIVE while the authenticator waits for the finger, then the answer.
    void keepAliveWhileWaitingForTheFinger()
    {
        // Reports that user presence is needed at once, and holds the answer callback until the
        // test calls it.
        struct SlowAuthenticator : vaxon::sim::FidoMessageHandler
        {
            Answer pending;
            void handleFidoMessage(const QByteArray &, Answer answer, KeepAlive keepAlive) override
            {
                keepAlive(KeepAliveStatus::UserPresenceNeeded);
                pending = answer;
            }
        } slow;
        FidoBleFixture f;
        f.fido()->setHandler(&slow);
        QVERIFY(f.connectAndWait());
        f.channel->sendFrame(QByteArray::fromHex("01a0"));
        QTRY_VERIFY(slow.pending);
        // The ring's keep-alive timer, found by its object name; firing it once sends one more
        // KEEPALIVE.
        auto *keepAliveTimer = f.fido()->findChild<QTimer *>(QStringLiteral("FidoKeepAlive"));
        QVERIFY(keepAliveTimer->isActive());
        QVERIFY(QMetaObject::invokeMethod(keepAliveTimer, "timeout", Qt::DirectConnection));
        slow.pending(QByteArray::fromHex("00a1"));
        QTRY_COMPARE(f.observer->frames, QList<QByteArray> { QByteArray::fromHex("00a1") });
        // First the processing KEEPALIVE that follows a complete message, then UserPresenceNeeded
        // from the handler, the same again from the timer, and finally the answer with length 2.
        QCOMPARE(f.fido()->sentNotifications(),
            (QList<QByteArray> { QByteArray::fromHex("82000101"), QByteArray::fromHex("82000102"),
                QByteArray::fromHex("82000102"), QByteArray::fromHex("83000200a1") }));
        // Sending the answer stops the keep-alive timer.
        QVERIFY(!keepAliveTimer->isActive());
        QVERIFY(f.observer->errors.isEmpty());
    }

    // A notification queued before disconnectFromDevice and delivered after
    // it belongs to an old generation: logged and ignored.
    void staleEventsAreIgnored()
    {
        auto log = captureLog();
        FidoBleFixture f;
        QVERIFY(f.connectAndWait());
        // When the ring notifies, the channel disconnects inside that signal, so the queued
        // notification arrives after the disconnect.
        connect(f.ring.get(), &vaxon::sim::VirtualGattServer::notified, f.channel.get(),
            [&f] { f.channel->disconnectFromDevice(); });
        f.ring->notifyLater(
            VirtualFidoService::serviceUuid(), VirtualFidoService::statusUuid(), { QByteArray::fromHex("830001aa") });
        // The notification is still logged, but it yields no frame, no error and no disconnected
        // callback.
        QTRY_COMPARE(count(*log, "Received seq"), 1);
        QVERIFY(f.observer->frames.isEmpty());
        QVERIFY(f.observer->errors.isEmpty());
        QCOMPARE(f.observer->disconnected, 0);
        QCOMPARE(f.channel->state(), LowEnergyChannelU2F::Disconnected);
        const int before = count(*log, "Disconnect from device in state");
        // A disconnect while already Disconnected only writes a log line and leaves the state
        // unchanged.
        f.channel->disconnectFromDevice(); // only logs
        QCOMPARE(count(*log, "Disconnect from device in state"), before + 1);
        QCOMPARE(f.channel->state(), LowEnergyChannelU2F::Disconnected);
    }

    // The ring going away invalidates the service object before the link
    // reports the disconnection: the observer hears the service's end once,
    // and the channel connects again afterwards with a fresh record.
    void droppedLinkAndReconnect()
    {
        FidoBleFixture f;
        QVERIFY(f.connectAndWait());
        f.ring->failLink(QLowEnergyController::NoError);
        QTRY_COMPARE(f.observer->errors, QStringList { QStringLiteral("Ring connection terminated") });
        QTest::qWait(20);
        // After 20 ms, disconnected has still not been counted and there is still only one error.
        QCOMPARE(f.observer->disconnected, 0);
        QCOMPARE(f.observer->errors.size(), 1);
        // A fresh observer, so the counts after the reconnect start at zero.
        f.observer = std::make_shared<RecordingU2FObserver>();
        QVERIFY(f.connectAndWait());
        f.channel->sendFrame(bytes(30));
        QTRY_COMPARE(f.observer->frames.size(), 1);
    }

    // The ring offers its FIDO service in the advertisement only while its
    // wearer is authenticated, and its GATT side follows the ring's bond.
    void ringAdvertisesFidoWhileAuthenticated_data()
    {
        QTest::addColumn<bool>("authenticated");
        QTest::addColumn<bool>("onCharger");
        QTest::addColumn<bool>("bonded");
        QTest::addColumn<bool>("advertised");

        QTest::newRow("authenticated, bonded") << true << false << true << true;
        QTest::newRow("authenticated, no bond") << true << false << false << true;
        QTest::newRow("on the charger") << false << true << true << false;
        QTest::newRow("not authenticated") << false << false << true << false;
    }

    void ringAdvertisesFidoWhileAuthenticated()
    {
        QFETCH(bool, authenticated);
        QFETCH(bool, onCharger);
        QFETCH(bool, bonded);
        QFETCH(bool, advertised);

        vaxon::sim::VirtualRing ring(QStringLiteral("XJ3-4102"), 0xC0FE00004102);
        ring.setAuthenticated(authenticated);
        ring.setOnCharger(onCharger);
        ring.setBonded(bonded);
        // Per the rows, the advertisement follows only the authenticated flag.
        QCOMPARE(ring.advertisedServices().contains(VirtualFidoService::serviceUuid()), advertised);
        auto *server = vaxon::sim::VirtualGattServer::attachTo(&ring);
        QCOMPARE(server->isBonded(), bonded);
        // The server attached here refuses connections in every row.
        QVERIFY(!server->acceptConnection());
        // The Control Point Length can be read only when the ring is bonded.
        QCOMPARE(server->read(VirtualFidoService::serviceUuid(), VirtualFidoService::controlPointLengthUuid())
                     .has_value(),
            bonded);
    }

    // A ring without the FIDO service.
    void ringWithoutFidoService()
    {
        FidoBleFixture f;
        f.ring->faults().missingFidoService = true;
        f.connect();
        QTRY_COMPARE(f.observer->errors, QStringList { QStringLiteral("Device does not advertise authenticator") });
    }

    // The device side of the framing on its own: what the ring accepts and
    // what it answers to malformed input.
    void ringReassembly_data()
    {
        QTest::addColumn<QList<QByteArray>>("writes");
        QTest::addColumn<int>("refused");
        QTest::addColumn<QList<QByteArray>>("messages");
        QTest::addColumn<QList<QByteArray>>("sent");

        // The KEEPALIVE the ring sends once a full message has arrived, before its answer.
        const QByteArray processing = QByteArray::fromHex("82000101");
        QTest::newRow("two fragments") << QList<QByteArray> { QByteArray::fromHex("830004aabb"), QByteArray::fromHex("00ccdd") }
                                       << 0 << QList<QByteArray> { QByteArray::fromHex("aabbccdd") }
                                       << QList<QByteArray> { processing, QByteArray::fromHex("83000500aabbccdd") };
        // A wrong SEQ and a continuation while idle both get ERROR code 04; an unknown command
        // gets 01, and an initial fragment without its length gets 03.
        QTest::newRow("wrong SEQ") << QList<QByteArray> { QByteArray::fromHex("830004aabb"), QByteArray::fromHex("01ccdd") }
                                   << 0 << QList<QByteArray> {} << QList<QByteArray> { QByteArray::fromHex("bf000104") };
        QTest::newRow("continuation while idle") << QList<QByteArray> { QByteArray::fromHex("00ccdd") } << 0
                                                 << QList<QByteArray> {}
                                                 << QList<QByteArray> { QByteArray::fromHex("bf000104") };
        QTest::newRow("unknown command") << QList<QByteArray> { QByteArray::fromHex("900001aa") } << 0
                                         << QList<QByteArray> {} << QList<QByteArray> { QByteArray::fromHex("bf000101") };
        QTest::newRow("initial without length") << QList<QByteArray> { QByteArray::fromHex("8300") } << 0
                                                << QList<QByteArray> {}
                                                << QList<QByteArray> { QByteArray::fromHex("bf000103") };
        // A PING comes back unchanged, with no processing KEEPALIVE.
        QTest::newRow("PING echoed") << QList<QByteArray> { QByteArray::fromHex("8100020102") } << 0
                                     << QList<QByteArray> {} << QList<QByteArray> { QByteArray::fromHex("8100020102") };
        // 21 bytes exceed the length of 20, and an empty write is refused too; neither is
        // answered.
        QTest::newRow("longer than the Control Point Length") << QList<QByteArray> { QByteArray(21, '\x83') } << 1
                                                              << QList<QByteArray> {} << QList<QByteArray> {};
        QTest::newRow("empty write") << QList<QByteArray> { QByteArray() } << 1 << QList<QByteArray> {}
                                     << QList<QByteArray> {};
    }

    // Feeds the writes straight into the ring's control point, without the channel or a link, with
    // the length set to 20.
    void ringReassembly()
    {
        QFETCH(QList<QByteArray>, writes);
        QFETCH(int, refused);
        QFETCH(QList<QByteArray>, messages);
        QFETCH(QList<QByteArray>, sent);

        FidoBleFixture f;
        f.fido()->controlPointLength = QByteArray::fromHex("0014");
        for (const QByteArray &write : writes)
            f.fido()->receiveControlPoint(write, false);
        QCOMPARE(f.fido()->refusedFragments().size(), refused);
        QCOMPARE(f.fido()->messages(), messages);
        QCOMPARE(f.fido()->sentNotifications(), sent);
    }
};

QTEST_MAIN(TestLowEnergyChannelU2F)
#include "tst_lowenergychannelu2f.moc"
