/*
 * Tracks the newest firmware release of one channel. setChannelName cancels any earlier load,
 * clears the held release and asks the release service client, either for a bundle (release plus
 * manifest) or for the release alone. The answer arrives through completed, or through
 * loadTimedOut when a time limit was set. Both clear the pending reply and the in-progress flag,
 * and both end with metadataLoadFinished. A weak guard makes every deferred callback do nothing
 * once the loader is gone.
 */
#include "webservice/fotametaloader.h"

#include "connectivitymanager.h"
#include "logging.h"
#include "tracecontext.h"
#include "webservice/releaserequesters.h"

#include <QCoreApplication>
#include <QPointer>

namespace {

// The development-key switch: one for the whole process, never stored.
bool processUseDevKeys = false;

} // namespace

FotaMetaLoader::FotaMetaLoader(QObject *parent)
    : QObject(parent)
{
}

FotaMetaLoader::~FotaMetaLoader()
{
    // An outstanding look-up is cancelled so its answer is not delivered for a loader that no
    // longer exists.
    if (m_pendingReply)
        m_pendingReply->cancel();
}

int FotaMetaLoader::firmwareFileType()
{
    return processUseDevKeys ? DevKeysFirmwareFileType : FirmwareFileType;
}

QString FotaMetaLoader::firmwareModelText(int xjVersion)
{
    return xjVersion == 2 ? QStringLiteral("1") : QStringLiteral("2");
}

bool FotaMetaLoader::useDevKeys() const
{
    return processUseDevKeys;
}

// The switch is shared by every loader in the process, but only the instance it was set through
// emits useDevKeysChanged.
void FotaMetaLoader::setUseDevKeys(bool useDevKeys)
{
    if (useDevKeys == processUseDevKeys)
        return;
    processUseDevKeys = useDevKeys;
    emit useDevKeysChanged();
}

void FotaMetaLoader::setXjVersion(int xjVersion)
{
    m_xjVersion.setValue(xjVersion); // also removes a binding
}

QString FotaMetaLoader::versionHash() const
{
    // The version's suffix, or empty while no release is held, including during a load.
    return m_metadata ? QString::fromUtf8(m_metadata->version().suffix) : QString();
}

QString FotaMetaLoader::versionString() const
{
    return m_metadata ? QString::fromUtf8(m_metadata->version().rawText) : QString();
}

void FotaMetaLoader::forceRefresh()
{
    // Passing the current name with force skips the equality check, so the same channel is queried
    // again.
    setChannelName(m_channelName, true);
}

