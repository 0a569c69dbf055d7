/*
 * Tests the asynchronous request wrapper against a local web server, whose routes and injected
 * faults decide how each request is answered. Most tests build requests through the factory,
 * record the callbacks in an Outcome, and then wait on the event loop. They wait with QTRY until
 * the expected count is reached, or with qWait until a stray callback would have arrived. Timeouts
 * are driven by sending the reply its own timer event rather than waiting for the timer. One test
 * runs a separate probe process, so that a request still in flight at exit is judged by the
 * sanitizers.
 */
#include "logcapture.h"
#include "services/localwebservices.h"
#include "webservice/asyncreply.h"
#include "webtestsupport.h"

#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QtTest>

using vaxon::sim::LocalWebServices;
using vaxon::sim::ServiceAnswer;
using vaxon::sim::ServiceFault;

namespace {

// Counts what one reply calls back.
struct Outcome
{
    // Counts how often the reply handler ran; every test expects at most one call.
    int handled = 0;
    int timedOut = 0;
    // Status, error and body are overwritten on each handler call, so they describe the last reply
    // seen.
    int status = 0;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QByteArray body;

    std::function<void(QNetworkReply *)> handler()
    {
        // The lambdas capture this, so the Outcome must outlive any reply that can still call
        // back. Each test declares its Outcome before its reply, so the reply is destroyed first.
        return [this](QNetworkReply *reply) {
            ++handled;
            error = reply->error();
            status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            body = reply->readAll();
        };
    }
    std::function<void()> onTimeout()
    {
        return [this] { ++timedOut; };
    }
};

void fireTimeout(AsyncReply &reply)
{
    // Sends a timer event carrying the reply's own timer id straight to it, so the timeout path
    // runs at once instead of after the real interval. The checks require the concrete
    // implementation type with a timer armed.
    auto *impl = qobject_cast<detail::AsyncReplyImpl *>(&reply);
    QVERIFY(impl);
    QVERIFY(impl->timeoutTimerId() != 0);
    QTimerEvent event(impl->timeoutTimerId());
    QCoreApplication::sendEvent(impl, &event);
}

} // namespace

