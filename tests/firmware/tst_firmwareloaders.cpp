// The image loader, the downloader component and the three metadata loaders
// against the local release service: what each asks the service, what it
// reports and in which order, stale answers, the offline wait, and the
// faults of the service.
#include "releaseworld.h"

#include "components/firmwaredownloadercomponent.h"
#include "webservice/bootloadermetaloader.h"
#include "webservice/fotametaloader.h"
#include "webservice/releaseimageloader.h"
#include "webservice/secureelementmetaloader.h"

using vaxon::sim::ReleaseService;
using vaxon::sim::ServiceFault;
using VaxonError = VaxonErrorCodes::VaxonError;

namespace {

// Every image request goes to this one service path, so tests count the requests sent to it and
// inject faults against it; a delayed fault on it holds back exactly one image answer.
const QString ImagePath = QString::fromLatin1(ReleaseService::FirmwareImagePath);

// A release used only here, with a different image per data type.
constexpr int OwnRelease = 900;

// Builds content that differs by data type: a text naming the type, then 64 copies of the letter
// at position type mod 26. For example, type 17 gives "image of type 17" followed by 64 'r'.
// Comparing a download with ownImage(type) therefore proves which type the loader asked for.
QByteArray ownImage(int dataType)
{
    return QByteArray("image of type ") + QByteArray::number(dataType) + QByteArray(64, char('a' + dataType % 26));
}

// Records every signal of a loader as one line, in order.
class SignalLog : public QObject
{
public:
    // Keeps the signals in arrival order, so tests can compare whole sequences and an extra,
    // missing or reordered signal fails them.
    QStringList lines;
    void add(const QString &line) { lines << line; }
};

// Both metadata loaders announce the same signals.
template<typename MetaLoader>
void follow(SignalLog &log, MetaLoader &loader)
{
    // The lambdas capture log and loader by reference, and log is the connection context. Each
    // value is read when the signal fires. A bool passed to arg() is formatted as a number, which
    // gives "inProgress=1" or "inProgress=0".
    QObject::connect(&loader, &MetaLoader::loadInProgressChanged, &log,
                     [&] { log.add(QStringLiteral("inProgress=%1").arg(loader.loadInProgress())); });
    QObject::connect(&loader, &MetaLoader::channelNameChanged, &log, [&] { log.add("channel"); });
    QObject::connect(&loader, &MetaLoader::versionDataChanged, &log, [&] { log.add("versionData"); });
    // Only the numeric error code is logged, so tests compare against int(VaxonError::...); a test
    // that needs the error text connects separately.
    QObject::connect(&loader, &MetaLoader::metadataLoadFailed, &log,
                     [&](const Error &error) { log.add(QStringLiteral("failed %1").arg(int(error.errorCode()))); });
    QObject::connect(&loader, &MetaLoader::metadataLoadFinished, &log, [&] { log.add("finished"); });
}

// The image loader's own set of signals. Progress is formatted from a float, so the full and empty
// states appear as "progress=1" and "progress=0".
void follow(SignalLog &log, ReleaseImageLoader &loader)
{
    QObject::connect(&loader, &ReleaseImageLoader::downloadProgressChanged, &log,
                     [&] { log.add(QStringLiteral("progress=%1").arg(loader.downloadProgress())); });
    QObject::connect(&loader, &ReleaseImageLoader::loadInProgressChanged, &log,
                     [&] { log.add(QStringLiteral("inProgress=%1").arg(loader.loadInProgress())); });
    QObject::connect(&loader, &ReleaseImageLoader::imageDownloadFinished, &log, [&] { log.add("finished"); });
}

// Model id 3 gives the bootloader loader and any other id the secure element loader.
// channelReleaseUrls expects each request path to end in "+<modelId>/release", which ties ids 3
// and 4 to these two loaders.
std::unique_ptr<ChannelReleaseMetaLoader> makeLoader(int modelId)
{
    if (modelId == 3)
        return std::make_unique<BootloaderMetaLoader>();
    return std::make_unique<SecureElementMetaLoader>();
}

} // namespace

