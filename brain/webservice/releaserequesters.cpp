/*
 * Implements the release service client: it looks up release metadata, resolves bundle releases
 * with their manifests, and downloads firmware images and binary blobs into partial files in a
 * cache folder, reporting each outcome once through a callback. Finished images and found metadata
 * go into a FirmwareCache, which is asked before any network request for them. Single requests are
 * registered through keepUntilDone so they keep themselves alive and the destructor can cancel the
 * unfinished ones. A bundle query is a chain of up to three steps (release lookup, manifest blob,
 * metadata lookup) joined by a ChainedAsyncReply, each checking the chain is still wanted before
 * acting. Blobs named by an MD5 keep their partial file across runs and continue it with range
 * requests.
 */
#include "webservice/releaserequesters.h"

#include "components/firmwarecache.h"
#include "logging.h"
#include "models/db_utils/sqlitestorefile.h"
#include "settings.h"
#include "tracecontext.h"
#include "webservice/answerlimit.h"
#include "webservice/chainedasyncreply.h"
#include "webservice/imagedownloadfile.h"
#include "webservice/releaseanswers.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrl>
#include <QUuid>

#include <nlohmann/json.hpp>

#include <atomic>
#include <mutex>
#include <set>
#include <stdexcept>

using nlohmann::json;

