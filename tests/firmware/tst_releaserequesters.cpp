// The release service client against the local release service: images with
// their cache and their checks, metadata, bundle chains, and the faults of
// the service.
#include "firmwaretest.h"

#include "components/firmwarecache.h"
#include "services/localwebservices.h"
#include "services/releaseservice.h"
#include "settings.h"
#include "webservice/imagedownloadfile.h"
#include "webservice/releaserequesters.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QProcess>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTcpSocket>

#include <csignal>
#include <optional>
#include <sys/resource.h>
#include <zlib.h>

using vaxon::sim::LocalWebServices;
using vaxon::sim::ReleaseService;
using VaxonError = VaxonErrorCodes::VaxonError;

namespace {

// Collects the one callback of an operation.
template<typename R>
class Answer
{
public:
    // The callback captures this, so the Answer must outlive every call of it. Each call counts
    // and keeps the latest result.
    std::function<void(std::variant<Error, R>)> callback()
    {
        return [this](std::variant<Error, R> result) {
            ++calls;
            this->result = std::move(result);
        };
    }
    // Whether exactly one callback came within the (generous) limit.
    bool wait()
    {
        // qWait runs the event loop in 10 ms steps, so network replies and timers are handled
        // while waiting. The loop stops at the first callback, so a second one that comes later is
        // not seen.
        QDeadlineTimer deadline(30000);
        while (calls == 0 && !deadline.hasExpired())
            QTest::qWait(10);
        // False on a timeout and also when two calls came before the loop looked again.
        return calls == 1;
    }
    // Null both before any result and when the result holds the other alternative. The same holds
    // for value().
    const Error *error() const { return result ? std::get_if<Error>(&*result) : nullptr; }
    const R *value() const { return result ? std::get_if<R>(&*result) : nullptr; }

    int calls = 0;
    std::optional<std::variant<Error, R>> result;
};

// Lowercase hex of 32 characters. Tests use it to compare large images with short failure messages
// and as the name of a blob.
QByteArray md5Hex(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex();
}

// Deterministic bytes, byte i being seed + 7i + i/256, cut to a char. With seed 'z' (122), byte
// 100 is 122 + 700 = 822, which is 54 mod 256. Byte 256 is seed + 1792 + 1, which is seed + 1 mod
// 256, so each 256-byte block is shifted from the one before.
QByteArray filler(int size, char seed)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char(seed + i * 7 + (i >> 8));
    return bytes;
}

// Builds a compact manifest: bundle version 6.2.0, requiring bundle 6.1.0. Its component list has
// an optional application component, with package_md5 and a binary artifact holding appVersion and
// binaryMd5, and always a bootloader at 2.2.0. withComponents false leaves out the components key
// entirely. Rows pass the package hash padded with spaces to check that the client takes it all
// the same.
QByteArray manifestJson(const QString &appVersion, const QString &packageMd5, const QString &binaryMd5,
                        bool withApplication = true, bool withComponents = true)
{
    QJsonObject manifest{{QStringLiteral("version"), QStringLiteral("6.2.0")},
                         {QStringLiteral("requirements"), QJsonObject{{QStringLiteral("bundle_version"), QStringLiteral("6.1.0")}}}};
    QJsonArray components;
    if (withApplication)
        components.append(QJsonObject{
            {QStringLiteral("type"), QStringLiteral("application")},
            {QStringLiteral("package_md5"), packageMd5},
            {QStringLiteral("artifacts"),
             QJsonArray{QJsonObject{{QStringLiteral("id"), QStringLiteral("binary")},
                                    {QStringLiteral("version"), appVersion},
                                    {QStringLiteral("md5"), binaryMd5}}}}});
    components.append(QJsonObject{{QStringLiteral("type"), QStringLiteral("bootloader")},
                                  {QStringLiteral("artifacts"),
                                   QJsonArray{QJsonObject{{QStringLiteral("id"), QStringLiteral("binary")},
                                                          {QStringLiteral("version"), QStringLiteral("2.2.0")}}}}});
    if (withComponents)
        manifest.insert(QStringLiteral("components"), components);
    return QJsonDocument(manifest).toJson(QJsonDocument::Compact);
}

// A finished answer as the network stack hands it over: status, headers and
// no error, whatever its body held.
class EndedReply : public QNetworkReply
{
public:
    // The reply is marked finished and opened, and readData gives nothing, so a reader sees only
    // the status and the headers. abort and readData have to be overridden because QNetworkReply
    // and QIODevice leave them pure virtual.
    EndedReply(int status, const QList<QPair<QByteArray, QByteArray>> &headers)
    {
        setAttribute(QNetworkRequest::HttpStatusCodeAttribute, status);
        for (const auto &[name, value] : headers)
            setRawHeader(name, value);
        open(QIODevice::ReadOnly);
        setFinished(true);
    }
    void abort() override {}

protected:
    qint64 readData(char *, qint64) override { return -1; }
};

// A stand-in HTTP proxy that notes the first line of every request and
// closes the connection: a test sees where the client wanted to go while no
// byte leaves the host.
class RecordingProxy : public QTcpServer
{
public:
    // With an HTTP application proxy, an https request begins with a CONNECT line naming the host
    // and port. The proxy keeps that line and drops the connection, so every request ends in a
    // network error.
    RecordingProxy()
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    // Waits until a whole line has arrived; a readyRead may bring only part of it.
                    if (!socket->canReadLine())
                        return;
                    firstLines << QString::fromLatin1(socket->readLine().trimmed());
                    socket->disconnectFromHost();
                });
            }
        });
    }
    QStringList firstLines;
};

// An HTTP server written by hand, for framings the local services never
// use: it answers every request with the given head and the first `sent`
// bytes of the body (all of them when negative), then closes the connection,
// as a server that dies half-way does.
class HandMadeServer : public QTcpServer
{
public:
    // A negative sent means the whole body. The request buffer is shared by all connections, while
    // the "answered" property on each socket keeps that socket from being answered twice.
    HandMadeServer(QByteArray head, QByteArray body, qint64 sent = -1)
        : m_head(std::move(head))
        , m_body(std::move(body))
        , m_sent(sent < 0 ? m_body.size() : sent)
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    m_request += socket->readAll();
                    // Answers only once the end of a request head ("\r\n\r\n") has arrived, so the
                    // reply never starts while the client is still sending.
                    if (!m_request.contains("\r\n\r\n") || socket->property("answered").toBool())
                        return;
                    socket->setProperty("answered", true);
                    socket->write(m_head);
                    socket->write(m_body.left(m_sent));
                    socket->disconnectFromHost(); // after what was written has gone
                });
            }
        });
        // Port 0 lets the system pick a free port; baseUrl reads it back, and isListening tells
        // the tests whether this worked.
        listen(QHostAddress::LocalHost, 0);
    }
    QByteArray baseUrl() const { return "http://127.0.0.1:" + QByteArray::number(serverPort()); }
    // What the client sent (of every request, one after the other).
    const QByteArray &received() const { return m_request; }

private:
    QByteArray m_head;
    QByteArray m_body;
    qint64 m_sent;
    QByteArray m_request;
};

// The bytes compressed as a gzip stream.
QByteArray gzipped(const QByteArray &bytes)
{
    // A windowBits of 16 + MAX_WBITS asks zlib for a gzip header and trailer instead of the zlib
    // wrapper. Returns empty when setup fails.
    z_stream z{};
    if (deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    // deflateBound gives room for the whole stream, so one deflate call with Z_FINISH can finish
    // it; anything other than Z_STREAM_END gives an empty result.
    QByteArray out(int(deflateBound(&z, uLong(bytes.size()))), '\0');
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(bytes.data()));
    z.avail_in = uInt(bytes.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = uInt(out.size());
    const bool done = deflate(&z, Z_FINISH) == Z_STREAM_END;
    // Trimmed to the bytes actually written.
    out.resize(qsizetype(z.total_out));
    deflateEnd(&z);
    return done ? out : QByteArray();
}

// The bytes as the gzip tool writes them (one member); empty when it fails.
QByteArray gzipTool(const QByteArray &bytes)
{
    QProcess gzip;
    // -c writes the compressed stream to standard output, which is read back once gzip has ended
    // with code 0; each wait gives up after 30 s.
    gzip.start(QStringLiteral("gzip"), {QStringLiteral("-c")});
    if (!gzip.waitForStarted(30000))
        return {};
    gzip.write(bytes);
    gzip.closeWriteChannel();
    if (!gzip.waitForFinished(30000) || gzip.exitStatus() != QProcess::NormalExit || gzip.exitCode() != 0)
        return {};
    return gzip.readAllStandardOutput();
}

// The body in HTTP chunks of at most 64 KiB, with the last chunk.
QByteArray chunked(const QByteArray &body)
{
    // Each chunk is its size in lowercase hex, CRLF, the bytes and CRLF. A 300000-byte body gives
    // four chunks of 10000 hex (65536) and a last one of 93e0 (37856), then the zero-size last
    // chunk.
    QByteArray out;
    for (qsizetype at = 0; at < body.size(); at += 65536) {
        const QByteArray piece = body.mid(at, 65536);
        out += QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n";
    }
    return out + "0\r\n\r\n";
}

// Files the process may write grow no further than `bytes` while it lives,
// as on a full disk: a write past it fails (EFBIG) instead of raising SIGXFSZ.
class FileSizeLimit
{
public:
    // Only the soft limit changes. setrlimit fails when it would pass the hard limit, and isSet
    // then reports false. SIGXFSZ is ignored first, so an oversized write returns an error instead
    // of ending the process.
    explicit FileSizeLimit(rlim_t bytes)
    {
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_before);
        rlimit limited = m_before;
        limited.rlim_cur = bytes;
        m_set = setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
    // Puts back the limits read at construction.
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &m_before); }
    bool isSet() const { return m_set; }

private:
    rlimit m_before{};
    bool m_set = false;
};

} // namespace

class TestReleaseRequesters : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void secondImageRequestIsAnsweredFromTheCache();
    void imageDownloadLeavesNoPartialFile();
    void imagePayloadForms_data();
    void imagePayloadForms();
    void releaseSearchAnswers_data();
    void releaseSearchAnswers();
    void metadataErrorsAndCache();
    void textsAreEncodedPieceByPiece();
    void destroyedClientCallsNothing();
    void unansweredRequestEndsWithTheClient();
    void failingCacheStillHandsTheImageOn();
    void flippedCachedByteForcesANewDownload();

    void bundleChain_data();
    void bundleChain();
    void bundleCancelledOrDroppedCallsNothing();

    void imageFaults_data();
    void imageFaults();
    void silenceEndsAfterTheTransferLimit();
    void slowDownloadThatKeepsDeliveringGoesOn();
    void answerShortOfItsLengthIsNotWhole_data();
    void answerShortOfItsLengthIsNotWhole();
    void cutTransfersAreNeverTaken_data();
    void cutTransfersAreNeverTaken();

    void compressedImageIsTakenWholeAndACutOneRefused_data();
    void compressedImageIsTakenWholeAndACutOneRefused();
    void imageMovedToAnotherHostIsFollowed_data();
    void imageMovedToAnotherHostIsFollowed();
    void imageWithoutALengthIsTakenOnlyWhenItsEndIsKnown_data();
    void imageWithoutALengthIsTakenOnlyWhenItsEndIsKnown();
    void answerPastItsLimitEndsInAClearError_data();
    void answerPastItsLimitEndsInAClearError();
    void refusedWriteIsAStorageFailure_data();
    void refusedWriteIsAStorageFailure();
    void partialFilesOfEarlierRunsGoAtStart();
    void cutBlobDownloadResumesAfterARestart();
    void blobPartThatCannotBeContinued_data();
    void blobPartThatCannotBeContinued();

    void unusableCacheFileIsSetAside_data();
    void unusableCacheFileIsSetAside();
    void unreadableReleaseRecordGoesToTheService_data();
    void unreadableReleaseRecordGoesToTheService();
    void everyRequestUsesTheSettingsAddress_data();
    void everyRequestUsesTheSettingsAddress();

