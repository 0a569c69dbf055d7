// The transfer of one CTAP message over the passkey link, on the virtual
// ring's FIDO service: how a request is framed into Control Point writes,
// which requests are let through, how Status notifications are put back
// together, and the time-outs.

#include "passkeyworld.h"

#include "isolatedtestmain.h"

#include <QApplication>

using namespace passkeytest;
using CtapState = CredentialManagement::CtapState;
using vaxon::sim::FidoMessageHandler;

namespace {

// A link that is open and idle: the flow's first request is held back.
struct OpenLink
{
    Rig rig;
    CredentialManagerWinRT *winrt = nullptr;
    // Set only by capture(); lines() and count() dereference it, so they need capture() to have
    // run first.
    std::shared_ptr<LogCapture> log;
    // Created before startEnumeration, so any enumerationFailed emitted while the link opens is
    // recorded too.
    std::unique_ptr<QSignalSpy> failed;

    explicit OpenLink(const QByteArray &controlPointLength = QByteArray::fromHex("0014"))
    {
        // The Control Point Length value the ring reports; the default 00 14 is 20 bytes.
        rig.world.server->fido()->controlPointLength = controlPointLength;
        // The smallest ATT MTU: answers come in notifications of 20 bytes.
        rig.world.server->mtu = 23;
        winrt = rig.backEnd();
        // Stop the settle delay once it has started with the ready channel.
        QObject::connect(
            winrt, &CredentialManagerWinRT::stateUpdated, winrt,
            [this](State state) {
                // The connection is queued, so this runs only after the code that emitted
                // ChannelReady has returned.
                if (state == State::ChannelReady)
                    winrt->settleTimer()->stop();
            },
            Qt::QueuedConnection);
        failed = std::make_unique<QSignalSpy>(winrt, &CredentialManagerWinRT::enumerationFailed);
        winrt->startEnumeration();
    }

    bool ready()
    {
        // Waits up to 30 s for a ready channel whose settle timer is no longer running; returns
        // false otherwise, which callers check with QVERIFY.
        return QTest::qWaitFor(
            [&] { return winrt->state() == State::ChannelReady && !winrt->settleTimer()->isActive(); }, 30000);
    }

    void capture()
    {
        // Recorded writes are emptied, so later checks see only what a test sends after this call,
        // not the writes made while the link opened.
        log = captureDefaultLogger();
        rig.link.hooks().writesWithResponse.clear();
        rig.link.hooks().writesWithoutResponse.clear();
    }
    QStringList lines() const { return loggedLines(*log); }
    // Counts captured lines that contain text anywhere, not only whole-line matches.
    int count(const QString &text) const { return int(lines().filter(text).size()); }
};

} // namespace

class TestPasskeyTransfer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void framing_data();
    void framing();
    void admission_data();
    void admission();
    void receiving_data();
    void receiving();
    void gapInAFramedResponse();
    void slowRing();
    void operationTimeout_data();
    void operationTimeout();
    void discovery_data();
    void discovery();
};

void TestPasskeyTransfer::initTestCase()
{
    // Registered so QSignalSpy and queued connections can carry signals with a
    // QList<CredentialInfo> argument.
    qRegisterMetaType<QList<CredentialInfo>>("QList<CredentialInfo>");
}

void TestPasskeyTransfer::framing_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<QList<int>>("continuations");

    // With 20 bytes per write, the first fragment holds 3 header bytes and up to 17 message bytes,
    // so 10 bytes fit in it.
    QTest::newRow("10 bytes: one initial fragment") << 10 << QList<int>{};
    // Each continuation is one SEQ byte plus up to 19 data bytes: 17 + 4 × 19 + 7 = 100.
    QTest::newRow("100 bytes: 17 then 19, 19, 19, 19, 7") << 100 << QList<int>{19, 19, 19, 19, 7};
}