namespace {

// Size figures handed to the reply factory for image downloads, the bundle release lookup and the
// manifest blob request; the metadata lookups pass -1 instead.
constexpr qint64 imageExpectedSize = 524288;
constexpr qint64 releaseLookupExpectedSize = 8192;
constexpr qint64 manifestExpectedSize = 16384;
// The most an image answer may hold: a raw image, or its Base64 in JSON (a
// third larger). Images go to disk as they arrive; release records,
// searches and manifests are small JSON answers under the request layer's
// default limit.
constexpr qint64 imageAnswerLimit = 128 * 1024 * 1024;
// The model sent in every bundle query, whatever model the caller asked for; the caller's model
// only appears in logs as requestedModel and is used for the step-three metadata lookup.
const QString effectiveModel = QStringLiteral("6");

// Process-wide atomics so the static setters can change them from any thread; each request reads
// the value when it is built, so a change affects only later requests.
std::atomic<int> transferTimeoutMs{ReleaseRequestersImpl::DefaultTransferTimeoutMs};
std::atomic<int> lookupDeadlineMs{ReleaseRequestersImpl::DefaultLookupDeadlineMs};

// All user-visible texts here are translated in the single "ReleaseRequestersImpl" context,
// whichever helper builds them.
QString trImpl(const char *text)
{
    return QCoreApplication::translate("ReleaseRequestersImpl", text);
}

// One piece of a URL, every character but letters, digits and "-._~" escaped,
// so that a text can never add a path step, a query item or a "+" separator.
QString encodedPiece(const QString &text)
{
    // For example "beta/2+x" becomes "beta%2F2%2Bx", so it stays one path piece or one query
    // value.
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

// Only these three file types go through the bundle steps; any other goes straight to the channel
// firmware lookup, or is refused by a lookup by version.
bool isBundleFileType(int fileType)
{
    return fileType == 15 || fileType == 17 || fileType == 18;
}

// A blob hash that is an MD5 digest, against which the bytes can be checked.
bool isMd5Text(const QString &hash)
{
    // Anchored, so a hash with spaces around it or of 31 or 33 digits is not treated as MD5 and is
    // fetched unchecked under a one-off part name.
    static const QRegularExpression md5(QStringLiteral("^[0-9a-fA-F]{32}$"));
    return md5.match(hash).hasMatch();
}

// Takes a text already translated by the caller and sets no detail.
Error notFoundError(const QString &text)
{
    return Error(VaxonErrorCodes::VaxonError::FirmwareNotFound, text, QString());
}

// Translates its text here, so callers pass untranslated literals.
Error networkError(const char *text = "Network or server error occured")
{
    return Error(VaxonErrorCodes::VaxonError::NetworkError, trImpl(text), QString());
}

// An answer that ended without an error but short of what it announced.
Error cutError(const QString &missing)
{
    // The user sees the generic network text; what the answer fell short of goes into the detail.
    return Error(VaxonErrorCodes::VaxonError::NetworkError, trImpl("Network or server error occured"), missing);
}

// An answer its request's size limit ended.
Error tooLargeError(QNetworkReply *reply)
{
    // Logs only the URL path, and reports the limit set on the request, not the number of bytes
    // that arrived.
    SPDLOG_ERROR("Answer from {} passed its size limit", reply->url().path());
    return Error(VaxonErrorCodes::VaxonError::GeneralError, trImpl("Malformed response from server"),
                 QStringLiteral("the answer is larger than %1 bytes").arg(vaxon::web::answerLimit(reply->request())));
}

// The disk refused a download: the computer's storage, not the network.
Error storageError(const QString &fault)
{
    // Kept apart from network errors so a full or read-only disk is not reported as a server
    // fault.
    return Error(VaxonErrorCodes::VaxonError::StorageError, trImpl("The download could not be saved on this computer"),
                 fault);
}

// Partial download files are named "image-<type>-<id>-<uuid>.part" and
// "blob-<type>-<hash or uuid>.part" (with ".image" beside one while its JSON
// answer is decoded).
const QStringList partialFilePatterns{QStringLiteral("image-*.part"), QStringLiteral("blob-*.part"),
                                      QStringLiteral("image-*.part.image"), QStringLiteral("blob-*.part.image")};

// The partial file of a blob named by its MD5, which the next request for
// that blob continues with a range request, in whichever run it comes.
bool isContinuablePart(const QDir &dir, const QString &name)
{
    // Only a lowercase hex name matches, which is how requestBinaryBlob names a checked part; a
    // part of any other name, or one with nothing to resume, is removed by the start-up sweep.
    static const QRegularExpression md5Part(QStringLiteral("^blob-[0-9]+-[0-9a-f]{32}\\.part$"));
    return md5Part.match(name).hasMatch() && ImageDownloadFile(dir.filePath(name)).resumableSize() > 0;
}

// The part of a blob named by its MD5 when it already holds the whole blob
// (a run that ended after the last byte and before the file was taken):
// mapped as the blob and its file removed. Nothing when there is no part or
// it does not match; a range request then continues it.
std::optional<FirmwareImage> wholeBlobPart(const QString &path, const QString &md5Hex)
{
    ImageDownloadFile part(path);
    // A part with no resumable bytes needs no hashing; the caller then downloads from the first
    // byte.
    if (part.resumableSize() <= 0)
        return std::nullopt;
    QFile file(path);
    QCryptographicHash md5(QCryptographicHash::Md5);
    // The whole file is hashed and compared as lowercase hex against the lowered hash; a failed
    // open or read counts as a mismatch, so the part is kept and continued by a range request.
    if (!file.open(QIODevice::ReadOnly) || !md5.addData(&file) || md5.result().toHex() != md5Hex.toLower().toLatin1())
        return std::nullopt;
    // The read handle is released before the part is turned into the image.
    file.close();
    try {
        FirmwareImage image = part.takeImage();
        SPDLOG_INFO("The partial download {} holds the whole blob: taken", QFileInfo(path).fileName());
        return image;
    } catch (const std::exception &exception) {
        SPDLOG_ERROR("The partial download {} holds the whole blob but could not be read: {}",
                     QFileInfo(path).fileName(), exception.what());
        // A part that matches yet cannot be taken is dropped, so the next request downloads afresh
        // instead of meeting the same failure.
        part.discard();
        return std::nullopt;
    }
}

// Whether an answer to a request that continues a part can go on with it:
// not a refusal of the range (416), nor a partial answer that starts
// anywhere but where the part ends. A whole answer (200) starts the part
// afresh; an answer that never came says nothing of the part.
bool answerCanContinuePart(QNetworkReply *reply)
{
    // 416 means the server refused the range, so the part cannot go on; a status of 0, when no
    // HTTP answer came, falls to the next test and passes.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status == 416)
        return false;
    // Any status other than 206 does not rule the part out here; a 200 rewrites it from the start.
    if (status != 206)
        return true;
    // The Range header sent by fetchImage, empty when the part had nothing to resume.
    const QByteArray asked = reply->request().rawHeader("Range");
    if (asked.isEmpty())
        return true; // nothing to continue: the file starts afresh
    bool readable = false;
    // Reads the start from the "bytes=N-" form fetchImage writes: "bytes=1000-" has size 11, so
    // mid(6, 4) gives "1000"; any other shape leaves readable false and the answer is refused.
    const qint64 from = asked.startsWith("bytes=") && asked.endsWith('-') ? asked.mid(6, asked.size() - 7).toLongLong(&readable) : 0;
    const auto range = releaseanswers::parseContentRange(reply->rawHeader("Content-Range"));
    // The answer's Content-Range must parse and start at exactly the asked byte, e.g. "bytes
    // 1000-4095/4096" for "bytes=1000-"; a range starting elsewhere would put bytes in the wrong
    // place.
    return readable && range && range->first == from;
}

// Removes the partial files that earlier runs left in the folder (a download
// killed half-way) and that no later download can continue, once per folder
// and process: files of this process's own downloads are never touched.
void removeEarlierPartialFiles(const QString &folder)
{
    // Static state shared by every client in the process: the set records each folder already
    // swept, and the mutex guards it across threads.
    static std::mutex mutex;
    static std::set<QString> cleaned;
    {
        const std::lock_guard lock(mutex);
        // insert fails for a folder already seen, so a second client on the same folder does not
        // remove the parts of downloads the first one has running.
        if (!cleaned.insert(QDir(folder).absolutePath()).second)
            return;
    }
    const QDir dir(folder);
    // Hidden and system files are listed too, so no leftover part escapes the sweep.
    for (const QString &name : dir.entryList(partialFilePatterns, QDir::Files | QDir::Hidden | QDir::System)) {
        if (isContinuablePart(dir, name)) {
            SPDLOG_INFO("Keeping the partial download {} of an earlier run to continue it", name);
            continue;
        }
        if (QFile::remove(dir.filePath(name)))
            SPDLOG_INFO("Removed the partial download {} of an earlier run", name);
        else
            SPDLOG_WARN("Could not remove the partial download {} of an earlier run", name);
    }
}

// The exception text goes into the detail; the user sees the generic malformed-response text.
Error malformedError(const std::exception &exception)
{
    return Error(VaxonErrorCodes::VaxonError::GeneralError, trImpl("Malformed response from server"),
                 QString::fromUtf8(exception.what()));
}

// An image answer whose body could not be read (its encoding).
Error unreadableError(const QString &fault)
{
    return Error(VaxonErrorCodes::VaxonError::GeneralError, trImpl("Malformed response from server"), fault);
}

// The log texts of one kind of bundle query.
struct BundleTexts
{
    const char *step1Request;
    const char *step1Response;
    const char *step1ParseFailure;
    const char *step1ErrorReply;
    const char *invalidId;
    const char *step2Request;
    const char *step2Response;
    const char *decodedManifest;
    const char *manifestParseFailure;
    const char *noApplicationVersion;
    const char *manifestDerived;
    const char *step2ErrorReply;
    const char *versionMismatch;
};

// Texts for a query by channel, where target is the channel name.
const BundleTexts channelTexts{
    "Requesting firmware manifest release from URL: {} (selectedChannel={}, requestedModel={}, effectiveModel={}, "
    "requestedFileType={}, manifestDataType={})",
    "Firmware manifest release response for selected channel {} using model {} (requestedModel={}): {}",
    "Failed to parse latest firmware release response for selected channel {} using model {} (requestedModel={}): {}",
    "Failed latest firmware release lookup for selected channel {} using model {} (requestedModel={}): {}. Response={}",
    "Latest release response did not contain a valid ID",
    "Requesting release manifest blob from URL: {} (selectedChannel={}, requestedModel={}, effectiveModel={}, "
    "releaseId={}, requestedFileType={}, manifestDataType={})",
    "Release manifest blob response for selected channel {} using model {} (requestedModel={}) release {}: {}",
    "Decoded release manifest JSON for selected channel {} using model {} (requestedModel={}) release {}: {}",
    "Failed to parse decoded release manifest for selected channel {} using model {} (requestedModel={}) release {}: "
    "{}",
    "Decoded release manifest for selected channel {} using model {} (requestedModel={}) release {} does not contain "
    "an application version",
    "Using manifest-derived firmware metadata for selected channel {} release {} because application blob hash {} is "
    "available",
    "Failed release manifest lookup for selected channel {} using model {} (requestedModel={}) release {}: {}. "
    "Response={}",
    "Bundle manifest application version mismatch for selected channel {} release {}: manifestVersion={}, "
    "resolvedFirmwareVersion={}, requestedModel={}, requestedFileType={}",
};

// Texts for a query by bundle version, where target is that version.
const BundleTexts versionTexts{
    "Requesting firmware manifest release by version from URL: {} (bundleVersion={}, requestedModel={}, "
    "effectiveModel={}, requestedFileType={}, manifestDataType={})",
    "Firmware manifest release lookup by version {} using model {} (requestedModel={}): {}",
    "Failed to parse firmware manifest release lookup by version {} using model {} (requestedModel={}): {}",
    "Failed firmware manifest release lookup by version {} using model {} (requestedModel={}): {}. Response={}",
    "Bundle-version release response did not contain a valid ID",
    "Requesting bundle-version manifest blob from URL: {} (bundleVersion={}, requestedModel={}, effectiveModel={}, "
    "releaseId={}, requestedFileType={}, manifestDataType={})",
    "Bundle-version manifest blob response for version {} using model {} (requestedModel={}) release {}: {}",
    "Decoded bundle-version manifest JSON for version {} using model {} (requestedModel={}) release {}: {}",
    "Failed to parse decoded bundle-version manifest for version {} using model {} (requestedModel={}) release {}: {}",
    "Decoded bundle-version manifest for version {} using model {} (requestedModel={}) release {} does not contain an "
    "application version",
    "Using manifest-derived firmware metadata for bundle version {} release {} because application blob hash {} is "
    "available",
    "Failed bundle-version manifest lookup for version {} using model {} (requestedModel={}) release {}: {}. "
    "Response={}",
    "Bundle-version manifest application version mismatch for version {} release {}: manifestVersion={}, "
    "resolvedFirmwareVersion={}, requestedModel={}, requestedFileType={}",
};

} // namespace

// Copied by value into each step's handler, so every step carries its own callback, texts and
// target; only the chain is shared, and held weakly so the handlers do not keep it alive.
struct ReleaseRequestersImpl::BundleQuery
{
    const BundleTexts *texts = nullptr;
    ReleaseRequestersImpl *client = nullptr;
    // Becomes null when the client is destroyed, which stops later steps from calling into it
    // through client.
    QPointer<ReleaseRequestersImpl> guard;
    BundleCallback callback;
    // Weak, so a caller that drops or cancels the chain stops the steps that have not run yet.
    std::weak_ptr<ChainedAsyncReply> chain;
    QString target; // the channel or the bundle version
    QString model;
    int fileType = 0;
    bool byVersion = false;