private:
    QString url(const QString &path) const { return m_server->baseUrl() + path; }
    QString cacheFolder() const { return m_folder->path(); }
    QString cacheFile() const { return QDir(cacheFolder()).filePath(QStringLiteral("firmware_cache.db")); }
    // The number of requests the local server has recorded for that path so far.
    int requestsTo(const QString &path) const { return int(m_server->requestsTo(path).size()); }
    // Lists folders too, so a folder left where a partial file belongs shows up as an extra entry.
    QStringList folderFiles() const { return QDir(cacheFolder()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot); }

    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<LocalWebServices> m_server;
    std::unique_ptr<ReleaseService> m_service;
    std::unique_ptr<ReleaseRequestersImpl> m_client;
};

// A fresh folder, service and client for each test. The address variable is set before each
// request, and tests that change it between requests show that the client reads it again for every
// request. The transfer timeout is static and is put back here because some tests shorten it.
void TestReleaseRequesters::init()
{
    m_folder = std::make_unique<QTemporaryDir>();
    m_server = std::make_unique<LocalWebServices>();
    QVERIFY(m_server->start());
    m_service = std::make_unique<ReleaseService>(*m_server);
    qputenv(Settings::ReleaseServiceVariable, m_server->baseUrl().toUtf8());
    ReleaseRequestersImpl::setTransferTimeout(ReleaseRequestersImpl::DefaultTransferTimeoutMs);
    m_client = std::make_unique<ReleaseRequestersImpl>(nullptr, cacheFolder());
}

void TestReleaseRequesters::cleanup()
{
    // The client goes first, so no request of it outlives the server. The folder goes last, since
    // the cache file lives in it. The variable and the timeout are process-wide and are reset for
    // the next test.
    m_client.reset();
    m_service.reset();
    m_server.reset();
    m_folder.reset();
    qunsetenv(Settings::ReleaseServiceVariable);
    ReleaseRequestersImpl::setTransferTimeout(ReleaseRequestersImpl::DefaultTransferTimeoutMs);
}

// {17, 41} is {type, id}: the request's query carries firmware=41 and dataType=17.
void TestReleaseRequesters::secondImageRequestIsAnsweredFromTheCache()
{
    const QByteArray bytes = filler(200000, 'f');
    m_service->addReleaseImage(41, 17, bytes, ReleaseService::BodyForm::Base64Json);
    Answer<FirmwareImage> first;
    m_client->requestFirmware({17, 41}, first.callback());
    QVERIFY(first.wait());
    QVERIFY(first.value());
    QCOMPARE(first.value()->data, bytes);

    Answer<FirmwareImage> second;
    m_client->requestFirmware({17, 41}, second.callback());
    // A cached image is still handed over later from the event loop, never inside the request
    // call.
    QCOMPARE(second.calls, 0); // after the call has returned
    QVERIFY(second.wait());
    QCOMPARE(second.value()->data, bytes);
    QCOMPARE(second.value()->position, 0);
    // Only the first request reached the service; the second came from the cache.
    QCOMPARE(requestsTo(QString::fromLatin1(ReleaseService::FirmwareImagePath)), 1);
    const auto request = m_server->requestsTo(QString::fromLatin1(ReleaseService::FirmwareImagePath)).first();
    QCOMPARE(request.header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
    QCOMPARE(request.query.toString(), QStringLiteral("firmware=41&dataType=17"));
}

void TestReleaseRequesters::imageDownloadLeavesNoPartialFile()
{
    // 3 MiB and 5 bytes, large enough to go through a partial file on disk. Both requests run at
    // once: one by hash, one by release.
    const QByteArray bytes = filler(3 * 1024 * 1024 + 5, 'p');
    const QString hash = m_service->addBlob(23, bytes);
    m_service->addReleaseImage(42, 23, bytes);
    Answer<FirmwareImage> byHash;
    Answer<FirmwareImage> byId;
    m_client->requestBinaryBlob(hash, 23, byHash.callback());
    m_client->requestFirmware({23, 42}, byId.callback());
    QVERIFY(byHash.wait());
    QVERIFY(byId.wait());
    QCOMPARE(byHash.value()->data, bytes);
    QCOMPARE(byId.value()->data, bytes);
    // Only the cache's file stays: partial files go once complete.
    QCOMPARE(QDir(cacheFolder()).entryList(QDir::Files), QStringList{QStringLiteral("firmware_cache.db")});
    // Copies of a mapped image share it and outlive the request.
    FirmwareImage copy = *byId.value();
    // Dropping the request's own copy leaves the local copy valid.
    byId.result.reset();
    QCOMPARE(md5Hex(copy.data), md5Hex(bytes));
}

void TestReleaseRequesters::imagePayloadForms_data()
{
    // image empty means the body must be refused; detail is then a piece of text expected in both
    // the exception and the error's detail.
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("image"); // empty: refused
    QTest::addColumn<QString>("detail");
    QTest::newRow("raw") << QByteArray("\x7f" "ELF raw") << QByteArray("\x7f" "ELF raw") << QString();
    QTest::newRow("base64 object") << QByteArray(R"({"data":"aW1hZ2U="})") << QByteArray("image") << QString();
    // The stray '*' is skipped by the Base64 decoding instead of refusing the body.
    QTest::newRow("base64 with junk skipped") << QByteArray(R"({"data":"aW1h*Z2U="})") << QByteArray("image")
                                              << QString();
    QTest::newRow("empty data") << QByteArray(R"({"data":""})") << QByteArray() << "Received empty data";
    QTest::newRow("empty body") << QByteArray() << QByteArray() << "Received empty data";
    QTest::newRow("no data") << QByteArray(R"({"other":1})") << QByteArray() << "Malformed firmware image response";
    QTest::newRow("data not a string") << QByteArray(R"({"data":5})") << QByteArray()
                                       << "Malformed firmware image response";
    // Only a body that begins with "{" is read as JSON.
    QTest::newRow("array is raw") << QByteArray("[1,2]") << QByteArray("[1,2]") << QString();
    QTest::newRow("brace but not JSON") << QByteArray("{<html>") << QByteArray() << "json";
    // The answer is read a piece at a time: still all of it, and as JSON.
    QTest::newRow("escaped slash") << QByteArray(R"({"data":"\/w=="})") << QByteArray("\xff") << QString();
    QTest::newRow("other members around data")
        << QByteArray(R"({ "id" : -5, "meta": {"a":[1,2.5e3,null,true,"x\"y"]}, "data" : "aW1hZ2U=" , "z":{} } )")
        << QByteArray("image") << QString();
    // Only a data member at the top level counts, and only when it is there exactly once, as the
    // two-member row shows.
    QTest::newRow("data only nested") << QByteArray(R"({"x":{"data":"aW1hZ2U="}})") << QByteArray()
                                      << "Malformed firmware image response";
    QTest::newRow("two data members") << QByteArray(R"({"data":"aW1hZ2U=","data":"b3RoZXI="})") << QByteArray()
                                      << "Malformed firmware image response";
    QTest::newRow("cut in the data") << QByteArray(R"({"data":"aW1hZ2U=)") << QByteArray() << "json";
    QTest::newRow("junk after the object") << QByteArray(R"({"data":"aW1hZ2U="} x)") << QByteArray() << "json";
    QTest::newRow("bad number elsewhere") << QByteArray(R"({"n":01,"data":"aW1hZ2U="})") << QByteArray() << "json";
}

void TestReleaseRequesters::imagePayloadForms()
{
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, image);
    QFETCH(QString, detail);
    // The same reading in memory and on the streamed path.
    try {
        // The in-memory decoder throws on a refused body; the same body is then served and must be
        // refused again on the download path, with the same detail.
        QCOMPARE(ReleaseRequestersImpl::decodeImagePayload(body), image);
    } catch (const std::exception &exception) {
        QVERIFY(image.isEmpty());
        QVERIFY2(QString::fromUtf8(exception.what()).contains(detail), exception.what());
    }
    m_service->addReleaseImage(5, 17, body);
    Answer<FirmwareImage> answer;
    m_client->requestFirmware({17, 5}, answer.callback());
    QVERIFY(answer.wait());
    if (!image.isEmpty()) {
        QCOMPARE(answer.value()->data, image);
        return;
    }
    QVERIFY(answer.error());
    // Every refused payload gives a general error with the same text; only the detail differs. A
    // refused image is not cached.
    QCOMPARE(answer.error()->errorCode(), VaxonError::GeneralError);
    QCOMPARE(answer.error()->text(), QStringLiteral("Malformed response from server"));
    QVERIFY2(answer.error()->detail().contains(detail), qPrintable(answer.error()->detail()));
    QVERIFY(!m_client->cache()->queryFirmwareImage(5, 17));
}

void TestReleaseRequesters::releaseSearchAnswers_data()
{
    QTest::addColumn<QByteArray>("body");
    // 0 means the search finds no release; -1 means parsing throws.
    QTest::addColumn<int>("id"); // 0: no release, -1: throws
    QTest::addColumn<QByteArray>("version");
    QTest::addColumn<bool>("warned");
    // The highest id, 9, appears twice; the first of these (6.2.0) wins, and the warning counts
    // every release in the array, three.
    QTest::newRow("equal ids keep the first")
        << QByteArray(R"({"_embedded":{"releases":[{"id":4,"version":"6.1.0"},{"id":9,"version":"6.2.0"},{"id":9,"version":"6.3.0"}]}})")
        << 9 << QByteArray("6.2.0") << true;
    QTest::newRow("single object") << QByteArray(R"({"id":3,"version":"6.0.0"})") << 3 << QByteArray("6.0.0") << false;
    // Releases whose id is a string, and entries that are not objects, are skipped, which leaves
    // none.
    QTest::newRow("text ids are skipped")
        << QByteArray(R"({"_embedded":{"releases":[{"id":"4","version":"6.1.0"},7]}})") << 0 << QByteArray() << false;
    QTest::newRow("no releases array") << QByteArray(R"({"_embedded":{}})") << -1 << QByteArray() << false;
    QTest::newRow("not an object") << QByteArray("[]") << -1 << QByteArray() << false;
}

void TestReleaseRequesters::releaseSearchAnswers()
{
    QFETCH(QByteArray, body);
    QFETCH(int, id);
    // Captures the log while it lives, so the warning check covers only this parse.
    FirmwareLogs logs;
    try {
        const auto meta = ReleaseRequestersImpl::parseNewestFirmwareMetaFromReleaseSearchResponse(body);
        QVERIFY(id >= 0);
        QCOMPARE(meta ? meta->id() : 0, id);
        if (meta)
            QTEST(meta->version().rawText, "version");
    } catch (const std::exception &exception) {
        QCOMPARE(id, -1);
        QCOMPARE(QString::fromUtf8(exception.what()), QStringLiteral("Received invalid JSON"));
    }
    QFETCH(bool, warned);
    QCOMPARE(logs.contains(spdlog::level::warn, "Multiple releases matched a version lookup (count=3); selecting release id 9"),
             warned);
}