void TestPasskeyTransfer::framing()
{
    QFETCH(int, length);
    QFETCH(QList<int>, continuations);

    OpenLink link;
    QVERIFY(link.ready());
    QCOMPARE(link.winrt->controlPointLength(), quint16(20));
    // The ring is made silent, so the checks at the end still see the command outstanding.
    link.rig.world.server->fido()->faults().silent = true;
    link.capture();
    // The message is 0x04 followed by bytes 1 to length − 1, so a misplaced byte shows up when the
    // fragments are joined back together.
    QByteArray command(1, '\x04');
    for (int i = 1; i < length; ++i)
        command.append(char(i));
    link.winrt->sendCtapCommand(command, CredentialManagement::GetInfo);

    const auto &hooks = link.rig.link.hooks();
    // The first fragment goes as a write with response and every continuation as a write without
    // response.
    QCOMPARE(hooks.writesWithResponse.size(), 1);
    const QByteArray init = hooks.writesWithResponse.first();
    // Header: 0x83 then the message length big-endian, so 100 gives 83 00 64.
    QCOMPARE(init.left(3), QByteArray::fromHex("83") + char(length >> 8) + char(length & 0xFF));
    QCOMPARE(init.mid(3), command.left(std::min(length, 17)));
    QCOMPARE(hooks.writesWithoutResponse.size(), continuations.size());
    QByteArray reassembled = init.mid(3);
    for (int i = 0; i < continuations.size(); ++i) {
        const QByteArray fragment = hooks.writesWithoutResponse.at(i);
        QCOMPARE(int(quint8(fragment.at(0))), i);
        QCOMPARE(fragment.size() - 1, continuations.at(i));
        reassembled += fragment.mid(1);
    }
    QCOMPARE(reassembled, command);
    // The ring took the whole message.
    QTRY_COMPARE(link.rig.world.server->fido()->messages().size(), 1);
    QCOMPARE(link.rig.world.server->fido()->messages().first(), command);
    QCOMPARE(link.winrt->ctapState(), CredentialManagement::GetInfo);
    QVERIFY(link.winrt->operationTimer()->isActive());
}

void TestPasskeyTransfer::admission_data()
{
    QTest::addColumn<int>("waiting");
    QTest::addColumn<int>("commandByte");
    QTest::addColumn<bool>("admitted");

    // NoRequest means nothing is in flight, and both clientPIN (0x06) and credential management
    // (0x0A) pass; among the waiting states, getInfo lets clientPIN through, the token state lets
    // credential management through, and every other pairing here is refused.
    const int idle = CredentialManagement::NoRequest;
    QTest::newRow("idle, clientPIN") << idle << 0x06 << true;
    QTest::newRow("idle, credential management") << idle << 0x0A << true;
    QTest::newRow("getInfo, clientPIN") << int(CredentialManagement::GetInfo) << 0x06 << true;
    QTest::newRow("getInfo, credential management") << int(CredentialManagement::GetInfo) << 0x0A << false;
    QTest::newRow("key agreement, credential management") << int(CredentialManagement::KeyAgreement) << 0x0A << false;
    QTest::newRow("token, clientPIN") << int(CredentialManagement::UVToken) << 0x06 << false;
    QTest::newRow("token, credential management") << int(CredentialManagement::UVToken) << 0x0A << true;
    QTest::newRow("deletion, clientPIN") << int(CredentialManagement::DeleteCredential) << 0x06 << false;
}

void TestPasskeyTransfer::admission()
{
    QFETCH(int, waiting);
    QFETCH(int, commandByte);
    QFETCH(bool, admitted);

    OpenLink link;
    QVERIFY(link.ready());
    link.rig.world.server->fido()->faults().silent = true;
    link.capture();
    if (waiting != CredentialManagement::NoRequest) {
        // A request the state itself admits puts the link into that state.
        const char first = waiting <= CredentialManagement::KeyAgreement ? '\x06' : '\x0a';
        link.winrt->sendCtapCommand(QByteArray(1, first) + "\xa0", CtapState(waiting));
        QCOMPARE(link.winrt->ctapState(), CtapState(waiting));
    }
    const int before = int(link.rig.link.hooks().writesWithResponse.size());
    // Admission shows as exactly one more write with response; refusal shows as no write and one
    // log line.
    link.winrt->sendCtapCommand(QByteArray(1, char(commandByte)) + "\xa1\x01\x02", CtapState(waiting));
    QCOMPARE(int(link.rig.link.hooks().writesWithResponse.size()) - before, admitted ? 1 : 0);
    QCOMPARE(link.count(QStringLiteral("Ignoring concurrent CTAP command")), admitted ? 0 : 1);
    // Admitted or not, the second command leaves the state set by the first unchanged.
    QCOMPARE(link.winrt->ctapState(), CtapState(waiting));
}