    // The chain when the query is still wanted.
    std::shared_ptr<ChainedAsyncReply> liveChain() const
    {
        // Null when the client is gone, when nothing else holds the chain any more, or when it was
        // cancelled; the step handlers check this before doing any work.
        auto locked = chain.lock();
        if (!guard || !locked || locked->isCancelled())
            return nullptr;
        return locked;
    }
};

// Created on first use and parented to the application object, so it is deleted with it; the
// QPointer then gives null rather than a dangling pointer.
ReleaseRequesters *ReleaseRequesters::instance()
{
    // Never throws: a cache that cannot be opened is replaced or left out.
    static QPointer<ReleaseRequesters> client(new ReleaseRequestersImpl(QCoreApplication::instance()));
    return client.data();
}

ReleaseRequestersImpl::ReleaseRequestersImpl(QObject *parent, const QString &cacheFolder)
    : ReleaseRequesters(parent)
    , m_cacheFolder(cacheFolder)
{
    // With no folder given, the platform cache location with a "Vaxon" subfolder is used.
    if (m_cacheFolder.isEmpty())
        m_cacheFolder = QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QDir::separator()
            + QStringLiteral("Vaxon");
    // The folder is made before the sweep and the cache open, both of which need it to exist.
    QDir().mkpath(m_cacheFolder);
    // The sweep runs before this client starts any download, so the only parts it finds are from
    // earlier runs or other clients' finished work.
    removeEarlierPartialFiles(m_cacheFolder);
    // m_cache may be null after this; every cache use checks for that and then goes to the
    // network.
    m_cache = openCache(m_cacheFolder + QDir::separator() + QString::fromLatin1(CacheFileName));
}

// Tries the file as it is, then sets it aside or deletes it and tries a fresh one; returns null if
// that fails too, so the app runs on without caching rather than stopping.
FirmwareCache *ReleaseRequestersImpl::openCache(const QString &path)
{
    try {
        return new FirmwareCache(path, this);
    } catch (const std::exception &exception) {
        // Damaged, or written by something else: what it held can be fetched
        // again, so it makes room for a new one instead of stopping the app.
        SPDLOG_ERROR("Firmware cache {} cannot be used ({}); setting it aside and starting a new one", CacheFileName,
                     exception.what());
    }
    const QString aside = SqliteStoreFile::setAside(path);
    if (!aside.isEmpty()) {
        SPDLOG_INFO("Firmware cache {} kept as {}", CacheFileName, QFileInfo(aside).fileName());
    } else {
        // It holds only copies: what cannot be moved is removed to make room.
        for (const char *suffix : {"", "-journal", "-wal", "-shm"})
            QFile::remove(path + QLatin1String(suffix));
    }
    try {
        return new FirmwareCache(path, this);
    } catch (const std::exception &exception) {
        SPDLOG_ERROR("Firmware cache {} cannot be made ({}); downloads are not cached in this run", CacheFileName,
                     exception.what());
    }
    return nullptr;
}

// A lookup that throws is logged and treated as a miss, so the image is downloaded instead.
std::optional<FirmwareImage> ReleaseRequestersImpl::cachedImage(const FirmwareKey &key)
{
    if (!m_cache)
        return std::nullopt;
    try {
        return m_cache->queryFirmwareImage(key.id, key.type);
    } catch (const std::exception &exception) {
        SPDLOG_ERROR("Firmware cache lookup of image {} type {} failed: {}", key.id, key.type, exception.what());
        return std::nullopt;
    }
}

// Same rule as cachedImage: a failing lookup becomes a miss and the release search runs.
std::optional<FirmwareMeta> ReleaseRequestersImpl::cachedMeta(const vaxon::SemanticVersion &version,
                                                              const QString &model)
{
    if (!m_cache)
        return std::nullopt;
    try {
        return m_cache->queryFirmwareMeta(version, model);
    } catch (const std::exception &exception) {
        SPDLOG_ERROR("Firmware cache lookup of release {} model {} failed: {}", version.rawText, model,
                     exception.what());
        return std::nullopt;
    }
}

ReleaseRequestersImpl::~ReleaseRequestersImpl()
{
    // A request still in flight holds itself through its handler; with the
    // client gone nobody waits for it, so it ends here rather than outliving
    // the program (a prefetch at exit).
    const auto unfinished = std::exchange(m_unfinished, {});
    // Only requests still alive are cancelled; entries whose reply already ended fail to lock and
    // are skipped.
    for (const std::weak_ptr<AsyncReply> &request : unfinished) {
        if (const std::shared_ptr<AsyncReply> live = request.lock())
            live->cancel();
    }
}

// The reply owns itself through the holder captured by release: the holder keeps a shared_ptr to
// it until the handler calls release, so a caller that drops the returned pointer does not end the
// request. m_unfinished keeps only weak pointers for the destructor, and expired ones are pruned
// on each call, so it grows only with requests in flight.
std::shared_ptr<AsyncReply> ReleaseRequestersImpl::keepUntilDone(
    const std::function<std::shared_ptr<AsyncReply>(std::function<void()> release)> &issue)
{
    auto holder = std::make_shared<std::shared_ptr<AsyncReply>>();
    // The handler built by issue must call release once it has handled the answer; until then the
    // holder keeps the reply alive.
    std::shared_ptr<AsyncReply> reply = issue([holder] { holder->reset(); });
    *holder = reply;
    std::erase_if(m_unfinished, [](const std::weak_ptr<AsyncReply> &request) { return request.expired(); });
    m_unfinished.push_back(reply);
    return reply;
}

void ReleaseRequestersImpl::setTransferTimeout(int milliseconds)
{
    // Affects requests built after this call; ones already sent keep the timeout they were built
    // with.
    transferTimeoutMs.store(milliseconds);
}

int ReleaseRequestersImpl::transferTimeout()
{
    return transferTimeoutMs.load();
}

void ReleaseRequestersImpl::setLookupDeadline(int milliseconds)
{
    lookupDeadlineMs.store(milliseconds);
}

// Read at each call, so a changed timeout or deadline applies only to lookups built afterwards.
vaxon::web::RequestLimits ReleaseRequestersImpl::lookupLimits()
{
    return {std::chrono::milliseconds(transferTimeoutMs.load()), std::chrono::milliseconds(lookupDeadlineMs.load())};
}

// The URL is endpoint, "/", API path, then pathAndQuery, which must start with "/" and have its
// pieces already escaped: tolerant parsing does not escape "/", "+" or "&", which is why callers
// pass user texts through encodedPiece.
QNetworkRequest ReleaseRequestersImpl::makeRequest(const QString &pathAndQuery, bool http2Off) const
{
    const QString url =
        Settings::instance()->serverEndpoint() + QLatin1Char('/') + Settings::serverApiPath() + pathAndQuery;
    QNetworkRequest request{QUrl(url, QUrl::TolerantMode)};
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
    // Image and blob downloads pass true and turn HTTP/2 off; lookups pass false and leave it
    // allowed.
    if (http2Off) {
        request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
        request.setAttribute(QNetworkRequest::Http2DirectAttribute, false);
    }
    // A request on which nothing moves for this long ends as a network
    // error; a slow one that keeps sending or delivering goes on.
    request.setTransferTimeout(transferTimeout());
    // Release look-ups and downloads carry nothing of the user's: a service
    // that moves them elsewhere is followed.
    vaxon::web::markPublic(request);
    return request;
}

// Lookups get the deadline from lookupLimits on top of the transfer timeout; downloads do not, so
// a long download that keeps moving is not cut by that deadline.
QNetworkRequest ReleaseRequestersImpl::makeLookupRequest(const QString &pathAndQuery) const
{
    QNetworkRequest request = makeRequest(pathAndQuery, false);
    vaxon::web::applyRequestPolicy(request, lookupLimits());
    return request;
}

// Parts live in the cache folder, where the start-up sweep finds leftovers by name.
QString ReleaseRequestersImpl::partialPath(const QString &name) const
{
    return m_cacheFolder + QDir::separator() + name;
}

// --- images -----------------------------------------------------------------

std::shared_ptr<AsyncReply> ReleaseRequestersImpl::fetchImage(QNetworkRequest request, const QString &path,
                                                              bool resumable, ImageDone done)
{
    // Images get a larger answer limit than the request layer's default, which the small JSON
    // lookups keep.
    vaxon::web::setAnswerLimit(request, imageAnswerLimit);
    // An encoded answer loses its length on the way (the network stack drops
    // it when it decodes), and only the length tells a whole image from a cut
    // one: the image is asked for as it is.
    request.setRawHeader("Accept-Encoding", "identity");
    // Shared by the chunk writer and the done handler, so the file lives as long as either of
    // them.
    auto file = std::make_shared<ImageDownloadFile>(path);
    file->setDecodedLimit(imageAnswerLimit);
    // Discarded before the resume size is read, so a leftover under the same name cannot be
    // continued.
    if (!resumable)
        file->discard(); // never continues what another attempt left
    // For a resumable part already holding 1000 bytes this sends "bytes=1000-"; a fresh part, or a
    // non-resumable request, sends no Range.
    if (const qint64 have = resumable ? file->resumableSize() : 0; have > 0) {
        SPDLOG_INFO("Resuming download of {} from byte {}", request.url(), have);
        request.setRawHeader("Range", QByteArrayLiteral("bytes=") + QByteArray::number(have) + '-');
    }
    // A non-resumable partial file goes with its request, however it ends.
    std::shared_ptr<void> cleanup;
    // The deleter runs when the last copy of cleanup goes with the done handler, discarding the
    // part whether the request finished, failed or was cancelled; a resumable part gets no cleanup
    // so it can outlive the request.
    if (!resumable)
        cleanup = std::shared_ptr<void>(nullptr, [file](void *) { file->discard(); });
    // Capturing by reference works because keepUntilDone calls issue before it returns.
    return keepUntilDone([&](std::function<void()> release) {
        return AsyncReplyFactory::getStreamed(
            request, [file](QNetworkReply *reply, const QByteArray &chunk) { return file->write(reply, chunk); },
            [file, done = std::move(done), cleanup, release](QNetworkReply *reply) {
                // done runs before release, so the reply is still held while its result is
                // handled.
                done(reply, *file);
                release();
            },
            imageExpectedSize);
    });
}

std::shared_ptr<AsyncReply> ReleaseRequestersImpl::requestFirmware(const FirmwareKey &key,
                                                                   FirmwareImageCallback callback)
{
    SPDLOG_INFO("Requesting firmware image with ID={}, type={}", key.id, key.type);
    if (std::optional<FirmwareImage> cached = cachedImage(key)) {
        SPDLOG_INFO("Found firmware image in cache, size={} bytes", cached->size());
        // A cached image is handed to asyncCall rather than passed to the callback inside this
        // call, so the caller gets a reply object back as with a download.
        return AsyncReplyFactory::asyncCall(
            [callback = std::move(callback), image = std::move(*cached)] { callback(image); });
    }
    // The release id and data type are numbers, so no escaping is needed here.
    const QString path = QStringLiteral("/binaryBlobs/search/getByFirmwareAndDataType?firmware=%1&dataType=%2")
                             .arg(key.id)
                             .arg(key.type);
    QNetworkRequest request = makeRequest(path, true);
    SPDLOG_INFO("Requesting firmware image from URL: {}", request.url());
    QPointer<ReleaseRequestersImpl> self(this);
    // A fresh UUID per request means two concurrent downloads of the same image cannot share a
    // part, and an image part is not resumed.
    const QString partial =
        partialPath(QStringLiteral("image-%1-%2-%3.part")
                        .arg(key.type)
                        .arg(key.id)
                        .arg(QUuid::createUuid().toString(QUuid::WithoutBraces)));
    return fetchImage(request, partial, false,
                      [self, key, callback = std::move(callback)](QNetworkReply *reply, ImageDownloadFile &file) {
                          VAXON_TRACE_SCOPE();
                          if (self)
                              self->finishFirmware(reply, file, key, callback);
                          reply->deleteLater();
                      });
}

// Checks run from local faults to network ones: a disk fault outranks an unreadable body, which
// outranks an oversized answer, then not found, other network errors and a short body; the first
// match decides the single callback. The part is not removed here: the cleanup made in fetchImage
// discards it.
void ReleaseRequestersImpl::finishFirmware(QNetworkReply *reply, ImageDownloadFile &file, const FirmwareKey &key,
                                           const FirmwareImageCallback &callback)
{
    if (!file.storageFault().isEmpty()) {
        SPDLOG_ERROR("Firmware image {} type {} could not be stored: {}", key.id, key.type, file.storageFault());
        callback(storageError(file.storageFault()));
        return;
    }
    if (!file.answerFault().isEmpty()) {
        SPDLOG_ERROR("Firmware image {} type {} could not be read: {}", key.id, key.type, file.answerFault());
        callback(unreadableError(file.answerFault()));
        return;
    }
    if (vaxon::web::answerTooLarge(reply)) {
        callback(tooLargeError(reply));
        return;
    }
    if (reply->error() == QNetworkReply::ContentNotFoundError) {
        SPDLOG_ERROR("Firmware image not found on server for ID={}, type={}", key.id, key.type);
        callback(notFoundError(trImpl("Firmware image not found on server")));
        return;
    }
    if (reply->error() != QNetworkReply::NoError) {
        SPDLOG_ERROR("Network error when requesting firmware image: {}", reply->errorString());
        callback(networkError());
        return;
    }
    // An answer that ended without an error but holds less than it announced is reported as cut,
    // not passed on.
    if (const std::optional<QString> missing = file.shortfall(reply)) {
        SPDLOG_ERROR("Firmware image {} type {} ended early: {}", key.id, key.type, *missing);
        callback(cutError(*missing));
        return;
    }
    // The release record gives neither the image's size nor its hash: an
    // answer whose end is not known (no length, closed by the server) may
    // have been cut without any error, so it is neither cached nor handed
    // on. A JSON answer proves its own end by its syntax.
    if (!ImageDownloadFile::endIsKnown(reply) && !file.isJsonAnswer()) {
        SPDLOG_ERROR("Firmware image {} type {} came without a length and ended with its connection: cannot tell it "
                     "from a cut one",
                     key.id, key.type);
        callback(cutError(QStringLiteral("an answer without a length, ended by its connection")));
        return;
    }
    FirmwareImage image;
    try {
        SPDLOG_INFO("Received response data of size: {} bytes", file.size());
        // complete finishes the file before its size or hash is read; caching reads the finished
        // file by its path and its SHA-256, so it comes before takeImage.
        file.complete();
        SPDLOG_INFO("Processed firmware image payload, size: {} bytes", file.size());
        try {
            if (m_cache)
                m_cache->addFirmwareImageFile(file.path(), file.sha256(), key.id, key.type);
        } catch (const std::exception &exception) {
            // The image is good; only the cache lost it. The caller still gets it.
            SPDLOG_ERROR("Failed to cache firmware image {} type {}: {}", key.id, key.type, exception.what());
        }
        image = file.takeImage();
        SPDLOG_INFO("Created firmware image with size: {} bytes", image.size());
    } catch (const std::exception &exception) {
        SPDLOG_CRITICAL("Failed to process response: {}", exception.what());
        file.discard();
        // An exception raised while the file had a disk fault is reported as a storage error, any
        // other as a malformed answer.
        callback(file.storageFault().isEmpty() ? malformedError(exception) : storageError(file.storageFault()));
        return;
    }
    callback(std::move(image));
}

std::shared_ptr<AsyncReply> ReleaseRequestersImpl::requestBinaryBlob(const QString &hash, int dataType,
                                                                     FirmwareImageCallback callback)
{
    SPDLOG_INFO("Requesting binary blob hash={}, dataType={}", hash, dataType);
    // The hash is one escaped path piece, so a hash holding "/" or "?" cannot change the request.
    QNetworkRequest request =
        makeRequest(QStringLiteral("/binaryBlobs/") + encodedPiece(hash) + QStringLiteral("?dataType=%1").arg(dataType),
                    true);
    SPDLOG_INFO("Requesting binary blob from URL: {}", request.url());
    // A blob named by its MD5 is checked against it, and a cut download of it
    // is continued later; anything else is fetched whole every time.
    const bool checked = isMd5Text(hash);
    // An MD5 hash gives a stable name, lowercased so both spellings of the same hash share one
    // part; any other hash gets a one-off name and a fresh download.
    const QString partial = checked
        ? partialPath(QStringLiteral("blob-%1-%2.part").arg(dataType).arg(hash.toLower()))
        : partialPath(QStringLiteral("blob-%1-%2.part").arg(dataType).arg(QUuid::createUuid().toString(QUuid::WithoutBraces)));
    // A part that holds every byte already is taken as it is: a range
    // request after its end would only be refused.
    if (checked) {
        if (std::optional<FirmwareImage> whole = wholeBlobPart(partial, hash)) {
            return AsyncReplyFactory::asyncCall(
                [callback = std::move(callback), image = std::move(*whole)] { callback(image); });
        }
    }
    QPointer<ReleaseRequestersImpl> self(this);
    // Only a checked blob is resumable, since only it can be verified after joining bytes from two
    // downloads.
    return fetchImage(request, partial, checked,
                      [self, hash, dataType, checked, callback = std::move(callback)](QNetworkReply *reply,
                                                                                       ImageDownloadFile &file) {
                          VAXON_TRACE_SCOPE();
                          if (self)
                              self->finishBinaryBlob(reply, file, hash, dataType, checked, callback);
                          reply->deleteLater();
                      });
}

// Unlike finishFirmware, this discards the part itself on errors that make it useless, because a
// checked part is resumable and has no cleanup; on a plain network error or a short body it keeps
// the part for the next request to continue.
void ReleaseRequestersImpl::finishBinaryBlob(QNetworkReply *reply, ImageDownloadFile &file, const QString &hash,
                                             int dataType, bool checked, const FirmwareImageCallback &callback)
{
    if (!file.storageFault().isEmpty()) {
        SPDLOG_ERROR("Binary blob {} could not be stored: {}", hash, file.storageFault());
        file.discard();
        callback(storageError(file.storageFault()));
        return;
    }
    if (!file.answerFault().isEmpty()) {
        SPDLOG_ERROR("Binary blob {} could not be read: {}", hash, file.answerFault());
        file.discard();
        callback(unreadableError(file.answerFault()));
        return;
    }
    if (vaxon::web::answerTooLarge(reply)) {
        file.discard();
        callback(tooLargeError(reply));
        return;
    }
    if (reply->error() == QNetworkReply::ContentNotFoundError) {
        SPDLOG_ERROR("Binary blob not found on server for hash={}, dataType={}", hash, dataType);
        file.discard();
        callback(notFoundError(trImpl("Firmware image not found on server")));
        return;
    }
    // Tested before the general network error so a refused range removes the part rather than
    // reaching the branch below that keeps it.
    if (checked && !answerCanContinuePart(reply)) {
        // The part cannot be continued (a damaged one, or one longer than the
        // blob): it goes, and the next request starts from the first byte.
        SPDLOG_ERROR("Binary blob {}: the answer (status {}) cannot continue the part an earlier download left; "
                     "the part is removed",
                     hash, reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt());
        file.discard();
        callback(cutError(QStringLiteral("an answer that cannot continue the partial download")));
        return;
    }
    if (reply->error() != QNetworkReply::NoError) {
        // A cut download of a checked blob stays for the next request to continue.
        SPDLOG_ERROR("Network error when requesting binary blob: {}", reply->errorString());
        callback(networkError());
        return;
    }
    if (const std::optional<QString> missing = file.shortfall(reply)) {
        // Like a cut the network reported: a checked blob's part stays for
        // the next request to continue, anything else goes with its request.
        SPDLOG_ERROR("Binary blob {} ended early: {}", hash, *missing);
        callback(cutError(*missing));
        return;
    }
    // Without a hash to check, a blob whose end is not known may be cut.
    if (!checked && !ImageDownloadFile::endIsKnown(reply) && !file.isJsonAnswer()) {
        SPDLOG_ERROR("Binary blob {} came without a length and ended with its connection: cannot tell it from a cut "
                     "one",
                     hash);
        callback(cutError(QStringLiteral("an answer without a length, ended by its connection")));
        return;
    }
    FirmwareImage image;
    try {
        file.complete();
        // The MD5 covers the whole file, resumed bytes included; a mismatch throws into the catch
        // below, which discards the part so a bad one is not continued again.
        if (checked && file.md5().toHex() != hash.toLower().toLatin1()) {
            SPDLOG_ERROR("Binary blob {} does not match its hash (received MD5 {})", hash, file.md5().toHex());
            VAXON_THROW(std::runtime_error("Checksum mismatch"));
        }
        image = file.takeImage();
    } catch (const std::exception &exception) {
        SPDLOG_CRITICAL("Failed to process binary blob response: {}", exception.what());
        file.discard();
        callback(file.storageFault().isEmpty() ? malformedError(exception) : storageError(file.storageFault()));
        return;
    }
    callback(std::move(image));
}

QByteArray ReleaseRequestersImpl::decodeImagePayload(const QByteArray &body)
{
    return releaseanswers::decodeImagePayload(body);
}

// --- release metadata ---------------------------------------------------------

std::shared_ptr<AsyncReply> ReleaseRequestersImpl::requestFirmwareMeta(const vaxon::SemanticVersion &version,
                                                                       const QString &model,
                                                                       FirmwareMetaCallback callback, int)
{
    if (std::optional<FirmwareMeta> cached = cachedMeta(version, model)) {
        return AsyncReplyFactory::asyncCall(
            [callback = std::move(callback), meta = std::move(*cached)] { callback(meta); });
    }
    // Both the version text and the model are escaped pieces, so "&" or "+" in either cannot add a
    // query item.
    const QString path = QStringLiteral("/releases/search/findByVersionAndModel?version=")
        + encodedPiece(QString::fromUtf8(version.rawText)) + QStringLiteral("&model=") + encodedPiece(model);
    QPointer<ReleaseRequestersImpl> self(this);
    const QNetworkRequest request = makeLookupRequest(path);
    // Lookups pass -1 as the size figure, unlike downloads and bundle steps.
    return keepUntilDone([&](std::function<void()> release) {
        return AsyncReplyFactory::get(
            request,
            [self, version, model, callback = std::move(callback), release](QNetworkReply *reply) {
                VAXON_TRACE_SCOPE();
                if (self)
                    self->finishFirmwareMeta(reply, version, model, callback);
                reply->deleteLater();
                release();
            },
            -1);
    });
}

// Only a found release is cached; a not-found answer or a failed parse leaves the cache as it was,
// so the next call asks the service again.
void ReleaseRequestersImpl::finishFirmwareMeta(QNetworkReply *reply, const vaxon::SemanticVersion &version,
                                               const QString &model, const FirmwareMetaCallback &callback)
{
    if (vaxon::web::answerTooLarge(reply)) {
        callback(tooLargeError(reply));
        return;
    }
    if (reply->error() == QNetworkReply::ContentNotFoundError) {
        callback(notFoundError(trImpl("Firmware image not found on server")));
        return;
    }
    if (reply->error() != QNetworkReply::NoError) {
        callback(networkError("Network or server error occurred"));
        return;
    }
    FirmwareMetaResult result;
    try {
        const std::optional<FirmwareMeta> meta = parseNewestFirmwareMetaFromReleaseSearchResponse(reply->readAll());
        // A successful answer that names no release becomes "FW version not found", not a
        // not-found network error.
        if (!meta) {
            SPDLOG_ERROR("Failed to find release metadata for version {} and model {}", version.rawText, model);
            result = Error(VaxonErrorCodes::VaxonError::GeneralError, trImpl("FW version not found"), QString());
        } else {
            if (m_cache)
                m_cache->addFirmwareMetaData(*meta, model);
            result = *meta;
        }
    } catch (const std::exception &exception) {
        SPDLOG_CRITICAL("Failed to parse JSON: {}", exception.what());
        result = malformedError(exception);
    }
    callback(std::move(result));
}

std::optional<FirmwareMeta> ReleaseRequestersImpl::parseNewestFirmwareMetaFromReleaseSearchResponse(
    const QByteArray &body)
{
    return releaseanswers::parseNewestFirmwareMetaFromReleaseSearchResponse(body);
}

std::shared_ptr<AsyncReply> ReleaseRequestersImpl::requestLatestFirmwareMeta(const QString &channel,
                                                                             const QString &model,
                                                                             FirmwareMetaCallback callback,
                                                                             int fileType)
{
    // Kept as a separate entry point that forwards unchanged.
    return queryChannelFirmwareMeta(channel, model, std::move(callback), fileType);
}

std::shared_ptr<AsyncReply> ReleaseRequestersImpl::queryChannelFirmwareMeta(const QString &channel,
                                                                            const QString &model,
                                                                            FirmwareMetaCallback callback,
                                                                            int fileType)
{
    // Channel and model are joined by a literal "+", each escaped so a "+" inside either cannot
    // move the split: channel "beta", model "m1" and file type 3 give
    // /channels/beta+m1/firmware?fileType=3.
    const QString path = QStringLiteral("/channels/") + encodedPiece(channel) + QLatin1Char('+') + encodedPiece(model)
        + QStringLiteral("/firmware?fileType=%1").arg(fileType);
    QPointer<ReleaseRequestersImpl> self(this);
    const QNetworkRequest request = makeLookupRequest(path);
    return keepUntilDone([&](std::function<void()> release) {
      return AsyncReplyFactory::get(
        request,
        [self, channel, model, fileType, callback = std::move(callback), release](QNetworkReply *reply) {
            VAXON_TRACE_SCOPE();
            // With the client gone the answer is dropped without calling back, but the reply is
            // still freed and released.
            if (!self) {
                reply->deleteLater();
                release();
                return;
            }
            FirmwareMetaResult result;
            if (vaxon::web::answerTooLarge(reply)) {
                result = tooLargeError(reply);
            } else if (reply->error() == QNetworkReply::ContentNotFoundError) {
                result = notFoundError(trImpl("Firmware image not found on server"));
            } else if (reply->error() != QNetworkReply::NoError) {
                result = networkError();
            } else {
                const QByteArray body = reply->readAll();
                SPDLOG_INFO("Latest firmware metadata response for selected channel {} model {} fileType {}: {}",
                            channel, model, fileType, vaxon::web::bodyForLog(body));
                try {
                    // Any JSON that FirmwareMeta's constructor rejects by throwing, as well as a
                    // body that is not JSON, becomes a malformed-response error.
                    result = FirmwareMeta(json::parse(body.cbegin(), body.cend()));
                } catch (const std::exception &exception) {
                    SPDLOG_CRITICAL("Failed to parse JSON: {}", exception.what());
                    result = malformedError(exception);
                }
            }
            callback(std::move(result));
            reply->deleteLater();
            release();
        },
        -1);
    });
}

QString ReleaseRequestersImpl::describeNetworkError(QNetworkReply *reply)
{
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QVariant reason = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute);
    return QStringLiteral("url=%1, operation=%2, errorCode=%3, errorString=%4, httpStatus=%5, httpReason=%6")
        .arg(reply->url().toString())
        .arg(int(reply->operation()))
        .arg(int(reply->error()))
        .arg(reply->errorString(), status.isValid() ? status.toString() : QStringLiteral("<none>"),
             reason.isValid() ? reason.toString() : QStringLiteral("<none>"));
}