void TestReleaseRequesters::metadataErrorsAndCache()
{
    // Two file types, 17 and 15, for the same version and model share one search. The cache key
    // holds model and version, not the file type, like the '2:6.4.0' row another test writes.
    m_service->publish({11, QStringLiteral("6.2.0"), QStringLiteral("2"), QStringLiteral("n"), QStringLiteral("6.0.0"), 3});
    // Two file types, one request and one cache entry.
    Answer<FirmwareMeta> a;
    Answer<FirmwareMeta> b;
    m_client->requestFirmwareMeta(vaxon::SemanticVersion("6.2.0"), QStringLiteral("2"), a.callback(), 17);
    QVERIFY(a.wait());
    m_client->requestFirmwareMeta(vaxon::SemanticVersion("6.2.0"), QStringLiteral("2"), b.callback(), 15);
    QVERIFY(b.wait());
    QCOMPARE(a.value()->id(), 11);
    QVERIFY(*b.value() == *a.value());
    QCOMPARE(requestsTo(QString::fromLatin1(ReleaseService::SearchPath)), 1);

    Answer<FirmwareMeta> none;
    m_client->requestFirmwareMeta(vaxon::SemanticVersion("9.9.9"), QStringLiteral("2"), none.callback(), 17);
    QVERIFY(none.wait());
    QCOMPARE(none.error()->text(), QStringLiteral("FW version not found"));

    // An injected 500 on the search becomes a network error, not a not-found error.
    m_server->injectFault({vaxon::sim::ServiceFault::Error, QString::fromLatin1(ReleaseService::SearchPath), 500, 0, -1, {}});
    Answer<FirmwareMeta> failed;
    m_client->requestFirmwareMeta(vaxon::SemanticVersion("6.3.0"), QStringLiteral("2"), failed.callback(), 17);
    QVERIFY(failed.wait());
    QCOMPARE(failed.error()->errorCode(), VaxonError::NetworkError);
    QCOMPARE(failed.error()->text(), QStringLiteral("Network or server error occurred"));
}

void TestReleaseRequesters::textsAreEncodedPieceByPiece()
{
    // The channel and model texts hold '+', '&' and a space, and the blob's name holds '/' and
    // '+'. All of them must be percent-encoded inside their path segment; the '+' between channel
    // and model stays literal. For example, "a/b+c" must appear as a%2Fb%2Bc.
    m_service->publish({21, QStringLiteral("6.2.0"), QStringLiteral("Model&x=1"), QString(), QString(), 0,
                        QStringLiteral("Early access+1"), 17});
    m_service->addBlob(23, QByteArray("blob"), ReleaseService::BodyForm::Raw, QStringLiteral("a/b+c"));
    Answer<FirmwareImage> blob;
    m_client->requestBinaryBlob(QStringLiteral("a/b+c"), 23, blob.callback());
    Answer<FirmwareMeta> channel;
    m_client->requestLatestFirmwareMeta(QStringLiteral("Early access+1"), QStringLiteral("Model&x=1"),
                                        channel.callback(), 17);
    Answer<FirmwareMeta> plain;
    // Nothing is published on the Stable channel, so this one ends in FirmwareNotFound while the
    // other two succeed.
    m_client->requestLatestFirmwareMeta(QStringLiteral("Stable"), QStringLiteral("2"), plain.callback(), 17);
    QVERIFY(blob.wait());
    QVERIFY(channel.wait());
    QVERIFY(plain.wait());
    QCOMPARE(blob.value()->data, QByteArray("blob"));
    QCOMPARE(channel.value()->id(), 21);
    QCOMPARE(plain.error()->errorCode(), VaxonError::FirmwareNotFound);

    // Every encoded text as Python's quote(s, safe='-._~') writes it.
    QStringList paths;
    // Each path is cut after the base address and kept fully encoded, so it can be compared with
    // the tool's output.
    for (const auto &request : m_server->requests())
        paths << request.url.toString(QUrl::FullyEncoded).mid(m_server->baseUrl().size());
    const QByteArray quoted = runTool(
        QStringLiteral("/usr/bin/python3"),
        {QStringLiteral("-c"),
         QStringLiteral("import sys, urllib.parse as u\nq = lambda s: u.quote(s, safe='-._~')\n"
                        "print('/api/v2/binaryBlobs/' + q(sys.argv[1]) + '?dataType=23')\n"
                        "print('/api/v2/channels/' + q(sys.argv[2]) + '+' + q(sys.argv[3]) + '/firmware?fileType=17')\n"
                        "print('/api/v2/channels/' + q('Stable') + '+' + q('2') + '/firmware?fileType=17')"),
         QStringLiteral("a/b+c"), QStringLiteral("Early access+1"), QStringLiteral("Model&x=1")});
    // The three requests may reach the service in any order.
    QStringList expected = QString::fromUtf8(quoted).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Both lists are sorted because the three requests run concurrently.
    paths.sort();
    expected.sort();
    QCOMPARE(paths, expected);
}

void TestReleaseRequesters::destroyedClientCallsNothing()
{
    m_service->publish({11, QStringLiteral("6.2.0"), QStringLiteral("2")});
    // The search is held for 300 ms, so the client can be destroyed while its request is still in
    // flight.
    m_server->injectFault({vaxon::sim::ServiceFault::Delay, QString::fromLatin1(ReleaseService::SearchPath), 0, 300, 1, {}});
    Answer<FirmwareMeta> answer;
    auto reply = m_client->requestFirmwareMeta(vaxon::SemanticVersion("6.2.0"), QStringLiteral("2"), answer.callback(), 17);
    QTRY_COMPARE(requestsTo(QString::fromLatin1(ReleaseService::SearchPath)), 1);
    m_client.reset();
    // Waits until the server has let go of the held request. The following 200 ms give a late
    // callback time to run, and none may come.
    QTRY_COMPARE_WITH_TIMEOUT(m_server->heldRequests(), 0, 10000);
    QTest::qWait(200);
    QCOMPARE(answer.calls, 0);
}

// A look-up that only warms the cache (its reply dropped at once) and that the
// service never answers: the client's end ends it, nothing is left behind.
void TestReleaseRequesters::unansweredRequestEndsWithTheClient()
{
    m_server->injectFault({vaxon::sim::ServiceFault::Silence, QString::fromLatin1(ReleaseService::SearchPath), 0, 0, 1, {}});
    Answer<FirmwareMeta> answer;
    // A weak pointer, so only the client keeps the request alive. It is not expired while the
    // client lives, and the client's reset ends it at once.
    const std::weak_ptr<AsyncReply> request =
        m_client->requestFirmwareMeta(vaxon::SemanticVersion("6.2.0"), QStringLiteral("2"), answer.callback(), 17);
    QTRY_COMPARE(requestsTo(QString::fromLatin1(ReleaseService::SearchPath)), 1);
    QVERIFY(!request.expired());
    m_client.reset();
    QVERIFY(request.expired());
    QCOMPARE(answer.calls, 0);
}

void TestReleaseRequesters::failingCacheStillHandsTheImageOn()
{
    const QByteArray bytes = filler(4096, 'c');
    m_service->addReleaseImage(60, 17, bytes);
    // The 300 ms delay lets sqlite3 drop the table before the image arrives, so storing it fails.
    m_server->injectFault({vaxon::sim::ServiceFault::Delay, QString::fromLatin1(ReleaseService::FirmwareImagePath), 0, 300, 1, {}});
    FirmwareLogs logs;
    Answer<FirmwareImage> answer;
    m_client->requestFirmware({17, 60}, answer.callback());
    // The cache breaks while the image is on its way.
    runTool(QStringLiteral("sqlite3"), {QDir(cacheFolder()).filePath(QStringLiteral("firmware_cache.db")),
                                        QStringLiteral("DROP TABLE firmware_images")});
    QVERIFY(answer.wait());
    QVERIFY(answer.value());
    QCOMPARE(answer.value()->data, bytes);
    // The failed store is logged as an error, but the caller still gets the bytes.
    QVERIFY(logs.containsPrefix(spdlog::level::err, "Failed to cache firmware image 60 type 17: "));
}

void TestReleaseRequesters::flippedCachedByteForcesANewDownload()
{
    const QByteArray bytes = filler(8192, 'z');
    m_service->addReleaseImage(61, 17, bytes);
    Answer<FirmwareImage> first;
    m_client->requestFirmware({17, 61}, first.callback());
    QVERIFY(first.wait());
    // Keeps bytes 1 to 100, puts 0xFF in place of byte 101 and keeps the rest, so the length stays
    // the same. With seed 'z' that byte was 54, so it really changes.
    runTool(QStringLiteral("sqlite3"), {QDir(cacheFolder()).filePath(QStringLiteral("firmware_cache.db")),
                                        QStringLiteral("UPDATE firmware_images SET contents = substr(contents, 1, 100) "
                                                       "|| X'FF' || substr(contents, 102)")});
    Answer<FirmwareImage> second;
    m_client->requestFirmware({17, 61}, second.callback());
    QVERIFY(second.wait());
    QCOMPARE(second.value()->data, bytes);
    // The damaged entry is not handed out: a second download follows. The third request is served
    // from the cache again, so the new download took the entry's place.
    QCOMPARE(requestsTo(QString::fromLatin1(ReleaseService::FirmwareImagePath)), 2);
    Answer<FirmwareImage> third;
    m_client->requestFirmware({17, 61}, third.callback());
    QVERIFY(third.wait());
    QCOMPARE(requestsTo(QString::fromLatin1(ReleaseService::FirmwareImagePath)), 2);
}

void TestReleaseRequesters::bundleChain_data()
{
    QTest::addColumn<bool>("byVersion");
    QTest::addColumn<QString>("target");     // channel or bundle version
    QTest::addColumn<int>("fileType");
    // Id of the bundle release published with model 6 on Stable; below 0, none is published.
    QTest::addColumn<int>("releaseId");      // of the model-"6" release; -1: none published
    QTest::addColumn<QByteArray>("manifest"); // empty: none published
    QTest::addColumn<QString>("resolved");   // version of the model-"2" release
    QTest::addColumn<int>("requests");
    QTest::addColumn<QString>("error");      // empty: success
    QTest::addColumn<QString>("detail");
    QTest::addColumn<QByteArray>("metaVersion");

    const QString hash = QStringLiteral("0123456789abcdef0123456789abcdef");
    // When the manifest names a hash, the bundle release's own data answers, after two requests:
    // release, then manifest. With no hash, a third request finds the firmware with the caller's
    // model, release 77, whose version must match the manifest. A -rc version fails that match for
    // file type 17 but passes for 18.
    QTest::newRow("package md5: two requests")
        << false << "Stable" << 17 << 600 << manifestJson("6.2.0", " " + hash + " ", QString()) << "6.2.0" << 2
        << QString() << QString() << QByteArray("6.2.0");
    QTest::newRow("artifact md5: two requests")
        << false << "Stable" << 17 << 600 << manifestJson("6.2.0", QString(), hash) << "6.2.0" << 2 << QString()
        << QString() << QByteArray("6.2.0");
    QTest::newRow("no hash: third with the caller's model")
        << false << "Stable" << 17 << 600 << manifestJson("6.2.0", QString(), QString()) << "6.2.0" << 3 << QString()
        << QString() << QByteArray("6.2.0");
    QTest::newRow("rc against release, file type 17")
        << false << "Stable" << 17 << 600 << manifestJson("6.2.0", QString(), QString()) << "6.2.0-rc" << 3
        << "Resolved firmware metadata did not match release manifest" << QString() << QByteArray();
    QTest::newRow("rc against release, file type 18")
        << false << "Stable" << 18 << 600 << manifestJson("6.2.0", QString(), QString()) << "6.2.0-rc" << 3
        << QString() << QString() << QByteArray("6.2.0-rc");
    // A release id of 0 stops the chain after its first request.
    QTest::newRow("release id 0")
        << false << "Stable" << 17 << 0 << manifestJson("6.2.0", hash, QString()) << "6.2.0" << 1
        << "Malformed response from server" << "Latest release response did not contain a valid ID" << QByteArray();
    QTest::newRow("no components")
        << false << "Stable" << 17 << 600 << manifestJson("6.2.0", hash, QString(), true, false) << "6.2.0" << 2
        << "Malformed response from server" << "Release manifest response missing components array" << QByteArray();
    QTest::newRow("no application")
        << false << "Stable" << 17 << 600 << manifestJson("6.2.0", hash, QString(), false) << "6.2.0" << 2
        << "Release manifest missing application version" << QString() << QByteArray();
    QTest::newRow("manifest not JSON")
        << false << "Stable" << 17 << 600 << QByteArray("not json") << "6.2.0" << 2
        << "Malformed response from server" << "parse_error" << QByteArray();
    // A bundle release without a manifest: its firmware alone, looked up by
    // the release's version with the caller's model.
    QTest::newRow("no manifest: the release's firmware alone")
        << false << "Stable" << 17 << 600 << QByteArray() << "6.2.0" << 3 << QString() << QString()
        << QByteArray("6.2.0");
    QTest::newRow("no release on the channel") << false << "Nightly" << 17 << 600 << QByteArray() << "6.2.0" << 1
                                               << "Bundle release not found on server" << QString() << QByteArray();
    // File type 16 skips the bundle and asks the channel for firmware with the caller's model,
    // giving release 78 (6.1.5) and no manifest.
    QTest::newRow("file type 16: channel firmware, no manifest")
        << false << "Stable" << 16 << 600 << QByteArray() << "6.2.0" << 1 << QString() << QString()
        << QByteArray("6.1.5");
    // The "&model=7" must stay part of the version value rather than become a second query item.
    QTest::newRow("by version") << true << "6.2.0&model=7" << 17 << 600 << manifestJson("6.2.0", hash, QString())
                                << "6.2.0" << 2 << QString() << QString() << QByteArray("6.2.0");
    // The service lists no release of that version: not found, not a parse failure.
    QTest::newRow("by version, no such release")
        << true << "6.4.0" << 17 << -1 << QByteArray() << "6.2.0" << 1 << "No release of bundle version 6.4.0 was found"
        << QString() << QByteArray();
    // Refused before any request is sent, yet still through the callback and not within the call.
    QTest::newRow("by version, file type 16") << true << "6.2.0" << 16 << 600 << QByteArray() << "6.2.0" << 0
                                              << "Bundle release lookups are not supported for this file type"
                                              << QString() << QByteArray();
}

