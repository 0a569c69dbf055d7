// The local release service as other tools see it: curl fetches every path,
// jq reads the JSON, md5sum matches the blobs to the fixture files, and
// Python's cryptography checks the test-key signatures of the fixtures.
#include "firmwaretest.h"

#include "fixtures/firmwarefixtures.h"
#include "services/localwebservices.h"
#include "services/releaseservice.h"

#include <QCryptographicHash>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

using vaxon::sim::LocalWebServices;
using vaxon::sim::ReleaseService;
namespace fixtures = vaxon::sim::fixtures;

namespace {

// Runs a shell pipeline while the event loop (and so the local service) runs.
QByteArray shell(const QString &script)
{
    // Uses bash with pipefail, so a failure anywhere in a pipeline fails the whole pipeline. For
    // example, curl --fail on an HTTP error still fails even when md5sum after it succeeds.
    QProcess process;
    QEventLoop loop;
    // Waits in a nested event loop instead of blocking, so the in-process server can keep
    // answering curl. The loop quits when the process finishes or after 60 s, whichever comes
    // first.
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    process.start(QStringLiteral("/bin/bash"), {QStringLiteral("-o"), QStringLiteral("pipefail"), QStringLiteral("-c"), script});
    loop.exec();
    // A process still running here means the 60 s timer fired, and that counts as a failure just
    // like a non-zero exit.
    if (process.state() != QProcess::NotRunning || process.exitCode() != 0) {
        qWarning("script failed: %s\n%s", qPrintable(script), process.readAllStandardError().constData());
        // This marker never equals any expected value, so the comparison fails and the warning
        // above shows the script and its stderr.
        return QByteArrayLiteral("<failed>");
    }
    // Trimming drops the final newline from tools like jq and md5sum but keeps inner newlines, so
    // expected values spanning several lines use "\n" only between lines.
    return process.readAllStandardOutput().trimmed();
}

// Gives lowercase hex, the same form as the first 32 characters md5sum prints. Returns an empty
// array if the file cannot be opened.
QByteArray fileMd5(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(file.readAll(), QCryptographicHash::Md5).toHex()
                                          : QByteArray();
}

} // namespace

class TestReleaseService : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void everyPathAsCurlSeesIt_data();
    void everyPathAsCurlSeesIt();
    void blobsMatchTheFixtureFiles();
    void rangeIsAnsweredPartially();
    void faultsAsCurlSeesThem();
    void fixturesCarryValidTestSignatures();

private:
    QString fixture(const char *name) const { return QDir(m_fixtures).filePath(QString::fromLatin1(name)); }
    // With --fail, an HTTP status of 400 or more makes curl exit non-zero, which shell() turns
    // into "<failed>". The path is appended directly after baseUrl, so it must start with '/'. The
    // single quotes keep '?' and '&' away from the shell.
    QString curl(const QString &path) const
    {
        return QStringLiteral("curl -sS --fail '%1%2'").arg(m_server.baseUrl(), path);
    }

    // Declared before m_service, so it is destroyed after the service that was built on it.
    LocalWebServices m_server;
    std::unique_ptr<ReleaseService> m_service;
    QString m_fixtures;
};

void TestReleaseService::initTestCase()
{
    // The server must be running before the service is registered on it, and the catalogue is
    // published once for every test function.
    QVERIFY(m_server.start());
    m_service = std::make_unique<ReleaseService>(m_server);
    m_fixtures = ReleaseService::fixtureFolder();
    QVERIFY(m_service->publishFixtureCatalogue(m_fixtures));
}

