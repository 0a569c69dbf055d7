/*
 * Tests the browser channel through real local-socket connections: a BrowserService or a
 * BrowserServiceManager listens, ChannelClient objects write little-endian length-prefixed JSON
 * frames and collect the framed replies, and QSignalSpy records what the service emits. The
 * framing cases feed bytes in pieces and check that a message is emitted only once its frame is
 * whole, while refused lengths and bad JSON close the connection. The dispatcher cases register
 * handlers when serviceObjectConnected hands over each connection's dispatcher, then check the
 * reply's shape, one open message per connection, the bounded queue, and what happens after a
 * close or a stop. Each captureDefaultLogger call comes before the step whose log line is checked.
 */
#include "browser/browsermessagedispatcher.h"
#include "browser/browserservice.h"
#include "browser/browserservicemanager.h"
#include "browser/browsersettings.h"
#include "browsertestsupport.h"
#include "../fido/testlog.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QLocalSocket>
#include <QPointer>
#include <QSignalSpy>
#include <QtTest>

#include <unistd.h>

namespace {

// Requests spell the key "clientID" while replies carry "clientId". The key is added only for a
// non-null id: the default QString() leaves it out, but an empty, non-null string would still be
// inserted.
QJsonObject message(const QString &action, const QString &clientId = QString())
{
    QJsonObject object{{QStringLiteral("action"), action}};
    if (!clientId.isNull())
        object.insert(QStringLiteral("clientID"), clientId);
    return object;
}

// A JSON object whose compact text is exactly `size` bytes.
QByteArray objectOfSize(int size)
{
    // The head is 24 bytes and the tail 2, so the filler is size - 26 bytes and size must be at
    // least 26; for 1048576 the filler is 1048550 'x' characters.
    const QByteArray head = "{\"action\":\"pad\",\"fill\":\"";
    const QByteArray tail = "\"}";
    return head + QByteArray(size - head.size() - tail.size(), 'x') + tail;
}

} // namespace

// The channel's framing, its peers, and the protocol that the dispatchers
// speak over it, through real local-socket connections.
class TestBrowserChannel : public QObject
{
    Q_OBJECT

private slots:
    // The "init" reply carries the application name and version set here, which the expected
    // object in answers_data depends on.
    void initTestCase() { useAppIdentity(); }
    void framing_data();
    void framing();
    void onlyThisUsersProcessesConnect();
    void answers_data();
    void answers();
    void answersInArrivalOrderPerConnection();
    void waitingMessagesAreBounded();
    void closingWhileAHandlerWorks();
    void waitingMessagesDieWithTheConnection();
    void stopForgetsOpenConnections();
};

void TestBrowserChannel::framing_data()
{
    // Each entry is written separately, with a 50 ms pause between writes, so a row can split one
    // frame across several reads.
    QTest::addColumn<QByteArrayList>("writes");      // each written and delivered on its own
    QTest::addColumn<QList<QJsonObject>>("emitted");
    QTest::addColumn<bool>("closes");

    const QJsonObject one = message(QStringLiteral("one"), QStringLiteral("c1"));
    const QByteArray oneFrame = channelFrame(compact(one));
    QTest::newRow("a frame in three pieces")
        << QByteArrayList{oneFrame.left(2), oneFrame.mid(2, 5), oneFrame.mid(7)} << QList<QJsonObject>{one} << false;
    const QJsonObject two = message(QStringLiteral("two")), three = message(QStringLiteral("three"));
    QTest::newRow("three frames in one read")
        << QByteArrayList{oneFrame + channelFrame(compact(two)) + channelFrame(compact(three))}
        << QList<QJsonObject>{one, two, three} << false;
    // The prefix is little-endian, so 10 00 00 00 means 16, and {"action":"abc"} is exactly 16
    // bytes.
    QTest::newRow("prefix 10 00 00 00 is a 16-byte message")
        << QByteArrayList{QByteArray::fromHex("10000000") + "{\"action\":\"abc\"}"}
        << QList<QJsonObject>{message(QStringLiteral("abc"))} << false;
    // A refused length closes the connection, and the good frame written right behind it is never
    // emitted.
    QTest::newRow("length 0 closes") << QByteArrayList{lengthOnly(0) + oneFrame} << QList<QJsonObject>{} << true;
    // 1048577 is one past the largest accepted length, shown in the next row. Only 64 body bytes
    // follow, so the refusal comes from the prefix alone, without waiting for a body.
    QTest::newRow("length 1,048,577 closes")
        << QByteArrayList{lengthOnly(1048577) + QByteArray(64, 'x')} << QList<QJsonObject>{} << true;
    const QByteArray largest = objectOfSize(1048576);
    QTest::newRow("length 1,048,576 is accepted")
        << QByteArrayList{channelFrame(largest)}
        << QList<QJsonObject>{QJsonDocument::fromJson(largest).object()} << false;
    // Both frames arrive in one write; the broken first one closes the connection, and the valid
    // frame already buffered behind it is discarded.
    QTest::newRow("bad JSON closes and drops the frame buffered behind it")
        << QByteArrayList{channelFrame("{\"action\":") + oneFrame} << QList<QJsonObject>{} << true;
    // An array is valid JSON but not an object; the service emits an empty object and keeps the
    // connection open.
    QTest::newRow("an array becomes an empty object")
        << QByteArrayList{channelFrame("[1,2,3]")} << QList<QJsonObject>{QJsonObject()} << false;
}