void TestReleaseRequesters::bundleChain()
{
    QFETCH(bool, byVersion);
    QFETCH(QString, target);
    QFETCH(int, fileType);
    QFETCH(int, releaseId);
    QFETCH(QByteArray, manifest);
    QFETCH(QString, resolved);
    QFETCH(QString, error);
    QFETCH(QString, detail);

    // The search answers with a single object rather than a list of releases.
    m_service->setSearchForm(ReleaseService::SearchForm::SingleObject);
    if (releaseId >= 0)
        m_service->publish({releaseId, byVersion ? target : QStringLiteral("6.2.0"), QStringLiteral("6"), QString(),
                            QString(), 0, QStringLiteral("Stable"), fileType});
    // Release 77 is on another channel with model 2; it is found only through the third request,
    // which looks up the manifest's application version.
    m_service->publish({77, resolved, QStringLiteral("2"), QString(), QString(), 0, QStringLiteral("Other"), 17});
    m_service->publish({78, QStringLiteral("6.1.5"), QStringLiteral("2"), QString(), QString(), 0,
                        QStringLiteral("Stable"), 16});
    if (!manifest.isEmpty())
        m_service->addManifest(releaseId, manifest);

    Answer<LatestFirmwareBundle> answer;
    std::shared_ptr<AsyncReply> reply =
        byVersion ? m_client->queryFirmwareBundleByVersion(target, QStringLiteral("2"), answer.callback(), fileType)
                  : m_client->queryLatestFirmwareBundle(target, QStringLiteral("2"), answer.callback(), fileType);
    // Callbacks never run inside the query call.
    QCOMPARE(answer.calls, 0);
    QVERIFY(answer.wait());
    QTEST(int(m_server->requests().size()), "requests");
    if (!error.isEmpty()) {
        QVERIFY(answer.error());
        QCOMPARE(answer.error()->text(), error);
        QVERIFY2(answer.error()->detail().contains(detail), qPrintable(answer.error()->detail()));
        if (releaseId < 0)
            QCOMPARE(answer.error()->errorCode(), VaxonError::FirmwareNotFound);
        return;
    }
    QVERIFY2(answer.value(), answer.error() ? qPrintable(answer.error()->text() + answer.error()->detail()) : "");
    QTEST(answer.value()->meta.version().rawText, "metaVersion");
    // A finished chain reports full progress.
    QCOMPARE(reply->progress(), 1.0f);
    if (fileType == 16) {
        QVERIFY(!answer.value()->manifest);
        QCOMPARE(requestsTo(QStringLiteral("/api/v2/channels/Stable+2/firmware")), 1);
        return;
    }
    if (manifest.isEmpty()) {
        QVERIFY(!answer.value()->manifest);
        QCOMPARE(answer.value()->meta.id(), 77);
        QCOMPARE(m_server->requests().at(2).query.queryItemValue(QStringLiteral("model")), QStringLiteral("2"));
        return;
    }
    QCOMPARE(bundleBootloaderVersion(*answer.value()->manifest), QStringLiteral("2.2.0"));
    const auto requests = m_server->requests();
    // Two requests mean the bundle release itself is the answer; three mean the firmware of model
    // 2 is.
    if (requests.size() == 2)
        QCOMPARE(answer.value()->meta.id(), releaseId);
    if (requests.size() == 3) {
        QCOMPARE(requests.at(2).query.queryItemValue(QStringLiteral("model")), QStringLiteral("2"));
        QCOMPARE(answer.value()->meta.id(), 77);
    }
    if (byVersion) // the "&" stays inside the version
        QCOMPARE(requests.first().query.queryItemValue(QStringLiteral("version"), QUrl::FullyDecoded), target);
    else
        QCOMPARE(requests.first().path, QStringLiteral("/api/v2/channels/Stable+6/release"));
    // The manifest is fetched by release id with data type 29.
    QCOMPARE(requests.at(1).query.toString(), QStringLiteral("release=%1&dataType=29").arg(releaseId));
}

void TestReleaseRequesters::bundleCancelledOrDroppedCallsNothing()
{
    m_service->publish({600, QStringLiteral("6.2.0"), QStringLiteral("6")});
    m_service->addManifest(600, manifestJson("6.2.0", QStringLiteral("0123456789abcdef0123456789abcdef"), QString()));
    const QString manifestPath = QString::fromLatin1(ReleaseService::ManifestPath);
    const QString releasePath = QStringLiteral("/api/v2/channels/Stable+6/release");

    // Cancelled while step 2 is in flight.
    m_server->injectFault({vaxon::sim::ServiceFault::Delay, manifestPath, 0, 300, 1, {}});
    Answer<LatestFirmwareBundle> cancelled;
    auto reply = m_client->queryLatestFirmwareBundle(QStringLiteral("Stable"), QStringLiteral("2"),
                                                     cancelled.callback(), 17);
    QTRY_COMPARE_WITH_TIMEOUT(requestsTo(manifestPath), 1, 20000);
    reply->cancel();

    // Dropped while step 1 is in flight.
    m_server->injectFault({vaxon::sim::ServiceFault::Delay, releasePath, 0, 300, 1, {}});
    Answer<LatestFirmwareBundle> dropped;
    auto held = m_client->queryLatestFirmwareBundle(QStringLiteral("Stable"), QStringLiteral("2"), dropped.callback(), 17);
    // The count of 2 includes the cancelled query's own release request. Dropping the last pointer
    // to the reply then ends the second query while step 1 is held.
    QTRY_COMPARE_WITH_TIMEOUT(requestsTo(releasePath), 2, 20000);
    held.reset();
    QTRY_COMPARE_WITH_TIMEOUT(m_server->heldRequests(), 0, 20000);
    QTest::qWait(300);
    QCOMPARE(cancelled.calls, 0);
    QCOMPARE(dropped.calls, 0);
    // Only the cancelled query reached the manifest step, so the dropped one never went on.
    QCOMPARE(requestsTo(manifestPath), 1);
}

void TestReleaseRequesters::imageFaults_data()
{
    using F = ReleaseService::Fault;
    QTest::addColumn<bool>("byHash");
    // An HTTP status the local server answers with, once; 0 means none.
    QTest::addColumn<int>("status");     // a server status fault, 0: none
    QTest::addColumn<int>("fault");      // a release-service fault, -1: none
    QTest::addColumn<bool>("refused");   // nothing listens
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("detail");
    // True only for a truncated blob by hash: its partial file, named by its MD5, is continued by
    // the next request.
    QTest::addColumn<bool>("resumes");   // the next request asks for the rest

    const int notFound = int(VaxonError::FirmwareNotFound);
    const int network = int(VaxonError::NetworkError);
    const int general = int(VaxonError::GeneralError);
    QTest::newRow("404 by id") << false << 404 << -1 << false << notFound << "Firmware image not found on server"
                               << QString() << false;
    QTest::newRow("404 by hash") << true << 404 << -1 << false << notFound << "Firmware image not found on server"
                                 << QString() << false;
    QTest::newRow("500 by hash") << true << 500 << -1 << false << network << "Network or server error occured"
                                 << QString() << false;
    QTest::newRow("refused by id") << false << 0 << -1 << true << network << "Network or server error occured"
                                   << QString() << false;
    QTest::newRow("truncated by hash") << true << 0 << int(F::Truncated) << false << network
                                       << "Network or server error occured" << QString() << true;
    QTest::newRow("truncated by id") << false << 0 << int(F::Truncated) << false << network
                                     << "Network or server error occured" << QString() << false;
    QTest::newRow("wrong checksum") << true << 0 << int(F::WrongChecksum) << false << general
                                    << "Malformed response from server" << "Checksum mismatch" << false;
    QTest::newRow("not JSON") << true << 0 << int(F::NotJson) << false << general << "Malformed response from server"
                              << "parse_error" << false;
}

void TestReleaseRequesters::imageFaults()
{
    QFETCH(bool, byHash);
    QFETCH(int, status);
    QFETCH(int, fault);
    QFETCH(bool, refused);
    const QByteArray bytes = filler(300000, 'q');
    const QString hash = m_service->addBlob(23, bytes);
    m_service->addReleaseImage(90, 23, bytes);
    const QString path = byHash ? QStringLiteral("/api/v2/binaryBlobs/") + hash
                                : QString::fromLatin1(ReleaseService::FirmwareImagePath);
    if (status)
        m_server->injectFault({vaxon::sim::ServiceFault::Error, path, status, 0, 1, {}});
    if (fault >= 0)
        m_service->injectFault(path, ReleaseService::Fault(fault), 1);
    if (refused) {
        // Starts services only to get a free port, then closes them, so nothing listens there and
        // the connection is refused.
        auto gone = std::make_unique<LocalWebServices>();
        const quint16 port = gone->start();
        gone.reset();
        qputenv(Settings::ReleaseServiceVariable, QByteArray("http://127.0.0.1:") + QByteArray::number(port));
    }
    const auto request = [&](Answer<FirmwareImage> &answer) {
        if (byHash)
            m_client->requestBinaryBlob(hash, 23, answer.callback());
        else
            m_client->requestFirmware({23, 90}, answer.callback());
    };
    Answer<FirmwareImage> failed;
    request(failed);
    QVERIFY(failed.wait());
    QVERIFY(failed.error());
    QTEST(int(failed.error()->errorCode()), "code");
    QTEST(failed.error()->text(), "text");
    QFETCH(QString, detail);
    QVERIFY2(failed.error()->detail().contains(detail), qPrintable(failed.error()->detail()));
    // No failure leaves a cache entry.
    QVERIFY(!m_client->cache()->queryFirmwareImage(90, 23));

    // The next request succeeds; a cut download of a checked blob continues.
    qputenv(Settings::ReleaseServiceVariable, m_server->baseUrl().toUtf8());
    Answer<FirmwareImage> next;
    request(next);
    QVERIFY(next.wait());
    QVERIFY2(next.value(), next.error() ? qPrintable(next.error()->text()) : "");
    QCOMPARE(next.value()->data, bytes);
    const auto requests = m_server->requestsTo(path);
    QFETCH(bool, resumes);
    QCOMPARE(requests.last().header("Range").startsWith("bytes="), resumes);
    // Without setTruncation, the truncated fault sends half the body: 300000 / 2 gives
    // "bytes=150000-".
    if (resumes)
        QCOMPARE(requests.last().header("Range"), "bytes=" + QByteArray::number(bytes.size() / 2) + '-');
    QCOMPARE(QDir(cacheFolder()).entryList(QDir::Files), QStringList{QStringLiteral("firmware_cache.db")});
}

