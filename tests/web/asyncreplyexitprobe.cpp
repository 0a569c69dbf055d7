// A program that quits while a request is still in flight: a server that
// takes the request and never answers, the caller giving up on it at once, as
// an updater does when the app closes mid-download. Under the sanitizers a
// request left half alive at exit is reported as a leak and fails the run.

#include "webservice/asyncreply.h"

#include <QCoreApplication>
#include <QNetworkRequest>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

#include <algorithm>

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost))
        return 2;
    QList<QTcpSocket *> clients;
    QObject::connect(&server, &QTcpServer::newConnection, &server, [&] {
        while (QTcpSocket *client = server.nextPendingConnection())
            clients << client;
    });

    // Several requests, so that one of them is surely caught half way.
    constexpr int Requests = 4;
    QList<std::shared_ptr<AsyncReply>> replies;
    for (int i = 0; i < Requests; ++i) {
        replies << AsyncReplyFactory::get(
            QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/slow/%2").arg(server.serverPort()).arg(i))),
            [](QNetworkReply *) {});
    }
    // Wait until every request has reached the server.
    const auto arrived = [&] {
        return clients.size() == Requests
            && std::all_of(clients.cbegin(), clients.cend(), [](QTcpSocket *c) { return c->bytesAvailable() > 0; });
    };
    while (!arrived())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    for (const auto &reply : replies)
        reply->cancel();
    replies.clear();
    return 0;
}