void TestBrowserChannel::framing()
{
    QFETCH(QByteArrayList, writes);
    QFETCH(QList<QJsonObject>, emitted);
    QFETCH(bool, closes);

    BrowserService service;
    service.start();
    QVERIFY(service.isListening());
    // The spies are made before the client connects, so connectionCreated is counted. Waiting for
    // it means the server has accepted the connection before any byte is written.
    QSignalSpy received(&service, &BrowserService::messageReceived);
    QSignalSpy closed(&service, &BrowserService::connectionClosed);
    QSignalSpy created(&service, &BrowserService::connectionCreated);
    ChannelClient client(service.serverName());
    QVERIFY(client.connected);
    QTRY_COMPARE(created.size(), 1);

    for (int i = 0; i < writes.size(); ++i) {
        client.write(writes.at(i));
        // After every write but the last, a partial frame must not produce a message. The
        // single-write rows skip this check.
        if (i + 1 < writes.size()) {
            QTest::qWait(50);
            QCOMPARE(received.size(), 0); // nothing before the frame's last byte
        }
    }
    // A closing row expects the client to see the disconnect, the service to emit connectionClosed
    // once and its count to drop to zero. Any other row expects the socket to stay connected.
    if (closes) {
        QTRY_VERIFY(client.closedByPeer);
        QTRY_COMPARE(closed.size(), 1);
        QCOMPARE(service.connectionCount(), 0);
    } else {
        QTRY_COMPARE(received.size(), emitted.size());
        QCOMPARE(client.socket.state(), QLocalSocket::ConnectedState);
    }
    // This is checked for both kinds of row; closing rows expect zero messages, even when a good
    // frame was written.
    QCOMPARE(received.size(), emitted.size());
    for (int i = 0; i < emitted.size(); ++i) {
        // Each message is attributed to the one socket that connectionCreated reported.
        QCOMPARE(received.at(i).at(0).value<QLocalSocket *>(), created.first().first().value<QLocalSocket *>());
        QCOMPARE(received.at(i).at(1).toJsonObject(), emitted.at(i));
    }
}