void TestReleaseRequesters::silenceEndsAfterTheTransferLimit()
{
    // With a 700 ms limit, a silent answer ends as a network error long before the Answer's 30 s.
    ReleaseRequestersImpl::setTransferTimeout(700);
    m_service->addReleaseImage(91, 17, QByteArray("x"));
    m_server->injectFault({vaxon::sim::ServiceFault::Silence, QString::fromLatin1(ReleaseService::FirmwareImagePath), 0, 0, 1, {}});
    Answer<FirmwareImage> answer;
    m_client->requestFirmware({17, 91}, answer.callback());
    QVERIFY(answer.wait());
    QCOMPARE(answer.error()->errorCode(), VaxonError::NetworkError);
}

void TestReleaseRequesters::slowDownloadThatKeepsDeliveringGoesOn()
{
    ReleaseRequestersImpl::setTransferTimeout(1000);
    const QByteArray bytes = filler(24 * 1024, 's');
    m_service->addReleaseImage(92, 17, bytes);
    // 24 KiB at 1 KiB every 100 ms takes about 24 steps and 2.4 s. This goes past the 1 s limit,
    // which therefore counts silence, not the whole transfer.
    m_service->setTricklePace(1024, 100); // about 2.4 s in all, never 1 s without a byte
    m_service->injectFault(QString::fromLatin1(ReleaseService::FirmwareImagePath), ReleaseService::Fault::Trickle, 1);
    Answer<FirmwareImage> answer;
    m_client->requestFirmware({17, 92}, answer.callback());
    QVERIFY(answer.wait());
    QVERIFY2(answer.value(), answer.error() ? qPrintable(answer.error()->text()) : "");
    QCOMPARE(answer.value()->data, bytes);
}

void TestReleaseRequesters::answerShortOfItsLengthIsNotWhole_data()
{
    QTest::addColumn<int>("status");
    // With none, only the transfer's own end can tell whether it is whole.
    QTest::addColumn<QByteArray>("contentLength"); // empty: none announced
    QTest::addColumn<QByteArray>("contentRange");  // of a 206
    QTest::addColumn<int>("kept");                 // bytes an earlier attempt left
    QTest::addColumn<int>("received");
    QTest::addColumn<QString>("missing");          // empty: whole

    QTest::newRow("all announced bytes") << 200 << QByteArray("1000") << QByteArray() << 0 << 1000 << QString();
    QTest::newRow("cut after 600") << 200 << QByteArray("1000") << QByteArray() << 0 << 600
                                   << "received 600 of 1000 bytes";
    QTest::newRow("cut before the body") << 200 << QByteArray("1000") << QByteArray() << 0 << 0
                                         << "received 0 of 1000 bytes";
    QTest::newRow("no length announced") << 200 << QByteArray() << QByteArray() << 0 << 600 << QString();
    // 206 continuations must start where the kept bytes end and reach the announced total. With
    // 400 kept and 600 received, the answer covers bytes 400 to 999 of 1000, and the file is
    // whole. A total of "*" is accepted without checking.
    QTest::newRow("continuation to the end") << 206 << QByteArray("600") << QByteArray("bytes 400-999/1000") << 400
                                             << 600 << QString();
    QTest::newRow("continuation cut") << 206 << QByteArray("600") << QByteArray("bytes 400-999/1000") << 400 << 300
                                      << "received 300 of 600 bytes";
    QTest::newRow("continuation from elsewhere") << 206 << QByteArray("500") << QByteArray("bytes 500-999/1000") << 400
                                                 << 500 << "a partial answer from byte 500 for a file of 400 bytes";
    // Kept 400 and received 500 fill bytes 0 to 899: 900 of 1000.
    QTest::newRow("continuation short of the whole") << 206 << QByteArray("500") << QByteArray("bytes 400-899/1000")
                                                     << 400 << 500 << "the file holds 900 of 1000 bytes";
    QTest::newRow("continuation of unknown size") << 206 << QByteArray("600") << QByteArray("bytes 400-999/*") << 400
                                                  << 600 << QString();
    QTest::newRow("continuation without a range") << 206 << QByteArray("600") << QByteArray("bytes */1000") << 400
                                                  << 600 << "a partial answer without a readable byte range";
}

void TestReleaseRequesters::answerShortOfItsLengthIsNotWhole()
{
    QFETCH(int, status);
    QFETCH(QByteArray, contentLength);
    QFETCH(QByteArray, contentRange);
    QFETCH(int, kept);
    QFETCH(int, received);
    const QString path = QDir(cacheFolder()).filePath(QStringLiteral("blob.part"));
    // The bytes an earlier attempt left, written to the partial file before ImageDownloadFile
    // opens it.
    if (kept > 0) {
        QFile earlier(path);
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        earlier.write(filler(kept, 'k'));
    }
    QList<QPair<QByteArray, QByteArray>> headers;
    if (!contentLength.isEmpty())
        headers.append({"Content-Length", contentLength});
    if (!contentRange.isEmpty())
        headers.append({"Content-Range", contentRange});
    EndedReply reply(status, headers);
    ImageDownloadFile file(path);
    // The reply gives the status and headers each write is judged by.
    if (received > 0)
        QVERIFY(file.write(&reply, filler(received, 'r')));
    QFETCH(QString, missing);
    // shortfall is empty when the file is whole, otherwise it is the reason.
    QCOMPARE(file.shortfall(&reply).value_or(QString()), missing);
    // Removes the partial file, so the next row starts without one.
    file.discard();
}

void TestReleaseRequesters::cutTransfersAreNeverTaken_data()
{
    QTest::addColumn<QString>("kind"); // "id": an image by release, "hash": a blob, "script": a secure-element script by release
    QTest::addColumn<qint64>("cut");   // body bytes sent before the connection closes
    // Large enough that the network stack still holds unread bytes when the
    // server closes: that is when it ends a cut answer without an error.
    const qint64 size = 3 * 1024 * 1024 + 11;
    // Each kind is cut after one byte, halfway (3145739 / 2 = 1572869) and one byte short of the
    // end.
    for (const char *kind : {"id", "hash", "script"}) {
        QTest::addRow("%s, cut after one byte", kind) << QString::fromLatin1(kind) << qint64(1);
        QTest::addRow("%s, cut halfway", kind) << QString::fromLatin1(kind) << size / 2;
        QTest::addRow("%s, one byte missing", kind) << QString::fromLatin1(kind) << size - 1;
    }
}

void TestReleaseRequesters::cutTransfersAreNeverTaken()
{
    QFETCH(QString, kind);
    QFETCH(qint64, cut);
    const QByteArray bytes = filler(3 * 1024 * 1024 + 11, 'x');
    const bool byHash = kind == QLatin1String("hash");
    const int type = kind == QLatin1String("script") ? 25 : 17;
    const int id = 95;
    const QString hash = m_service->addBlob(type, bytes);
    m_service->addReleaseImage(id, type, bytes);
    const QString path = byHash ? QStringLiteral("/api/v2/binaryBlobs/") + hash
                                : QString::fromLatin1(ReleaseService::FirmwareImagePath);
    const auto request = [&](Answer<FirmwareImage> &answer) {
        if (byHash)
            m_client->requestBinaryBlob(hash, type, answer.callback());
        else
            m_client->requestFirmware({type, id}, answer.callback());
    };
    // Only the next answer on that path is cut, after cut body bytes.
    m_service->setTruncation(cut);
    m_service->injectFault(path, ReleaseService::Fault::Truncated, 1);
    Answer<FirmwareImage> cutAnswer;
    request(cutAnswer);
    QVERIFY(cutAnswer.wait());
    QVERIFY2(cutAnswer.error(), cutAnswer.value() ? qPrintable(QStringLiteral("taken: %1 bytes").arg(cutAnswer.value()->size())) : "");
    QCOMPARE(cutAnswer.error()->errorCode(), VaxonError::NetworkError);
    QCOMPARE(cutAnswer.error()->text(), QStringLiteral("Network or server error occured"));
    // A cut answer is never cached.
    QVERIFY(!m_client->cache()->queryFirmwareImage(id, type));

    // The next request gets the whole image: fetched afresh by release, the
    // rest of a checked blob continued.
    Answer<FirmwareImage> next;
    request(next);
    QVERIFY(next.wait());
    QVERIFY2(next.value(), next.error() ? qPrintable(next.error()->text()) : "");
    QCOMPARE(md5Hex(next.value()->data), md5Hex(bytes));
    // Only what reached the disk before the cut is continued.
    const QByteArray range = m_server->requestsTo(path).last().header("Range");
    if (byHash && !range.isEmpty()) {
        QVERIFY2(range.startsWith("bytes=") && range.endsWith('-'), range.constData());
        // mid(6, size - 7) drops "bytes=" and the trailing '-'. The continuation may not start
        // past what was sent before the cut.
        QVERIFY2(range.mid(6, range.size() - 7).toLongLong() <= cut, range.constData());
    } else {
        QCOMPARE(range, QByteArray());
    }
    QCOMPARE(QDir(cacheFolder()).entryList(QDir::Files), QStringList{QStringLiteral("firmware_cache.db")});
    // An image by release is fetched again from the start and then cached whole.
    if (!byHash)
        QCOMPARE(md5Hex(m_client->cache()->queryFirmwareImage(id, type)->data), md5Hex(bytes));
}