void TestPasskeyTransfer::receiving_data()
{
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QString>("logged");
    QTest::addColumn<int>("completed");

    // Each row names a situation set up below, a log line it must produce exactly once, and how
    // many complete answers must be logged.
    QTest::newRow("300-byte framed answer") << "framed 300" << "CTAP RX complete: 300 bytes" << 1;
    QTest::newRow("unframed 00 A0") << "unframed" << "CTAP RX complete: 2 bytes" << 1;
    QTest::newRow("KEEPALIVE 02") << "keepalive"
                                  << "Received CTAPHID_KEEPALIVE: status=0x02 (device is processing/waiting for user "
                                     "interaction)"
                                  << 0;
    QTest::newRow("KEEPALIVE without status") << "keepalive short" << "Malformed CTAPHID_KEEPALIVE frame, ignoring"
                                              << 0;
    QTest::newRow("wrong SEQ") << "wrong seq" << "SEQ mismatch: expected 0, got 1" << 0;
    QTest::newRow("a first fragment of neither kind") << "neither" << "Ignoring unexpected first fragment" << 0;
}

void TestPasskeyTransfer::receiving()
{
    QFETCH(QString, situation);
    QFETCH(QString, logged);
    QFETCH(int, completed);

    OpenLink link;
    QVERIFY(link.ready());
    vaxon::sim::VirtualFidoService *fido = link.rig.world.server->fido();
    link.capture();
    // 300 bytes, a zero status byte then counting bytes, sent framed and so split over 20-byte
    // notifications.
    if (situation == QLatin1String("framed 300")) {
        QByteArray answer(1, '\0');
        while (answer.size() < 300)
            answer.append(char(answer.size()));
        fido->sendAnswer(answer);
    } else if (situation == QLatin1String("unframed")) {
        fido->faults().answerWithoutHeader = true;
        fido->sendAnswer(QByteArray::fromHex("00a0"));
    } else if (situation == QLatin1String("keepalive")) {
        fido->sendKeepAlive(FidoMessageHandler::KeepAliveStatus::UserPresenceNeeded);
    } else if (situation == QLatin1String("keepalive short")) {
        // Passed straight to the handler: keep-alive header 82 with length 00 00 and no status
        // byte.
        link.winrt->onStatusValueChanged(QByteArray::fromHex("820000"));
    } else if (situation == QLatin1String("wrong seq")) {
        // The expected log line shows the first continuation arriving with SEQ 1 where 0 was due.
        fido->faults().wrongSeq = true;
        fido->sendAnswer(QByteArray(100, '\0'));
    } else if (situation == QLatin1String("neither")) {
        // A lone 0xC0 byte, which is neither a framed answer nor a keep-alive.
        link.winrt->onStatusValueChanged(QByteArray::fromHex("c0"));
    }
    // Waits until the line is logged once, printing every captured line if it never is.
    QTRY_VERIFY2(link.count(logged) == 1, qPrintable(link.lines().join(QLatin1Char('\n'))));
    // The extra 100 ms lets any later notification be handled before completions are counted.
    QTest::qWait(100);
    QCOMPARE(link.count(QStringLiteral("CTAP RX complete")), completed);
    // Nothing here is a failure, and no command was in flight to answer.
    QVERIFY2(link.failed->isEmpty(), qPrintable(link.lines().join(QLatin1Char('\n'))));
    QCOMPARE(link.winrt->state(), State::ChannelReady);
}

// The next fragment of a framed answer comes 1.6 s after its first one.
void TestPasskeyTransfer::gapInAFramedResponse()
{
    OpenLink link;
    QVERIFY(link.ready());
    qint64 now = 0;
    // The injected clock replaces real time, so the 1.6 s gap costs no waiting.
    link.winrt->setClock([&now] { return now; });
    link.capture();
    // 83 00 40 declares 64 bytes and brings 17; the continuation at 1600 ms adds 19 more, 36 in
    // all, so the answer is still short when the gap is seen.
    link.winrt->onStatusValueChanged(QByteArray::fromHex("830040") + QByteArray(17, '\0'));
    now = 1600;
    link.winrt->onStatusValueChanged(QByteArray(1, '\0') + QByteArray(19, '\0'));
    // The time-out is reported during the second onStatusValueChanged call itself, and the log
    // gives the gap in ms.
    QCOMPARE(link.failed->size(), 1);
    QCOMPARE(link.failed->first().first().toString(), QStringLiteral("Timeout waiting for complete CTAP response"));
    QCOMPARE(link.count(QStringLiteral("Timed out waiting for full CTAP response (1600 ms)")), 1);
    // Within 1.5 s the same fragments accumulate.
    now = 0;
    // A new first fragment starts over, so the earlier partial answer is not carried into this
    // round.
    link.winrt->onStatusValueChanged(QByteArray::fromHex("830040") + QByteArray(17, '\0'));
    now = 1500;
    link.winrt->onStatusValueChanged(QByteArray(1, '\0') + QByteArray(19, '\0'));
    // Still only the one earlier failure: a 1500 ms gap counts as in time.
    QCOMPARE(link.failed->size(), 1);
}

