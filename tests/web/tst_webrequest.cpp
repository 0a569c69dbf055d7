// How requests to the maker's services go out: redirects within the origin
// asked unless a GET carries nothing of the user's, a no-data limit that
// counts bytes sent and received, an overall deadline against a server that
// trickles, and bodies in the log without private fields and never whole.

#include "services/localwebservices.h"
#include "services/supportservice.h"
#include "settings.h"
#include "testaccountstore.h"
#include "webservice/answerforlog.h"
#include "webservice/answerlimit.h"
#include "webservice/asyncreply.h"
#include "webservice/dashboardloggerwebservice.h"
#include "webservice/loginwebservice.h"
#include "webservice/logtranslator.h"
#include "webservice/protectedoperationsservice.h"
#include "webservice/reportissuewebservice.h"
#include "webservice/webrequest.h"
#include "webtestsupport.h"

#include <QFile>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QSignalSpy>
#include <QSslKey>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QtTest>

#include <atomic>

#include <sys/socket.h>

using namespace vaxon::sim;
using namespace std::chrono_literals;

namespace {

// An answer that sends its status line and headers at once, then its body
// one byte at a time, a byte every 100 ms (far below any no-data limit).
struct Trickle
{
    static constexpr qint64 BodySize = 100000;
    std::shared_ptr<qint64> sent = std::make_shared<qint64>(0);

    ServiceAnswer answer() const
    {
        ServiceAnswer answer;
        answer.rawAnswer = [sent = sent](QTcpSocket *socket) {
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: "
                          + QByteArray::number(BodySize) + "\r\n\r\n");
            auto *timer = new QTimer(socket);
            QObject::connect(timer, &QTimer::timeout, socket, [socket, sent] {
                if (*sent < BodySize && socket->write("x", 1) == 1)
                    ++*sent;
            });
            timer->start(100);
        };
        return answer;
    }
};

// An answer without a length far beyond any answer limit: it goes out a piece
// at a time as the client takes it, and ends only when the client closes the
// connection (or when all of it went). `begins` runs on the service's thread
// as the answer begins.
struct Flood
{
    static constexpr qint64 Piece = 64 * 1024;
    static constexpr qint64 BodySize = 64 * 1024 * 1024;
    std::shared_ptr<std::atomic<qint64>> sent = std::make_shared<std::atomic<qint64>>(0);
    std::function<void()> begins;

    ServiceAnswer answer() const
    {
        ServiceAnswer answer;
        answer.rawAnswer = [sent = sent, begins = begins](QTcpSocket *socket) {
            if (begins)
                begins();
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n");
            const auto more = [socket, sent] {
                if (socket->bytesToWrite() > 0 || socket->state() != QAbstractSocket::ConnectedState)
                    return;
                if (*sent >= BodySize) {
                    socket->disconnectFromHost();
                    return;
                }
                *sent += std::max<qint64>(0, socket->write(QByteArray(Piece, 'x')));
            };
            QObject::connect(socket, &QTcpSocket::bytesWritten, socket, more);
            more();
        };
        return answer;
    }
};

// The local services on a thread of their own, as a real server runs apart
// from the program: the program's window thread can be held busy while the
// server sends on.
class ServiceThread
{
public:
    ServiceThread()
    {
        m_thread.start();
        m_context.moveToThread(&m_thread);
        run([](LocalWebServices &) {});
    }
    ~ServiceThread()
    {
        QThread *window = QThread::currentThread();
        QMetaObject::invokeMethod(
            &m_context,
            [this, window] {
                m_server.reset();
                m_context.moveToThread(window);
            },
            Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    ServiceThread(const ServiceThread &) = delete;
    ServiceThread &operator=(const ServiceThread &) = delete;

    // Runs the call with the services on their thread, and waits for it.
    void run(const std::function<void(LocalWebServices &)> &call)
    {
        QMetaObject::invokeMethod(
            &m_context,
            [this, &call] {
                if (!m_server) {
                    m_server = std::make_unique<LocalWebServices>();
                    m_port = m_server->start();
                }
                call(*m_server);
            },
            Qt::BlockingQueuedConnection);
    }
    bool isListening() const { return m_port != 0; }
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }

private:
    QThread m_thread;
    QObject m_context;
    std::unique_ptr<LocalWebServices> m_server;
    quint16 m_port = 0;
};

// Qt's HTTP thread reads an answer up to 128 KiB at a time: what a client
// may take in past its limit before it sees the limit passed.
constexpr qint64 TwoReads = 2 * 128 * 1024;

// Follows every network reply of the window thread from the first event it
// gets: the most bytes of an answer that one of them took in, as Qt counts
// what a reply received (its last count comes as it finishes, aborted or not).
class AnswerIntake : public QObject
{
public:
    AnswerIntake() { QCoreApplication::instance()->installEventFilter(this); }
    ~AnswerIntake() override { QCoreApplication::instance()->removeEventFilter(this); }

    qint64 most() const { return m_most; }
    int replies() const { return int(m_followed.size()); }

protected:
    bool eventFilter(QObject *watched, QEvent *) override
    {
        auto *reply = qobject_cast<QNetworkReply *>(watched);
        if (!reply || m_followed.contains(reply))
            return false;
        m_followed.insert(reply);
        connect(reply, &QNetworkReply::downloadProgress, this,
                [this](qint64 received, qint64) { m_most = std::max(m_most, received); });
        connect(reply, &QNetworkReply::readyRead, this,
                [this, reply] { m_most = std::max(m_most, reply->bytesAvailable()); });
        return false;
    }

private:
    QSet<QObject *> m_followed;
    qint64 m_most = 0;
};

// A redirect to the location, with nothing after it.
ServiceAnswer redirectTo(int status, const QString &location)
{
    ServiceAnswer answer;
    answer.rawAnswer = [status, location](QTcpSocket *socket) {
        socket->write("HTTP/1.1 " + QByteArray::number(status) + " Redirect\r\nLocation: " + location.toUtf8()
                      + "\r\nContent-Length: 0\r\n\r\n");
    };
    return answer;
}

// Takes one upload and reads its body only when the test says, a piece at a
// time, as a server behind a slow link receives it; answers 201 once the
// whole body is in. Its buffers are small, so that the client's progress
// follows what it reads.
// The kernel's largest TCP send buffer (the third figure of tcp_wmem).
qint64 largestSendBuffer()
{
    QFile file(QStringLiteral("/proc/sys/net/ipv4/tcp_wmem"));
    const QList<QByteArray> figures =
        file.open(QIODevice::ReadOnly) ? file.readAll().simplified().split(' ') : QList<QByteArray>();
    const qint64 largest = figures.size() == 3 ? figures.at(2).toLongLong() : 0;
    return largest > 0 ? largest : 4 * 1024 * 1024;
}

class PacedReceiver : public QTcpServer
{
public:
    static constexpr int BufferSize = 64 * 1024;