class TestFirmwareLoaders : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void imageTypeFollowsTheLoaderName_data();
    void imageTypeFollowsTheLoaderName();
    void newImageLoadMakesTheOldOneStale();
    void failedImageLoadEndsAtFullProgress();
    void clearDuringALoadReportsNothing();
    void downloaderReportsOnlyTheLatestRecord();

    void firmwareModelFollowsTheRingGeneration_data();
    void firmwareModelFollowsTheRingGeneration();
    void bundleLookupKeepsTheManifest();
    void newChannelMakesTheOldLoadStale();
    void failedFirmwareLoadReportsFailureBeforeFinish();
    void offlineChannelIsLoadedOnceWhenTheNetworkReturns();

    void channelReleaseUrls_data();
    void channelReleaseUrls();
    void channelReleaseFaults_data();
    void channelReleaseFaults();
    void channelNameCannotChangeThePath();
    void silentServiceEndsTheLoad();
    void secondChannelAbortsTheFirstRequest();

private:
    // One service world is shared by every test. It is started once in initTestCase and reset to a
    // neutral state in init.
    ReleaseWorld m_world;
};

// If the world fails to start, the whole test case stops. The four types added for OwnRelease are
// exactly the ones the rows of imageTypeFollowsTheLoaderName expect.
void TestFirmwareLoaders::initTestCase()
{
    QVERIFY(m_world.start());
    for (int type : {15, 17, 23, 25})
        m_world.service->addReleaseImage(OwnRelease, type, ownImage(type));
}

// Faults are cleared at both the server level and the service level, and the network is set
// online. This means a test that stopped early cannot pass its faults or offline state on to the
// next test.
void TestFirmwareLoaders::init()
{
    m_world.server->clearFaults();
    m_world.service->clearFaults();
    m_world.network->setOnline(true);
}

// The dev-keys choice outlives the FotaMetaLoader it is set on: imageTypeFollowsTheLoaderName sets
// it on a temporary and the image loader then picks type 15. The transfer timeout is static as
// well. Both are restored after every test because of this.
void TestFirmwareLoaders::cleanup()
{
    FotaMetaLoader().setUseDevKeys(false);
    ReleaseRequestersImpl::setTransferTimeout(ReleaseRequestersImpl::DefaultTransferTimeoutMs);
}

// The data type is picked from the loader's object name and the dev-keys setting. Unnamed gives
// 17, or 15 with dev keys. The bootloader name gives 23 even with dev keys. The secure element
// name gives 25. The name is matched with case, so the lower-case spelling falls back to 17.
void TestFirmwareLoaders::imageTypeFollowsTheLoaderName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("devKeys");
    QTest::addColumn<int>("type");
    QTest::newRow("unnamed") << QString() << false << 17;
    QTest::newRow("unnamed, dev keys") << QString() << true << 15;
    QTest::newRow("bootloader, dev keys") << "BootloaderImageLoader" << true << 23;
    QTest::newRow("secure element") << "SecureElementImageLoader" << false << 25;
    QTest::newRow("name compared exactly") << "bootloaderImageLoader" << false << 17;
}

void TestFirmwareLoaders::imageTypeFollowsTheLoaderName()
{
    QFETCH(QString, name);
    QFETCH(bool, devKeys);
    QFETCH(int, type);
    FotaMetaLoader().setUseDevKeys(devKeys);
    FirmwareLogs logs;
    ReleaseImageLoader loader;
    loader.setObjectName(name);
    QSignalSpy finished(&loader, &ReleaseImageLoader::imageDownloadFinished);
    // Loading with false yields no manufacturing image; the checks below confirm that only the
    // standard image exists.
    loader.loadReleaseVersion(false, OwnRelease);
    // The flag is already set right after the call, before the event loop has run once.
    QVERIFY(loader.loadInProgress());
    QVERIFY(waitForSignals(finished));
    QVERIFY(loader.standardImage());
    QCOMPARE(loader.standardImage()->data, ownImage(type));
    QVERIFY(!loader.mfgImage());
    QVERIFY(!loader.mfgImageAvailable());
    // A successful download ends at exactly 1.0, not at a value close to it.
    QCOMPARE(loader.downloadProgress(), 1.0f);
    // The info log names both the release id and the data type that was chosen; this row's type
    // must appear in it.
    QVERIFY(logs.contains(spdlog::level::info, QStringLiteral("Loading release image with ID=%1, type=%2")
                                                   .arg(OwnRelease)
                                                   .arg(type)
                                                   .toStdString()));
}

