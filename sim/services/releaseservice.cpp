/*
 * Simulates a release server on GET routes: release search, per-channel newest release, firmware
 * images, Base64-wrapped manifests and MD5-keyed binary blobs. The catalogue is filled through
 * publish, addReleaseImage, addBlob and addManifest, either directly, by publishBundle or by
 * publishFixtureCatalogue from files on disk. Every answer passes through jsonAnswer or
 * blobAnswer, which first consume a matching entry queued by injectFault and, if one is found,
 * reshape the reply. Reshaped replies are written straight to the socket by RawAnswer. These can
 * cut the body short, send it as a complete-looking chunked transfer, drip it on a timer, omit
 * Content-Length or alter its bytes.
 */
#include "services/releaseservice.h"

#include "services/localwebservices.h"

#include "logging.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace vaxon::sim {

namespace {

QByteArray reasonPhrase(int status)
{
    // Only the statuses built here get a real phrase; any other code goes out with the word
    // "Status".
    switch (status) {
    case 200: return "OK";
    case 206: return "Partial Content";
    case 404: return "Not Found";
    case 416: return "Range Not Satisfiable";
    default: return "Status";
    }
}

// One answer written straight to the socket; the connection closes after it.
struct RawAnswer
{
    int status = 200;
    QByteArray contentType = "application/octet-stream";
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    // The default of -2 announces the full body's length even when sendBytes cuts what is actually
    // written. A client then sees fewer bytes than Content-Length promised.
    qint64 announcedLength = -2; // -2: the body's length, -1: none
    qint64 sendBytes = -1;       // -1: the whole body
    bool chunked = false;        // the sent bytes as one chunk and a last chunk
    int trickleBytes = 0;        // 0: at once
    int trickleIntervalMs = 0;

