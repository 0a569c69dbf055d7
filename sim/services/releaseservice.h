#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>

namespace vaxon::sim {

class LocalWebServices;
struct ReceivedRequest;
struct ServiceAnswer;

// The maker's release service under /api/v2:
//   GET /releases/search/findByVersionAndModel?version=&model=
//       the matching releases (the version and its pre-releases "<version>-...")
//       as {"_embedded":{"releases":[...]}}, or as the one release object
//       itself (SearchForm::SingleObject, one match)
//   GET /channels/<channel>+<model>/firmware?fileType=   newest release of that file type
//   GET /channels/<channel>+<model>/release              newest release of the channel
//   GET /binaryBlobs/search/getByFirmwareAndDataType?firmware=&dataType=   a release's image
//   GET /binaryBlobs/search/getByReleaseAndDataType?release=&dataType=29   a bundle's manifest
//   GET /binaryBlobs/<hash>?dataType=                    a blob by its hash
//   GET /channels                                        the channel list (channelListSample())
// A bundle release's image of data type 17 or 15 is its application image:
// the blob that its manifest names under "application".
// The "+" between channel and model is the literal one: the encoded path is
// split there and the pieces are decoded afterwards. Release objects carry
// "releaseMeta" as an object, except on the "/release" answers of models 3 and
// 4 (bootloader, secure element), which carry it as a JSON text. Images and
// blobs are served raw or as {"data": Base64}; a range request on a raw one is
// answered 206. Faults on demand per path (see Fault); the server's own
// faults (status, delay, silence) come from LocalWebServices::injectFault.
class ReleaseService
{
public:
    static constexpr const char *ApiPrefix = "/api/v2";
    static constexpr const char *SearchPath = "/api/v2/releases/search/findByVersionAndModel";
    static constexpr const char *FirmwareImagePath = "/api/v2/binaryBlobs/search/getByFirmwareAndDataType";
    static constexpr const char *ManifestPath = "/api/v2/binaryBlobs/search/getByReleaseAndDataType";
    static constexpr int ManifestDataType = 29;
    static constexpr const char *ChannelListPath = "/api/v2/channels";

    struct Release
    {
        int id = 0;
        QString version = {};
        QString model = {};
        QString releaseNotes = {};
        QString protocolVersion = {};
        int fingerprintTemplateVersion = 0;
        QString channel = QStringLiteral("Stable");
        int fileType = 17;
    };

    enum class BodyForm { Raw, Base64Json };
    enum class SearchForm { Embedded, SingleObject };

    enum class Fault {
        NotJson,        // 200 with a body that is not JSON
        Truncated,      // announces the whole length, sends half and closes
        WrongChecksum,  // other bytes under the hash
        Trickle,        // the body in small pieces with pauses between them
        NoContentLength, // no length announced; the end of the body closes the connection
        // Announces the whole length but sends the body chunked and ends it
        // early with a proper last chunk, as a proxy that lost the rest
        // would: the HTTP layer sees a complete answer, only the announced
        // length tells it is short. Cut where setTruncation says.
        CutUnnoticed
    };

    explicit ReleaseService(LocalWebServices &server);

    void publish(const Release &release) { m_releases.append(release); }
    // The image of a release, for getByFirmwareAndDataType.
    void addReleaseImage(int releaseId, int dataType, const QByteArray &bytes, BodyForm form = BodyForm::Raw);
    // A blob under its hash; the hash defaults to the MD5 of the bytes (hex), which is returned.
    QString addBlob(int dataType, const QByteArray &bytes, BodyForm form = BodyForm::Raw, QString hash = {});
    // The manifest JSON text of a bundle release.
    void addManifest(int releaseId, const QByteArray &manifestJson);
    void setSearchForm(SearchForm form) { m_searchForm = form; }

    // The next `count` requests to the path (decoded, without query) get the
    // fault; -1: all of them.
    void injectFault(const QString &path, Fault fault, int count = -1);
    void clearFaults() { m_faults.clear(); }
    // Trickle pace: bytes per piece and the pause between pieces.
    void setTricklePace(int bytes, int intervalMs);
    // How much of its body a Truncated answer sends before it closes: that
    // many bytes (at most the body less one), or half the body when negative.
    void setTruncation(qint64 bytes) { m_truncateAt = bytes; }

    // A bundle of the bundle model "6": its release on the channel and, unless
    // left out, its manifest. An empty bootloader or secure-element version
    // leaves that component out of the manifest. A hashed application names
    // the MD5 of a blob served under it; an unhashed one names none, so the
    // client looks the application release up by version.
    struct Bundle
    {
        int id = 600;
        QString applicationVersion = {};
        QString bootloaderVersion = {};
        QString secureElementVersion = {};
        bool hashedApplication = true;
        bool withManifest = true;
        QString channel = QStringLiteral("Stable");
        // The manifest's "requirements": an earlier bundle version that must be
        // installed first, the least application version; empty: not written.
        QString requiredBundleVersion = {};
        QString requiredAppVersion = {};
        // The release's protocol and fingerprint-template versions.
        QString protocolVersion = {};
        int fingerprintTemplateVersion = 0;
    };
    void publishBundle(const Bundle &bundle);

    // Publishes the build's fixture catalogue (firmware 6.4.0 and 6.5.0,
    // bootloaders 2.1.9 and 2.2.0, secure-element scripts 2.8 and 2.9.4, one
    // model-"6" bundle) from the fixture maker's folder; false when a file is
    // missing.
    bool publishFixtureCatalogue(const QString &folder);
    // The folder where the build put the fixture files.
    static QString fixtureFolder();
    // A channel list as the channel models read it: channels of every release
    // model (1, 2, 3, 4 and "Bundle"), ranked, unranked and with equal ranks,
    // and one element that is not an object.
    static QByteArray channelListSample();

private:
    struct Blob
    {
        QByteArray bytes;
        BodyForm form = BodyForm::Raw;
    };
    struct FaultEntry
    {
        QString path;
        Fault fault;
        int count;
    };

    ServiceAnswer search(const ReceivedRequest &request) const;
    ServiceAnswer channel(const ReceivedRequest &request);
    ServiceAnswer firmwareImage(const ReceivedRequest &request);
    ServiceAnswer manifest(const ReceivedRequest &request);
    ServiceAnswer blob(const ReceivedRequest &request);
    // The application image of a bundle release, through its manifest.
    const Blob *bundleApplicationImage(int releaseId) const;
    ServiceAnswer blobAnswer(const ReceivedRequest &request, const Blob &blob);
    ServiceAnswer jsonAnswer(const ReceivedRequest &request, const QByteArray &json);
    bool takeFault(const QString &path, Fault *fault);
    qint64 truncatedSize(qint64 bodySize) const;

    QList<Release> m_releases;
    QMap<QPair<int, int>, Blob> m_releaseImages; // (release id, data type)
    QMap<QPair<QString, int>, Blob> m_blobs;      // (hash, data type)
    QHash<int, QByteArray> m_manifests;
    QList<FaultEntry> m_faults;
    SearchForm m_searchForm = SearchForm::Embedded;
    int m_trickleBytes = 1024;
    int m_trickleIntervalMs = 20;
    qint64 m_truncateAt = -1;
};

} // namespace vaxon::sim