// Images are asked for as they are (no encoding); a service that compresses
// them all the same has them taken when whole, however framed, and refused
// when cut.
void TestReleaseRequesters::compressedImageIsTakenWholeAndACutOneRefused_data()
{
    QTest::addColumn<bool>("byHash");
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<qint64>("sent");    // body bytes before the server closes; -1: all
    QTest::addColumn<QString>("refusal"); // empty: taken
    const QByteArray image = filler(300000, 'z');
    // The image raw, and as Base64 JSON, each compressed with gzip.
    const QByteArray packed = gzipped(image);
    const QByteArray json = gzipped(R"({"data":")" + image.toBase64() + R"("})");
    // A head announcing the encoding and the exact length of the compressed body.
    const auto head = [](const QByteArray &encoding, const QByteArray &body) {
        return "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Encoding: " + encoding
            + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n";
    };
    const QByteArray inChunks = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                                "Content-Encoding: gzip\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n";
    const QString network = QStringLiteral("Network or server error occured");
    const QString malformed = QStringLiteral("Malformed response from server");
    // A gzip stream cut short whose length says it is whole: only the
    // stream's own end tells.
    const QByteArray streamCut = packed.left(packed.size() / 2);
    // Two gzip members one after the other (`gzip -c a > x; gzip -c b >> x`)
    // read as one image; the second member cut, or followed by bytes that
    // are no member, is refused.
    const QByteArray members = gzipTool(image.left(100000)) + gzipTool(image.mid(100000));
    const QByteArray secondCut = members.left(members.size() - 5);
    // A zlib stream (not gzip) of ten digits at level 1, appended after a whole gzip member. Both
    // streams are sent under gzip, and the zlib part must not be taken as a second member.
    QByteArray zlibAfter(int(compressBound(10)), '\0');
    uLongf zlibSize = uLongf(zlibAfter.size());
    compress2(reinterpret_cast<Bytef *>(zlibAfter.data()), &zlibSize, reinterpret_cast<const Bytef *>("0123456789"), 10, 1);
    zlibAfter = packed + zlibAfter.left(qsizetype(zlibSize));
    for (const bool byHash : {false, true}) {
        const char *kind = byHash ? "blob" : "image";
        QTest::addRow("%s, gzip with its length", kind) << byHash << head("gzip", packed) << packed << qint64(-1)
                                                        << QString();
        QTest::addRow("%s, gzip in two members", kind) << byHash << head("gzip", members) << members << qint64(-1)
                                                       << QString();
        QTest::addRow("%s, second gzip member cut under a matching length", kind)
            << byHash << head("gzip", secondCut) << secondCut << qint64(-1) << network;
        QTest::addRow("%s, gzip cut halfway", kind) << byHash << head("gzip", packed) << packed << packed.size() / 2
                                                    << network;
        QTest::addRow("%s, gzip stream cut under a matching length", kind)
            << byHash << head("gzip", streamCut) << streamCut << qint64(-1) << network;
    }
    QTest::newRow("image, JSON answer in gzip") << false << head("gzip", json) << json << qint64(-1) << QString();
    QTest::newRow("image, gzip in chunks") << false << inChunks << chunked(packed) << qint64(-1) << QString();
    QTest::newRow("image, an encoding it cannot read") << false << head("br", packed) << packed << qint64(-1)
                                                       << malformed;
    QTest::newRow("image, not gzip at all") << false << head("gzip", image) << image << qint64(-1) << malformed;
    QTest::newRow("image, junk after the gzip stream")
        << false << head("gzip", packed + "junk") << packed + "junk" << qint64(-1) << malformed;
    QTest::newRow("image, a zlib stream after the gzip member")
        << false << head("gzip", zlibAfter) << zlibAfter << qint64(-1) << malformed;
}

void TestReleaseRequesters::compressedImageIsTakenWholeAndACutOneRefused()
{
    QFETCH(bool, byHash);
    QFETCH(QByteArray, head);
    QFETCH(QByteArray, body);
    QFETCH(qint64, sent);
    QFETCH(QString, refusal);
    const QByteArray image = filler(300000, 'z');
    // A blob is named by the MD5 of the image, not of the compressed body.
    const QString hash = QString::fromLatin1(md5Hex(image));
    HandMadeServer server(head, body, sent);
    QVERIFY(server.isListening());
    qputenv(Settings::ReleaseServiceVariable, server.baseUrl());
    Answer<FirmwareImage> answer;
    if (byHash)
        m_client->requestBinaryBlob(hash, 25, answer.callback());
    else
        m_client->requestFirmware({17, 78}, answer.callback());
    QVERIFY(answer.wait());
    // Lower-cased because header names are case-insensitive; the client must ask for no encoding.
    QVERIFY2(server.received().toLower().contains("\r\naccept-encoding: identity\r\n"), server.received().constData());
    if (refusal.isEmpty()) {
        QVERIFY2(answer.value(), answer.error() ? qPrintable(answer.error()->detail()) : "");
        QCOMPARE(md5Hex(answer.value()->data), md5Hex(image));
        QCOMPARE(folderFiles(), QStringList{QStringLiteral("firmware_cache.db")});
    } else {
        QVERIFY2(answer.error(), answer.value() ? qPrintable(QStringLiteral("taken: %1 bytes").arg(answer.value()->size())) : "");
        QCOMPARE(answer.error()->text(), refusal);
    }
    // Only a whole image by release is cached.
    QCOMPARE(bool(m_client->cache()->queryFirmwareImage(78, 17)), !byHash && refusal.isEmpty());
}

// A release service that sends its images elsewhere (another host, or from
// http to https) is followed, as Qt's default policy does.
void TestReleaseRequesters::imageMovedToAnotherHostIsFollowed_data()
{
    QTest::addColumn<bool>("byHash");
    QTest::newRow("image") << false;
    QTest::newRow("blob") << true;
}

void TestReleaseRequesters::imageMovedToAnotherHostIsFollowed()
{
    QFETCH(bool, byHash);
    const QByteArray bytes = filler(200000, 'm');
    // A second set of services on its own port plays the other host and serves the image.
    LocalWebServices mirror;
    QVERIFY(mirror.start());
    ReleaseService mirrored(mirror);
    const QString hash = mirrored.addBlob(23, bytes);
    mirrored.addReleaseImage(43, 23, bytes);
    const QString path = byHash ? QStringLiteral("/api/v2/binaryBlobs/") + hash
                                : QString::fromLatin1(ReleaseService::FirmwareImagePath);
    const QString query = byHash ? QStringLiteral("?dataType=23") : QStringLiteral("?firmware=43&dataType=23");
    // The main server answers the path with a raw 302 to the same path and query on the mirror.
    // The target is captured by value, since the route lives on after this scope.
    m_server->addRoute("GET", path, [to = mirror.baseUrl() + path + query](const auto &) {
        vaxon::sim::ServiceAnswer moved;
        moved.rawAnswer = [to](QTcpSocket *socket) {
            socket->write("HTTP/1.1 302 Found\r\nLocation: " + to.toUtf8() + "\r\nContent-Length: 0\r\n\r\n");
        };
        return moved;
    });
    Answer<FirmwareImage> answer;
    if (byHash)
        m_client->requestBinaryBlob(hash, 23, answer.callback());
    else
        m_client->requestFirmware({23, 43}, answer.callback());
    QVERIFY(answer.wait());
    QVERIFY2(answer.value(), answer.error() ? qPrintable(answer.error()->text()) : "");
    QCOMPARE(md5Hex(answer.value()->data), md5Hex(bytes));
    // The image came from the mirror's single request.
    QCOMPARE(mirror.requestsTo(path).size(), 1);
}

void TestReleaseRequesters::imageWithoutALengthIsTakenOnlyWhenItsEndIsKnown_data()
{
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<qint64>("sent"); // body bytes before the server closes; -1: all
    QTest::addColumn<QByteArray>("image"); // empty: refused
    const QByteArray image = filler(300000, 'h');
    const QByteArray json = R"({"data":")" + image.toBase64() + R"("})";
    const QByteArray closed = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nConnection: close\r\n\r\n";
    const QByteArray inChunks =
        "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nTransfer-Encoding: chunked\r\n"
        "Connection: close\r\n\r\n";
    // Raw bytes ended by the close: a cut is not told from the end.
    QTest::newRow("raw, cut halfway") << closed << image << qint64(150000) << QByteArray();
    // Even all of the raw bytes are refused, since an end by closing cannot be told from a cut.
    QTest::newRow("raw, whole") << closed << image << qint64(-1) << QByteArray();
    // Chunks end with a last chunk, JSON with its closing brace.
    QTest::newRow("raw in chunks, whole") << inChunks << chunked(image) << qint64(-1) << image;
    // 150000 bytes of the chunked body leave out the last chunk, so the cut is seen.
    QTest::newRow("raw in chunks, cut") << inChunks << chunked(image) << qint64(150000) << QByteArray();
    QTest::newRow("Base64 JSON, whole") << closed << json << qint64(-1) << image;
    QTest::newRow("Base64 JSON, cut halfway") << closed << json << qint64(json.size() / 2) << QByteArray();
}

// The release record gives neither the image's size nor its hash.
void TestReleaseRequesters::imageWithoutALengthIsTakenOnlyWhenItsEndIsKnown()
{
    QFETCH(QByteArray, head);
    QFETCH(QByteArray, body);
    QFETCH(qint64, sent);
    QFETCH(QByteArray, image);
    // {17, 77} names a release with neither size nor hash, so only the framing can show the end.
    HandMadeServer server(head, body, sent);
    QVERIFY(server.isListening());
    qputenv(Settings::ReleaseServiceVariable, server.baseUrl());
    Answer<FirmwareImage> answer;
    m_client->requestFirmware({17, 77}, answer.callback());
    QVERIFY(answer.wait());
    if (!image.isEmpty()) {
        QVERIFY2(answer.value(), answer.error() ? qPrintable(answer.error()->detail()) : "");
        QCOMPARE(md5Hex(answer.value()->data), md5Hex(image));
        // Taken images are cached; refused ones are not, and no partial file stays either way.
        QCOMPARE(md5Hex(m_client->cache()->queryFirmwareImage(77, 17)->data), md5Hex(image));
    } else {
        QVERIFY2(answer.error(), answer.value() ? qPrintable(QStringLiteral("taken: %1 bytes").arg(answer.value()->size())) : "");
        QVERIFY(!m_client->cache()->queryFirmwareImage(77, 17));
    }
    QCOMPARE(folderFiles(), QStringList{QStringLiteral("firmware_cache.db")});
}

void TestReleaseRequesters::answerPastItsLimitEndsInAClearError_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<QByteArray>("body");
    // A release search of some 5 MiB: each release a plausible one.
    QByteArray releases = R"({"_embedded":{"releases":[)";
    for (int id = 1; releases.size() < 5 * 1024 * 1024; ++id)
        releases += R"({"id":)" + QByteArray::number(id) + R"(,"version":"6.0.)" + QByteArray::number(id) + R"("},)";
    releases += R"({"id":0,"version":"0.0.0"}]}})";
    const QByteArray json = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n";
    const QByteArray announced = json + "Content-Length: " + QByteArray::number(releases.size()) + "\r\n\r\n";
    const QByteArray unannounced = json + "Connection: close\r\n\r\n";
    for (const char *kind : {"release search", "channel release", "bundle lookup"}) {
        QTest::addRow("%s, length announced", kind) << QString::fromLatin1(kind) << announced << releases;
        QTest::addRow("%s, no length", kind) << QString::fromLatin1(kind) << unannounced << releases;
    }
    // An image answer may be large, not of any size: 2 GiB announced, only
    // the head sent.
    const QByteArray huge = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: 2147483648\r\n\r\n";
    QTest::newRow("image by release, 2 GiB announced") << QStringLiteral("image") << huge << filler(4096, 'g');
    QTest::newRow("blob by hash, 2 GiB announced") << QStringLiteral("blob") << huge << filler(4096, 'g');
}

void TestReleaseRequesters::answerPastItsLimitEndsInAClearError()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, head);
    QFETCH(QByteArray, body);
    HandMadeServer server(head, body);
    QVERIFY(server.isListening());
    qputenv(Settings::ReleaseServiceVariable, server.baseUrl());
    std::optional<Error> error;
    if (kind == QLatin1String("image") || kind == QLatin1String("blob")) {
        Answer<FirmwareImage> answer;
        if (kind == QLatin1String("image"))
            m_client->requestFirmware({17, 78}, answer.callback());
        else
            m_client->requestBinaryBlob(QString::fromLatin1(md5Hex(body)), 17, answer.callback());
        QVERIFY(answer.wait());
        QVERIFY(answer.error());
        error = *answer.error();
        QCOMPARE(folderFiles(), QStringList{QStringLiteral("firmware_cache.db")});
    } else if (kind == QLatin1String("bundle lookup")) {
        Answer<LatestFirmwareBundle> answer;
        // Held while waiting, since a bundle query ends when its reply is dropped.
        const auto reply =
            m_client->queryLatestFirmwareBundle(QStringLiteral("Stable"), QStringLiteral("6"), answer.callback(), 17);
        QVERIFY(answer.wait());
        QVERIFY(answer.error());
        error = *answer.error();
    } else {
        Answer<FirmwareMeta> answer;
        if (kind == QLatin1String("release search"))
            m_client->requestFirmwareMeta(vaxon::SemanticVersion("6.0.1"), QStringLiteral("2"), answer.callback(), 17);
        else
            m_client->requestLatestFirmwareMeta(QStringLiteral("Stable"), QStringLiteral("2"), answer.callback(), 17);
        QVERIFY(answer.wait());
        QVERIFY2(answer.error(), "the oversized answer was read");
        error = *answer.error();
    }
    QCOMPARE(error->errorCode(), VaxonError::GeneralError);
    QCOMPARE(error->text(), QStringLiteral("Malformed response from server"));
    // Every kind of answer, image, blob or JSON, fails the same way, with a detail that begins by
    // saying the limit was passed.
    QVERIFY2(error->detail().startsWith(QStringLiteral("the answer is larger than ")), qPrintable(error->detail()));
}