// --- bundles -------------------------------------------------------------------

std::shared_ptr<AsyncReply> ReleaseRequestersImpl::queryLatestFirmwareBundle(const QString &channel,
                                                                             const QString &model,
                                                                             BundleCallback callback, int fileType)
{
    // Other file types skip the bundle steps: the channel firmware answer is passed on with an
    // empty manifest, and errors unchanged.
    if (!isBundleFileType(fileType)) {
        return queryChannelFirmwareMeta(channel, model,
                                        [callback = std::move(callback)](FirmwareMetaResult result) {
                                            if (auto *error = std::get_if<Error>(&result))
                                                callback(*error);
                                            else
                                                callback(LatestFirmwareBundle{std::get<FirmwareMeta>(result), {}});
                                        },
                                        fileType);
    }
    BundleQuery query;
    query.texts = &channelTexts;
    query.callback = std::move(callback);
    query.target = channel;
    query.model = model;
    query.fileType = fileType;
    return startBundleQuery(std::move(query));
}

std::shared_ptr<AsyncReply> ReleaseRequestersImpl::queryFirmwareBundleByVersion(const QString &bundleVersion,
                                                                                const QString &model,
                                                                                BundleCallback callback,
                                                                                int fileType)
{
    // A lookup by version exists only for bundle file types; any other gets an error, delivered
    // through asyncCall like an answer.
    if (!isBundleFileType(fileType)) {
        return AsyncReplyFactory::asyncCall([callback = std::move(callback)] {
            callback(Error(VaxonErrorCodes::VaxonError::GeneralError,
                           trImpl("Bundle release lookups are not supported for this file type"), QString()));
        });
    }
    BundleQuery query;
    query.texts = &versionTexts;
    query.byVersion = true;
    query.callback = std::move(callback);
    query.target = bundleVersion;
    query.model = model;
    query.fileType = fileType;
    return startBundleQuery(std::move(query));
}