void TestBrowserChannel::onlyThisUsersProcessesConnect()
{
    BrowserService service;
    QSignalSpy created(&service, &BrowserService::connectionCreated);
    service.start();

    // The default check reads the peer's credentials: this process is this user's.
    ChannelClient own(service.serverName());
    QVERIFY(own.connected);
    QTRY_COMPARE(created.size(), 1);

    // Played by a check that expects another user: the same real credentials
    // now belong to a stranger.
    service.setPeerCheck([](QLocalSocket *connection, QString &who) {
        uint uid = 0;
        if (!BrowserService::peerUserId(connection, uid))
            return false;
        who = QStringLiteral("user %1").arg(uid);
        return uid == ::getuid() + 1;
    });
    const auto log = captureDefaultLogger();
    ChannelClient stranger(service.serverName());
    // A refused client is either closed by the peer or never reaches the connected state; either
    // one counts.
    QTRY_VERIFY(stranger.closedByPeer || stranger.socket.state() == QLocalSocket::UnconnectedState);
    // Whatever this client sends must create no connection. Only the first client stays counted,
    // so both created and connectionCount remain 1.
    stranger.send(message(QStringLiteral("init"), QStringLiteral("x")));
    QTest::qWait(50);
    QCOMPARE(created.size(), 1);
    QCOMPARE(service.connectionCount(), 1);
    QVERIFY(!loggedLines(*log)
                 .filter(QStringLiteral("Refused browser connection from user %1").arg(::getuid()))
                 .isEmpty());
}

void TestBrowserChannel::answers_data()
{
    QTest::addColumn<QJsonObject>("request");
    QTest::addColumn<QList<QJsonObject>>("replies");
    // Every row expects 0 because "init" is answered by the dispatcher itself. `logged` is a
    // substring searched for only when it is non-empty.
    QTest::addColumn<int>("initHandlerCalls");
    QTest::addColumn<QString>("logged");

    // These values are the ones set by useAppIdentity; the reply adds the echoed client id.
    const QJsonObject init{{QStringLiteral("application_name"), QStringLiteral("Vaxon")},
                           {QStringLiteral("version"), QStringLiteral("6.5.1")}};
    QJsonObject initA1 = init;
    initA1.insert(QStringLiteral("clientId"), QStringLiteral("a1"));
    QTest::newRow("init") << message(QStringLiteral("init"), QStringLiteral("a1")) << QList<QJsonObject>{initA1} << 0
                          << QString();
    QJsonObject initNoClient = init;
    initNoClient.insert(QStringLiteral("clientId"), QString());
    QTest::newRow("no clientID: clientId is empty")
        << message(QStringLiteral("init")) << QList<QJsonObject>{initNoClient} << 0 << QString();
    const QJsonObject invalid{{QStringLiteral("error"), QStringLiteral("Invalid action")},
                              {QStringLiteral("clientId"), QString()}};
    // Actions match case-sensitively, so "Init" finds no handler and gets "Invalid action" with an
    // empty clientId. A non-string action gets the same error.
    QTest::newRow("Init is another action") << message(QStringLiteral("Init")) << QList<QJsonObject>{invalid} << 0
                                            << QString();
    QTest::newRow("no action") << QJsonObject{{QStringLiteral("action"), 5}} << QList<QJsonObject>{invalid} << 0
                               << QString();
    // The handler replies twice. Only the first reply reaches the client, tagged with t1; the
    // second finds no open message and is only logged.
    QTest::newRow("a second reply is refused")
        << message(QStringLiteral("twice"), QStringLiteral("t1"))
        << QList<QJsonObject>{{{QStringLiteral("n"), 1}, {QStringLiteral("clientId"), QStringLiteral("t1")}}} << 0
        << QStringLiteral("Dispatcher has no message ?");
    QTest::newRow("handler error")
        << message(QStringLiteral("fails"), QStringLiteral("f1"))
        << QList<QJsonObject>{{{QStringLiteral("error"), QStringLiteral("Nope")},
                               {QStringLiteral("clientId"), QStringLiteral("f1")}}}
        << 0 << QStringLiteral("Reply with error Nope");
}