void TestFirmwareLoaders::newImageLoadMakesTheOldOneStale()
{
    // The first request is held back by the service; the second overtakes it.
    m_world.server->injectFault(delayedOnce(ImagePath, 300));
    ReleaseImageLoader loader;
    SignalLog log;
    follow(log, loader);
    loader.loadReleaseVersion(false, 164); // firmware 6.4.0
    loader.loadReleaseVersion(false, 165); // firmware 6.5.0
    // The release id follows the latest call at once, before either answer arrives.
    QCOMPARE(loader.releaseId(), 165);
    // The held first answer would only arrive after the first finish, so the wait below is longer
    // than the 300 ms hold. Either a second finish or changed data would then show that the stale
    // answer was used.
    QVERIFY(QTest::qWaitFor([&] { return log.lines.contains("finished"); }, 30000));
    const QByteArray second = loader.standardImage()->data;
    // Past the held answer: nothing more happens.
    QTest::qWait(600);
    QCOMPARE(log.lines.count("finished"), 1);
    QCOMPARE(loader.standardImage()->data, second);
    // Compared with the fixture file for release 165, this proves the one image that remains
    // belongs to the second request.
    QFile expected(QDir(ReleaseService::fixtureFolder()).filePath("firmware-6.5.0.vxi"));
    QVERIFY(expected.open(QIODevice::ReadOnly));
    QCOMPARE(second, expected.readAll());
}

void TestFirmwareLoaders::failedImageLoadEndsAtFullProgress()
{
    ReleaseImageLoader loader;
    SignalLog log;
    follow(log, loader);
    // A missing release still ends the load: the loader reports a finish and no image.
    loader.loadReleaseVersion(false, 4040); // no such release: 404
    QVERIFY(QTest::qWaitFor([&] { return log.lines.contains("finished"); }, 30000));
    QVERIFY(!loader.loadInProgress());
    QVERIFY(!loader.standardImage());
    QCOMPARE(loader.downloadProgress(), 1.0f);
    // After a failure the release id goes back to -1, so it does not point at a release that never
    // loaded.
    QCOMPARE(loader.releaseId(), -1);
    // The start shows 0 (then the request's own progress while it is bound),
    // the failure 0 again, then 1 after the finish.
    QCOMPARE(log.lines.mid(0, 2), (QStringList{"progress=0", "inProgress=1"}));
    // On failure, progress drops to 0 before the flag clears, finished is emitted, and only then
    // does progress jump to 1. Listeners that react to "finished" therefore still see progress 0.
    QCOMPARE(log.lines.mid(log.lines.size() - 4), (QStringList{"progress=0", "inProgress=0", "finished", "progress=1"}));
    QCOMPARE(log.lines.count("finished"), 1);
}

// Clearing while the answer is held back ends the load at once. Once the delay has passed, the
// late answer must produce neither a finish nor an image.
void TestFirmwareLoaders::clearDuringALoadReportsNothing()
{
    m_world.server->injectFault(delayedOnce(ImagePath, 300));
    ReleaseImageLoader loader;
    QSignalSpy finished(&loader, &ReleaseImageLoader::imageDownloadFinished);
    loader.loadReleaseVersion(false, 164);
    loader.clearReleaseVersion();
    QVERIFY(!loader.loadInProgress());
    QCOMPARE(loader.downloadProgress(), 0.0f);
    QTest::qWait(600);
    QCOMPARE(finished.count(), 0);
    QVERIFY(!loader.standardImage());
}