void TestReleaseService::everyPathAsCurlSeesIt_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("jq");
    QTest::addColumn<QByteArray>("expected");
    // A literal '+' in the channel piece is accepted here. Written as %2B it gets a 400 in
    // faultsAsCurlSeesThem.
    QTest::newRow("bundle channel, literal +") << "/api/v2/channels/Stable+6/release"
                                               << "[.id, (.releaseMeta|type)] | @csv" << QByteArray("600,\"object\"");
    // For this channel releaseMeta is served as a JSON string, so fromjson has to parse it before
    // has() can look inside; the bundle row above gets an object.
    QTest::newRow("bootloader channel: meta as text")
        << "/api/v2/channels/Beta+3/release" << "[.id, .version, (.releaseMeta|type), (.releaseMeta|fromjson|has(\"protocol_version\"))] | @csv"
        << QByteArray("320,\"2.2.0\",\"string\",true");
    QTest::newRow("secure element channel") << "/api/v2/channels/Stable+4/release" << "[.id, .version] | @csv"
                                            << QByteArray("428,\"2.8\"");
    QTest::newRow("firmware of a file type") << "/api/v2/channels/Beta+2/firmware?fileType=17"
                                             << "[.id, .releaseMeta.protocol_version] | @csv"
                                             << QByteArray("265,\"6.1.0\"");
    // Percent-escapes inside a path piece are decoded before the channel is matched.
    QTest::newRow("encoded channel piece") << "/api/v2/channels/St%61ble+%32/firmware?fileType=17" << ".id"
                                           << QByteArray("264");
    // Search results arrive wrapped in _embedded.releases. A single match gives a one-item CSV,
    // "164".
    QTest::newRow("release search") << "/api/v2/releases/search/findByVersionAndModel?version=6.4.0&model=1"
                                    << "._embedded.releases | map(.id) | @csv" << QByteArray("164");
    // The manifest blob's data field is Base64: @base64d decodes it, fromjson parses it, and the
    // component types are joined with commas inside a single CSV field.
    QTest::newRow("manifest") << "/api/v2/binaryBlobs/search/getByReleaseAndDataType?release=600&dataType=29"
                              << ".data | @base64d | fromjson | [.version, (.components|map(.type)|join(\",\"))] | @csv"
                              << QByteArray("\"6.5.0\",\"application,bootloader,se\"");
}

void TestReleaseService::everyPathAsCurlSeesIt()
{
    QFETCH(QString, path);
    QFETCH(QString, jq);
    // The filter sits inside single quotes, so a filter containing a single quote would break the
    // script.
    QTEST(shell(curl(path) + QStringLiteral(" | jq -r '%1'").arg(jq)), "expected");
}

void TestReleaseService::blobsMatchTheFixtureFiles()
{
    const QByteArray fw640 = fileMd5(fixture("firmware-6.4.0.vxi"));
    const QByteArray fw650 = fileMd5(fixture("firmware-6.5.0.vxi"));
    const QByteArray bl220 = fileMd5(fixture("bootloader-2.2.0.vxi"));
    const QByteArray se294 = fileMd5(fixture("se-2.9.4.jwt"));
    // Only this hash is checked for emptiness; an unreadable file among the others shows up later
    // as a mismatch instead.
    QVERIFY(!fw640.isEmpty());
    // Raw by release, Base64 by release, raw and Base64 by hash.
    QCOMPARE(shell(curl(QStringLiteral("/api/v2/binaryBlobs/search/getByFirmwareAndDataType?firmware=264&dataType=17"))
                   + QStringLiteral(" | md5sum | cut -c1-32")),
             fw640);
    // The same query for firmware 265 is expected to come back as JSON with Base64 data rather
    // than raw bytes, so it is decoded before hashing.
    QCOMPARE(shell(curl(QStringLiteral("/api/v2/binaryBlobs/search/getByFirmwareAndDataType?firmware=265&dataType=17"))
                   + QStringLiteral(" | jq -r .data | base64 -d | md5sum | cut -c1-32")),
             fw650);
    // The MD5 hex of a fixture file is itself the blob key in the path, and the raw body must hash
    // back to that same key.
    QCOMPARE(shell(curl(QStringLiteral("/api/v2/binaryBlobs/%1?dataType=17").arg(QString::fromLatin1(fw650)))
                   + QStringLiteral(" | md5sum | cut -c1-32")),
             fw650);
    // Looked up by hash with dataType 23, the bootloader comes back wrapped in JSON with Base64
    // data.
    QCOMPARE(shell(curl(QStringLiteral("/api/v2/binaryBlobs/%1?dataType=23").arg(QString::fromLatin1(bl220)))
                   + QStringLiteral(" | jq -r .data | base64 -d | md5sum | cut -c1-32")),
             bl220);
    // The manifest names each part by the MD5 of what is served under it.
    QCOMPARE(shell(curl(QStringLiteral("/api/v2/binaryBlobs/search/getByReleaseAndDataType?release=600&dataType=29"))
                   + QStringLiteral(" | jq -r '.data | @base64d | fromjson | .components | map(.package_md5) | join(\" \")'")),
             fw650 + ' ' + bl220 + ' ' + se294);
}