void TestBrowserChannel::answers()
{
    QFETCH(QJsonObject, request);
    QFETCH(QList<QJsonObject>, replies);
    QFETCH(int, initHandlerCalls);
    QFETCH(QString, logged);

    BrowserServiceManager manager(std::shared_ptr<BrowserSettings>{});
    int initCalls = 0;
    // Handlers are registered on each connection's dispatcher as it connects. The manager is
    // started after this connect, so the first client's dispatcher already has them.
    connect(&manager, &BrowserServiceManager::serviceObjectConnected, this,
            [&initCalls](BrowserMessageDispatcher *dispatcher) {
                // "init" is the dispatcher's own: a handler under that name is never called.
                dispatcher->registerHandler(QStringLiteral("init"), [&initCalls](const QString &, const QJsonObject &) {
                    ++initCalls;
                });
                dispatcher->registerHandler(QStringLiteral("twice"), [dispatcher](const QString &, const QJsonObject &) {
                    dispatcher->replyMessage({{QStringLiteral("n"), 1}});
                    dispatcher->replyMessage({{QStringLiteral("n"), 2}});
                });
                dispatcher->registerHandler(QStringLiteral("fails"), [dispatcher](const QString &, const QJsonObject &) {
                    dispatcher->replyError(QStringLiteral("Nope"));
                });
            });
    manager.start();
    const auto log = captureDefaultLogger();
    ChannelClient client(manager.service()->serverName());
    QVERIFY(client.connected);
    client.send(request);
    QVERIFY(client.waitForReplies(replies.size()));
    // Waiting for the expected count alone would miss an extra reply; the pause gives one time to
    // arrive before the exact comparison.
    QTest::qWait(50); // a second reply would have arrived by now
    QCOMPARE(client.replies, replies);
    QCOMPARE(initCalls, initHandlerCalls);
    if (!logged.isEmpty())
        QVERIFY(!loggedLines(*log).filter(logged).isEmpty());
}

void TestBrowserChannel::answersInArrivalOrderPerConnection()
{
    BrowserServiceManager manager(std::shared_ptr<BrowserSettings>{});
    // The handler records the dispatcher and the message without replying, which keeps that
    // message open and holds back the later ones on the same connection.
    QList<QPair<BrowserMessageDispatcher *, QJsonObject>> working;
    connect(&manager, &BrowserServiceManager::serviceObjectConnected, this,
            [&working](BrowserMessageDispatcher *dispatcher) {
                dispatcher->registerHandler(QStringLiteral("later"), [&working, dispatcher](const QString &,
                                                                                           const QJsonObject &m) {
                    working.append({dispatcher, m});
                });
            });
    manager.start();
    const auto log = captureDefaultLogger();
    ChannelClient client(manager.service()->serverName());
    ChannelClient other(manager.service()->serverName());
    QVERIFY(client.connected && other.connected);

    // The user's data rides in "request"; the log names messages only.
    for (const char *id : {"m1", "m2", "m3"}) {
        QJsonObject m = message(QStringLiteral("later"), QString::fromLatin1(id));
        // The value only stands for user data; the final loop checks that no log line contains its
        // leading characters.
        m.insert(QStringLiteral("request"), QStringLiteral("c2VjcmV0LXJlcXVlc3Q="));
        client.send(m);
    }
    // Of the three messages sent, only m1 reaches the handler while it is unanswered.
    QTRY_COMPARE(working.size(), 1);
    // Another connection is not held back by this one's open message.
    other.send(message(QStringLiteral("init"), QStringLiteral("o1")));
    QVERIFY(other.waitForReplies(1));
    QTest::qWait(50);
    QCOMPARE(working.size(), 1);
    // dispatcherOf maps the connection back to its dispatcher; m2 and m3 wait there, so the count
    // is 2.
    QCOMPARE(manager.dispatcherOf(working.first().first->connection())->pendingCount(), 2);

    // Each reply releases the next waiting message. working grows by one before the matching reply
    // is given, so replies come back in the order m1, m2, m3.
    for (int answered = 0; answered < 3; ++answered) {
        QTRY_COMPARE(working.size(), answered + 1);
        const auto [dispatcher, m] = working.at(answered);
        QCOMPARE(m.value(QStringLiteral("clientID")).toString(), QStringLiteral("m%1").arg(answered + 1));
        dispatcher->replyMessage({{QStringLiteral("response"), QStringLiteral("c2VjcmV0LWFuc3dlcg==")}});
        QVERIFY(client.waitForReplies(answered + 1));
    }
    QStringList order;
    for (const QJsonObject &reply : client.replies)
        order << reply.value(QStringLiteral("clientId")).toString();
    QCOMPARE(order, (QStringList{QStringLiteral("m1"), QStringLiteral("m2"), QStringLiteral("m3")}));

    const QStringList lines = loggedLines(*log);
    // The log names each message by its action and clientID, but never by its payload.
    QVERIFY(!lines.filter(QStringLiteral("action later, clientID m2,")).isEmpty());
    for (const QString &line : lines)
        QVERIFY2(!line.contains(QLatin1String("c2VjcmV0")), qPrintable(line));
}