// The downloader wraps an image loader and reports only for the most recent record it was handed.
void TestFirmwareLoaders::downloaderReportsOnlyTheLatestRecord()
{
    FirmwareDownloaderComponent downloader;
    QSignalSpy done(&downloader, &FirmwareDownloaderComponent::downloadFinished);
    QSignalSpy failed(&downloader, &FirmwareDownloaderComponent::downloadFailed);

    // A record without id fails at once, without a request.
    const int before = int(m_world.requestsTo(ImagePath).size());
    // The failure is reported synchronously, so failed can be checked without waiting. The request
    // count below stays unchanged.
    downloader.firmwareMetaFetched(FirmwareMeta());
    QCOMPARE(failed.count(), 1);
    QCOMPARE(failed.at(0).at(0).value<Error>().errorCode(), VaxonError::NetworkError);
    QCOMPARE(failed.at(0).at(0).value<Error>().text(), QStringLiteral("Could not request firmware information"));
    QCOMPARE(int(m_world.requestsTo(ImagePath).size()), before);
    QCOMPARE(downloader.downloadProgress(), 0.0f);

    // The first record's answer is held back and the second is sent straight after it. Exactly one
    // done signal must come, carrying the second record and a non-empty image. The stale first
    // record must not add a failure either, which is why failed stays at 1.
    m_world.server->injectFault(delayedOnce(ImagePath, 300));
    const FirmwareMeta first(164, vaxon::SemanticVersion("6.4.0"));
    const FirmwareMeta second(165, vaxon::SemanticVersion("6.5.0"));
    downloader.firmwareMetaFetched(first);
    downloader.firmwareMetaFetched(second);
    QVERIFY(waitForSignals(done));
    QTest::qWait(600);
    QCOMPARE(done.count(), 1);
    QCOMPARE(done.at(0).at(0).value<FirmwareMeta>(), second);
    QVERIFY(done.at(0).at(1).value<FirmwareImage>().size() > 0);
    QCOMPARE(failed.count(), 1);

    // An image that does not exist.
    downloader.firmwareMetaFetched(FirmwareMeta(4040, vaxon::SemanticVersion("9.9.9")));
    QVERIFY(waitForSignals(failed, 2));
    QCOMPARE(failed.at(1).at(0).value<Error>().text(), QStringLiteral("Image download failed"));
}

// The ring generation is turned into the model number in the channel path. xj version 2 gives
// model 1, while 3, 4 and 0 all give model 2.
void TestFirmwareLoaders::firmwareModelFollowsTheRingGeneration_data()
{
    QTest::addColumn<int>("xjVersion");
    QTest::addColumn<QString>("model");
    QTest::newRow("2") << 2 << "1";
    QTest::newRow("3") << 3 << "2";
    QTest::newRow("4") << 4 << "2";
    QTest::newRow("0") << 0 << "2";
}

void TestFirmwareLoaders::firmwareModelFollowsTheRingGeneration()
{
    QFETCH(int, xjVersion);
    QFETCH(QString, model);
    FotaMetaLoader loader;
    loader.setXjVersion(xjVersion);
    QSignalSpy finished(&loader, &FotaMetaLoader::metadataLoadFinished);
    loader.setChannelName(QStringLiteral("Beta"), false);
    QVERIFY(waitForSignals(finished));
    // The firmware request combines "<channel>+<model>" in the path with a fileType=17 query. If
    // it is missing, the whole service log is printed to help the diagnosis.
    const QString path = QStringLiteral("/api/v2/channels/Beta+%1/firmware").arg(model);
    QVERIFY2(m_world.log().contains(path + QStringLiteral("?fileType=17")), qPrintable(m_world.log().join('\n')));
    QVERIFY(loader.metadata());
    // Without bundle lookup there is no version hash and no bundle manifest, even when the load
    // succeeds.
    QCOMPARE(loader.versionString(), QStringLiteral("6.5.0"));
    QCOMPARE(loader.versionHash(), QString());
    QVERIFY(!loader.bundleManifest());
}