void TestReleaseRequesters::refusedWriteIsAStorageFailure_data()
{
    QTest::addColumn<QString>("kind");  // "id" or "hash"
    // "folder" puts a folder where the partial file goes; "full" allows no room past 64 KiB.
    QTest::addColumn<QString>("fault"); // "folder": a folder where the partial file goes; "full": no room past 64 KiB
    QTest::addColumn<bool>("base64");
    QTest::newRow("blob, partial file cannot be made") << "hash" << "folder" << false;
    QTest::newRow("blob, disk full") << "hash" << "full" << false;
    QTest::newRow("image by release, disk full") << "id" << "full" << false;
    QTest::newRow("Base64 image by release, disk full") << "id" << "full" << true;
}

// The disk, not the network, refuses the download: the error says so, no
// partial file stays, nothing is cached, and once there is room again the
// next request brings the image.
void TestReleaseRequesters::refusedWriteIsAStorageFailure()
{
    QFETCH(QString, kind);
    QFETCH(QString, fault);
    QFETCH(bool, base64);
    const QByteArray bytes = filler(300000, 'd');
    const auto form = base64 ? ReleaseService::BodyForm::Base64Json : ReleaseService::BodyForm::Raw;
    const QString hash = m_service->addBlob(17, bytes, form);
    m_service->addReleaseImage(79, 17, bytes, form);
    const bool byHash = kind == QLatin1String("hash");
    const auto request = [&](Answer<FirmwareImage> &answer) {
        if (byHash)
            m_client->requestBinaryBlob(hash, 17, answer.callback());
        else
            m_client->requestFirmware({17, 79}, answer.callback());
    };
    // A blob's partial file is named blob-<type>-<md5>.part.
    const QString blocking = QDir(cacheFolder()).filePath(QStringLiteral("blob-17-%1.part").arg(hash));
    Answer<FirmwareImage> refused;
    {
        std::optional<FileSizeLimit> limit;
        if (fault == QLatin1String("folder")) {
            // A folder with something inside cannot be opened or replaced as the partial file.
            QVERIFY(QDir().mkpath(blocking + QStringLiteral("/inside")));
        } else {
            // Held in an optional so the limit ends with the block, before the checks and the
            // retry.
            limit.emplace(64 * 1024);
            QVERIFY(limit->isSet());
        }
        request(refused);
        QVERIFY(refused.wait());
    }
    QVERIFY2(refused.error(), "the image was taken");
    QCOMPARE(refused.error()->errorCode(), VaxonError::StorageError);
    QCOMPARE(refused.error()->text(), QStringLiteral("The download could not be saved on this computer"));
    // The detail names the file, never the folder it sits in.
    QVERIFY(!refused.error()->detail().contains(cacheFolder())); // the file's name, not where the user keeps it
    QVERIFY(!m_client->cache()->queryFirmwareImage(79, 17));
    // The blocking folder is removed by the test; after that only the cache file may remain.
    if (fault == QLatin1String("folder"))
        QVERIFY(QDir(blocking).removeRecursively());
    QCOMPARE(folderFiles(), QStringList{QStringLiteral("firmware_cache.db")});

    Answer<FirmwareImage> next;
    request(next);
    QVERIFY(next.wait());
    QVERIFY2(next.value(), next.error() ? qPrintable(next.error()->detail()) : "");
    QCOMPARE(md5Hex(next.value()->data), md5Hex(bytes));
}

// A download killed half-way leaves its partial file; the next start removes
// it, and only it, unless a later request can continue it (a blob named by its
// MD5 whose part holds raw bytes).
void TestReleaseRequesters::partialFilesOfEarlierRunsGoAtStart()
{
    QTemporaryDir folder;
    const QString md5 = QStringLiteral("0123456789abcdef0123456789abcdef");
    const QByteArray raw = filler(1000, 'l');
    const QByteArray json = R"({"data":"AAEC)";
    // name, content
    const QList<QPair<QString, QByteArray>> left{
        {QStringLiteral("image-17-41-0b9d2c5e-8a4f-4c1e-9d3b-2f6a7e1c5d40.part"), raw},
        {QStringLiteral("blob-23-8c1f4e2b-6d7a-4b3c-9e5f-1a2b3c4d5e6f.part"), raw},
        {QStringLiteral("image-17-41-0b9d2c5e-8a4f-4c1e-9d3b-2f6a7e1c5d40.part.image"), raw},
        {QStringLiteral("blob-23-%1.part.image").arg(md5), raw},
        {QStringLiteral("blob-24-%1.part").arg(md5), json}, // a JSON answer is never continued
        {QStringLiteral("blob-25-%1.part").arg(md5), QByteArray()},
        {QStringLiteral("blob-26-%1.part").arg(md5.toUpper()), raw}, // never a name a request uses
    };
    // Kept: names not ending in ".part", a damaged cache copy set aside earlier, and a raw blob
    // part named by a lowercase MD5, which a later request can continue.
    const QList<QPair<QString, QByteArray>> kept{
        {QStringLiteral("notes.part.txt"), raw},
        {QStringLiteral("firmware_cache.db.20261201-101010.damaged"), raw},
        {QStringLiteral("blob-23-%1.part").arg(md5), raw},
    };
    for (const auto &[name, content] : left + kept) {
        QFile file(QDir(folder.path()).filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    // The clean-up happens during construction; the list is checked right after, with no event
    // loop run.
    ReleaseRequestersImpl client(nullptr, folder.path());
    QStringList expected{QStringLiteral("firmware_cache.db")};
    for (const auto &entry : kept)
        expected << entry.first;
    expected.sort();
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files, QDir::Name), expected);
}

// A blob download cut in one run is continued by the next: the part named by
// the blob's MD5 outlives the start's clean-up, and the request asks only for
// the rest.
void TestReleaseRequesters::cutBlobDownloadResumesAfterARestart()
{
    const QByteArray bytes = filler(300000, 'r');
    const QString hash = m_service->addBlob(25, bytes);
    // 120000 of the 300000 bytes are left from the earlier run.
    const qsizetype kept = 120000;
    QTemporaryDir folder;
    {
        QFile part(QDir(folder.path()).filePath(QStringLiteral("blob-25-%1.part").arg(hash)));
        QVERIFY(part.open(QIODevice::WriteOnly));
        part.write(bytes.left(kept));
    }
    ReleaseRequestersImpl restarted(nullptr, folder.path());
    Answer<FirmwareImage> answer;
    restarted.requestBinaryBlob(hash, 25, answer.callback());
    QVERIFY(answer.wait());
    QVERIFY2(answer.value(), answer.error() ? qPrintable(answer.error()->text()) : "");
    QCOMPARE(md5Hex(answer.value()->data), md5Hex(bytes));
    const auto requests = m_server->requestsTo(QStringLiteral("/api/v2/binaryBlobs/") + hash);
    QCOMPARE(requests.size(), 1);
    // Only the rest was asked for, in one request; the part is gone once the blob is taken.
    QCOMPARE(requests.first().header("Range"), "bytes=" + QByteArray::number(kept) + '-');
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList{QStringLiteral("firmware_cache.db")});
}

// A part as long as the blob (the run ended after the last byte, before the
// file was taken) or one the service's answer cannot continue: the whole one
// is taken without a request; any other ends in an error that removes it,
// and the next request starts from the first byte and gets the blob.
void TestReleaseRequesters::blobPartThatCannotBeContinued_data()
{
    QTest::addColumn<QByteArray>("part");
    QTest::addColumn<QByteArray>("head"); // empty: the release service answers
    QTest::addColumn<QByteArray>("firstRange"); // the first request's; empty: no request
    const QByteArray bytes = filler(711, 's');
    QByteArray damaged = bytes;
    // Flips the lowest bit of byte 300: the same length, but the MD5 no longer matches.
    damaged[300] = char(damaged[300] ^ 0x01);
    QTest::newRow("the whole blob") << bytes << QByteArray() << QByteArray();
    // The release service refuses a range at or past the end (416).
    QTest::newRow("as long as the blob, one byte wrong") << damaged << QByteArray() << QByteArray("bytes=711-");
    // 711 bytes plus "tail" make 715, so the range asks from past the end.
    QTest::newRow("longer than the blob") << bytes + "tail" << QByteArray() << QByteArray("bytes=715-");
    // A partial answer from the first byte, not from where the part ends.
    QTest::newRow("a partial answer from elsewhere")
        << bytes.left(200)
        << QByteArray("HTTP/1.1 206 Partial Content\r\nContent-Type: application/octet-stream\r\n"
                      "Content-Range: bytes 0-710/711\r\nContent-Length: 711\r\nConnection: close\r\n\r\n")
        << QByteArray("bytes=200-");
}

void TestReleaseRequesters::blobPartThatCannotBeContinued()
{
    QFETCH(QByteArray, part);
    QFETCH(QByteArray, head);
    QFETCH(QByteArray, firstRange);
    const QByteArray bytes = filler(711, 's');
    const QString hash = m_service->addBlob(25, bytes);
    const QString path = QStringLiteral("/api/v2/binaryBlobs/") + hash;
    QTemporaryDir folder;
    const QString partFile = QDir(folder.path()).filePath(QStringLiteral("blob-25-%1.part").arg(hash));
    {
        QFile file(partFile);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(part), part.size());
    }
    std::optional<HandMadeServer> elsewhere;
    if (!head.isEmpty()) {
        // This server sends the whole blob as a 206 from byte 0, whatever range was asked for.
        elsewhere.emplace(head, bytes);
        QVERIFY(elsewhere->isListening());
        qputenv(Settings::ReleaseServiceVariable, elsewhere->baseUrl());
    }
    // A new run: the client of the next start finds the part.
    ReleaseRequestersImpl restarted(nullptr, folder.path());
    Answer<FirmwareImage> first;
    restarted.requestBinaryBlob(hash, 25, first.callback());
    QVERIFY(first.wait());
    // Read before the next request, which goes back to the release service.
    const QByteArray asked = elsewhere ? elsewhere->received() : QByteArray();
    if (firstRange.isEmpty()) {
        QVERIFY2(first.value(), first.error() ? qPrintable(first.error()->detail()) : "");
        QCOMPARE(md5Hex(first.value()->data), md5Hex(bytes));
        QCOMPARE(m_server->requestsTo(path).size(), 0);
    } else {
        QVERIFY2(first.error(), "a part that cannot be continued was taken");
        QCOMPARE(first.error()->errorCode(), VaxonError::NetworkError);
        if (elsewhere)
            QVERIFY2(asked.contains("\r\nRange: " + firstRange + "\r\n"), asked.constData());
        else
            QCOMPARE(m_server->requestsTo(path).first().header("Range"), firstRange);
    }
    // In every row the first request leaves no part behind: it was either taken or removed.
    QVERIFY2(!QFile::exists(partFile), "the part stays");

    // The next request (of the same run) starts from the first byte.
    qputenv(Settings::ReleaseServiceVariable, m_server->baseUrl().toUtf8());
    const qsizetype before = m_server->requestsTo(path).size();
    Answer<FirmwareImage> next;
    restarted.requestBinaryBlob(hash, 25, next.callback());
    QVERIFY(next.wait());
    QVERIFY2(next.value(), next.error() ? qPrintable(next.error()->detail()) : "");
    QCOMPARE(md5Hex(next.value()->data), md5Hex(bytes));
    const auto requests = m_server->requestsTo(path);
    QCOMPARE(requests.size(), before + 1);
    // The retry asks for the whole blob.
    QCOMPARE(requests.last().header("Range"), QByteArray());
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList{QStringLiteral("firmware_cache.db")});
}