void TestBrowserChannel::waitingMessagesAreBounded()
{
    BrowserServiceManager manager(std::shared_ptr<BrowserSettings>{});
    QList<BrowserMessageDispatcher *> working;
    connect(&manager, &BrowserServiceManager::serviceObjectConnected, this,
            [&working](BrowserMessageDispatcher *dispatcher) {
                dispatcher->registerHandler(QStringLiteral("later"), [&working, dispatcher](const QString &,
                                                                                           const QJsonObject &) {
                    working.append(dispatcher);
                });
            });
    manager.start();
    ChannelClient client(manager.service()->serverName());
    QVERIFY(client.connected);

    // One message in progress (the ring waits for a finger), the queue
    // full, then two more: each of those two is refused at once, by its id.
    const int sent = 1 + BrowserMessageDispatcher::MaxPending + 2;
    for (int i = 0; i < sent; ++i)
        client.send(message(QStringLiteral("later"), QStringLiteral("m%1").arg(i)));
    QVERIFY(client.waitForReplies(2));
    QCOMPARE(working.size(), 1);
    BrowserMessageDispatcher *dispatcher = manager.dispatcherOf(working.first()->connection());
    QCOMPARE(dispatcher->pendingCount(), BrowserMessageDispatcher::MaxPending);
    for (int i = 0; i < 2; ++i) {
        const QJsonObject refusal{{QStringLiteral("error"), QStringLiteral("Too many requests waiting")},
                                  {QStringLiteral("clientId"), QStringLiteral("m%1").arg(sent - 2 + i)}};
        QCOMPARE(client.replies.at(i), refusal);
    }

    // The waiting ones are still served, in order.
    for (int answered = 0; answered <= BrowserMessageDispatcher::MaxPending; ++answered) {
        QTRY_COMPARE(working.size(), answered + 1);
        working.at(answered)->replyMessage({{QStringLiteral("response"), QStringLiteral("AA==")}});
    }
    QVERIFY(client.waitForReplies(sent));
    QCOMPARE(client.replies.last().value(QStringLiteral("clientId")).toString(),
             QStringLiteral("m%1").arg(BrowserMessageDispatcher::MaxPending));
}

void TestBrowserChannel::closingWhileAHandlerWorks()
{
    BrowserServiceManager manager(std::shared_ptr<BrowserSettings>{});
    // The QPointer becomes null when the dispatcher is deleted, which lets the final check confirm
    // that the manager disposed of it.
    QPointer<BrowserMessageDispatcher> working;
    connect(&manager, &BrowserServiceManager::serviceObjectConnected, this,
            [&working](BrowserMessageDispatcher *dispatcher) {
                dispatcher->registerHandler(QStringLiteral("later"),
                                            [&working, dispatcher](const QString &, const QJsonObject &) {
                                                working = dispatcher;
                                            });
            });
    QSignalSpy disconnected(&manager, &BrowserServiceManager::serviceObjectDisconnected);
    manager.start();
    auto client = std::make_unique<ChannelClient>(manager.service()->serverName());
    client->send(message(QStringLiteral("later"), QStringLiteral("l1")));
    QTRY_VERIFY(working);
    BrowserMessageDispatcher *dispatcher = working;
    QSignalSpy clientGone(dispatcher, &BrowserMessageDispatcher::clientDisconnected);
    // _p_replyJson is the dispatcher's outgoing reply signal; counting it shows whether the late
    // answer was sent.
    QSignalSpy replies(dispatcher, &BrowserMessageDispatcher::_p_replyJson);

    // The handler's answer, given once the connection is gone (while the
    // dispatcher still exists), is refused.
    const auto log = captureDefaultLogger();
    // The late answer is given from within serviceObjectDisconnected, so the dispatcher still
    // exists and the refusal must come from the lost connection, not from a deleted object.
    connect(&manager, &BrowserServiceManager::serviceObjectDisconnected, this,
            [](BrowserMessageDispatcher *gone) { gone->replyMessage({{QStringLiteral("response"), QStringLiteral("late")}}); });
    // Destroying the client closes its socket, which starts the teardown that is checked below.
    client.reset();
    QTRY_COMPARE(disconnected.size(), 1);
    QCOMPARE(disconnected.first().first().value<BrowserMessageDispatcher *>(), dispatcher);
    QCOMPARE(clientGone.size(), 1);
    QCOMPARE(replies.size(), 0);
    QVERIFY(!loggedLines(*log).filter(QStringLiteral("Dispatcher has no message ?")).isEmpty());
    QTRY_VERIFY(!working);
    QCOMPARE(manager.service()->connectionCount(), 0);
}