// With bundle lookup on, the Stable channel resolves to release 600, and the manifest is kept with
// its three components.
void TestFirmwareLoaders::bundleLookupKeepsTheManifest()
{
    FotaMetaLoader loader;
    loader.setBundleReleaseLookup(true);
    QSignalSpy finished(&loader, &FotaMetaLoader::metadataLoadFinished);
    loader.setChannelName(QStringLiteral("Stable"), false);
    QVERIFY(waitForSignals(finished));
    QVERIFY(loader.metadata());
    QCOMPARE(loader.metadata()->id(), 600);
    QVERIFY(loader.bundleManifest());
    QCOMPARE(int(loader.bundleManifest()->components.size()), 3);
    // Setting the same channel again asks nothing; forcing asks again.
    const int before = int(m_world.server->requests().size());
    // The effect is synchronous: the finish count and the in-progress flag are unchanged right
    // after the call.
    loader.setChannelName(QStringLiteral("Stable"), false);
    QCOMPARE(finished.count(), 1);
    QVERIFY(!loader.loadInProgress());
    // A forced refresh drops the current metadata and starts a new load immediately, which then
    // sends more requests.
    loader.forceRefresh();
    QVERIFY(loader.loadInProgress());
    QVERIFY(!loader.metadata());
    QVERIFY(waitForSignals(finished, 2));
    QVERIFY(int(m_world.server->requests().size()) > before);
}

void TestFirmwareLoaders::newChannelMakesTheOldLoadStale()
{
    // The path ends in "+2" because xj version 3 gives model 2. Holding back the Stable answer
    // lets the Beta load overtake it.
    const QString stablePath = QStringLiteral("/api/v2/channels/Stable+2/firmware");
    m_world.server->injectFault(delayedOnce(stablePath, 300));
    FotaMetaLoader loader;
    loader.setXjVersion(3);
    SignalLog log;
    follow(log, loader);
    loader.setChannelName(QStringLiteral("Stable"), false);
    loader.setChannelName(QStringLiteral("Beta"), false);
    QVERIFY(QTest::qWaitFor([&] { return log.lines.contains("finished"); }, 30000));
    QTest::qWait(600);
    QCOMPARE(log.lines.count("finished"), 1);
    QCOMPARE(loader.channelName(), QStringLiteral("Beta"));
    QCOMPARE(loader.versionString(), QStringLiteral("6.5.0"));
}

// On failure, the loader reports in progress, a channel change and a single versionData (the
// clear). It then drops the flag, reports the failure code and finishes last. A successful load
// emits versionData twice instead.
void TestFirmwareLoaders::failedFirmwareLoadReportsFailureBeforeFinish()
{
    FotaMetaLoader loader;
    SignalLog log;
    follow(log, loader);
    loader.setChannelName(QStringLiteral("NoSuchChannel"), false);
    QVERIFY(QTest::qWaitFor([&] { return log.lines.contains("finished"); }, 30000));
    QCOMPARE(log.lines, (QStringList{"inProgress=1", "channel", "versionData", "inProgress=0",
                                     QStringLiteral("failed %1").arg(int(VaxonError::FirmwareNotFound)), "finished"}));
    QVERIFY(!loader.metadata());

    // The empty channel: no request, no finish.
    log.lines.clear();
    // The log is compared right after the call without waiting. An empty channel gives the same
    // opening signals, then stops with no request, failure or finish.
    loader.setChannelName(QString(), false);
    QCOMPARE(log.lines, (QStringList{"inProgress=1", "channel", "versionData", "inProgress=0"}));
}

// While offline, setting a channel emits nothing, does not even store the name and sends no
// request. When the network returns, each loader loads its channel once. The extra 100 ms wait
// catches any duplicate finish. The request count rises by exactly two.
void TestFirmwareLoaders::offlineChannelIsLoadedOnceWhenTheNetworkReturns()
{
    m_world.network->setOnline(false);
    FotaMetaLoader firmware;
    BootloaderMetaLoader bootloader;
    SignalLog firmwareLog;
    SignalLog bootloaderLog;
    follow(firmwareLog, firmware);
    follow(bootloaderLog, bootloader);
    const int before = int(m_world.server->requests().size());
    firmware.setChannelName(QStringLiteral("Beta"), false);
    bootloader.setChannelName(QStringLiteral("Beta"), false);
    QTest::qWait(50);
    QVERIFY(firmwareLog.lines.isEmpty());
    QVERIFY(bootloaderLog.lines.isEmpty());
    QCOMPARE(firmware.channelName(), QString());
    QCOMPARE(int(m_world.server->requests().size()), before);

    m_world.network->setOnline(true);
    QVERIFY(QTest::qWaitFor([&] {
        return firmwareLog.lines.contains("finished") && bootloaderLog.lines.contains("finished");
    }, 30000));
    QTest::qWait(100);
    QCOMPARE(firmwareLog.lines.count("finished"), 1);
    QCOMPARE(bootloaderLog.lines.count("finished"), 1);
    QCOMPARE(firmware.versionString(), QStringLiteral("6.5.0"));
    QCOMPARE(bootloader.versionString(), QStringLiteral("2.2.0"));
    QCOMPARE(int(m_world.server->requests().size()), before + 2);
}

