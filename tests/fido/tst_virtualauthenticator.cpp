/*
 * Tests the virtual authenticator in two ways: the python3-fido2 client talks to it over a raw
 * CTAP socket, and the tests call request() directly with hand-built messages and read the one
 * answer passed to the callback. The user step is driven through tap(), setFingerOnSensor() and
 * cancel(). Timeouts are driven through the authenticator's own timers, whose timeout signal the
 * tests emit by hand instead of waiting. Error answers are always compared as a single status byte
 * in hex.
 */
#include "devices/rawctapsocket.h"
#include "devices/virtualauthenticator.h"
#include "pythonclient.h"

#include <QCborMap>
#include <QCborValue>
#include <QtTest>

using vaxon::sim::RawCtapSocket;
using vaxon::sim::VirtualAuthenticator;

// The virtual authenticator judged by python3-fido2 through the raw CTAP
// socket, and its user steps and faults.
class TestVirtualAuthenticator : public QObject
{
    Q_OBJECT

private slots:
    void pythonClient_data();
    void pythonClient();
    void userStepWaitsForFingerAndTap();
    void userStepEndings_data();
    void userStepEndings();
    void faults();
    void rpListEnd_data();
    void rpListEnd();
    void malformedRequests_data();
    void malformedRequests();

private:
    // Sends one request and returns the answer once it comes.
    static std::optional<QByteArray> ask(VirtualAuthenticator &authenticator, const QByteArray &message)
    {
        // The optional is filled only if the callback runs before request() returns; when the
        // authenticator answers later, for example after a user step, the result comes back empty.
        std::optional<QByteArray> answer;
        authenticator.request(message, [&answer](const QByteArray &bytes) { answer = bytes; });
        return answer;
    }
    static QByteArray makeCredentialRequest(bool resident);
};

// Builds command byte 0x01 followed by a CBOR map with integer keys 1 to 4: a 32-byte hash of 'h'
// bytes, the relying party, the user and one algorithm entry. With resident set, key 7 carries rk
// true, which shows up as the stored credential's resident flag.
QByteArray TestVirtualAuthenticator::makeCredentialRequest(bool resident)
{
    QCborMap rp{{QStringLiteral("id"), QStringLiteral("example.com")}};
    QCborMap user{{QStringLiteral("id"), QByteArray("u1")}, {QStringLiteral("name"), QStringLiteral("u")}};
    QCborMap alg{{QStringLiteral("alg"), -7}, {QStringLiteral("type"), QStringLiteral("public-key")}};
    QCborMap request{{1, QByteArray(32, 'h')}, {2, rp}, {3, user}, {4, QCborArray{alg}}};
    if (resident)
        request.insert(7, QCborMap{{QStringLiteral("rk"), true}});
    return QByteArray(1, '\x01') + QCborValue(request).toCbor();
}

void TestVirtualAuthenticator::pythonClient_data()
{
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<bool>("pinMode");
    QTest::addColumn<int>("checks");
    // checks is how many "OK " markers the client's output must hold for that scenario.
    QTest::newRow("getInfo") << "info" << false << 6;
    QTest::newRow("make credential and assertions") << "register" << false << 6;
    QTest::newRow("UV token, credential management") << "uvtoken" << false << 11;
    QTest::newRow("PIN mode") << "pin" << true << 6;
}

void TestVirtualAuthenticator::pythonClient()
{
    QFETCH(QString, scenario);
    QFETCH(bool, pinMode);
    QFETCH(int, checks);

    VirtualAuthenticator authenticator;
    // Approving at once removes the finger-and-tap step, so the external client never waits on a
    // user.
    authenticator.setApproveAtOnce(true);
    authenticator.setPinMode(pinMode);
    RawCtapSocket socket(authenticator);
    QVERIFY(socket.listen());

    bool ok = false;
    const QByteArray output = runCtapClient({QString::number(socket.port()), scenario}, ok);
    QVERIFY2(ok, output.constData());
    QCOMPARE(output.count("OK "), checks);
    QVERIFY(socket.messagesReceived() > 0);
}

