// The release service client against the local release service: images with
// their cache and their checks, metadata, bundle chains, and the faults of
// the service.
#include "firmwaretest.h"

#include "components/firmwarecache.h"
#include "services/localwebservices.h"
#include "services/releaseservice.h"
#include "settings.h"
#include "webservice/releaserequesters.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using vaxon::sim::LocalWebServices;
using vaxon::sim::ReleaseService;
using VaxonError = VaxonErrorCodes::VaxonError;

namespace {

// Collects the one callback of an operation.
template<typename R>
class Answer
{
public:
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
        QDeadlineTimer deadline(30000);
        while (calls == 0 && !deadline.hasExpired())
            QTest::qWait(10);
        return calls == 1;
    }
    const Error *error() const { return result ? std::get_if<Error>(&*result) : nullptr; }
    const R *value() const { return result ? std::get_if<R>(&*result) : nullptr; }

    int calls = 0;
    std::optional<std::variant<Error, R>> result;
};

QByteArray md5Hex(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex();
}

QByteArray filler(int size, char seed)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char(seed + i * 7 + (i >> 8));
    return bytes;
}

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
    void failingCacheStillHandsTheImageOn();
    void flippedCachedByteForcesANewDownload();

    void bundleChain_data();
    void bundleChain();
    void bundleCancelledOrDroppedCallsNothing();

    void imageFaults_data();
    void imageFaults();
    void silenceEndsAfterTheTransferLimit();
    void slowDownloadThatKeepsDeliveringGoesOn();

private:
    QString url(const QString &path) const { return m_server->baseUrl() + path; }
    QString cacheFolder() const { return m_folder->path(); }
    int requestsTo(const QString &path) const { return int(m_server->requestsTo(path).size()); }

    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<LocalWebServices> m_server;
    std::unique_ptr<ReleaseService> m_service;
    std::unique_ptr<ReleaseRequestersImpl> m_client;
};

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
    m_client.reset();
    m_service.reset();
    m_server.reset();
    m_folder.reset();
    qunsetenv(Settings::ReleaseServiceVariable);
    ReleaseRequestersImpl::setTransferTimeout(ReleaseRequestersImpl::DefaultTransferTimeoutMs);
}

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
    QCOMPARE(second.calls, 0); // after the call has returned
    QVERIFY(second.wait());
    QCOMPARE(second.value()->data, bytes);
    QCOMPARE(second.value()->position, 0);
    QCOMPARE(requestsTo(QString::fromLatin1(ReleaseService::FirmwareImagePath)), 1);
    const auto request = m_server->requestsTo(QString::fromLatin1(ReleaseService::FirmwareImagePath)).first();
    QCOMPARE(request.header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
    QCOMPARE(request.query.toString(), QStringLiteral("firmware=41&dataType=17"));
}

void TestReleaseRequesters::imageDownloadLeavesNoPartialFile()
{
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
    byId.result.reset();
    QCOMPARE(md5Hex(copy.data), md5Hex(bytes));
}

void TestReleaseRequesters::imagePayloadForms_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("image"); // empty: refused
    QTest::addColumn<QString>("detail");
    QTest::newRow("raw") << QByteArray("\x7f" "ELF raw") << QByteArray("\x7f" "ELF raw") << QString();
    QTest::newRow("base64 object") << QByteArray(R"({"data":"aW1hZ2U="})") << QByteArray("image") << QString();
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
}

void TestReleaseRequesters::imagePayloadForms()
{
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, image);
    QFETCH(QString, detail);
    // The same reading in memory and on the streamed path.
    try {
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
    QCOMPARE(answer.error()->errorCode(), VaxonError::GeneralError);
    QCOMPARE(answer.error()->text(), QStringLiteral("Malformed response from server"));
    QVERIFY2(answer.error()->detail().contains(detail), qPrintable(answer.error()->detail()));
    QVERIFY(!m_client->cache()->queryFirmwareImage(5, 17));
}

void TestReleaseRequesters::releaseSearchAnswers_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("id"); // 0: no release, -1: throws
    QTest::addColumn<QByteArray>("version");
    QTest::addColumn<bool>("warned");
    QTest::newRow("equal ids keep the first")
        << QByteArray(R"({"_embedded":{"releases":[{"id":4,"version":"6.1.0"},{"id":9,"version":"6.2.0"},{"id":9,"version":"6.3.0"}]}})")
        << 9 << QByteArray("6.2.0") << true;
    QTest::newRow("single object") << QByteArray(R"({"id":3,"version":"6.0.0"})") << 3 << QByteArray("6.0.0") << false;
    QTest::newRow("text ids are skipped")
        << QByteArray(R"({"_embedded":{"releases":[{"id":"4","version":"6.1.0"},7]}})") << 0 << QByteArray() << false;
    QTest::newRow("no releases array") << QByteArray(R"({"_embedded":{}})") << -1 << QByteArray() << false;
    QTest::newRow("not an object") << QByteArray("[]") << -1 << QByteArray() << false;
}