// The model id picks the loader. The xj version has no effect on the release path, which always
// ends in "Beta+<modelId>/release".
void TestFirmwareLoaders::channelReleaseUrls_data()
{
    QTest::addColumn<int>("modelId");
    QTest::addColumn<int>("xjVersion");
    QTest::addColumn<QString>("version");
    QTest::newRow("bootloader, xj 2") << 3 << 2 << "2.2.0";
    QTest::newRow("bootloader, xj 3") << 3 << 3 << "2.2.0";
    QTest::newRow("secure element, xj 2") << 4 << 2 << "2.9.4";
    QTest::newRow("secure element, xj 4") << 4 << 4 << "2.9.4";
}

void TestFirmwareLoaders::channelReleaseUrls()
{
    QFETCH(int, modelId);
    QFETCH(int, xjVersion);
    QFETCH(QString, version);
    auto loader = makeLoader(modelId);
    loader->setXjVersion(xjVersion);
    SignalLog log;
    follow(log, *loader);
    loader->setChannelName(QStringLiteral("Beta"), false);
    QVERIFY(QTest::qWaitFor([&] { return log.lines.contains("finished"); }, 30000));
    // In a successful release load, versionData fires twice: once when it is cleared at the start
    // and once when the release arrives.
    QCOMPARE(log.lines, (QStringList{"inProgress=1", "channel", "versionData", "versionData", "inProgress=0",
                                     "finished"}));
    // The last request the server recorded is this release lookup. It goes to the base URL plus
    // the channel path and is sent as a form-encoded body.
    const auto request = m_world.server->requests().constLast();
    QCOMPARE(request.url.toString(),
             m_world.server->baseUrl() + QStringLiteral("/api/v2/channels/Beta+%1/release").arg(modelId));
    QCOMPARE(request.header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
    QCOMPARE(loader->versionString(), version);
    QVERIFY(loader->metadata()->id() > 0);

    // The same channel again without force: nothing.
    log.lines.clear();
    // With the same channel and no force, no signal at all fires, and none fires synchronously
    // either.
    loader->setChannelName(QStringLiteral("Beta"), false);
    QVERIFY(log.lines.isEmpty());
}

void TestFirmwareLoaders::channelReleaseFaults_data()
{
    QTest::addColumn<int>("status"); // 0: 200 with a body that is not JSON
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    // Both HTTP errors map to NetworkError with some text that is not fixed here. A 200 answer
    // with a body that is not JSON maps to GeneralError with a fixed text.
    QTest::newRow("404") << 404 << int(VaxonError::NetworkError) << QString();
    QTest::newRow("500") << 500 << int(VaxonError::NetworkError) << QString();
    QTest::newRow("not JSON") << 0 << int(VaxonError::GeneralError) << "Malformed response from server";
}

void TestFirmwareLoaders::channelReleaseFaults()
{
    QFETCH(int, status);
    QFETCH(int, code);
    QFETCH(QString, text);
    // Each row runs against both loaders. Every fault is armed for one request on that loader's
    // own path, so neither loader uses up the other's fault.
    for (int modelId : {3, 4}) {
        const QString path = QStringLiteral("/api/v2/channels/Stable+%1/release").arg(modelId);
        if (status == 0)
            m_world.service->injectFault(path, ReleaseService::Fault::NotJson, 1);
        else
            m_world.server->injectFault(failingOnce(path, status));
        auto loader = makeLoader(modelId);
        SignalLog log;
        follow(log, *loader);
        // The failure is captured in full because the signal log keeps only its code.
        std::optional<Error> failure;
        connect(loader.get(), &ChannelReleaseMetaLoader::metadataLoadFailed, this,
                [&](const Error &error) { failure = error; });
        loader->setChannelName(QStringLiteral("Stable"), false);
        QVERIFY(QTest::qWaitFor([&] { return log.lines.contains("finished"); }, 30000));
        QCOMPARE(log.lines, (QStringList{"inProgress=1", "channel", "versionData", "inProgress=0",
                                         QStringLiteral("failed %1").arg(code), "finished"}));
        QVERIFY(!loader->metadata());
        QCOMPARE(loader->versionString(), QString());
        QVERIFY(failure);
        if (!text.isEmpty())
            QCOMPARE(failure->text(), text);
        else
            QVERIFY(!failure->text().isEmpty());
    }
}

void TestFirmwareLoaders::channelNameCannotChangeThePath()
{
    // The channel name contains a slash, a dot segment, a query mark and a fragment mark. The
    // release is published under this exact name, so it is found only if the name arrives intact.
    const QString channel = QStringLiteral("Beta/../x?y#z");
    m_world.service->publish({321, QStringLiteral("2.2.1"), QStringLiteral("3"), QString(), QString(), 0, channel, 23});
    BootloaderMetaLoader loader;
    QSignalSpy finished(&loader, &BootloaderMetaLoader::metadataLoadFinished);
    loader.setChannelName(channel, false);
    QVERIFY(waitForSignals(finished));
    const auto request = m_world.server->requests().constLast();
    // Each special character is percent-encoded inside the one path segment. The query stays
    // empty, and the returned 2.2.1 shows that the service matched the original name.
    QCOMPARE(request.url.path(QUrl::FullyEncoded), QStringLiteral("/api/v2/channels/Beta%2F..%2Fx%3Fy%23z+3/release"));
    QVERIFY(request.query.isEmpty());
    QCOMPARE(loader.versionString(), QStringLiteral("2.2.1"));
}

void TestFirmwareLoaders::silentServiceEndsTheLoad()
{
    // The short timeout keeps the wait small when the service accepts the request but never
    // answers. cleanup restores the default.
    ReleaseRequestersImpl::setTransferTimeout(300);
    m_world.server->injectFault(silentOnce(QStringLiteral("/api/v2/channels/Stable+4/release")));
    SecureElementMetaLoader loader;
    SignalLog log;
    follow(log, loader);
    loader.setChannelName(QStringLiteral("Stable"), false);
    QVERIFY(QTest::qWaitFor([&] { return log.lines.contains("finished"); }, 30000));
    // A transfer that times out is reported as NetworkError, and the load still finishes.
    QVERIFY(log.lines.contains(QStringLiteral("failed %1").arg(int(VaxonError::NetworkError))));
    QVERIFY(!loader.loadInProgress());
}

void TestFirmwareLoaders::secondChannelAbortsTheFirstRequest()
{
    // The held Stable answer would arrive after Beta's. Once the delay has passed, only Beta's
    // release counts: there is one finish and the version is 2.2.0.
    m_world.server->injectFault(delayedOnce(QStringLiteral("/api/v2/channels/Stable+3/release"), 300));
    BootloaderMetaLoader loader;
    SignalLog log;
    follow(log, loader);
    loader.setChannelName(QStringLiteral("Stable"), false);
    loader.setChannelName(QStringLiteral("Beta"), false);
    QVERIFY(QTest::qWaitFor([&] { return log.lines.contains("finished"); }, 30000));
    QTest::qWait(600);
    QCOMPARE(log.lines.count("finished"), 1);
    QCOMPARE(log.lines.count("versionData"), 3); // two clears and one release
    QCOMPARE(loader.versionString(), QStringLiteral("2.2.0"));
}

VAXON_FIRMWARE_TEST_MAIN(TestFirmwareLoaders)
#include "tst_firmwareloaders.moc"