void TestReleaseService::rangeIsAnsweredPartially()
{
    const QByteArray md5 = fileMd5(fixture("firmware-6.5.0.vxi"));
    // The blob is addressed by its own MD5, the same form checked in blobsMatchTheFixtureFiles.
    const QString url = m_server.baseUrl() + QStringLiteral("/api/v2/binaryBlobs/%1?dataType=17").arg(QString::fromLatin1(md5));
    // The process id in the temp name keeps concurrent runs from sharing the body file.
    const QString tail = QDir(QDir::tempPath()).filePath(QStringLiteral("vaxon-range-%1").arg(QCoreApplication::applicationPid()));
    // Headers go to stdout through -D - and the body goes to the temp file. tr strips CR and grep
    // keeps only the status line and Content-Range. Then the fixture's first 1000 bytes plus the
    // received tail must hash to the whole file's MD5. The script's exit status comes from rm, so
    // problems show up as mismatched output.
    const QByteArray out = shell(QStringLiteral("curl -sS -D - -o '%1' -H 'Range: bytes=1000-' '%2' | tr -d '\\r' | "
                                                "grep -E '^(HTTP|Content-Range)'; "
                                                "(head -c 1000 '%3'; cat '%1') | md5sum | cut -c1-32; rm -f '%1'")
                                     .arg(tail, url, fixture("firmware-6.5.0.vxi")));
    const QFileInfo info(fixture("firmware-6.5.0.vxi"));
    // For a 5000-byte file this expects "bytes 1000-4999/5000": the last index is size-1 and the
    // total is size.
    QCOMPARE(out, QStringLiteral("HTTP/1.1 206 Partial Content\nContent-Range: bytes 1000-%1/%2\n%3")
                      .arg(info.size() - 1)
                      .arg(info.size())
                      .arg(QString::fromLatin1(md5))
                      .toUtf8());
}

// Each fault is injected just before the request it is meant to affect, and the server's 404 fault
// comes last, after the service faults have had their requests.
void TestReleaseService::faultsAsCurlSeesThem()
{
    const QByteArray md5 = fileMd5(fixture("firmware-6.4.0.vxi"));
    const QString path = QStringLiteral("/api/v2/binaryBlobs/search/getByFirmwareAndDataType");
    const QString url = QStringLiteral("'%1%2?firmware=264&dataType=17'").arg(m_server.baseUrl(), path);
    m_service->injectFault(path, ReleaseService::Fault::NoContentLength, 1);
    // -D /dev/stderr sends the headers into a temp file named by the shell's PID ($$). The body
    // must still match the file, and grep -ci must count zero Content-Length header lines, giving
    // "md5\n0".
    QCOMPARE(shell(QStringLiteral("curl -sS -D /dev/stderr %1 2>/tmp/vx-h-$$ | md5sum | cut -c1-32; "
                                  "grep -ci content-length /tmp/vx-h-$$; rm -f /tmp/vx-h-$$")
                       .arg(url)),
             md5 + "\n0");
    m_service->injectFault(path, ReleaseService::Fault::Truncated, 1);
    // curl reports the cut body (exit 18: partial file).
    QCOMPARE(shell(QStringLiteral("curl -s %1 -o /dev/null; echo $?").arg(url)), QByteArray("18"));
    m_service->injectFault(path, ReleaseService::Fault::WrongChecksum, 1);
    // Only inequality is checked, because the altered body's content is not fixed.
    QVERIFY(shell(QStringLiteral("curl -sS %1 | md5sum | cut -c1-32").arg(url)) != md5);
    m_server.injectFault({vaxon::sim::ServiceFault::Error, path, 404, 0, 1, {}});
    // -w prints the status code, and without --fail curl exits 0, so shell() returns the code
    // instead of "<failed>".
    QCOMPARE(shell(QStringLiteral("curl -s -o /dev/null -w '%{http_code}' %1").arg(url)), QByteArray("404"));
    // %2B is an encoded '+' in the channel piece, and it gets a 400 while the literal form in the
    // first data row is served. QString::arg leaves %{http_code} alone because it is not a %N
    // placeholder.
    QCOMPARE(shell(QStringLiteral("curl -s -o /dev/null -w '%{http_code}' '%1/api/v2/channels/Stable%2B6/release'")
                       .arg(m_server.baseUrl())),
             QByteArray("400"));
}