    PacedReceiver()
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = nextPendingConnection()) {
                socket->setReadBufferSize(BufferSize);
                m_socket = socket;
                connect(socket, &QTcpSocket::readyRead, this, &PacedReceiver::readHead);
            }
        });
        if (listen(QHostAddress::LocalHost, 0)) {
            // Taken over by the connection it accepts: the kernel holds little of the upload.
            const int size = BufferSize;
            setsockopt(int(socketDescriptor()), SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
        }
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/attachments").arg(serverPort()); }

    // Whether `bytes` of the body can be read now (or all that is left of it).
    bool canRead(qint64 bytes) const
    {
        return m_socket && m_length >= 0 && m_socket->bytesAvailable() >= qMin(bytes, m_length - m_received);
    }
    // Reads up to `bytes` of the body; answers once it is all in.
    void read(qint64 bytes)
    {
        m_received += m_socket->read(qMin(bytes, m_length - m_received)).size();
        if (m_received == m_length && !m_answered) {
            m_answered = true;
            m_socket->write("HTTP/1.1 201 Created\r\nContent-Length: 0\r\n\r\n");
        }
    }
    qint64 received() const { return m_received; }
    bool hasWholeBody() const { return m_length >= 0 && m_received == m_length; }

private:
    void readHead()
    {
        if (m_length >= 0)
            return;
        m_head += m_socket->read(qMax<qint64>(0, 4096 - m_head.size()));
        const qsizetype end = m_head.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        for (const QByteArray &line : m_head.left(end).split('\n')) {
            if (line.toLower().startsWith("content-length:"))
                m_length = line.mid(15).trimmed().toLongLong();
        }
        // The head is read 4 KiB at most at a time; what came after it is body.
        m_received = m_head.size() - end - 4;
    }

    QPointer<QTcpSocket> m_socket;
    QByteArray m_head;
    qint64 m_length = -1;
    qint64 m_received = 0;
    bool m_answered = false;
};

// A certificate of its own for 127.0.0.1, and its key, for a local https server.
const char *const LocalCertificate =
    "-----BEGIN CERTIFICATE-----\n"
    "MIIBkDCCATagAwIBAgIUV2+H9RGT7fhpVC40uvG/93yL4o4wCgYIKoZIzj0EAwIw\n"
    "FDESMBAGA1UEAwwJMTI3LjAuMC4xMCAXDTI2MTIxNTIwMTI0MVoYDzIxMjYxMTIx\n"
    "MjAxMjQxWjAUMRIwEAYDVQQDDAkxMjcuMC4wLjEwWTATBgcqhkjOPQIBBggqhkjO\n"
    "PQMBBwNCAATw5DDUJuiOTfqAUzVvLpgT1LDoWbREaLiR9fP/PmiUhgSICk7c6+7t\n"
    "Hz3+cUb5rlbvddMcqTkeloNGdd9L2q0Do2QwYjAdBgNVHQ4EFgQUCUkzkcAEW1Db\n"
    "FuEs/P4XUOn9nZIwHwYDVR0jBBgwFoAUCUkzkcAEW1DbFuEs/P4XUOn9nZIwDwYD\n"
    "VR0TAQH/BAUwAwEB/zAPBgNVHREECDAGhwR/AAABMAoGCCqGSM49BAMCA0gAMEUC\n"
    "IAVPzmHO//VPTDgRbRhahV7HPe2S9/W6L9N+CBS1WIZDAiEAxMGvWihbMMQJewTk\n"
    "OV3zma8Pj9sXjsGdNG4I0ABuqvg=\n"
    "-----END CERTIFICATE-----\n";
const char *const LocalKey =
    "-----BEGIN PRIVATE KEY-----\n"
    "MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQg0u19OQIOCaT8edd9\n"
    "Efw/doJ+DU2qarXZIX+eJKRqTXGhRANCAATw5DDUJuiOTfqAUzVvLpgT1LDoWbRE\n"
    "aLiR9fP/PmiUhgSICk7c6+7tHz3+cUb5rlbvddMcqTkeloNGdd9L2q0D\n"
    "-----END PRIVATE KEY-----\n";

// An https server on 127.0.0.1 that answers every request with a redirect
// to the location.
class TlsRedirector : public QSslServer
{
public:
    explicit TlsRedirector(QByteArray location)
        : m_location(std::move(location))
    {
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.setLocalCertificate(QSslCertificate(LocalCertificate));
        configuration.setPrivateKey(QSslKey(LocalKey, QSsl::Ec));
        setSslConfiguration(configuration);
        connect(this, &QTcpServer::pendingConnectionAvailable, this, [this] {
            while (QTcpSocket *socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    if (!socket->readAll().contains("\r\n\r\n") || socket->property("answered").toBool())
                        return;
                    socket->setProperty("answered", true);
                    ++answered;
                    socket->write("HTTP/1.1 302 Found\r\nLocation: " + m_location + "\r\nContent-Length: 0\r\n\r\n");
                });
            }
        });
        listen(QHostAddress::LocalHost, 0);
    }
    // A request that trusts this server's certificate.
    QNetworkRequest request() const
    {
        QNetworkRequest request(QUrl(QStringLiteral("https://127.0.0.1:%1/moved-away").arg(serverPort())));
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.addCaCertificate(QSslCertificate(LocalCertificate));
        request.setSslConfiguration(configuration);
        return request;
    }
    int answered = 0;