class TestAsyncReply : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // start must return nonzero. The routes then answer with the fixed statuses and bodies
        // that the status test compares against.
        QVERIFY(m_server.start() != 0);
        m_server.addRoute("GET", "/ok", [](const auto &) { return ServiceAnswer{200, "hello"}; });
        m_server.addRoute("GET", "/missing", [](const auto &) { return ServiceAnswer{404, "no such thing"}; });
        m_server.addRoute("GET", "/broken", [](const auto &) { return ServiceAnswer{500, "server broke"}; });
    }
    // Without this, a fault injected by one test would hold or break requests in the next.
    void init() { m_server.clearFaults(); }

    void completesOnceWithTheReplyWhateverItsStatus_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("success") << "/ok" << 200 << QByteArray("hello");
        QTest::newRow("404") << "/missing" << 404 << QByteArray("no such thing");
        QTest::newRow("500") << "/broken" << 500 << QByteArray("server broke");
    }
    void completesOnceWithTheReplyWhateverItsStatus()
    {
        QFETCH(QString, path);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        Outcome outcome;
        auto reply = AsyncReplyFactory::get(request(path), outcome.handler());
        QSignalSpy progress(reply.get(), &AsyncReply::progressUpdated);
        // The handler never runs inside get; it fires only once the event loop delivers the reply.
        QCOMPARE(outcome.handled, 0); // never inside get
        QTRY_COMPARE(outcome.handled, 1);
        QCOMPARE(outcome.status, status);
        QCOMPARE(outcome.body, body);
        // After completion progress is exactly 1.0, and the last progressUpdated signal carried
        // the same value.
        QCOMPARE(reply->progress(), 1.0f);
        QVERIFY(!progress.isEmpty());
        QCOMPARE(progress.last().at(0).toFloat(), 1.0f);
        // A later cancel changes nothing.
        reply->cancel();
        // The short wait gives a stray second callback time to show up.
        QTest::qWait(20);
        QCOMPARE(outcome.handled, 1);
        QCOMPARE(outcome.timedOut, 0);
    }

    void timeOutAbortsAndCallsOnlyTheTimeoutCallback()
    {
        // The Silence fault leaves the /ok request unanswered, so only the timeout can end it.
        m_server.injectFault({ServiceFault::Silence, "/ok", 0, 0, 1});
        Outcome outcome;
        CapturedLogs logs;
        auto reply = AsyncReplyFactory::get(request("/ok"), outcome.handler());
        reply->setTimeout(30, outcome.onTimeout());
        // Waits until the server holds the request, so the timeout hits a request that is really
        // in flight.
        QTRY_COMPARE(m_server.heldRequests(), 1);
        fireTimeout(*reply);
        QCOMPARE(outcome.timedOut, 1);
        // Firing clears the timer id. The 50 ms wait then shows that the aborted request never
        // reaches the handler.
        QCOMPARE(qobject_cast<detail::AsyncReplyImpl *>(reply.get())->timeoutTimerId(), 0);
        QTest::qWait(50);
        QCOMPARE(outcome.handled, 0);
        QCOMPARE(outcome.timedOut, 1);
        QVERIFY(logs.contains("Network request timed out"));
    }

    void timeOutArmingRules()
    {
        m_server.injectFault({ServiceFault::Silence, "/ok", 0, 0, 1});
        Outcome first;
        Outcome second;
        auto reply = AsyncReplyFactory::get(request("/ok"), first.handler());
        auto *impl = qobject_cast<detail::AsyncReplyImpl *>(reply.get());
        // Zero and negative intervals arm no timer.
        reply->setTimeout(0, first.onTimeout());
        QCOMPARE(impl->timeoutTimerId(), 0);
        reply->setTimeout(-3, first.onTimeout());
        QCOMPARE(impl->timeoutTimerId(), 0);
        reply->setTimeout(20, first.onTimeout());
        const int firstTimer = impl->timeoutTimerId();
        QVERIFY(firstTimer != 0);
        // Arming again replaces both the timer and the callback, so the first callback can no
        // longer be reached.
        reply->setTimeout(40, second.onTimeout());
        QVERIFY(impl->timeoutTimerId() != 0);
        // The first timer is gone: its id no longer fires anything.
        QTimerEvent stale(firstTimer);
        // Qt may give the new timer the freed id again. Only when the ids differ can a stale event
        // be told apart from the live one.
        if (firstTimer != impl->timeoutTimerId()) {
            QCoreApplication::sendEvent(impl, &stale);
            QCOMPARE(first.timedOut + second.timedOut, 0);
        }
        fireTimeout(*reply);
        QCOMPARE(first.timedOut, 0);
        QCOMPARE(second.timedOut, 1);
    }

    void cancelAndDroppingTheHandleCallNothing()
    {
        // The delayed /ok answers keep both requests open while one is cancelled and the other's
        // handle is dropped. The 300 ms wait below lets any late callback arrive.
        m_server.injectFault({ServiceFault::Delay, "/ok", 0, 150, 2});
        Outcome cancelled;
        Outcome dropped;
        auto reply = AsyncReplyFactory::get(request("/ok"), cancelled.handler());
        reply->setTimeout(30, cancelled.onTimeout());
        AsyncReplyFactory::get(request("/ok"), dropped.handler()).reset();
        QTRY_COMPARE(m_server.requestsTo("/ok").size(), 2);
        reply->cancel();
        // Cancel also stops the timeout timer, so neither callback can fire afterwards.
        QCOMPARE(qobject_cast<detail::AsyncReplyImpl *>(reply.get())->timeoutTimerId(), 0);
        QTest::qWait(300);
        QCOMPARE(cancelled.handled + cancelled.timedOut, 0);
        QCOMPARE(dropped.handled + dropped.timedOut, 0);
    }

    void offlineGetIsSentOnceTheNetworkReturns()
    {
        NetworkSwitch network;
        const int before = m_server.requestsTo("/ok").size();
        // With the network marked unavailable, get returns a deferred reply that sends nothing
        // until the network comes back.
        NetworkSwitch::setAvailable(false);
        Outcome outcome;
        Outcome cancelled;
        auto reply = AsyncReplyFactory::get(request("/ok"), outcome.handler());
        auto cancelledReply = AsyncReplyFactory::get(request("/ok"), cancelled.handler());
        reply->setTimeout(30, outcome.onTimeout());
        QVERIFY(qobject_cast<detail::DeferredAsyncReply *>(reply.get()));
        // A deferred reply cancelled before the network returns is never sent at all.
        cancelledReply->cancel();
        QTest::qWait(50);
        QCOMPARE(m_server.requestsTo("/ok").size(), before);
        NetworkSwitch::setAvailable(true);
        QTRY_COMPARE(outcome.handled, 1);
        QCOMPARE(outcome.body, QByteArray("hello"));
        QCOMPARE(reply->progress(), 1.0f);
        QTest::qWait(50);
        // Sent exactly once; the cancelled one never.
        QCOMPARE(m_server.requestsTo("/ok").size(), before + 1);
        QCOMPARE(cancelled.handled, 0);
        // A second change of the network state starts nothing again.
        NetworkSwitch::setAvailable(false);
        NetworkSwitch::setAvailable(true);
        QTest::qWait(50);
        QCOMPARE(m_server.requestsTo("/ok").size(), before + 1);
        QCOMPARE(outcome.handled, 1);
    }

    void offlineGetOnAWorkerThreadIsSentAtOnce()
    {
        NetworkSwitch network;
        NetworkSwitch::setAvailable(false);
        const int before = m_server.requestsTo("/ok").size();
        QThread worker;
        worker.start();
        QObject context;
        context.moveToThread(&worker);
        // Atomic because the handler runs on the worker thread while the main thread polls the
        // count.
        std::atomic<int> handled{0};
        std::shared_ptr<AsyncReply> reply;
        // get runs on the worker thread, where the request goes out at once even though the
        // network is marked offline. The blocking connection holds this thread until reply is set.
        QMetaObject::invokeMethod(
            &context,
            [&] {
                reply = AsyncReplyFactory::get(request("/ok"), [&](QNetworkReply *) { ++handled; });
            },
            Qt::BlockingQueuedConnection);
        QTRY_COMPARE(handled.load(), 1);
        QCOMPARE(m_server.requestsTo("/ok").size(), before + 1);
        // The reply is released on the worker thread that created it, before that thread stops.
        QMetaObject::invokeMethod(&context, [&] { reply.reset(); }, Qt::BlockingQueuedConnection);
        worker.quit();
        worker.wait();
    }

    void asyncCallRunsLaterAndCanBeCancelled()
    {
        int runs = 0;
        // The call never runs inside asyncCall; progress stays 0 until the call has run, then
        // becomes 1.
        auto reply = AsyncReplyFactory::asyncCall([&] { ++runs; });
        QCOMPARE(runs, 0);
        QCOMPARE(reply->progress(), 0.0f);
        QTRY_COMPARE(runs, 1);
        QCOMPARE(reply->progress(), 1.0f);

        int cancelledRuns = 0;
        auto cancelled = AsyncReplyFactory::asyncCall([&] { ++cancelledRuns; });
        // A cancelled call never runs, while dropping a handle does not stop its call. The 20 ms
        // wait gives the cancelled call time in which it would otherwise have run.
        cancelled->cancel();
        // A handle dropped at once still runs its call.
        int droppedRuns = 0;
        AsyncReplyFactory::asyncCall([&] { ++droppedRuns; }).reset();
        QTRY_COMPARE(droppedRuns, 1);
        QTest::qWait(20);
        QCOMPARE(cancelledRuns, 0);
    }

    void transferFractionFormula_data()
    {
        QTest::addColumn<qint64>("done");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<float>("expected");
        // Rows expect done divided by total, e.g. 2 of 3 gives about 0.667. There is no value when
        // nothing is done or the total is zero or negative, and -1 in the column marks those rows.
        QTest::newRow("1 of 3") << qint64(1) << qint64(3) << float(100.0 / 300);
        QTest::newRow("2 of 3") << qint64(2) << qint64(3) << float(100.0 / 150);
        QTest::newRow("3 of 3") << qint64(3) << qint64(3) << 1.0f;
        QTest::newRow("half") << qint64(50) << qint64(100) << 0.5f;
        QTest::newRow("nothing done") << qint64(0) << qint64(3) << -1.0f;
        QTest::newRow("no total") << qint64(5) << qint64(0) << -1.0f;
        QTest::newRow("negative total") << qint64(5) << qint64(-1) << -1.0f;
    }
    void transferFractionFormula()
    {
        QFETCH(qint64, done);
        QFETCH(qint64, total);
        QFETCH(float, expected);
        const auto fraction = transferFraction(done, total);
        // A negative expected value stands for no fraction at all.
        if (expected < 0)
            QVERIFY(!fraction);
        else
            QCOMPARE(fraction.value_or(-1), expected);
    }

    void downloadProgressWithoutALengthUsesExpectedSize_data()
    {
        QTest::addColumn<qint64>("expectedSize");
        QTest::addColumn<QList<float>>("progress");
        // With no length from the server, 100 bytes against an expected 400 report 0.25 and the
        // end reports 1.0. With no expected size, only the end reports progress.
        QTest::newRow("expected 400") << qint64(400) << QList<float>{0.25f, 1.0f};
        QTest::newRow("none expected") << qint64(0) << QList<float>{1.0f};
    }
    void downloadProgressWithoutALengthUsesExpectedSize()
    {
        QFETCH(qint64, expectedSize);
        QFETCH(QList<float>, progress);
        // A server that announces no length (chunked): 100 bytes, a pause, then the end.
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        QPointer<QTcpSocket> client;
        connect(&server, &QTcpServer::newConnection, this, [&] {
            client = server.nextPendingConnection();
            connect(client, &QTcpSocket::readyRead, client, [&] {
                client->readAll();
                // Qt reports download progress at most every 100 ms from the
                // start of the request: let that much pass first.
                QTest::qWait(300);
                client->write("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n64\r\n" + QByteArray(100, 'x')
                              + "\r\n");
            });
        });
        Outcome outcome;
        auto reply = AsyncReplyFactory::get(QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(server.serverPort()))),
                                            outcome.handler(), expectedSize);
        QSignalSpy updates(reply.get(), &AsyncReply::progressUpdated);
        // Waits until the first chunk is fully written, then 200 ms more, so its progress report
        // goes out before the final chunk.
        QTRY_VERIFY(client && client->bytesToWrite() == 0);
        QTest::qWait(200);
        QCOMPARE(outcome.handled, 0);
        // The empty last chunk ends the body and lets the reply finish.
        client->write("0\r\n\r\n");
        QTRY_COMPARE(outcome.handled, 1);
        QList<float> seen;
        for (const auto &update : updates)
            seen << update.at(0).toFloat();
        QCOMPARE(seen, progress);
    }

    void oneManagerPerThread()
    {
        // The same thread gets the same manager back, and a new thread gets its own.
        const auto here = createNetworkAccessManager();
        QCOMPARE(createNetworkAccessManager(), here);
        std::shared_ptr<QNetworkAccessManager> there;
        QThread *worker = QThread::create([&] { there = createNetworkAccessManager(); });
        worker->start();
        worker->wait();
        delete worker;
        QVERIFY(there);
        QVERIFY(there != here);
        // Both read and write the account's one cookie store.
        const QUrl site(QStringLiteral("https://dashboard.example.com/"));
        QVERIFY(here->cookieJar()->setCookiesFromUrl({QNetworkCookie("session", "abc")}, site));
        const auto seen = there->cookieJar()->cookiesForUrl(site);
        QCOMPARE(seen.size(), 1);
        QCOMPARE(seen.first().value(), QByteArray("abc"));
        there->cookieJar()->deleteCookie(seen.first());
        QVERIFY(here->cookieJar()->cookiesForUrl(site).isEmpty());
    }

    void quittingWithARequestInFlightLeavesNothingBehind()
    {
        // Under the sanitizers a request left half alive at the probe's exit
        // makes it fail. Where the requests stand when it quits varies, so it
        // runs twice.
        for (int round = 0; round < 2; ++round) {
            QProcess probe;
            probe.setProcessChannelMode(QProcess::ForwardedChannels);
            // Starts the probe executable whose path the build defines. It must exit normally with
            // code 0 within two minutes.
            probe.start(QStringLiteral(VAXON_ASYNCREPLY_EXIT_PROBE), {});
            QVERIFY2(probe.waitForStarted(), qPrintable(probe.errorString()));
            QVERIFY(probe.waitForFinished(120000));
            QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
            QCOMPARE(probe.exitCode(), 0);
        }
    }

private:
    // Builds the URL on the local server's base address.
    QNetworkRequest request(const QString &path) const { return QNetworkRequest(QUrl(m_server.baseUrl() + path)); }

    LocalWebServices m_server;
};

QTEST_MAIN(TestAsyncReply)
#include "tst_asyncreply.moc"