void TestReleaseRequesters::releaseSearchAnswers()
{
    QFETCH(QByteArray, body);
    QFETCH(int, id);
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

    m_server->injectFault({vaxon::sim::ServiceFault::Error, QString::fromLatin1(ReleaseService::SearchPath), 500, 0, -1, {}});
    Answer<FirmwareMeta> failed;
    m_client->requestFirmwareMeta(vaxon::SemanticVersion("6.3.0"), QStringLiteral("2"), failed.callback(), 17);
    QVERIFY(failed.wait());
    QCOMPARE(failed.error()->errorCode(), VaxonError::NetworkError);
    QCOMPARE(failed.error()->text(), QStringLiteral("Network or server error occurred"));
}

void TestReleaseRequesters::textsAreEncodedPieceByPiece()
{
    m_service->publish({21, QStringLiteral("6.2.0"), QStringLiteral("Model&x=1"), QString(), QString(), 0,
                        QStringLiteral("Early access+1"), 17});
    m_service->addBlob(23, QByteArray("blob"), ReleaseService::BodyForm::Raw, QStringLiteral("a/b+c"));
    Answer<FirmwareImage> blob;
    m_client->requestBinaryBlob(QStringLiteral("a/b+c"), 23, blob.callback());
    Answer<FirmwareMeta> channel;
    m_client->requestLatestFirmwareMeta(QStringLiteral("Early access+1"), QStringLiteral("Model&x=1"),
                                        channel.callback(), 17);
    Answer<FirmwareMeta> plain;
    m_client->requestLatestFirmwareMeta(QStringLiteral("Stable"), QStringLiteral("2"), plain.callback(), 17);
    QVERIFY(blob.wait());
    QVERIFY(channel.wait());
    QVERIFY(plain.wait());
    QCOMPARE(blob.value()->data, QByteArray("blob"));
    QCOMPARE(channel.value()->id(), 21);
    QCOMPARE(plain.error()->errorCode(), VaxonError::FirmwareNotFound);

    // Every encoded text as Python's quote(s, safe='-._~') writes it.
    QStringList paths;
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
    paths.sort();
    expected.sort();
    QCOMPARE(paths, expected);
}

void TestReleaseRequesters::destroyedClientCallsNothing()
{
    m_service->publish({11, QStringLiteral("6.2.0"), QStringLiteral("2")});
    m_server->injectFault({vaxon::sim::ServiceFault::Delay, QString::fromLatin1(ReleaseService::SearchPath), 0, 300, 1, {}});
    Answer<FirmwareMeta> answer;
    auto reply = m_client->requestFirmwareMeta(vaxon::SemanticVersion("6.2.0"), QStringLiteral("2"), answer.callback(), 17);
    QTRY_COMPARE(requestsTo(QString::fromLatin1(ReleaseService::SearchPath)), 1);
    m_client.reset();
    QTRY_COMPARE_WITH_TIMEOUT(m_server->heldRequests(), 0, 10000);
    QTest::qWait(200);
    QCOMPARE(answer.calls, 0);
}

void TestReleaseRequesters::failingCacheStillHandsTheImageOn()
{
    const QByteArray bytes = filler(4096, 'c');
    m_service->addReleaseImage(60, 17, bytes);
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
    QVERIFY(logs.containsPrefix(spdlog::level::err, "Failed to cache firmware image 60 type 17: "));
}