std::shared_ptr<AsyncReply> ReleaseRequestersImpl::startBundleQuery(BundleQuery query)
{
    // Returns this chain at once; each step attaches its request to it with follow, and the step
    // that delivers a result calls finish, so the caller holds one reply for the whole sequence.
    auto chain = std::make_shared<ChainedAsyncReply>();
    query.client = this;
    query.guard = this;
    // The query holds the chain only weakly, and no keepUntilDone is used here, so the pointer the
    // caller keeps is what keeps the steps going.
    query.chain = chain;
    // Every text is one escaped piece: a bundle version holding "&" or a
    // channel holding "/" or "+" cannot change the request.
    const QString path = query.byVersion
        ? QStringLiteral("/releases/search/findByVersionAndModel?version=") + encodedPiece(query.target)
            + QStringLiteral("&model=") + encodedPiece(effectiveModel)
        : QStringLiteral("/channels/") + encodedPiece(query.target) + QLatin1Char('+') + encodedPiece(effectiveModel)
            + QStringLiteral("/release");
    const QNetworkRequest request = makeLookupRequest(path);
    SPDLOG_INFO(fmt::runtime(query.texts->step1Request), request.url(), query.target, query.model, effectiveModel,
                query.fileType, ManifestDataType);
    chain->follow(AsyncReplyFactory::get(
        request,
        [query](QNetworkReply *reply) {
            // Copies of query travel with each handler; liveChain stops the step when the client
            // is gone or the chain was dropped or cancelled.
            if (query.liveChain())
                query.client->bundleStep1(reply, query);
            reply->deleteLater();
        },
        releaseLookupExpectedSize));
    return chain;
}