void TestVirtualAuthenticator::userStepWaitsForFingerAndTap()
{
    VirtualAuthenticator authenticator;
    QList<VirtualAuthenticator::Activity> activities;
    connect(&authenticator, &VirtualAuthenticator::activityChanged, this,
            [&](VirtualAuthenticator::Activity a) { activities.append(a); });

    std::optional<QByteArray> answer;
    // Without approveAtOnce there is no answer during request(): the authenticator moves to
    // UpNeeded and starts the user-action timer.
    authenticator.request(makeCredentialRequest(true), [&](const QByteArray &bytes) { answer = bytes; });
    QVERIFY(!answer);
    QCOMPARE(authenticator.activity(), VirtualAuthenticator::Activity::UpNeeded);
    QVERIFY(authenticator.userActionTimer().isActive());

    authenticator.tap(); // no finger on the sensor: nothing happens
    QVERIFY(!answer);
    authenticator.setFingerOnSensor(true);
    QVERIFY(!answer); // the finger alone is not enough
    authenticator.tap();
    QVERIFY(answer);
    QCOMPARE(quint8(answer->at(0)), quint8(VirtualAuthenticator::Ok));
    QVERIFY(!authenticator.userActionTimer().isActive());
    // Trace: the request gives Processing then UpNeeded; the tap with the finger present gives
    // Processing and then Idle once answered, four changes in all.
    QCOMPARE(activities,
             (QList<VirtualAuthenticator::Activity>{VirtualAuthenticator::Activity::Processing,
                                                    VirtualAuthenticator::Activity::UpNeeded,
                                                    VirtualAuthenticator::Activity::Processing,
                                                    VirtualAuthenticator::Activity::Idle}));
    QCOMPARE(authenticator.credentials().size(), 1);
    QVERIFY(authenticator.credentials().first().resident);
}

void TestVirtualAuthenticator::userStepEndings_data()
{
    QTest::addColumn<QString>("ending");
    QTest::addColumn<int>("status");
    // The refuse rows carry the status byte itself, which comes back as the whole answer.
    QTest::newRow("no finger for 30 s") << "timeout" << int(VirtualAuthenticator::UserActionTimeout);
    QTest::newRow("cancelled") << "cancel" << int(VirtualAuthenticator::KeepaliveCancel);
    QTest::newRow("finger refused (operation denied)") << "refuse27" << 0x27;
    QTest::newRow("finger refused (UV invalid)") << "refuse3f" << 0x3F;
}

void TestVirtualAuthenticator::userStepEndings()
{
    QFETCH(QString, ending);
    QFETCH(int, status);

    VirtualAuthenticator authenticator;
    // The refusal is armed before the request, and approveAtOnce lets the user step happen at
    // once, so the refusal is answered inside request().
    if (ending.startsWith(QLatin1String("refuse"))) {
        authenticator.refuseNextUserStep(quint8(status));
        authenticator.setApproveAtOnce(true);
    }
    std::optional<QByteArray> answer;
    authenticator.request(makeCredentialRequest(false), [&](const QByteArray &bytes) { answer = bytes; });
    if (ending == QLatin1String("timeout")) {
        // The 30 s interval is checked, the timer stopped, and its timeout emitted by hand so the
        // expiry path runs without waiting; the empty braces fill QTimer's private signal
        // argument.
        QCOMPARE(authenticator.userActionTimer().interval(), 30000);
        authenticator.userActionTimer().stop();
        emit authenticator.userActionTimer().timeout({});
    } else if (ending == QLatin1String("cancel")) {
        authenticator.cancel();
    }
    QVERIFY(answer);
    QCOMPARE(answer->toHex(), QByteArray(1, char(status)).toHex());
    // No credential is kept and busy is cleared, which the next request below relies on.
    QVERIFY(authenticator.credentials().isEmpty());
    QVERIFY(!authenticator.busy());

    // The authenticator takes the next request.
    authenticator.setApproveAtOnce(true);
    const auto next = ask(authenticator, makeCredentialRequest(false));
    QVERIFY(next);
    QCOMPARE(quint8(next->at(0)), quint8(0));
}