private:
    QByteArray m_location;
};

// Runs the event loop until the condition holds or ten seconds passed.
bool waitFor(const std::function<bool()> &condition)
{
    QDeadlineTimer deadline(10000);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(1);
    }
    return true;
}

// Counts what one reply calls back.
struct Outcome
{
    int handled = 0;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QByteArray body;
    QUrl url;

    std::function<void(QNetworkReply *)> handler()
    {
        return [this](QNetworkReply *reply) {
            ++handled;
            error = reply->error();
            body = reply->readAll();
            url = reply->url();
        };
    }
};

} // namespace

class TestWebRequest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(m_asked.start() != 0);
        QVERIFY(m_other.start() != 0);
        for (LocalWebServices *server : {&m_asked, &m_other})
            server->addRoute("GET", "/answer", [](const auto &) { return ServiceAnswer{200, "the answer"}; });
        m_support = std::make_unique<SupportService>(m_other);
    }

    // ------------------------------------------------------------ log

    void bodiesInTheLogShowNoPrivateField_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("logged");
        QTest::newRow("release answer unchanged")
            << QByteArray("{\"id\":7,\"name\":\"Stable\",\"model\":{\"name\":\"2\"},\"version\":\"6.5.0\"}")
            << "{\"id\":7,\"name\":\"Stable\",\"model\":{\"name\":\"2\"},\"version\":\"6.5.0\"}";
        QTest::newRow("support request")
            << QByteArray("{\"title\":\"t\",\"description\":\"It blinks red\","
                          "\"tags\":{\"email\":\"user@example.com\",\"area\":\"x\"}}")
            << "{\"title\":\"t\",\"description\":\"(13 chars)\","
               "\"tags\":{\"email\":\"(16 chars)\",\"area\":\"x\"}}";
        QTest::newRow("sign-in answer")
            << QByteArray("{\"accessToken\":\"abc.def\", \"first_name\" : \"Dana\","
                          "\"Password\":\"p\\\"w\",\"pin\":1234,\"login\":\"d\"}")
            << "{\"accessToken\":\"(7 chars)\", \"first_name\" : \"(4 chars)\","
               "\"Password\":\"(4 chars)\",\"pin\":\"(4 chars)\",\"login\":\"(1 chars)\"}";
        QTest::newRow("account members")
            << QByteArray("{\"emailAddress\":\"dana@example.com\",\"phoneNumber\":\"+15551234567\","
                          "\"userId\":\"u-829\",\"apiKey\":\"k-77\",\"key\":\"SR-1\"}")
            << "{\"emailAddress\":\"(16 chars)\",\"phoneNumber\":\"(12 chars)\","
               "\"userId\":\"(5 chars)\",\"apiKey\":\"(4 chars)\",\"key\":\"SR-1\"}";
        QTest::newRow("not JSON") << QByteArray("Bad gateway\n") << "Bad gateway\n";
        QTest::newRow("empty") << QByteArray() << "";
    }
    void bodiesInTheLogShowNoPrivateField()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, logged);
        QCOMPARE(QString::fromStdString(vaxon::web::bodyForLog(body)), logged);
    }

    void largeBodiesShowTheirStartAndSize_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("hidden");
        const QByteArray notes(4 * 1024 * 1024, 'n');
        QTest::newRow("several MiB of release notes")
            << QByteArray("{\"id\":7,\"releaseNotes\":\"" + notes + "\"}") << "{\"id\":7,\"releaseNotes\":\"nnn"
            << QString();
        // The e-mail runs past the part of the body that is looked at: what
        // is shown of it is still only its length.
        const QByteArray mail = "someone@example.org" + QByteArray(5000, 'm');
        QTest::newRow("private value cut off") << QByteArray("{\"email\":\"" + mail + "\"}") << "{\"email\":\"("
                                               << "someone@example.org";
    }
    void largeBodiesShowTheirStartAndSize()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, start);
        QFETCH(QString, hidden);
        const QString logged = QString::fromStdString(vaxon::web::bodyForLog(body));
        QVERIFY2(logged.startsWith(start), qPrintable(logged.left(80)));
        QVERIFY2(logged.endsWith(QStringLiteral("… [%1 bytes]").arg(body.size())), qPrintable(logged.right(40)));
        QVERIFY(logged.size() <= vaxon::web::LoggedBodyLimit + 30);
        if (!hidden.isEmpty())
            QVERIFY(!logged.contains(hidden));
    }

    // ------------------------------------------------------------ answer limit

    // Every client of the request layer stops an answer at its limit and
    // reports it as its own failure, having taken in no more than the limit
    // and two reads of Qt's HTTP thread, however long the window thread is
    // held up as the answer begins (the server runs apart and sends on).
    void everyClientStopsAnAnswerOverItsLimit_data()
    {
        const QString tooLarge =
            QStringLiteral("the answer is larger than %1 bytes").arg(vaxon::web::DefaultAnswerLimit);
        QTest::addColumn<QString>("client");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<int>("busyMs"); // how long the window thread is held up as the answer begins
        QTest::newRow("organization look-up") << "lookup" << "Invalid answer from the sign-in service" << 0;
        QTest::newRow("sign-in") << "signIn" << "Invalid answer from the sign-in service" << 0;
        QTest::newRow("protected operations: authorize")
            << "authorize" << "Invalid response: " + tooLarge << 0;
        QTest::newRow("protected operations: notify") << "notify" << "Invalid response: " + tooLarge << 0;
        QTest::newRow("log translator")
            << "translator" << "Malformed response from server / " + tooLarge << 0;
        QTest::newRow("dashboard logger") << "dashboardLogger" << "upload failed" << 0;
        QTest::newRow("support request")
            << "supportRequest" << "Malformed response from server / " + tooLarge << 0;
        QTest::newRow("organization look-up, window busy")
            << "lookup" << "Invalid answer from the sign-in service" << 500;
        QTest::newRow("protected operations: authorize, window busy")
            << "authorize" << "Invalid response: " + tooLarge << 500;
        QTest::newRow("support request, window busy")
            << "supportRequest" << "Malformed response from server / " + tooLarge << 500;
    }
    void everyClientStopsAnAnswerOverItsLimit()
    {
        QFETCH(QString, client);
        QFETCH(QString, failure);
        QFETCH(int, busyMs);
        const qint64 limit = vaxon::web::DefaultAnswerLimit;
        ServiceThread server;
        QVERIFY(server.isListening());
        Flood flood;
        // As after any round trip over a network, the answer begins once the
        // window thread is back in its event loop: Qt takes the read buffer
        // of a GET only after get() has returned. The window thread may then
        // be held up while the answer flows.
        flood.begins = [window = static_cast<QObject *>(this), busyMs] {
            QMetaObject::invokeMethod(window, [] {}, Qt::BlockingQueuedConnection);
            if (busyMs > 0)
                QMetaObject::invokeMethod(
                    window, [busyMs] { QThread::msleep(busyMs); }, Qt::QueuedConnection);
        };
        server.run([flood](LocalWebServices &services) {
            services.addPrefixRoute("GET", "/", [flood](const auto &) { return flood.answer(); });
            services.addPrefixRoute("POST", "/", [flood](const auto &) { return flood.answer(); });
        });
        const QByteArray base = server.baseUrl().toUtf8();
        qputenv(Settings::PopsServiceVariable, base);
        qputenv(VaxonLogTranslatorInterface::LogServiceVariable, base);
        const auto store = std::make_shared<TestAccountStore>(server.baseUrl());
        CapturedLogs logs;
        AnswerIntake intake;

        QString outcome;
        const auto record = [&outcome](const QString &text) { outcome = text; };
        std::unique_ptr<QObject> running;
        std::shared_ptr<AsyncReply> translation;
        if (client == "lookup" || client == "signIn") {
            auto *service = new LoginWebService(store);
            running.reset(service);
            connect(service, &LoginWebService::organizationLookupError, this, record);
            connect(service, &LoginWebService::organizationLoginError, this, record);
            if (client == "lookup")
                service->lookupOrganization("Pendravale Demo");
            else
                service->loginToOrganization({"demo@example.com", "pw", "Pendravale Demo", QUuid::createUuid()});
        } else if (client == "authorize" || client == "notify") {
            auto *service = new ProtectedOperationsService(createNetworkAccessManager());
            running.reset(service);
            connect(service, &ProtectedOperationsService::authorizationFailed, this, record);
            connect(service, &ProtectedOperationsService::notificationFailed, this, record);
            const QByteArray block(16, '\x22');
            if (client == "authorize")
                service->authorize(block, {}, block, block, "Windows", "12", "Vaxon", "6.5.1", "Bluetooth", {});
            else
                service->notify(block, {}, block, block, "Windows", "12", "Vaxon", "6.5.1", "Bluetooth", {});
        } else if (client == "translator") {
            translation = LogTranslatorInterface::performTranslation(
                "\x01", "6.2.1",
                [&outcome](std::variant<Error, QByteArray> result) {
                    if (const auto *error = std::get_if<Error>(&result))
                        outcome = error->text() + " / " + error->detail();
                    else
                        outcome = QStringLiteral("translated %1 bytes").arg(std::get<QByteArray>(result).size());
                },
                [] { return new VaxonLogTranslatorInterface(createNetworkAccessManager()); });
        } else if (client == "dashboardLogger") {
            auto *logger = new DashboardLoggerWebService(store);
            running.reset(logger);
            connect(logger, &CloudLoggerInterface::uploadFailed, this, [&outcome] { outcome = "upload failed"; });
            connect(logger, &CloudLoggerInterface::uploadFinished, this, [&outcome] { outcome = "upload finished"; });
            logger->upload("a log block");
        } else {
            auto *upload = new ReportIssueWebService(store, createNetworkAccessManager());
            running.reset(upload);
            upload->setBaseUrl(server.baseUrl());
            connect(upload, &ReportIssueWebService::uploadFailed, this,
                    [&outcome](const Error &error) { outcome = error.text() + " / " + error.detail(); });
            connect(upload, &ReportIssueWebService::uploadFinished, this, [&outcome] { outcome = "sent"; });
            upload->upload();
        }
        // An answer stalled at a full read buffer would end only at its
        // no-data limit: with another failure, or after this wait.
        QTRY_VERIFY_WITH_TIMEOUT(!outcome.isEmpty(), 60000);
        QCOMPARE(outcome, failure);
        QVERIFY(logs.containsPrefix(spdlog::level::err, "Answer of 127.0.0.1 holds "));
        // The client took in more than its limit, so it was seen, and not
        // more than two reads past it.
        QVERIFY(intake.replies() > 0);
        const QString taken =
            QStringLiteral("took in %1 of %2 bytes sent").arg(intake.most()).arg(flood.sent->load());
        QVERIFY2(intake.most() > limit && intake.most() <= limit + TwoReads, qPrintable(taken));
        QVERIFY2(*flood.sent < Flood::BodySize, qPrintable(QString::number(*flood.sent)));
        qunsetenv(Settings::PopsServiceVariable);
        qunsetenv(VaxonLogTranslatorInterface::LogServiceVariable);
    }

    // An answer within its limit comes whole, whatever its form, with the
    // window thread held up as it comes; a byte more ends it as too large,
    // having taken in no more than the limit and two reads of Qt.
    void answerIsHeldToItsLimitWhateverItsForm_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("form"); // "close": no length; "length"; "deflate": compressed, no length
        QTest::addColumn<bool>("redirected"); // first a redirect within the origin
        QTest::addColumn<bool>("streamed");   // the client reads it piece by piece as it comes
        QTest::addColumn<qint64>("size");     // of the answer as the client reads it
        const qint64 limit = vaxon::web::DefaultAnswerLimit;
        for (const qint64 size : {limit, limit + 1}) {
            const char *which = size == limit ? "the limit" : "a byte more";
            const QByteArray get("GET");
            QTest::addRow("no length, %s", which) << get << "close" << false << false << size;
            QTest::addRow("deflate, %s decoded", which) << get << "deflate" << false << false << size;
            QTest::addRow("after a redirect, %s", which) << get << "close" << true << false << size;
            QTest::addRow("POST, %s", which) << QByteArray("POST") << "close" << false << false << size;
            QTest::addRow("streamed, %s", which) << get << "close" << false << true << size;
        }
        QTest::newRow("length of the limit") << QByteArray("GET") << "length" << false << false << limit;
    }
    void answerIsHeldToItsLimitWhateverItsForm()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, form);
        QFETCH(bool, redirected);
        QFETCH(bool, streamed);
        QFETCH(qint64, size);
        const qint64 limit = vaxon::web::DefaultAnswerLimit;
        const QByteArray body(size, 'x');
        ServiceThread server;
        QVERIFY(server.isListening());
        QObject *window = this;
        const auto answer = [window, form, body](const auto &) {
            ServiceAnswer answer;
            answer.rawAnswer = [window, form, body](QTcpSocket *socket) {
                QMetaObject::invokeMethod(window, [] { QThread::msleep(500); }, Qt::QueuedConnection);
                QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n";
                if (form == QLatin1String("length")) {
                    head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n";
                    socket->write(head + body);
                    return;
                }
                if (form == QLatin1String("deflate"))
                    head += "Content-Encoding: deflate\r\n";
                socket->write(head + "Connection: close\r\n\r\n");
                // A zlib stream: what qCompress() makes, after its own length.
                socket->write(form == QLatin1String("deflate") ? qCompress(body).mid(4) : body);
                socket->disconnectFromHost();
            };
            return answer;
        };
        server.run([method, answer](LocalWebServices &services) {
            services.addRoute(method, "/answer", answer);
            services.addRoute(method, "/moved", [](const auto &) { return redirectTo(307, "/answer"); });
        });
        QNetworkRequest request(QUrl(server.baseUrl() + (redirected ? "/moved" : "/answer")));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        QNetworkAccessManager manager;
        CapturedLogs logs;
        AnswerIntake intake;
        QByteArray taken;
        QNetworkReply::NetworkError error = QNetworkReply::NoError;
        bool tooLarge = false;
        int handled = 0;
        const auto handler = [&](QNetworkReply *reply) {
            ++handled;
            QCOMPARE(reply->url().path(), QStringLiteral("/answer"));
            error = reply->error();
            tooLarge = vaxon::web::answerTooLarge(reply);
            taken += reply->readAll();
        };
        std::shared_ptr<AsyncReply> stream;
        if (streamed) {
            stream = AsyncReplyFactory::getStreamed(
                request,
                [&taken](QNetworkReply *, const QByteArray &piece) {
                    taken += piece;
                    return true;
                },
                handler);
        } else {
            QNetworkReply *reply = method == "GET"
                ? vaxon::web::get(manager, request, vaxon::web::LookupLimits)
                : vaxon::web::post(manager, request, QByteArray("{}"), vaxon::web::LookupLimits);
            connect(reply, &QNetworkReply::finished, reply, [reply, handler] {
                handler(reply);
                reply->deleteLater();
            });
        }
        // An answer stalled at a full read buffer would end only at the
        // no-data limit, with another failure.
        QTRY_COMPARE_WITH_TIMEOUT(handled, 1, 60000);
        if (size <= limit) {
            QCOMPARE(error, QNetworkReply::NoError);
            QVERIFY(!tooLarge);
            QCOMPARE(taken, body);
            return;
        }
        QCOMPARE(error, QNetworkReply::OperationCanceledError);
        QVERIFY(tooLarge);
        QVERIFY(logs.containsPrefix(spdlog::level::err, "Answer of 127.0.0.1 holds "));
        QVERIFY2(intake.most() > limit && intake.most() <= limit + TwoReads,
                 qPrintable(QStringLiteral("took in %1 bytes").arg(intake.most())));
    }

    // Answers as the log shows them: their shape and sizes, whatever they quote.
    void answersInTheLogShowOnlyTheirShape_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("logged");
        QTest::newRow("empty") << QByteArray() << "empty";
        QTest::newRow("plain text") << QByteArray("No user dana@example.com") << "not JSON (24 bytes)";
        QTest::newRow("JSON text alone") << QByteArray("\"dana@example.com\"") << "not JSON (18 bytes)";
        QTest::newRow("kinds of values")
            << QByteArray(R"({"a":"dana@example.com","b":42,"c":true,"d":null,"e":[],"f":{}})")
            << "{a: text(16), b: number, c: bool, d: null, e: [], f: {}} (63 bytes)";
        QTest::newRow("names that are not identifiers")
            << QByteArray(R"({"dana@example.com":1,"two words":2,"9lives":3})")
            << "{name(6): number, name(16): number, name(9): number} (47 bytes)";
        QTest::newRow("deep nesting")
            << QByteArray(R"({"a":{"b":{"c":{"d":"x"},"l":[1,2]}}})")
            << "{a: {b: {c: {1 member}, l: [2 items]}}} (37 bytes)";
        QTest::newRow("array of one") << QByteArray(R"([["x"]])") << "[1 item: [1 item: text(1)]] (7 bytes)";
        QTest::newRow("many members")
            << QByteArray(R"({"m1":1,"m2":2,"m3":3,"m4":4,"m5":5,"m6":6,"m7":7,"m8":8,"m9":9,"m10":10})")
            << "{m1: number, m10: number, m2: number, m3: number, m4: number, m5: number, m6: number, m7: number, "
               "… 2 more} (73 bytes)";
    }
    void answersInTheLogShowOnlyTheirShape()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, logged);
        QCOMPARE(QString::fromStdString(vaxon::web::answerForLog(body)), logged);
    }

    void longAnswersShowABoundedShape()
    {
        QByteArray members;
        for (int i = 0; i < 200; ++i)
            members += QStringLiteral(R"("member%1":[{"deep":{"deeper":"dana@example.com"}}],)").arg(i, 3, 10, QLatin1Char('0')).toUtf8();
        QByteArray nested = "[" + QByteArray(100, '[') + QByteArray(100, ']') + "]";
        for (const QByteArray &body : {"{" + members + "\"end\":0}", nested,
                                       QByteArray(vaxon::web::DefaultAnswerLimit + 1, 'x')}) {
            const QString logged = QString::fromStdString(vaxon::web::answerForLog(body));
            QVERIFY2(logged.size() <= vaxon::web::LoggedShapeLimit + 32, qPrintable(logged));
            QVERIFY(logged.endsWith(QStringLiteral(" (%1 bytes)").arg(body.size())));
            QVERIFY(!logged.contains(QLatin1Char('@')));
        }
    }

    // A failed reply shows where it went without its query, never Qt's text.
    void failedRepliesShowNoQuery()
    {
        m_asked.addRoute("GET", "/refused", [](const auto &) { return ServiceAnswer{403, "{}"}; });
        Outcome outcome;
        std::string logged;
        auto reply = AsyncReplyFactory::get(QNetworkRequest(QUrl(m_asked.baseUrl() + "/refused?name=dana%40example.com")),
                                            [&](QNetworkReply *reply) {
                                                logged = vaxon::web::replyErrorForLog(reply);
                                                outcome.handler()(reply);
                                            });
        QTRY_COMPARE(outcome.handled, 1);
        QCOMPARE(QString::fromStdString(logged), "ContentAccessDenied (201), HTTP 403 [127.0.0.1/refused]");
        QCOMPARE(vaxon::web::lengthForLog("dana@example.com"), std::string("(16 chars)"));
    }

    // ------------------------------------------------------------ redirects

    void lookupFollowsRedirectsOnlyWithinItsOrigin_data()
    {
        QTest::addColumn<bool>("sameOrigin");
        QTest::addColumn<int>("status");
        QTest::newRow("302 within the origin") << true << 302;
        QTest::newRow("307 within the origin") << true << 307;
        QTest::newRow("302 to another port") << false << 302;
        QTest::newRow("307 to another port") << false << 307;
    }
    void lookupFollowsRedirectsOnlyWithinItsOrigin()
    {
        QFETCH(bool, sameOrigin);
        QFETCH(int, status);
        const QString target = (sameOrigin ? m_asked.baseUrl() : m_other.baseUrl()) + QStringLiteral("/answer");
        m_asked.addRoute("GET", "/moved", [status, target](const auto &) { return redirectTo(status, target); });
        const qsizetype otherBefore = m_other.requests().size();

        Outcome outcome;
        auto reply = AsyncReplyFactory::get(QNetworkRequest(QUrl(m_asked.baseUrl() + "/moved")), outcome.handler());
        QTRY_COMPARE(outcome.handled, 1);
        if (sameOrigin) {
            QCOMPARE(outcome.error, QNetworkReply::NoError);
            QCOMPARE(outcome.body, QByteArray("the answer"));
        } else {
            QVERIFY(outcome.error != QNetworkReply::NoError);
            QVERIFY(outcome.body.isEmpty());
        }
        QCOMPARE(m_other.requests().size(), otherBefore);
    }

    // A GET that carries nothing of the user's follows a redirect as Qt's
    // default policy does; a body, credentials or an unmarked request keep
    // the same origin.
    void publicGetFollowsRedirectsElsewhere_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<bool>("marked");
        QTest::addColumn<QByteArray>("credentials"); // a header, empty: none
        QTest::addColumn<int>("status");
        // "other": another port; "https": https on it; "from https": from an
        // https server to http on another port
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("followed");
        QTest::newRow("public GET, 302 to another port") << QByteArray("GET") << true << QByteArray() << 302 << "other" << true;
        QTest::newRow("public GET, 307 to another port") << QByteArray("GET") << true << QByteArray() << 307 << "other" << true;
        QTest::newRow("public GET, 301 from http to https") << QByteArray("GET") << true << QByteArray() << 301 << "https" << true;
        QTest::newRow("public GET, 302 from https to http") << QByteArray("GET") << true << QByteArray() << 302
                                                           << "from https" << false;
        QTest::newRow("unmarked GET, 302 to another port") << QByteArray("GET") << false << QByteArray() << 302 << "other" << false;
        QTest::newRow("public GET with authorization") << QByteArray("GET") << true << QByteArray("Authorization") << 302
                                                       << "other" << false;
        QTest::newRow("public GET with a cookie") << QByteArray("GET") << true << QByteArray("Cookie") << 302 << "other"
                                                  << false;
        QTest::newRow("public POST, 307 to another port") << QByteArray("POST") << true << QByteArray() << 307 << "other"
                                                          << false;
        QTest::newRow("public POST, 302 to another port") << QByteArray("POST") << true << QByteArray() << 302 << "other"
                                                          << false;
    }
    void publicGetFollowsRedirectsElsewhere()
    {
        QFETCH(QByteArray, method);
        QFETCH(bool, marked);
        QFETCH(QByteArray, credentials);
        QFETCH(int, status);
        QFETCH(QString, target);
        QFETCH(bool, followed);
        if (target == QLatin1String("from https") && !QSslSocket::supportsSsl())
            QSKIP("no TLS backend");
        // Where https is asked, a plain server notes the connection: the
        // client went there (its handshake then fails).
        QTcpServer tlsListener;
        QVERIFY(tlsListener.listen(QHostAddress::LocalHost, 0));
        QByteArray handshake;
        connect(&tlsListener, &QTcpServer::newConnection, this, [&] {
            QTcpSocket *socket = tlsListener.nextPendingConnection();
            connect(socket, &QTcpSocket::readyRead, socket, [&handshake, socket] {
                handshake += socket->readAll();
                socket->disconnectFromHost();
            });
        });
        const QString location = target == QLatin1String("https")
            ? QStringLiteral("https://127.0.0.1:%1/answer").arg(tlsListener.serverPort())
            : m_other.baseUrl() + QStringLiteral("/answer");
        m_asked.addRoute(method, "/moved-away", [status, location](const auto &) { return redirectTo(status, location); });
        m_other.addRoute("POST", "/answer", [](const auto &) { return ServiceAnswer{200, "the answer"}; });
        const qsizetype otherBefore = m_other.requests().size();

        TlsRedirector secure(location.toUtf8());
        QNetworkRequest request = target == QLatin1String("from https")
            ? secure.request()
            : QNetworkRequest(QUrl(m_asked.baseUrl() + "/moved-away"));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        if (marked)
            vaxon::web::markPublic(request);
        if (!credentials.isEmpty())
            request.setRawHeader(credentials, "secret");
        QNetworkAccessManager manager;
        QNetworkReply *reply = method == "GET"
            ? vaxon::web::get(manager, request, vaxon::web::LookupLimits)
            : vaxon::web::post(manager, request, QByteArray("{}"), vaxon::web::LookupLimits);
        QTRY_VERIFY(reply->isFinished());
        if (target == QLatin1String("https")) {
            QTRY_COMPARE(!handshake.isEmpty(), followed);
            if (followed)
                QCOMPARE(handshake.at(0), char(0x16)); // a TLS handshake record
            QVERIFY(reply->error() != QNetworkReply::NoError);
        } else if (target == QLatin1String("from https")) {
            QCOMPARE(secure.answered, 1);
            QCOMPARE(reply->error(), QNetworkReply::InsecureRedirectError);
            QCOMPARE(m_other.requests().size(), otherBefore);
        } else if (followed) {
            QCOMPARE(reply->error(), QNetworkReply::NoError);
            QCOMPARE(reply->readAll(), QByteArray("the answer"));
            QCOMPARE(m_other.requests().size(), otherBefore + 1);
        } else {
            QVERIFY(reply->error() != QNetworkReply::NoError);
            QCOMPARE(m_other.requests().size(), otherBefore); // nothing went elsewhere
        }
        reply->deleteLater();
    }

    void supportRequestIsNeverPostedToAnotherHost()
    {
        LocalWebServices asked;
        QVERIFY(asked.start() != 0);
        const QString elsewhere = m_other.baseUrl() + QString::fromLatin1(SupportService::RequestsPath);
        asked.addRoute("POST", SupportService::RequestsPath,
                       [elsewhere](const auto &) { return redirectTo(307, elsewhere); });
        ReportIssueWebService upload(std::make_shared<TestAccountStore>(asked.baseUrl()), createNetworkAccessManager());
        upload.setBaseUrl(asked.baseUrl());
        upload.setDescription("It blinks red");
        upload.setEmail("user@example.com");
        QSignalSpy failed(&upload, &ReportIssueWebService::uploadFailed);
        QSignalSpy finished(&upload, &ReportIssueWebService::uploadFinished);
        const qsizetype otherBefore = m_other.requests().size();
        upload.upload();
        QTRY_COMPARE(failed.size(), 1);
        QCOMPARE(finished.size(), 0);
        QCOMPARE(asked.requestsTo(SupportService::RequestsPath).size(), 1);
        QCOMPARE(m_other.requests().size(), otherBefore); // the report went nowhere else
    }

    // ------------------------------------------------------------ deadline

    void tricklingAnswerEndsAtTheDeadline_data()
    {
        QTest::addColumn<bool>("post");
        QTest::newRow("look-up") << false;
        QTest::newRow("post") << true;
    }
    void tricklingAnswerEndsAtTheDeadline()
    {
        QFETCH(bool, post);
        Trickle trickle;
        m_asked.addRoute("GET", "/slow", [trickle](const auto &) { return trickle.answer(); });
        m_asked.addRoute("POST", "/slow", [trickle](const auto &) { return trickle.answer(); });
        QNetworkRequest request(QUrl(m_asked.baseUrl() + "/slow"));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        // Silence would end it after 30 s; a byte comes every 100 ms.
        const vaxon::web::RequestLimits limits{30s, 1s};
        CapturedLogs logs;

        Outcome outcome;
        std::shared_ptr<AsyncReply> lookup;
        QPointer<QNetworkReply> posted;
        if (post) {
            posted = vaxon::web::post(*createNetworkAccessManager(), request, QByteArray("{}"), limits);
            connect(posted, &QNetworkReply::finished, this, [&outcome, reply = posted] { outcome.handler()(reply); });
        } else {
            vaxon::web::applyRequestPolicy(request, limits);
            lookup = AsyncReplyFactory::get(request, outcome.handler());
        }
        QTRY_VERIFY(*trickle.sent > 0);
        // Far beyond the deadline; the whole answer would take 10000 s.
        QTRY_COMPARE_WITH_TIMEOUT(outcome.handled, 1, 60000);
        QCOMPARE(outcome.error, QNetworkReply::OperationCanceledError);
        QVERIFY(*trickle.sent < Trickle::BodySize);
        QVERIFY(logs.containsPrefix(spdlog::level::warn, "Request to 127.0.0.1 not finished after 1000 ms"));
        if (posted)
            posted->deleteLater();
    }

    // ------------------------------------------------------------ no data

    // A 5 MiB attachment over a 256 kbit/s uplink (32 KiB/s): the answer
    // comes only once the whole body is in, 160 s later, and bytes sent
    // keep the 60 s no-data limit from ending it. An upload on which nothing
    // moves either way still ends at the limit, not before. The limit's clock
    // is the test's: a second passes for every 32 KiB the server reads.
    // The loopback's send buffer takes up to the kernel's largest send
    // buffer at once, which no slow link does: the body is that much larger,
    // so that 5 MiB of it go at the link's pace whatever the buffer grew to.
    void noDataLimitCountsBytesSent_data()
    {
        QTest::addColumn<bool>("reading"); // whether the server reads on
        QTest::newRow("5 MiB at 32 KiB/s") << true;
        QTest::newRow("nothing moves") << false;
    }
    void noDataLimitCountsBytesSent()
    {
        QFETCH(bool, reading);
        constexpr qint64 perSecond = 32 * 1024;
        const qint64 size = 5 * 1024 * 1024 + largestSendBuffer() + 2 * PacedReceiver::BufferSize;
        PacedReceiver server;
        QVERIFY(server.isListening());
        QNetworkAccessManager manager;
        QNetworkRequest request{QUrl(server.url())};
        // Qt holds back upload reports that come within 100 ms of the last
        // one; this loop can read many seconds of the link's pace within
        // that, so every report is asked for.
        request.setAttribute(QNetworkRequest::EmitAllUploadProgressSignalsAttribute, true);
        auto *multipart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
        QHttpPart attachment;
        attachment.setHeader(QNetworkRequest::ContentDispositionHeader,
                             QByteArrayLiteral("form-data; name=\"file\"; filename=\"logs.zip\""));
        attachment.setBody(QByteArray(size, 'a'));
        multipart->append(attachment);
        QNetworkReply *reply = vaxon::web::post(manager, request, multipart, vaxon::web::TransferLimits);
        multipart->setParent(reply);
        const auto cleanup = qScopeGuard([reply] { reply->deleteLater(); });
        auto *watch = reply->findChild<vaxon::web::NoDataWatch *>(QString::fromLatin1(vaxon::web::NoDataTimerName));
        QVERIFY2(watch, "the reply has no no-data timer");
        qint64 now = 0;
        watch->setClock([&now] { return now; });
        const auto fire = [watch] { QMetaObject::invokeMethod(watch, "timeout", Qt::DirectConnection); };
        QVERIFY(waitFor([&] { return server.canRead(1); }));

        if (!reading) {
            // No event is looked at in between: the watch sees nothing move.
            now = 59999;
            fire();
            QVERIFY(!reply->isFinished());
            now = 60000;
            fire();
            QVERIFY(reply->isFinished());
            QCOMPARE(reply->error(), QNetworkReply::OperationCanceledError);
            return;
        }
        // Qt reports upload progress at most every 100 ms, and the loopback's
        // large buffers let the client write far ahead of what the server
        // reads: the test's clock, faster than any link, waits for the
        // client's next report once it has not had one for 30 s (on a real
        // 32 KiB/s link reports come several times a second).
        // Once the client has handed the whole body to the kernel it has
        // nothing more to report: the rest drains from the loopback's
        // buffers, which a slow link would not have held, so the watch is
        // not asked then. What counts is how long the client went on sending.
        qint64 reportedAt = 0;
        qint64 allSentAt = -1;
        connect(reply, &QNetworkReply::uploadProgress, this, [&now, &reportedAt, &allSentAt](qint64 sent, qint64 total) {
            reportedAt = now;
            if (total > 0 && sent == total && allSentAt < 0)
                allSentAt = now;
        });
        const qint64 limit = std::chrono::milliseconds(vaxon::web::TransferLimits.noData).count();
        while (!reply->isFinished() && !server.hasWholeBody()) {
            QVERIFY2(waitFor([&] { return server.canRead(perSecond) || reply->isFinished(); }),
                     qPrintable(QStringLiteral("stalled after %1 bytes").arg(server.received())));
            if (reply->isFinished())
                break;
            server.read(perSecond);
            if (allSentAt >= 0)
                continue;
            if (now - reportedAt < 30000)
                now += 1000;
            fire();
        }
        QVERIFY(waitFor([&] { return reply->isFinished(); }));
        QVERIFY2(reply->error() == QNetworkReply::NoError, qPrintable(reply->errorString()));
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 201);
        QVERIFY(server.received() > size);
        // The client sent for longer than the limit, with no answer byte.
        QVERIFY2(allSentAt > limit, qPrintable(QStringLiteral("%1 ms").arg(allSentAt)));
    }

    // Once the whole body is handed over, nothing is seen to move while the
    // socket's buffers drain: the wait for the answer is the deadline's. The
    // answer's own silence, and a request without a deadline, still end at
    // the no-data limit. A small body goes over at once here.
    void answerWaitAfterTheBody_data()
    {
        QTest::addColumn<QString>("answer");  // what the server sends after reading the body
        QTest::addColumn<int>("deadlineMs");  // 0: the request has no deadline
        QTest::addColumn<QString>("logged"); // the warning that ended the request
        QTest::newRow("no answer") << "none" << 3000 << "Request to 127.0.0.1 not finished after 3000 ms";
        QTest::newRow("no answer, no deadline")
            << "none" << 0 << "Request to 127.0.0.1 moved no data either way for 300 ms";
        QTest::newRow("answer stops after its head")
            << "head" << 30000 << "Request to 127.0.0.1 moved no data either way for 300 ms";
    }
    void answerWaitAfterTheBody()
    {
        QFETCH(QString, answer);
        QFETCH(int, deadlineMs);
        QFETCH(QString, logged);
        static int row = 0;
        const QString path = QStringLiteral("/wait/%1").arg(++row);
        if (answer == QLatin1String("none")) {
            m_asked.injectFault({ServiceFault::Silence, path, 0, 0, 1, {}});
        } else {
            m_asked.addRoute("POST", path, [](const auto &) {
                ServiceAnswer head;
                head.rawAnswer = [](QTcpSocket *socket) {
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 100\r\n\r\n{");
                };
                return head;
            });
        }
        QNetworkAccessManager manager;
        QNetworkRequest request(QUrl(m_asked.baseUrl() + path));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        CapturedLogs logs;
        QNetworkReply *reply = vaxon::web::post(manager, request, QByteArray(1000, 'b'),
                                                {300ms, std::chrono::milliseconds(deadlineMs)});
        const auto cleanup = qScopeGuard([reply] { reply->deleteLater(); });
        QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), 60000);
        QCOMPARE(reply->error(), QNetworkReply::OperationCanceledError);
        QStringList ended;
        for (const std::string &text : logs.texts()) {
            if (text.rfind("Request to ", 0) == 0)
                ended << QString::fromStdString(text);
        }
        QVERIFY2(logs.containsPrefix(spdlog::level::warn, logged.toStdString()),
                 qPrintable(QStringLiteral("expected: %1\n   logged: %2").arg(logged, ended.join(QLatin1String("; ")))));
    }

private:
    LocalWebServices m_asked;
    LocalWebServices m_other;
    std::unique_ptr<SupportService> m_support;
};

QTEST_MAIN(TestWebRequest)
#include "tst_webrequest.moc"