// Image layout, as the Python check below reads it: bytes 16–47 hold the SHA-256 of every byte
// from 112 on, and bytes 48–111 are a raw 64-byte r||s ECDSA P-256 signature over bytes 0–47.
void TestReleaseService::fixturesCarryValidTestSignatures()
{
    QFile keyFile(fixture("image-signing-test-key.pub"));
    QVERIFY(keyFile.open(QIODevice::ReadOnly));
    const QByteArray key = keyFile.readAll();
    const struct
    {
        const char *name;
        fixtures::ImageKind kind;
        int major, minor, revision;
    } images[] = {{"firmware-6.4.0.vxi", fixtures::ImageKind::Firmware, 6, 4, 0},
                  {"firmware-6.5.0.vxi", fixtures::ImageKind::Firmware, 6, 5, 0},
                  {"bootloader-2.1.9.vxi", fixtures::ImageKind::Bootloader, 2, 1, 9},
                  {"bootloader-2.2.0.vxi", fixtures::ImageKind::Bootloader, 2, 2, 0}};
    for (const auto &expected : images) {
        QFile file(fixture(expected.name));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QByteArray bytes = file.readAll();
        // verifyImage gives an optional-like result holding the image kind and version, and it is
        // empty when verification fails.
        const auto info = fixtures::verifyImage(bytes, key);
        QVERIFY2(info, expected.name);
        QCOMPARE(info->kind, expected.kind);
        QCOMPARE(QList<int>({info->major, info->minor, info->revision}),
                 QList<int>({expected.major, expected.minor, expected.revision}));
        // Flipping the lowest bit of the last byte changes only the hashed region from byte 112
        // on. So the expected reason is a digest mismatch, not a bad signature. The change is made
        // to the in-memory copy only.
        bytes[bytes.size() - 1] = char(bytes.at(bytes.size() - 1) ^ 1);
        QString why;
        QVERIFY(!fixtures::verifyImage(bytes, key, &why));
        QCOMPARE(why, QStringLiteral("digest mismatch"));
    }
    // An independent check: Python's cryptography verifies both signature kinds.
    const QString script = QStringLiteral(
        "import sys, base64, hashlib, json\n"
        "from cryptography.hazmat.primitives.asymmetric import ec, utils\n"
        "from cryptography.hazmat.primitives import hashes\n"
        "folder = sys.argv[1]\n"
        "key = ec.EllipticCurvePublicKey.from_encoded_point(ec.SECP256R1(), open(folder + '/image-signing-test-key.pub','rb').read())\n"
        "def check(signature, data):\n"
        "    r, s = int.from_bytes(signature[:32], 'big'), int.from_bytes(signature[32:], 'big')\n"
        "    key.verify(utils.encode_dss_signature(r, s), data, ec.ECDSA(hashes.SHA256()))\n"
        "for name in ['firmware-6.4.0.vxi', 'firmware-6.5.0.vxi', 'bootloader-2.1.9.vxi', 'bootloader-2.2.0.vxi']:\n"
        "    b = open(folder + '/' + name, 'rb').read()\n"
        "    assert hashlib.sha256(b[112:]).digest() == b[16:48]\n"
        "    check(b[48:112], b[:48])\n"
        "for name in ['se-2.8.jwt', 'se-2.9.4.jwt']:\n"
        "    t = open(folder + '/' + name, 'rb').read().decode()\n"
        "    head, body, sig = t.split('.')\n"
        "    pad = lambda x: x + '=' * (-len(x) % 4)\n"
        "    check(base64.urlsafe_b64decode(pad(sig)), (head + '.' + body).encode())\n"
        "    assert json.loads(base64.urlsafe_b64decode(pad(head)))['alg'] == 'ES256'\n"
        "    p = json.loads(base64.urlsafe_b64decode(pad(body)))\n"
        "    h = bytes.fromhex(p['header'])\n"
        "    assert len(h) == 35 and h[:4] == b'VXSE'\n"
        "    assert int.from_bytes(h[5:7], 'big') == sum(len(bytes.fromhex(i['data'])) for i in p['items'])\n"
        "print('ok')\n");
    // The fixture folder becomes sys.argv[1]. A failed assert or verify raises in Python, so "ok"
    // is printed only when every check passes.
    QCOMPARE(runTool(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, m_fixtures}).trimmed(),
             QByteArray("ok"));
    // The tag is what the virtual secure element recomputes.
    QFile jwtFile(fixture("se-2.9.4.jwt"));
    QVERIFY(jwtFile.open(QIODevice::ReadOnly));
    const QByteArray jwt = jwtFile.readAll();
    QVERIFY(fixtures::verifyJwtSignature(jwt, key));
    const QJsonObject payload = QJsonDocument::fromJson(
        QByteArray::fromBase64(jwt.split('.').at(1), QByteArray::Base64UrlEncoding)).object();
    const QByteArray header = QByteArray::fromHex(payload.value(QStringLiteral("header")).toString().toLatin1());
    QList<QByteArray> apdus;
    for (const QJsonValue &item : payload.value(QStringLiteral("items")).toArray())
        apdus << QByteArray::fromHex(item.toObject().value(QStringLiteral("data")).toString().toLatin1());
    // Bytes 19–34 are the last 16 of the 35-byte header the Python check requires, and they must
    // equal the tag computed from the header and the items' decoded data.
    QCOMPARE(header.mid(19, 16), fixtures::secureElementTag(header, apdus));
}

VAXON_FIRMWARE_TEST_MAIN(TestReleaseService)
#include "tst_releaseservice.moc"