void TestVirtualAuthenticator::faults()
{
    VirtualAuthenticator authenticator;
    authenticator.setApproveAtOnce(true);
    const QByteArray getInfo(1, '\x04');

    // failNextWith acts once: the first getInfo answers 0x39 alone and the next one answers 0
    // again.
    authenticator.failNextWith(0x39);
    QCOMPARE(ask(authenticator, getInfo)->toHex(), QByteArray("39"));
    QCOMPARE(quint8(ask(authenticator, getInfo)->at(0)), quint8(0));

    // Silence: no answer until the request is cancelled.
    authenticator.setSilentNext();
    // The silenced request keeps the authenticator busy, so a second getInfo is answered at once
    // with 06 while the first stays open; cancel() then answers the first with 2d.
    std::optional<QByteArray> silent;
    authenticator.request(getInfo, [&](const QByteArray &bytes) { silent = bytes; });
    QVERIFY(!silent);
    QCOMPARE(ask(authenticator, getInfo)->toHex(), QByteArray("06")); // busy
    authenticator.cancel();
    QCOMPARE(silent->toHex(), QByteArray("2d"));

    // A slow answer comes when its timer fires.
    authenticator.setAnswerDelayMs(5000);
    std::optional<QByteArray> slow;
    authenticator.request(getInfo, [&](const QByteArray &bytes) { slow = bytes; });
    QVERIFY(!slow);
    QVERIFY(authenticator.answerTimer().isActive());
    // Stopping the timer and emitting timeout delivers the delayed answer without waiting 5 s.
    authenticator.answerTimer().stop();
    emit authenticator.answerTimer().timeout({});
    QVERIFY(slow);
    QCOMPARE(quint8(slow->at(0)), quint8(0));

    // received() logs every request, answered or not: the failed getInfo, the normal one, the
    // silent one, the busy one and the slow one make 5, and the first is command 0x04.
    QCOMPARE(authenticator.received().size(), 5);
    QCOMPARE(authenticator.received().first().command, quint8(0x04));
}

void TestVirtualAuthenticator::rpListEnd_data()
{
    QTest::addColumn<int>("end");
    QTest::addColumn<int>("status");
    // The setting only chooses the status that ends the list: NotAllowed gives 0x30, NoCredentials
    // 0x2E.
    QTest::newRow("standard") << int(VirtualAuthenticator::RpListEnd::NotAllowed) << 0x30;
    QTest::newRow("ring") << int(VirtualAuthenticator::RpListEnd::NoCredentials) << 0x2E;
}

void TestVirtualAuthenticator::rpListEnd()
{
    QFETCH(int, end);
    QFETCH(int, status);
    VirtualAuthenticator authenticator;
    authenticator.setApproveAtOnce(true);
    authenticator.setRpListEnd(VirtualAuthenticator::RpListEnd(end));
    // A resident credential is stored first, so the authenticator has a relying party to list.
    QCOMPARE(quint8(ask(authenticator, makeCredentialRequest(true))->at(0)), quint8(0));
    // Asking for the next RP without a token is allowed; past the end it fails.
    const QByteArray next = QByteArray::fromHex("0aa10103");
    QCOMPARE(ask(authenticator, next)->toHex(), QByteArray(1, char(status)).toHex());
}

void TestVirtualAuthenticator::malformedRequests_data()
{
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<int>("status");
    const auto hex = [](const char *text) { return QByteArray::fromHex(text); };
    // Each row is a whole message, command byte first, with the one status byte it must draw from
    // an authenticator left at its default settings.
    QTest::newRow("empty") << QByteArray() << 0x03;
    QTest::newRow("unknown command") << hex("55") << 0x01;
    QTest::newRow("truncated CBOR") << hex("01a201") << 0x12;
    QTest::newRow("trailing bytes") << hex("02a0ff") << 0x12;
    QTest::newRow("not a map") << hex("0183010203") << 0x11;
    QTest::newRow("makeCredential without parameters") << hex("01a0") << 0x14;
    QTest::newRow("getAssertion, rpId not text") << hex("02a2010102412a") << 0x11;
    QTest::newRow("clientPIN, unknown protocol") << hex("06a201030202") << 0x02;
    QTest::newRow("credMgmt without token") << hex("0aa10101") << 0x36;
    QTest::newRow("getNextAssertion without assertion") << hex("08") << 0x30;
    // One command byte plus 1100 zeros: an over-long message gets the same status 0x03 as an empty
    // one.
    QTest::newRow("too long") << (hex("04") + QByteArray(1100, '\0')) << 0x03;
    // Found by fuzzing: a float (NaN) where the algorithm number belongs.
    QTest::newRow("algorithm as NaN")
        << (hex("01a4015820") + QByteArray(32, 'h') + hex("02a16269646165") + hex("03a1626964427531")
            + hex("0481a263616c67fa7fc0000064747970656a7075626c69632d6b6579"))
        << 0x26;
    QTest::newRow("subcommand as float") << hex("06a2010202f94000") << 0x3E;
}

void TestVirtualAuthenticator::malformedRequests()
{
    QFETCH(QByteArray, message);
    QFETCH(int, status);
    VirtualAuthenticator authenticator;
    QCOMPARE(ask(authenticator, message)->toHex(), QByteArray(1, char(status)).toHex());
}

QTEST_GUILESS_MAIN(TestVirtualAuthenticator)
#include "tst_virtualauthenticator.moc"