void TestBrowserChannel::waitingMessagesDieWithTheConnection()
{
    // The first message is answered, the next one's dispatch is on its way,
    // then the connection closes: the waiting message must not start work
    // for a connection that is gone.
    BrowserMessageDispatcher dispatcher(nullptr);
    int calls = 0;
    dispatcher.registerHandler(QStringLiteral("later"), [&calls](const QString &, const QJsonObject &) { ++calls; });
    dispatcher.handleMessage(message(QStringLiteral("later"), QStringLiteral("w1")));
    dispatcher.handleMessage(message(QStringLiteral("later"), QStringLiteral("w2")));
    // w1 runs at once; w2 waits because w1 is still open.
    QCOMPARE(calls, 1);
    // Answering w1 lets w2 go on its way; closeClient then runs before the event loop can deliver
    // it.
    dispatcher.replyMessage({});
    dispatcher.closeClient();
    // Two rounds of event processing give any posted dispatch a chance to run; the handler count
    // must stay at 1.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    QCOMPARE(calls, 1);
    QVERIFY(!dispatcher.isBusy());
    // After closeClient, a new message is not handled either.
    dispatcher.handleMessage(message(QStringLiteral("later"), QStringLiteral("w3")));
    QCOMPARE(calls, 1);
}

void TestBrowserChannel::stopForgetsOpenConnections()
{
    BrowserServiceManager manager(std::shared_ptr<BrowserSettings>{});
    manager.start();
    QSignalSpy received(manager.service(), &BrowserService::messageReceived);
    QSignalSpy closed(manager.service(), &BrowserService::connectionClosed);
    auto client = std::make_unique<ChannelClient>(manager.service()->serverName());
    QTRY_COMPARE(manager.service()->connectionCount(), 1);

    // Per the checks that follow, stop ends listening and delivery from the open connection, but
    // does not close that client's socket.
    manager.stop();
    QVERIFY(!manager.service()->isListening());
    client->send(message(QStringLiteral("init"), QStringLiteral("s1")));
    QTest::qWait(50);
    QCOMPARE(received.size(), 0);
    QCOMPARE(client->socket.state(), QLocalSocket::ConnectedState); // not closed by stop
    const auto log = captureDefaultLogger();
    // Closing the client after the stop logs a miss in the socket map and emits no
    // connectionClosed, which shows that the service has already forgotten the connection.
    client.reset();
    QTRY_VERIFY(!loggedLines(*log).filter(QStringLiteral("Could not find socket in map")).isEmpty());
    QCOMPARE(closed.size(), 0);

    // A later start listens again.
    manager.start();
    ChannelClient again(manager.service()->serverName());
    QVERIFY(again.connected);
    again.send(message(QStringLiteral("init"), QStringLiteral("s2")));
    QVERIFY(again.waitForReplies(1));
}

// The macro's main makes the private runtime folder before the test runs; QCoreApplication is
// enough here because no widgets are needed.
VAXON_BROWSER_TEST_MAIN(TestBrowserChannel, QCoreApplication)
#include "tst_browserchannel.moc"