void ReleaseRequestersImpl::bundleStep1(QNetworkReply *reply, const BundleQuery &query)
{
    VAXON_TRACE_SCOPE();
    const BundleTexts &texts = *query.texts;
    if (vaxon::web::answerTooLarge(reply)) {
        query.callback(tooLargeError(reply));
        return;
    }
    // The body is read before the error test so a failed answer's body can go into the log.
    const QByteArray body = reply->readAll();
    if (reply->error() != QNetworkReply::NoError) {
        SPDLOG_ERROR(fmt::runtime(texts.step1ErrorReply), query.target, effectiveModel, query.model,
                     describeNetworkError(reply), vaxon::web::bodyForLog(body));
        query.callback(reply->error() == QNetworkReply::ContentNotFoundError
                           ? notFoundError(trImpl("Bundle release not found on server"))
                           : networkError());
        return;
    }
    SPDLOG_INFO(fmt::runtime(texts.step1Response), query.target, effectiveModel, query.model,
                vaxon::web::bodyForLog(body));
    int releaseId = 0;
    QString releaseVersion;
    try {
        const std::optional<FirmwareMeta> release = releaseanswers::parseBundleLookupRelease(body);
        // A release with a non-positive id is malformed, while no release at all leaves releaseId
        // at 0 and means not found.
        if (release && release->id() <= 0)
            VAXON_THROW(std::runtime_error(texts.invalidId));
        releaseId = release ? release->id() : 0;
        // The trimmed release version lets step two go on without a manifest; an empty one makes a
        // missing manifest an error.
        releaseVersion = release ? QString::fromUtf8(release->version().rawText).trimmed() : QString();
    } catch (const std::exception &exception) {
        SPDLOG_CRITICAL(fmt::runtime(texts.step1ParseFailure), query.target, effectiveModel, query.model,
                        exception.what());
        query.callback(malformedError(exception));
        return;
    }
    // An empty search is not found rather than malformed, worded by channel or by version.
    if (releaseId == 0) {
        // An empty search: the service has no such release.
        SPDLOG_WARN(fmt::runtime(query.byVersion ? "No bundle release of version {} for model {} (requestedModel={})"
                                                 : "No bundle release on channel {} for model {} (requestedModel={})"),
                    query.target, effectiveModel, query.model);
        query.callback(notFoundError(query.byVersion
                                         ? trImpl("No release of bundle version %1 was found").arg(query.target)
                                         : trImpl("No bundle release was found on channel %1").arg(query.target)));
        return;
    }
    // The manifest is fetched as the blob of ManifestDataType on the found release.
    const QNetworkRequest request = makeLookupRequest(
        QStringLiteral("/binaryBlobs/search/getByReleaseAndDataType?release=%1&dataType=%2").arg(releaseId).arg(ManifestDataType));
    SPDLOG_INFO(fmt::runtime(texts.step2Request), request.url(), query.target, query.model, effectiveModel, releaseId,
                query.fileType, ManifestDataType);
    auto step = AsyncReplyFactory::get(
        request,
        [query, releaseId, releaseVersion](QNetworkReply *next) {
            if (query.liveChain())
                query.client->bundleStep2(next, query, releaseId, releaseVersion);
            next->deleteLater();
        },
        manifestExpectedSize);
    // If the chain was cancelled meanwhile the step is not attached, and its handler's liveChain
    // check stops it anyway.
    if (auto chain = query.liveChain())
        chain->follow(std::move(step));
}