void TestReleaseRequesters::unusableCacheFileIsSetAside_data()
{
    // "junk", "folder" (a folder that holds a file), or "nofolder" (a file
    // where the cache folder should be: nothing can be set aside or made)
    QTest::addColumn<QString>("cacheFile");
    QTest::addColumn<bool>("earlierAside"); // whether an earlier run set a file aside
    QTest::addColumn<bool>("cached");       // whether a new cache is made

    QTest::newRow("4 KiB of junk") << "junk" << false << true;
    QTest::newRow("junk beside an earlier damaged file") << "junk" << true << true;
    QTest::newRow("a folder in its place") << "folder" << false << true;
    QTest::newRow("no folder to hold it") << "nofolder" << false << false;
}

void TestReleaseRequesters::unusableCacheFileIsSetAside()
{
    QFETCH(QString, cacheFile);
    QFETCH(bool, earlierAside);
    QFETCH(bool, cached);
    // The client is destroyed, so it lets go of the cache file, and the file init's client made is
    // removed before a replacement is put there.
    m_client.reset();
    QVERIFY(QFile::remove(this->cacheFile()));
    const QByteArray junk = filler(4096, 'j');
    const QString earlier = this->cacheFile() + QStringLiteral(".20261201-101010.damaged");
    QString folder = cacheFolder();
    if (cacheFile == QLatin1String("junk")) {
        QFile file(this->cacheFile());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(junk);
    } else if (cacheFile == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(this->cacheFile()));
        QFile inside(this->cacheFile() + QStringLiteral("/kept"));
        QVERIFY(inside.open(QIODevice::WriteOnly));
    } else {
        // A plain file is put where the cache folder should be, and the client is given its path
        // as the folder.
        folder = QDir(cacheFolder()).filePath(QStringLiteral("not-a-folder"));
        QFile file(folder);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    if (earlierAside) {
        QFile file(earlier);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("older");
    }

    FirmwareLogs logs;
    m_client = std::make_unique<ReleaseRequestersImpl>(nullptr, folder);
    // Logged in every row; "cannot be made" is logged only when no new cache could be created.
    QVERIFY(logs.containsPrefix(spdlog::level::err, "Firmware cache firmware_cache.db cannot be used ("));
    QCOMPARE(bool(m_client->cache()), cached);
    QCOMPARE(logs.containsPrefix(spdlog::level::err, "Firmware cache firmware_cache.db cannot be made ("), !cached);
    if (cached) {
        // The unusable file is kept aside as it was, under the set-aside
        // name every store uses, beside what earlier runs set aside; a real
        // database takes its place.
        const QStringList aside = QDir(cacheFolder()).entryList({QStringLiteral("firmware_cache.db.*.damaged")},
                                                               QDir::Files | QDir::Dirs, QDir::Name);
        // The earlier file stays beside the new one, so there are two. With names sorted, the test
        // takes the last as the one just set aside.
        QCOMPARE(aside.size(), earlierAside ? 2 : 1);
        const QString setAside = QDir(cacheFolder()).filePath(aside.last());
        if (cacheFile == QLatin1String("junk")) {
            QFile kept(setAside);
            QVERIFY(kept.open(QIODevice::ReadOnly));
            QCOMPARE(kept.readAll(), junk);
        } else {
            QVERIFY(QFileInfo::exists(setAside + QStringLiteral("/kept")));
        }
        if (earlierAside) {
            QFile older(earlier);
            QVERIFY(older.open(QIODevice::ReadOnly));
            QCOMPARE(older.readAll(), QByteArray("older"));
        }
        // A new database with the three tables took the old file's place; simplified() evens out
        // the spacing of sqlite3's listing.
        QCOMPARE(runTool(QStringLiteral("sqlite3"), {this->cacheFile(), QStringLiteral(".tables")}).simplified(),
                 QByteArray("firmware_image_digests  firmware_images  firmware_metadata").simplified());
    }

    const QByteArray bytes = filler(5000, 'i');
    m_service->addReleaseImage(70, 17, bytes);
    if (!cached) {
        // Nowhere to write the image to: the download ends in an error that
        // names this computer's storage, not the network.
        Answer<FirmwareImage> answer;
        m_client->requestFirmware({17, 70}, answer.callback());
        QVERIFY(answer.wait());
        QVERIFY(!answer.value());
        QVERIFY(answer.error());
        QCOMPARE(answer.error()->errorCode(), VaxonError::StorageError);
        return;
    }
    // Images still arrive; the cache spares the second download.
    for (int round = 0; round < 2; ++round) {
        Answer<FirmwareImage> answer;
        m_client->requestFirmware({17, 70}, answer.callback());
        QVERIFY(answer.wait());
        QVERIFY(answer.value());
        QCOMPARE(answer.value()->data, bytes);
    }
    // Both rounds got the image, but only one request reached the service.
    QCOMPARE(requestsTo(QString::fromLatin1(ReleaseService::FirmwareImagePath)), 1);
}

void TestReleaseRequesters::unreadableReleaseRecordGoesToTheService_data()
{
    QTest::addColumn<QByteArray>("stored"); // hex of the row's serialized_data
    QTest::addColumn<QString>("reason");
    QTest::newRow("not CBOR") << QByteArray("6a756e6b") << "parse_error";
    QTest::newRow("a CBOR text") << QByteArray("6474657874") << "type_error";
    QTest::newRow("a record of another version") << QByteArray("a1646d5f696405") << "out_of_range";
    QTest::newRow("bytes after the record") << QByteArray("a1646d5f69640500") << "parse_error";
}

void TestReleaseRequesters::unreadableReleaseRecordGoesToTheService()
{
    QFETCH(QByteArray, stored);
    m_service->publish({12, QStringLiteral("6.4.0"), QStringLiteral("2"), QStringLiteral("n"), QStringLiteral("6.0.0"), 3});
    // A row with key '2:6.4.0' (model, then version) is stored for the same release the service
    // publishes, so the client finds it before asking.
    runTool(QStringLiteral("sqlite3"), {cacheFile(), QStringLiteral("INSERT INTO firmware_metadata VALUES ('2:6.4.0', 0, X'%1')")
                                                         .arg(QString::fromLatin1(stored))});
    FirmwareLogs logs;
    Answer<FirmwareMeta> answer;
    m_client->requestFirmwareMeta(vaxon::SemanticVersion("6.4.0"), QStringLiteral("2"), answer.callback(), 17);
    QVERIFY(answer.wait());
    QVERIFY2(answer.value(), answer.error() ? qPrintable(answer.error()->text()) : "");
    QCOMPARE(answer.value()->id(), 12);
    QCOMPARE(requestsTo(QString::fromLatin1(ReleaseService::SearchPath)), 1);
    QFETCH(QString, reason);
    bool logged = false;
    for (const std::string &text : logs.texts())
        logged |= text.rfind("Dropping cached release record 2:6.4.0 that cannot be read: ", 0) == 0
            && text.find(reason.toStdString()) != std::string::npos;
    QVERIFY(logged);
    // The service's answer took the row's place.
    QCOMPARE(runTool(QStringLiteral("sqlite3"), {cacheFile(), QStringLiteral("SELECT count(*) FROM firmware_metadata")}).trimmed(),
             QByteArray("1"));
    QCOMPARE(m_client->cache()->queryFirmwareMeta(vaxon::SemanticVersion("6.4.0"), QStringLiteral("2"))->id(), 12);
}

void TestReleaseRequesters::everyRequestUsesTheSettingsAddress_data()
{
    QTest::addColumn<QString>("operation");
    for (const char *operation : {"image", "blob", "release", "channel", "bundle", "bundle version"})
        QTest::newRow(operation) << QString::fromLatin1(operation);
}

void TestReleaseRequesters::everyRequestUsesTheSettingsAddress()
{
    QFETCH(QString, operation);
    // Without the variable: the settings' built-in address, reached through
    // a proxy of the test that notes where each request goes and closes.
    qunsetenv(Settings::ReleaseServiceVariable);
    // With the variable unset, requests go to the built-in address, which must be a URL with a
    // host.
    const QUrl builtIn(Settings::instance()->serverEndpoint());
    QVERIFY(builtIn.isValid() && !builtIn.host().isEmpty());
    RecordingProxy proxy;
    QVERIFY(proxy.listen(QHostAddress::LocalHost));
    const QNetworkProxy before = QNetworkProxy::applicationProxy();
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), proxy.serverPort()));
    // Puts the application proxy back even when a check returns early.
    const auto restore = qScopeGuard([&] { QNetworkProxy::setApplicationProxy(before); });
    // A tunnel the proxy closes unanswered may only end by the transfer limit.
    ReleaseRequestersImpl::setTransferTimeout(2000);

    Answer<FirmwareImage> image;
    Answer<FirmwareMeta> meta;
    Answer<LatestFirmwareBundle> bundle;
    int code = -1;
    std::shared_ptr<AsyncReply> reply; // a bundle query lives only as long as its reply is held
    if (operation == QLatin1String("image"))
        reply = m_client->requestFirmware({17, 80}, image.callback());
    else if (operation == QLatin1String("blob"))
        reply = m_client->requestBinaryBlob(QStringLiteral("0123456789abcdef0123456789abcdef"), 17, image.callback());
    else if (operation == QLatin1String("release"))
        reply = m_client->requestFirmwareMeta(vaxon::SemanticVersion("6.4.0"), QStringLiteral("2"), meta.callback(), 17);
    else if (operation == QLatin1String("channel"))
        reply = m_client->requestLatestFirmwareMeta(QStringLiteral("Stable"), QStringLiteral("2"), meta.callback(), 17);
    else if (operation == QLatin1String("bundle"))
        reply = m_client->queryLatestFirmwareBundle(QStringLiteral("Stable"), QStringLiteral("6"), bundle.callback(), 17);
    else
        reply = m_client->queryFirmwareBundleByVersion(QStringLiteral("6.5.0"), QStringLiteral("6"), bundle.callback(), 17);
    // An answer within the call would fail here.
    if (image.calls || meta.calls || bundle.calls)
        QFAIL("answered before the call returned");
    QVERIFY(QTest::qWaitFor([&] { return image.calls + meta.calls + bundle.calls == 1; }, 30000));
    if (const Error *error = image.error() ? image.error() : meta.error() ? meta.error() : bundle.error())
        code = int(error->errorCode());
    QCOMPARE(code, int(VaxonError::NetworkError));
    // A closed connection may be tried again, so repeated lines collapse into one.
    proxy.firstLines.removeDuplicates(); // a closed connection may be tried again
    // port(443) stands for a URL without a port. Each operation must open exactly one tunnel, to
    // the built-in host and port.
    QCOMPARE(proxy.firstLines, QStringList{QStringLiteral("CONNECT %1:%2 HTTP/1.1").arg(builtIn.host()).arg(builtIn.port(443))});
}

VAXON_FIRMWARE_TEST_MAIN(TestReleaseRequesters)
#include "tst_releaserequesters.moc"