// The virtual ring pausing 1.6 s between the notifications of one answer.
void TestPasskeyTransfer::slowRing()
{
    OpenLink slow;
    QVERIFY(slow.ready());
    // Here the gap is real time, hence the 10 s wait below; a 100-byte answer needs 6
    // notifications, so the first gap already exceeds the limit.
    slow.rig.world.server->fido()->faults().fragmentGapMs = 1600;
    slow.rig.world.server->fido()->sendAnswer(QByteArray(100, '\0'));
    QTRY_COMPARE_WITH_TIMEOUT(slow.failed->size(), 1, 10000);
    QCOMPARE(slow.failed->first().first().toString(), QStringLiteral("Timeout waiting for complete CTAP response"));
}

void TestPasskeyTransfer::operationTimeout_data()
{
    QTest::addColumn<bool>("notified");
    QTest::newRow("no notification at all") << false;
    QTest::newRow("notifications but no answer") << true;
}

void TestPasskeyTransfer::operationTimeout()
{
    QFETCH(bool, notified);

    OpenLink link;
    QVERIFY(link.ready());
    link.rig.world.server->fido()->faults().silent = true;
    link.capture();
    link.winrt->sendCtapCommand(QByteArray(1, '\x04'), CredentialManagement::GetInfo);
    // keepAliveTimer() is tested as a pointer: it is waited for here, and it must be gone after
    // the time-out.
    QTRY_VERIFY(link.winrt->keepAliveTimer());
    if (notified) {
        link.rig.world.server->fido()->sendKeepAlive(FidoMessageHandler::KeepAliveStatus::Processing);
        QTRY_COMPARE(link.count(QStringLiteral("Received CTAPHID_KEEPALIVE")), 1);
    }
    // The operation limit is 60 s; restarting the timer with 0 below makes it fire at once instead
    // of after a minute.
    QCOMPARE(link.winrt->operationTimer()->interval(), 60000);
    QVERIFY(link.winrt->operationTimer()->isActive());
    link.winrt->operationTimer()->start(0);
    QTRY_COMPARE(link.failed->size(), 1);
    QCOMPARE(link.failed->first().first().toString(),
        QStringLiteral("Operation timeout - device may require user interaction"));
    QCOMPARE(link.count(QStringLiteral("WinRT operation timeout - no response received from device after 60 seconds")), 1);
    QCOMPARE(link.count(QStringLiteral("*** POSSIBLE CAUSES: ***")), 1);
    // The diagnostics differ by whether any notification, here a keep-alive, arrived before the
    // time-out.
    QCOMPARE(link.count(QStringLiteral("*** RECEIVED SOME NOTIFICATIONS BUT NO VALID RESPONSE ***")), notified ? 1 : 0);
    QCOMPARE(link.count(QStringLiteral("*** NO NOTIFICATIONS RECEIVED AT ALL ***")), notified ? 0 : 1);
    // After the time-out the keep-alive timer is gone, the link is back to Idle and no CTAP
    // request is pending.
    QVERIFY(!link.winrt->keepAliveTimer());
    QCOMPARE(link.winrt->state(), State::Idle);
    QCOMPARE(link.winrt->ctapState(), CredentialManagement::NoRequest);
}

void TestPasskeyTransfer::discovery_data()
{
    QTest::addColumn<QByteArray>("lengthValue");
    QTest::addColumn<int>("expected");

    // 00 10 is 16, yet the link uses 20; 02 00 is taken as 512; a one-byte value is not read and
    // the 20-byte default stays.
    QTest::newRow("00 10 gives 20") << QByteArray::fromHex("0010") << 20;
    QTest::newRow("02 00 gives 512") << QByteArray::fromHex("0200") << 512;
    QTest::newRow("one byte keeps the default") << QByteArray::fromHex("02") << 20;
}

void TestPasskeyTransfer::discovery()
{
    QFETCH(QByteArray, lengthValue);
    QFETCH(int, expected);

    OpenLink link(lengthValue);
    QVERIFY(link.ready());
    QCOMPARE(int(link.winrt->controlPointLength()), expected);
    // Notifications were switched on, and the first request waits for the
    // settle delay.
    QCOMPARE(link.rig.link.hooks().cccdWrites, 1);
    QCOMPARE(link.winrt->settleTimer()->interval(), 300);
    QVERIFY(link.rig.world.server->fido()->messages().isEmpty());
}

VAXON_ISOLATED_TEST_MAIN(TestPasskeyTransfer, QApplication, "VaxonTest")
#include "tst_passkeytransfer.moc"