FirmwareBundleManifest ReleaseRequestersImpl::parseManifestBlobResponse(const QByteArray &body)
{
    return releaseanswers::parseManifestBlobResponse(body);
}

void ReleaseRequestersImpl::bundleStep2(QNetworkReply *reply, const BundleQuery &query, int releaseId,
                                        const QString &releaseVersion)
{
    VAXON_TRACE_SCOPE();
    const BundleTexts &texts = *query.texts;
    if (vaxon::web::answerTooLarge(reply)) {
        query.callback(tooLargeError(reply));
        return;
    }
    const QByteArray body = reply->readAll();
    // A missing manifest only falls back when step one gave a release version; without one it is
    // reported as a not-found manifest below.
    if (reply->error() == QNetworkReply::ContentNotFoundError && !releaseVersion.isEmpty()) {
        // A bundle release without a manifest is still a release: its firmware
        // is the application release of its version, with no other stages.
        SPDLOG_WARN("Bundle release {} ({}) has no release manifest; resolving its firmware {} alone", releaseId,
                    query.target, releaseVersion);
        bundleStep3(query, releaseId, releaseVersion, std::nullopt);
        return;
    }
    if (reply->error() != QNetworkReply::NoError) {
        SPDLOG_ERROR(fmt::runtime(texts.step2ErrorReply), query.target, effectiveModel, query.model, releaseId,
                     describeNetworkError(reply), vaxon::web::bodyForLog(body));
        query.callback(reply->error() == QNetworkReply::ContentNotFoundError
                           ? notFoundError(trImpl("Bundle manifest not found on server"))
                           : networkError());
        return;
    }
    SPDLOG_INFO(fmt::runtime(texts.step2Response), query.target, effectiveModel, query.model, releaseId,
                vaxon::web::bodyForLog(body));
    FirmwareBundleManifest manifest;
    try {
        // Both a blob body that cannot be decoded and a manifest without a components array land
        // in the catch.
        manifest = parseManifestBlobResponse(body);
        SPDLOG_INFO(fmt::runtime(texts.decodedManifest), query.target, effectiveModel, query.model, releaseId,
                    vaxon::web::bodyForLog(QByteArray::fromStdString(releaseManifestToJson(manifest).dump(2))));
    } catch (const std::exception &exception) {
        SPDLOG_CRITICAL(fmt::runtime(texts.manifestParseFailure), query.target, effectiveModel, query.model, releaseId,
                        exception.what());
        query.callback(malformedError(exception));
        return;
    }
    const QString applicationVersion = bundleApplicationVersion(manifest);
    // Without the application's "binary" version there is nothing to resolve, so the query fails
    // here.
    if (applicationVersion.isEmpty()) {
        SPDLOG_ERROR(fmt::runtime(texts.noApplicationVersion), query.target, effectiveModel, query.model, releaseId);
        query.callback(Error(VaxonErrorCodes::VaxonError::GeneralError,
                             trImpl("Release manifest missing application version"), QString()));
        return;
    }
    const vaxon::SemanticVersion version(applicationVersion.toUtf8());
    // With a blob hash the manifest is enough: the bundle release id and the manifest's
    // application version form the metadata, and no third request is made.
    const QString blobHash = bundleApplicationBlobHash(manifest).trimmed();
    if (!blobHash.isEmpty()) {
        SPDLOG_INFO(fmt::runtime(texts.manifestDerived), query.target, releaseId, blobHash);
        // The chain is only finished if it is still wanted, but the callback below runs
        // regardless.
        if (auto chain = query.liveChain())
            chain->finish();
        query.callback(LatestFirmwareBundle{FirmwareMeta(releaseId, version), std::move(manifest)});
        return;
    }
    // Without a blob hash the application release must be looked up to get its own metadata.
    bundleStep3(query, releaseId, applicationVersion, std::move(manifest));
}