    void writeTo(QTcpSocket *socket) const
    {
        QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
        head += "Content-Type: " + contentType + "\r\n";
        // With -1 no Content-Length header is written at all, so the client can only find the end
        // when the connection closes.
        const qint64 length = announcedLength == -2 ? body.size() : announcedLength;
        if (length >= 0)
            head += "Content-Length: " + QByteArray::number(length) + "\r\n";
        for (const auto &[name, value] : headers)
            head += name + ": " + value + "\r\n";
        if (chunked)
            head += "Transfer-Encoding: chunked\r\n";
        head += "Connection: close\r\n\r\n";
        socket->write(head);
        const QByteArray sent = sendBytes < 0 ? body : body.left(sendBytes);
        if (chunked) {
            // The bytes go out as one chunk with a hex size line, then the zero-length last chunk.
            // For 10 bytes that is "a\r\n" plus the data, "\r\n", then "0\r\n\r\n". A truncated
            // body therefore still ends as a well-formed transfer.
            if (!sent.isEmpty())
                socket->write(QByteArray::number(sent.size(), 16) + "\r\n" + sent + "\r\n");
            socket->write("0\r\n\r\n");
            socket->disconnectFromHost();
            return;
        }
        if (trickleBytes <= 0) {
            socket->write(sent);
            socket->disconnectFromHost();
            return;
        }
        // A slow answer that keeps delivering: a piece per tick.
        auto offset = std::make_shared<qint64>(0);
        // The timer is a child of the socket, so it is deleted along with it.
        auto *timer = new QTimer(socket);
        // QPointer turns null if the socket is destroyed, so a tick after that writes nothing.
        QPointer<QTcpSocket> guard(socket);
        QObject::connect(timer, &QTimer::timeout, socket, [guard, timer, offset, sent, step = trickleBytes] {
            if (!guard)
                return;
            // mid clamps at the end. With 12 bytes and a step of 5 the ticks write 5, 5 and 2
            // bytes, and on the third tick offset reaches 15 and the socket is closed.
            guard->write(sent.mid(*offset, step));
            *offset += step;
            if (*offset >= sent.size()) {
                timer->stop();
                guard->disconnectFromHost();
            }
        });
        timer->start(trickleIntervalMs);
    }
};

// With metaAsText the releaseMeta is a string holding compact JSON instead of a nested object.
// Both forms carry the same protocol_version and fingerprint_template_version.
QJsonObject releaseObject(const ReleaseService::Release &release, bool metaAsText)
{
    const QJsonObject meta{{QStringLiteral("protocol_version"), release.protocolVersion},
                           {QStringLiteral("fingerprint_template_version"), release.fingerprintTemplateVersion}};
    return QJsonObject{
        {QStringLiteral("id"), release.id},
        {QStringLiteral("version"), release.version},
        {QStringLiteral("releaseNotes"), release.releaseNotes},
        {QStringLiteral("releaseMeta"),
         metaAsText ? QJsonValue(QString::fromUtf8(QJsonDocument(meta).toJson(QJsonDocument::Compact)))
                    : QJsonValue(meta)},
    };
}

QByteArray compact(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

ServiceAnswer notFound()
{
    return {404, QByteArrayLiteral("{\"error\":\"not found\"}")};
}

ServiceAnswer raw(RawAnswer answer)
{
    ServiceAnswer wrapped;
    // The answer is moved into the closure, so the socket writer is built only when the server
    // calls rawAnswer with the connection.
    wrapped.rawAnswer = [answer = std::move(answer)](QTcpSocket *socket) { answer.writeTo(socket); };
    return wrapped;
}

} // namespace

ReleaseService::ReleaseService(LocalWebServices &server)
{
    const QString api = QString::fromLatin1(ApiPrefix);
    server.addRoute("GET", QString::fromLatin1(SearchPath),
                    [this](const ReceivedRequest &request) { return search(request); });
    server.addRoute("GET", QString::fromLatin1(FirmwareImagePath),
                    [this](const ReceivedRequest &request) { return firmwareImage(request); });
    server.addRoute("GET", QString::fromLatin1(ManifestPath),
                    [this](const ReceivedRequest &request) { return manifest(request); });
    server.addRoute("GET", QString::fromLatin1(ChannelListPath),
                    [this](const ReceivedRequest &request) { return jsonAnswer(request, channelListSample()); });
    // Prefix routes receive every path below these stems. The handlers cut the stem off themselves
    // and parse what remains.
    server.addPrefixRoute("GET", api + QStringLiteral("/channels/"),
                          [this](const ReceivedRequest &request) { return channel(request); });
    server.addPrefixRoute("GET", api + QStringLiteral("/binaryBlobs/"),
                          [this](const ReceivedRequest &request) { return blob(request); });
}

void ReleaseService::addReleaseImage(int releaseId, int dataType, const QByteArray &bytes, BodyForm form)
{
    // A later image for the same release id and data type replaces the earlier one.
    m_releaseImages.insert({releaseId, dataType}, {bytes, form});
}

QString ReleaseService::addBlob(int dataType, const QByteArray &bytes, BodyForm form, QString hash)
{
    // An empty hash defaults to the lowercase hex MD5 of the bytes. The same hash and type pair
    // replaces an earlier blob, and the hash is returned so a manifest can name it.
    if (hash.isEmpty())
        hash = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
    m_blobs.insert({hash, dataType}, {bytes, form});
    return hash;
}

void ReleaseService::addManifest(int releaseId, const QByteArray &manifestJson)
{
    m_manifests.insert(releaseId, manifestJson);
}

void ReleaseService::injectFault(const QString &path, Fault fault, int count)
{
    m_faults.append({path, fault, count});
}

void ReleaseService::setTricklePace(int bytes, int intervalMs)
{
    m_trickleBytes = bytes;
    m_trickleIntervalMs = intervalMs;
}

bool ReleaseService::takeFault(const QString &path, Fault *fault)
{
    // The first queued entry whose path matches is used, so several faults queued for one path
    // apply one after another in queue order.
    for (qsizetype i = 0; i < m_faults.size(); ++i) {
        FaultEntry &entry = m_faults[i];
        if (entry.path != path)
            continue;
        *fault = entry.fault;
        // A positive count is decremented and the entry removed at zero: a count of 2 serves two
        // requests. A count of zero or less never reaches the removal, so that fault hits every
        // matching request.
        if (entry.count > 0 && --entry.count == 0)
            m_faults.removeAt(i);
        return true;
    }
    return false;
}

qint64 ReleaseService::truncatedSize(qint64 bodySize) const
{
    // A negative m_truncateAt means half the body, for example 1000 bytes sends 500. Otherwise the
    // fixed cut is used, but never more than one byte short of the whole body.
    if (m_truncateAt < 0)
        return bodySize / 2;
    return std::min(m_truncateAt, bodySize - 1);
}

ServiceAnswer ReleaseService::jsonAnswer(const ReceivedRequest &request, const QByteArray &json)
{
    Fault fault;
    if (!takeFault(request.path, &fault))
        return {200, json};
    switch (fault) {
    // The broken body is still sent with status 200, only with an HTML content type.
    case Fault::NotJson:
        return {200, QByteArrayLiteral("<html>Service temporarily unavailable</html>"), QByteArrayLiteral("text/html")};
    case Fault::Truncated:
    case Fault::CutUnnoticed: {
        RawAnswer answer;
        answer.contentType = "application/json";
        answer.body = json;
        answer.sendBytes = truncatedSize(json.size());
        // Truncated keeps Content-Length at the full size, so the short read is detectable.
        // CutUnnoticed instead ends a chunked transfer normally after the cut.
        answer.chunked = fault == Fault::CutUnnoticed;
        return raw(answer);
    }
    case Fault::Trickle: {
        RawAnswer answer;
        answer.contentType = "application/json";
        answer.body = json;
        answer.trickleBytes = m_trickleBytes;
        answer.trickleIntervalMs = m_trickleIntervalMs;
        return raw(answer);
    }
    case Fault::NoContentLength: {
        RawAnswer answer;
        answer.contentType = "application/json";
        answer.body = json;
        answer.announcedLength = -1;
        return raw(answer);
    }
    // Altering bytes applies only to blobs, so a JSON answer is sent unchanged and the fault entry
    // is still used up.
    case Fault::WrongChecksum:
        break;
    }
    return {200, json};
}

ServiceAnswer ReleaseService::search(const ReceivedRequest &request) const
{
    const QString version = request.query.queryItemValue(QStringLiteral("version"), QUrl::FullyDecoded);
    const QString model = request.query.queryItemValue(QStringLiteral("model"), QUrl::FullyDecoded);
    // Both query items are required; an empty value counts as missing.
    if (version.isEmpty() || model.isEmpty())
        return {400, QByteArrayLiteral("{\"error\":\"version and model are required\"}")};
    QJsonArray releases;
    // A version also finds its pre-releases ("6.2.0" finds "6.2.0-rc").
    for (const Release &release : m_releases) {
        // The dash is required, so "6.2" finds "6.2-beta" but not "6.2.0".
        const bool matches = release.version == version || release.version.startsWith(version + QLatin1Char('-'));
        if (matches && release.model == model)
            releases.append(releaseObject(release, false));
    }
    // A single object is returned only when the form asks for it and exactly one release matched.
    // Zero or several matches still get the _embedded.releases wrapper, with an empty array when
    // nothing matched.
    if (m_searchForm == SearchForm::SingleObject && releases.size() == 1)
        return const_cast<ReleaseService *>(this)->jsonAnswer(request, compact(releases.first().toObject()));
    const QJsonObject body{{QStringLiteral("_embedded"), QJsonObject{{QStringLiteral("releases"), releases}}}};
    return const_cast<ReleaseService *>(this)->jsonAnswer(request, compact(body));
}

ServiceAnswer ReleaseService::channel(const ReceivedRequest &request)
{
    // /api/v2/channels/<channel>+<model>/<what>: split the encoded path at the
    // literal "+", then decode each piece ("%2B" is a plus inside a name).
    const QString encoded = request.url.path(QUrl::FullyEncoded);
    // For a path ending "/channels/Stable+1/release" the rest is "Stable+1/release". Splitting
    // gives ["Stable+1", "release"] and then the names "Stable" and "1".
    const QString rest = encoded.mid(QString::fromLatin1(ApiPrefix).size() + int(qstrlen("/channels/")));
    const QStringList steps = rest.split(QLatin1Char('/'));
    if (steps.size() != 2)
        return notFound();
    const QStringList names = steps.first().split(QLatin1Char('+'));
    if (names.size() != 2)
        return {400, QByteArrayLiteral("{\"error\":\"expected <channel>+<model>\"}")};
    // Each name is decoded only after the split on the literal "+". An encoded plus therefore
    // stays part of the name, while a literal "+" always separates channel from model.
    const QString channelName = QUrl::fromPercentEncoding(names.at(0).toUtf8());
    const QString model = QUrl::fromPercentEncoding(names.at(1).toUtf8());
    const QString what = steps.at(1);
    const bool firmware = what == QLatin1String("firmware");
    if (!firmware && what != QLatin1String("release"))
        return notFound();
    bool fileTypeGiven = false;
    // fileType is required only for "firmware", where it also filters releases. For "release" it
    // is parsed but ignored.
    const int fileType =
        request.query.queryItemValue(QStringLiteral("fileType")).toInt(&fileTypeGiven);
    if (firmware && !fileTypeGiven)
        return {400, QByteArrayLiteral("{\"error\":\"fileType is required\"}")};
    const Release *newest = nullptr;
    for (const Release &release : m_releases) {
        if (release.channel != channelName || release.model != model || (firmware && release.fileType != fileType))
            continue;
        // The newest release is the one with the largest id, not the highest version string.
        if (!newest || release.id > newest->id)
            newest = &release;
    }
    if (!newest)
        return notFound();
    // Bootloader and secure-element answers carry their release meta as a JSON text.
    const bool metaAsText = !firmware && (model == QLatin1String("3") || model == QLatin1String("4"));
    return jsonAnswer(request, compact(releaseObject(*newest, metaAsText)));
}

ServiceAnswer ReleaseService::firmwareImage(const ReceivedRequest &request)
{
    bool idOk = false;
    bool typeOk = false;
    const int id = request.query.queryItemValue(QStringLiteral("firmware")).toInt(&idOk);
    const int dataType = request.query.queryItemValue(QStringLiteral("dataType")).toInt(&typeOk);
    if (!idOk || !typeOk)
        return {400, QByteArrayLiteral("{\"error\":\"firmware and dataType are required\"}")};
    // An image stored for exactly this release and data type wins. Otherwise, for data types 17
    // and 15 only, the application blob named in the release's manifest is served.
    const auto found = m_releaseImages.constFind({id, dataType});
    if (found != m_releaseImages.cend())
        return blobAnswer(request, *found);
    if (dataType == 17 || dataType == 15) {
        if (const Blob *application = bundleApplicationImage(id))
            return blobAnswer(request, *application);
    }
    return notFound();
}

const ReleaseService::Blob *ReleaseService::bundleApplicationImage(int releaseId) const
{
    const auto manifest = m_manifests.constFind(releaseId);
    if (manifest == m_manifests.cend())
        return nullptr;
    // A stored manifest that is not valid JSON, or has no "components" array, yields an empty
    // array and so nullptr.
    const QJsonArray components = QJsonDocument::fromJson(*manifest).object().value(QStringLiteral("components")).toArray();
    for (const QJsonValue &component : components) {
        const QJsonObject object = component.toObject();
        if (object.value(QStringLiteral("type")).toString() != QLatin1String("application"))
            continue;
        const QString hash = object.value(QStringLiteral("package_md5")).toString();
        // Blobs are matched by hash alone, whatever their data type. The first application
        // component whose package_md5 matches any blob decides the result.
        for (auto blob = m_blobs.cbegin(); blob != m_blobs.cend(); ++blob) {
            if (blob.key().first == hash)
                return &blob.value();
        }
    }
    return nullptr;
}

ServiceAnswer ReleaseService::manifest(const ReceivedRequest &request)
{
    bool idOk = false;
    const int id = request.query.queryItemValue(QStringLiteral("release")).toInt(&idOk);
    // dataType is compared as text with the number of ManifestDataType, so a padded or differently
    // written number is refused.
    if (!idOk || request.query.queryItemValue(QStringLiteral("dataType")) != QString::number(ManifestDataType))
        return {400, QByteArrayLiteral("{\"error\":\"release and dataType 29 are required\"}")};
    const auto found = m_manifests.constFind(id);
    if (found == m_manifests.cend())
        return notFound();
    // The stored manifest JSON is served Base64-encoded in the "data" field, not as nested JSON.
    return jsonAnswer(request, compact(QJsonObject{{QStringLiteral("data"), QString::fromLatin1(found->toBase64())}}));
}

ServiceAnswer ReleaseService::blob(const ReceivedRequest &request)
{
    const QString encoded = request.url.path(QUrl::FullyEncoded);
    // The hash is taken from the encoded path and then percent-decoded. Anything after the stem,
    // slashes included, becomes part of the key.
    const QString hash = QUrl::fromPercentEncoding(
        encoded.mid(QString::fromLatin1(ApiPrefix).size() + int(qstrlen("/binaryBlobs/"))).toUtf8());
    bool typeOk = false;
    const int dataType = request.query.queryItemValue(QStringLiteral("dataType")).toInt(&typeOk);
    if (!typeOk)
        return {400, QByteArrayLiteral("{\"error\":\"dataType is required\"}")};
    const auto found = m_blobs.constFind({hash, dataType});
    if (found == m_blobs.cend())
        return notFound();
    return blobAnswer(request, *found);
}

ServiceAnswer ReleaseService::blobAnswer(const ReceivedRequest &request, const Blob &blob)
{
    Fault fault;
    // Faults are looked up by the request's path, so a fault queued for the firmware image path
    // also hits the manifest-derived fallback answer.
    const bool faulty = takeFault(request.path, &fault);
    QByteArray bytes = blob.bytes;
    if (faulty && fault == Fault::WrongChecksum) {
        // Each byte is XORed with a fixed mask. The length and framing stay intact while the
        // content, and so any checksum over it, changes.
        for (char &byte : bytes)
            byte = char(byte ^ 0x5A);
    }
    if (faulty && fault == Fault::NotJson)
        return {200, QByteArrayLiteral("{<html>Service temporarily unavailable</html>"), QByteArrayLiteral("text/html")};

    RawAnswer answer;
    // A Base64Json blob is always sent whole, and any Range header is ignored for it.
    if (blob.form == BodyForm::Base64Json) {
        answer.contentType = "application/json";
        answer.body = compact(QJsonObject{{QStringLiteral("data"), QString::fromLatin1(bytes.toBase64())}});
    } else {
        answer.body = bytes;
        answer.headers.append(qMakePair(QByteArray("Accept-Ranges"), QByteArray("bytes")));
        // "bytes=<first>-": the rest of the blob from there.
        const QByteArray range = request.header("Range");
        // Only the open-ended form "bytes=<first>-" is honoured. Any other Range value, such as
        // "bytes=0-99", is ignored and the whole blob is sent with 200.
        if (range.startsWith("bytes=") && range.endsWith('-')) {
            bool ok = false;
            // mid(6, size - 7) strips "bytes=" and the trailing dash: "bytes=100-" gives "100".
            const qint64 first = range.mid(6, range.size() - 7).toLongLong(&ok);
            if (!ok || first < 0 || first >= bytes.size()) {
                RawAnswer refused;
                refused.status = 416;
                refused.headers.append(qMakePair(QByteArray("Content-Range"), "bytes */" + QByteArray::number(bytes.size())));
                return raw(refused);
            }
            // For a 300-byte blob and first = 100 this answers 206 with "bytes 100-299/300" and
            // the last 200 bytes.
            answer.status = 206;
            answer.headers.append(qMakePair(QByteArray("Content-Range"),
                                            "bytes " + QByteArray::number(first) + '-'
                                                + QByteArray::number(bytes.size() - 1) + '/'
                                                + QByteArray::number(bytes.size())));
            answer.body = bytes.mid(first);
        }
    }
    // Faults apply after any range slicing, so a truncated partial answer cuts the slice, not the
    // whole blob.
    if (faulty) {
        switch (fault) {
        case Fault::Truncated: answer.sendBytes = truncatedSize(answer.body.size()); break;
        case Fault::CutUnnoticed:
            answer.sendBytes = truncatedSize(answer.body.size());
            answer.chunked = true;
            break;
        case Fault::Trickle:
            answer.trickleBytes = m_trickleBytes;
            answer.trickleIntervalMs = m_trickleIntervalMs;
            break;
        case Fault::NoContentLength: answer.announcedLength = -1; break;
        case Fault::NotJson:
        case Fault::WrongChecksum: break;
        }
    }
    return raw(answer);
}

QByteArray ReleaseService::channelListSample()
{
    const auto channel = [](const char *name, QJsonValue rank, const char *version, int modelId,
                            const char *modelName) {
        QJsonObject element{{QStringLiteral("name"), QString::fromLatin1(name)},
                            {QStringLiteral("fwVersion"), QString::fromLatin1(version)},
                            {QStringLiteral("metadata"), QStringLiteral("{\"notes\":\"%1\"}").arg(QString::fromLatin1(name))},
                            {QStringLiteral("model"), QJsonObject{{QStringLiteral("id"), modelId},
                                                                  {QStringLiteral("name"), QString::fromLatin1(modelName)}}}};
        if (!rank.isUndefined())
            element.insert(QStringLiteral("stabilityRank"), rank);
        return element;
    };
    const QJsonValue none = QJsonValue::Undefined;
    // The list mixes entries on purpose: stabilityRank present, omitted (none) or JSON null,
    // negative ranks, two "Alpha" entries for one model, and a bare number as the last element
    // instead of an object.
    const QJsonArray list{
        channel("Beta_-_Tester", 1, "6.2.0", 1, "Ring XJ2"),
        channel("Stable", 0, "6.4.0", 1, "Ring XJ2"),
        channel("Alpha", 1, "6.5.0", 1, "Ring XJ2"),
        channel("Alpha", 1, "6.4.9", 1, "Ring XJ2"),
        channel("Nightly", none, "6.6.0-n1", 1, "Ring XJ2"),
        channel("Stable", 0, "6.4.0", 2, "Ring XJ3"),
        channel("Beta", QJsonValue::Null, "6.5.0", 2, "Ring XJ3"),
        channel("Stable", 0, "2.1.9", 3, "Bootloader"),
        channel("Candidate", 5, "2.2.1", 3, "Bootloader"),
        channel("Beta", 5, "2.2.0", 3, "Bootloader"),
        channel("Legacy", -1, "2.0.0", 3, "Bootloader"),
        channel("Dev", none, "2.3.0", 3, "Bootloader"),
        channel("Experimental", none, "3.0", 4, "Secure element"),
        channel("Stable", 0, "2.8", 4, "Secure element"),
        channel("Beta", 2, "2.9.4", 4, "Secure element"),
        channel("Stable", 0, "6.5.0", 6, "Bundle"),
        channel("Beta", 1, "6.5.0", 6, "Bundle"),
        QJsonValue(7),
    };
    return QJsonDocument(list).toJson(QJsonDocument::Compact);
}

QString ReleaseService::fixtureFolder()
{
    // The environment variable wins over the compile-time folder. If neither is set the result is
    // empty.
    const QString configured = qEnvironmentVariable("VAXON_FIXTURE_DIR");
    if (!configured.isEmpty())
        return configured;
#ifdef VAXON_FIXTURE_DIR
    return QStringLiteral(VAXON_FIXTURE_DIR);
#else
    return {};
#endif
}

void ReleaseService::publishBundle(const Bundle &bundle)
{
    constexpr int firmwareType = 17;
    // The bundle is published as model "6" with the firmware type, so channel and search requests
    // can find it like any other release.
    publish({bundle.id, bundle.applicationVersion, QStringLiteral("6"),
             QStringLiteral("Bundle %1").arg(bundle.applicationVersion), bundle.protocolVersion,
             bundle.fingerprintTemplateVersion, bundle.channel, firmwareType});
    if (!bundle.withManifest)
        return;
    const auto component = [](const QString &type, const QString &entryId, const QString &version,
                              const QString &md5) {
        QJsonObject entry{{QStringLiteral("id"), entryId}, {QStringLiteral("version"), version}};
        QJsonObject object{{QStringLiteral("type"), type}, {QStringLiteral("name"), type},
                           {QStringLiteral("package"), QStringLiteral("%1-%2").arg(type, version)}};
        // Without an md5 the component gets neither "md5" nor "package_md5", so
        // bundleApplicationImage cannot resolve an image for it.
        if (!md5.isEmpty()) {
            entry.insert(QStringLiteral("md5"), md5);
            object.insert(QStringLiteral("package_md5"), md5);
        }
        object.insert(QStringLiteral("artifacts"), QJsonArray{entry});
        return object;
    };
    const auto blobOf = [this](int dataType, const QString &text) {
        // The blob's bytes are just the given text, and addBlob returns its MD5 so the manifest
        // can refer to it.
        return addBlob(dataType, text.toUtf8(), BodyForm::Raw);
    };
    const QString application = bundle.hashedApplication
        ? blobOf(firmwareType, QStringLiteral("application %1").arg(bundle.applicationVersion))
        : QString();
    QJsonArray components{
        component(QStringLiteral("application"), QStringLiteral("binary"), bundle.applicationVersion, application)};
    if (!bundle.bootloaderVersion.isEmpty())
        components.append(component(QStringLiteral("bootloader"), QStringLiteral("binary"), bundle.bootloaderVersion,
                                    blobOf(23, QStringLiteral("bootloader %1").arg(bundle.bootloaderVersion))));
    if (!bundle.secureElementVersion.isEmpty())
        components.append(component(QStringLiteral("se"), QStringLiteral("logic"), bundle.secureElementVersion,
                                    blobOf(25, QStringLiteral("se %1").arg(bundle.secureElementVersion))));
    QJsonObject manifest{{QStringLiteral("version"), bundle.applicationVersion},
                         {QStringLiteral("components"), components}};
    QJsonObject requirements;
    if (!bundle.requiredBundleVersion.isEmpty())
        requirements.insert(QStringLiteral("bundle_version"), bundle.requiredBundleVersion);
    if (!bundle.requiredAppVersion.isEmpty())
        requirements.insert(QStringLiteral("vaxon_app_version"), bundle.requiredAppVersion);
    // "requirements" is added only when at least one required version was given.
    if (!requirements.isEmpty())
        manifest.insert(QStringLiteral("requirements"), requirements);
    addManifest(bundle.id, QJsonDocument(manifest).toJson(QJsonDocument::Compact));
}

bool ReleaseService::publishFixtureCatalogue(const QString &folder)
{
    const auto read = [&folder](const char *name, QByteArray *bytes) {
        QFile file(QDir(folder).filePath(QString::fromLatin1(name)));
        if (!file.open(QIODevice::ReadOnly)) {
            SPDLOG_ERROR("Release service: fixture {} is missing in {}", name, folder);
            return false;
        }
        *bytes = file.readAll();
        return true;
    };
    QByteArray firmware640, firmware650, bootloader219, bootloader220, script28, script294;
    // The short-circuit stops at the first missing file. It is logged and false is returned before
    // anything is published, so the catalogue is either filled completely or not at all.
    if (!read("firmware-6.4.0.vxi", &firmware640) || !read("firmware-6.5.0.vxi", &firmware650)
        || !read("bootloader-2.1.9.vxi", &bootloader219) || !read("bootloader-2.2.0.vxi", &bootloader220)
        || !read("se-2.8.jwt", &script28) || !read("se-2.9.4.jwt", &script294))
        return false;

    constexpr int firmwareType = 17;
    constexpr int bootloaderType = 23;
    constexpr int secureElementType = 25;
    // Firmware for both model lines, on two channels.
    for (const QString &model : {QStringLiteral("1"), QStringLiteral("2")}) {
        // Ids are base plus the minor version: model "1" gets 164 and 165, model "2" gets 264 and
        // 265.
        const int base = model == QLatin1String("1") ? 100 : 200;
        publish({base + 64, QStringLiteral("6.4.0"), model, QStringLiteral("Stability fixes"), QStringLiteral("6.0.0"), 3,
                 QStringLiteral("Stable"), firmwareType});
        publish({base + 65, QStringLiteral("6.5.0"), model, QStringLiteral("New light patterns"),
                 QStringLiteral("6.1.0"), 3, QStringLiteral("Beta"), firmwareType});
        addReleaseImage(base + 64, firmwareType, firmware640, BodyForm::Raw);
        // The 6.5.0 image is stored as Base64Json while 6.4.0 stays raw, so the two firmware
        // answers differ in form.
        addReleaseImage(base + 65, firmwareType, firmware650, BodyForm::Base64Json);
    }
    publish({319, QStringLiteral("2.1.9"), QStringLiteral("3"), QString(), QString(), 0, QStringLiteral("Stable"),
             bootloaderType});
    publish({320, QStringLiteral("2.2.0"), QStringLiteral("3"), QString(), QString(), 0, QStringLiteral("Beta"),
             bootloaderType});
    addReleaseImage(319, bootloaderType, bootloader219);
    addReleaseImage(320, bootloaderType, bootloader220);
    publish({428, QStringLiteral("2.8"), QStringLiteral("4"), QString(), QString(), 0, QStringLiteral("Stable"),
             secureElementType});
    publish({429, QStringLiteral("2.9.4"), QStringLiteral("4"), QString(), QString(), 0, QStringLiteral("Beta"),
             secureElementType});
    addReleaseImage(428, secureElementType, script28);
    addReleaseImage(429, secureElementType, script294);

    // The model-"6" bundle of 6.5.0: its manifest names every part by the MD5
    // of the blob served under it.
    const QString application = addBlob(firmwareType, firmware650, BodyForm::Raw);
    const QString bootloader = addBlob(bootloaderType, bootloader220, BodyForm::Base64Json);
    const QString secureElement = addBlob(secureElementType, script294, BodyForm::Raw);
    publish({600, QStringLiteral("6.5.0"), QStringLiteral("6"), QStringLiteral("Bundle 6.5.0"), QStringLiteral("6.1.0"),
             3, QStringLiteral("Stable"), firmwareType});
    const auto artifact = [](const char *id, const char *version, const QString &md5) {
        return QJsonObject{{QStringLiteral("id"), QString::fromLatin1(id)},
                           {QStringLiteral("version"), QString::fromLatin1(version)},
                           {QStringLiteral("md5"), md5}};
    };
    const QJsonObject manifest{
        {QStringLiteral("version"), QStringLiteral("6.5.0")},
        {QStringLiteral("requirements"),
         QJsonObject{{QStringLiteral("bundle_version"), QStringLiteral("6.4.0")},
                     {QStringLiteral("vaxon_app_version"), QStringLiteral("6.5.1")}}},
        {QStringLiteral("components"),
         QJsonArray{
             QJsonObject{{QStringLiteral("type"), QStringLiteral("application")},
                         {QStringLiteral("name"), QStringLiteral("Ring firmware")},
                         {QStringLiteral("package"), QStringLiteral("firmware-6.5.0.vxi")},
                         {QStringLiteral("package_md5"), application},
                         {QStringLiteral("artifacts"), QJsonArray{artifact("binary", "6.5.0", application)}}},
             QJsonObject{{QStringLiteral("type"), QStringLiteral("bootloader")},
                         {QStringLiteral("name"), QStringLiteral("Update bootloader")},
                         {QStringLiteral("package"), QStringLiteral("bootloader-2.2.0.vxi")},
                         {QStringLiteral("package_md5"), bootloader},
                         {QStringLiteral("artifacts"), QJsonArray{artifact("binary", "2.2.0", bootloader)}}},
             QJsonObject{{QStringLiteral("type"), QStringLiteral("se")},
                         {QStringLiteral("name"), QStringLiteral("Secure element")},
                         {QStringLiteral("package"), QStringLiteral("se-2.9.4.jwt")},
                         {QStringLiteral("package_md5"), secureElement},
                         {QStringLiteral("artifacts"), QJsonArray{artifact("logic", "2.9.4", secureElement)}}},
         }},
    };
    addManifest(600, QJsonDocument(manifest).toJson(QJsonDocument::Compact));
    return true;
}

} // namespace vaxon::sim