void TestReleaseRequesters::flippedCachedByteForcesANewDownload()
{
    const QByteArray bytes = filler(8192, 'z');
    m_service->addReleaseImage(61, 17, bytes);
    Answer<FirmwareImage> first;
    m_client->requestFirmware({17, 61}, first.callback());
    QVERIFY(first.wait());
    runTool(QStringLiteral("sqlite3"), {QDir(cacheFolder()).filePath(QStringLiteral("firmware_cache.db")),
                                        QStringLiteral("UPDATE firmware_images SET contents = substr(contents, 1, 100) "
                                                       "|| X'FF' || substr(contents, 102)")});
    Answer<FirmwareImage> second;
    m_client->requestFirmware({17, 61}, second.callback());
    QVERIFY(second.wait());
    QCOMPARE(second.value()->data, bytes);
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
    QTest::addColumn<int>("releaseId");      // of the model-"6" release; -1: none published
    QTest::addColumn<QByteArray>("manifest"); // empty: none published
    QTest::addColumn<QString>("resolved");   // version of the model-"2" release
    QTest::addColumn<int>("requests");
    QTest::addColumn<QString>("error");      // empty: success
    QTest::addColumn<QString>("detail");
    QTest::addColumn<QByteArray>("metaVersion");

    const QString hash = QStringLiteral("0123456789abcdef0123456789abcdef");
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
    QTest::newRow("no manifest") << false << "Stable" << 17 << 600 << QByteArray() << "6.2.0" << 2
                                 << "Bundle manifest not found on server" << QString() << QByteArray();
    QTest::newRow("no release on the channel") << false << "Nightly" << 17 << 600 << QByteArray() << "6.2.0" << 1
                                               << "Bundle release not found on server" << QString() << QByteArray();
    QTest::newRow("file type 16: channel firmware, no manifest")
        << false << "Stable" << 16 << 600 << QByteArray() << "6.2.0" << 1 << QString() << QString()
        << QByteArray("6.1.5");
    QTest::newRow("by version") << true << "6.2.0&model=7" << 17 << 600 << manifestJson("6.2.0", hash, QString())
                                << "6.2.0" << 2 << QString() << QString() << QByteArray("6.2.0");
    // The service lists no release of that version: not found, not a parse failure.
    QTest::newRow("by version, no such release")
        << true << "6.4.0" << 17 << -1 << QByteArray() << "6.2.0" << 1 << "No release of bundle version 6.4.0 was found"
        << QString() << QByteArray();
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

    m_service->setSearchForm(ReleaseService::SearchForm::SingleObject);
    if (releaseId >= 0)
        m_service->publish({releaseId, byVersion ? target : QStringLiteral("6.2.0"), QStringLiteral("6"), QString(),
                            QString(), 0, QStringLiteral("Stable"), fileType});
    m_service->publish({77, resolved, QStringLiteral("2"), QString(), QString(), 0, QStringLiteral("Other"), 17});
    m_service->publish({78, QStringLiteral("6.1.5"), QStringLiteral("2"), QString(), QString(), 0,
                        QStringLiteral("Stable"), 16});
    if (!manifest.isEmpty())
        m_service->addManifest(releaseId, manifest);

    Answer<LatestFirmwareBundle> answer;
    std::shared_ptr<AsyncReply> reply =
        byVersion ? m_client->queryFirmwareBundleByVersion(target, QStringLiteral("2"), answer.callback(), fileType)
                  : m_client->queryLatestFirmwareBundle(target, QStringLiteral("2"), answer.callback(), fileType);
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
    QCOMPARE(reply->progress(), 1.0f);
    if (fileType == 16) {
        QVERIFY(!answer.value()->manifest);
        QCOMPARE(requestsTo(QStringLiteral("/api/v2/channels/Stable+2/firmware")), 1);
        return;
    }
    QCOMPARE(bundleBootloaderVersion(*answer.value()->manifest), QStringLiteral("2.2.0"));
    const auto requests = m_server->requests();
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
    QTRY_COMPARE_WITH_TIMEOUT(requestsTo(releasePath), 2, 20000);
    held.reset();
    QTRY_COMPARE_WITH_TIMEOUT(m_server->heldRequests(), 0, 20000);
    QTest::qWait(300);
    QCOMPARE(cancelled.calls, 0);
    QCOMPARE(dropped.calls, 0);
    QCOMPARE(requestsTo(manifestPath), 1);
}

void TestReleaseRequesters::imageFaults_data()
{
    using F = ReleaseService::Fault;
    QTest::addColumn<bool>("byHash");
    QTest::addColumn<int>("status");     // a server status fault, 0: none
    QTest::addColumn<int>("fault");      // a release-service fault, -1: none
    QTest::addColumn<bool>("refused");   // nothing listens
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("detail");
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
    if (resumes)
        QCOMPARE(requests.last().header("Range"), "bytes=" + QByteArray::number(bytes.size() / 2) + '-');
    QCOMPARE(QDir(cacheFolder()).entryList(QDir::Files), QStringList{QStringLiteral("firmware_cache.db")});
}

void TestReleaseRequesters::silenceEndsAfterTheTransferLimit()
{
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
    m_service->setTricklePace(1024, 100); // about 2.4 s in all, never 1 s without a byte
    m_service->injectFault(QString::fromLatin1(ReleaseService::FirmwareImagePath), ReleaseService::Fault::Trickle, 1);
    Answer<FirmwareImage> answer;
    m_client->requestFirmware({17, 92}, answer.callback());
    QVERIFY(answer.wait());
    QVERIFY2(answer.value(), answer.error() ? qPrintable(answer.error()->text()) : "");
    QCOMPARE(answer.value()->data, bytes);
}

VAXON_FIRMWARE_TEST_MAIN(TestReleaseRequesters)
#include "tst_releaserequesters.moc"