void ReleaseRequestersImpl::bundleStep3(const BundleQuery &query, int releaseId, const QString &applicationVersion,
                                        const std::optional<FirmwareBundleManifest> &manifest)
{
    // Resolves the application version through requestFirmwareMeta, cache first and then the
    // release search, with the caller's model rather than effectiveModel.
    const vaxon::SemanticVersion version(applicationVersion.toUtf8());
    auto step = requestFirmwareMeta(
        version, query.model,
        [query, releaseId, manifest, applicationVersion](FirmwareMetaResult result) {
            // Stops without a callback when the chain was cancelled or nothing holds it any more.
            auto chain = query.chain.lock();
            if (!chain || chain->isCancelled())
                return;
            if (auto *error = std::get_if<Error>(&result)) {
                query.callback(*error);
                return;
            }
            const FirmwareMeta &meta = std::get<FirmwareMeta>(result);
            const QString resolved = QString::fromUtf8(meta.version().rawText);
            // An exact text comparison: "1.2.0" against "1.2" counts as a mismatch.
            if (resolved != applicationVersion) {
                SPDLOG_WARN(fmt::runtime(query.texts->versionMismatch), query.target, releaseId, applicationVersion,
                            resolved, query.model, query.fileType);
                // Only TolerantFileType accepts a differing version, going on with the resolved
                // metadata and the manifest; every other file type fails.
                if (query.fileType != TolerantFileType) {
                    query.callback(Error(VaxonErrorCodes::VaxonError::GeneralError,
                                         trImpl("Resolved firmware metadata did not match release manifest"),
                                         QString()));
                    return;
                }
            }
            chain->finish();
            query.callback(LatestFirmwareBundle{meta, manifest});
        },
        query.fileType);
    // The metadata request becomes the chain's current step, so cancelling the chain reaches it
    // too.
    if (auto chain = query.liveChain())
        chain->follow(std::move(step));
}