void FotaMetaLoader::setChannelName(const QString &name, bool force)
{
    VAXON_TRACE_SCOPE();
    if (name == m_channelName && !force)
        return;
    // Every deferred callback below holds this guard, so an answer or timeout that arrives after
    // the loader is destroyed does nothing.
    QPointer<FotaMetaLoader> guard(this);
    if (ConnectivityManager *connectivity = ConnectivityManager::instance()) {
        // Offline: nothing changes now; the call runs once, forced, when the
        // network is back.
        if (connectivity->deferUntilOnline(this, [guard, name] {
                if (guard)
                    guard->setChannelName(name, true);
            }))
            return;
    }

    SPDLOG_INFO("Set new channel to {}", name);
    // The member is emptied before cancelling, so the old reply can no longer be reached through
    // it once the new request is stored.
    if (auto reply = std::exchange(m_pendingReply, nullptr))
        reply->cancel();
    m_loadInProgress = true;
    emit loadInProgressChanged();
    m_channelName = name;
    emit channelNameChanged();
    // Clearing the old release here makes versionHash and versionString read empty until the new
    // channel's answer arrives or the load fails.
    m_metadata.reset();
    m_bundleManifest.reset();
    emit versionDataChanged();
    // An empty channel sends no request: the load ends at once with nothing held and no finish
    // signal.
    if (m_channelName.isEmpty()) {
        m_loadInProgress = false;
        emit loadInProgressChanged();
        return;
    }

    // The file type is read at each request, so a change of useDevKeys takes effect on the next
    // load, not on one already running.
    const int fileType = firmwareFileType();
    const QString model = firmwareModelText(xjVersion());
    SPDLOG_INFO("Loading latest firmware metadata via ReleaseRequesters. Channel={}, model={}, fileType={}, "
                "bundleReleaseLookup={}",
                m_channelName, model, fileType, m_bundleReleaseLookup);
    ReleaseRequesters *client = ReleaseRequesters::instance();
    if (!client)
        return;
    // Only the bundle query yields a manifest; the plain query passes none, so bundleManifest
    // stays empty.
    if (m_bundleReleaseLookup) {
        m_pendingReply = client->queryLatestFirmwareBundle(
            m_channelName, model,
            [guard](ReleaseRequesters::BundleResult result) {
                VAXON_TRACE_SCOPE();
                if (!guard)
                    return;
                if (auto *bundle = std::get_if<LatestFirmwareBundle>(&result))
                    guard->completed(bundle->meta, std::nullopt, bundle->manifest);
                else
                    guard->completed(std::nullopt, std::get<Error>(result), std::nullopt);
            },
            fileType);
    } else {
        m_pendingReply = client->requestLatestFirmwareMeta(
            m_channelName, model,
            [guard](ReleaseRequesters::FirmwareMetaResult result) {
                VAXON_TRACE_SCOPE();
                if (!guard)
                    return;
                if (auto *meta = std::get_if<FirmwareMeta>(&result))
                    guard->completed(*meta, std::nullopt, std::nullopt);
                else
                    guard->completed(std::nullopt, std::get<Error>(result), std::nullopt);
            },
            fileType);
    }
    if (m_loadTimeout && m_pendingReply) {
        const auto milliseconds = m_loadTimeout->count();
        // The limit is rounded up to whole seconds, with a floor of one: 1500 ms gives
        // (1500+999)/1000 = 2 s, and 0 ms gives 1 s.
        const int seconds = int(std::max<long long>(1, (milliseconds + 999) / 1000));
        m_pendingReply->setTimeout(seconds, [guard] {
            if (guard)
                guard->loadTimedOut();
        });
    }
}

// The held release is replaced only on success. On failure it stays empty, as setChannelName left
// it. Signals go in this order: loadInProgressChanged, then metadataLoadFailed if there was an
// error, then metadataLoadFinished every time.
void FotaMetaLoader::completed(std::optional<FirmwareMeta> release, std::optional<Error> error,
                               std::optional<FirmwareBundleManifest> manifest)
{
    m_pendingReply.reset();
    if (release) {
        SPDLOG_INFO("Channel = {}", m_channelName);
        SPDLOG_INFO("Firmware metadata = {}", *release);
        m_metadata = std::move(release);
        emit versionDataChanged();
    } else if (error) {
        SPDLOG_WARN("Failed to load firmware metadata: {}", error->toString());
    }
    // The manifest is assigned even when absent, so a failed or plain answer leaves none.
    m_bundleManifest = std::move(manifest);
    m_loadInProgress = false;
    emit loadInProgressChanged();
    if (error)
        emit metadataLoadFailed(*error);
    emit metadataLoadFinished();
}

// A timeout is reported like any failed answer, as a network error "Timed out", followed by
// metadataLoadFinished; the held release stays empty.
void FotaMetaLoader::loadTimedOut()
{
    SPDLOG_ERROR("Data load timeout");
    m_pendingReply.reset();
    m_loadInProgress = false;
    emit loadInProgressChanged();
    emit metadataLoadFailed(Error(VaxonErrorCodes::VaxonError::NetworkError,
                                  QCoreApplication::translate("FotaMetaLoader", "Timed out"), QString()));
    emit metadataLoadFinished();
}
