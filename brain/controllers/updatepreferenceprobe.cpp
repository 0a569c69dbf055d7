/*
 * Answers whether the selected channel's newest release may be offered for the ring, one look-up
 * per burst of requests. requestRefresh marks the probe pending, clears the previous answer and
 * arms a single-shot timer. When it fires, refreshNow builds fresh loaders and starts the metadata
 * look-up. metadataFinished either ends the refresh or starts an image download, and imageFinished
 * sets the allowed flag from whether an image arrived. exit stops the timer, drops the loaders and
 * resets all three published values.
 */
#include "controllers/updatepreferenceprobe.h"

#include "ring.h"
#include "semanticversion.h"
#include "webservice/fotametaloader.h"
#include "webservice/releaseimageloader.h"

#include <QTimer>

UpdatePreferenceProbe::UpdatePreferenceProbe(std::function<vaxon::Ring &()> ring, std::function<QString()> channel,
                                             std::function<bool()> bundleLookup,
                                             std::function<bool()> manufacturingImage, QObject *parent)
    : QObject(parent)
    , m_ring(std::move(ring))
    , m_channel(std::move(channel))
    , m_bundleLookup(std::move(bundleLookup))
    , m_manufacturingImage(std::move(manufacturingImage))
    , m_deferTimer(new QTimer(this))
{
    m_deferTimer->setSingleShot(true);
    m_deferTimer->setInterval(DeferMs);
    m_deferTimer->setObjectName(QStringLiteral("BundleUpdateRefreshDefer"));
    connect(m_deferTimer, &QTimer::timeout, this, &UpdatePreferenceProbe::refreshNow);
}

UpdatePreferenceProbe::~UpdatePreferenceProbe() = default;

void UpdatePreferenceProbe::setPending(bool pending)
{
    // Equal values return early, so stateChanged fires only on a real change.
    if (pending == m_channelRefreshPending)
        return;
    m_channelRefreshPending = pending;
    emit stateChanged();
}

void UpdatePreferenceProbe::setAllowed(bool allowed)
{
    if (allowed == m_selectedChannelUpdateAllowed)
        return;
    m_selectedChannelUpdateAllowed = allowed;
    emit stateChanged();
}

void UpdatePreferenceProbe::setVersionString(const QString &version)
{
    if (version == m_channelVersionString)
        return;
    m_channelVersionString = version;
    emit stateChanged();
}

void UpdatePreferenceProbe::requestRefresh()
{
    // The timer is not restarted here, so the look-up runs DeferMs after the first request of a
    // burst, not the last.
    if (m_channelRefreshPending)
        return; // one look-up for the whole burst
    setPending(true);
    setAllowed(false);
    setVersionString(QString());
    m_deferTimer->start();
}

void UpdatePreferenceProbe::refreshNow()
{
    // The loaders of an earlier refresh go with their connections.
    m_metaLoader = std::make_shared<FotaMetaLoader>();
    m_imageLoader = std::make_shared<ReleaseImageLoader>();
    connect(m_metaLoader.get(), &FotaMetaLoader::metadataLoadFinished, this, &UpdatePreferenceProbe::metadataFinished);
    connect(m_imageLoader.get(), &ReleaseImageLoader::imageDownloadFinished, this,
            &UpdatePreferenceProbe::imageFinished);
    // The lambda captures a copy of the ring accessor, so the loader follows the xjVersion of
    // whatever ring that accessor returns.
    m_metaLoader->bindableXjVersion().setBinding([ring = m_ring] { return ring().xjVersion(); });
    // An empty bundleLookup function counts as false.
    m_metaLoader->setBundleReleaseLookup(m_bundleLookup ? m_bundleLookup() : false);
    m_metaLoader->setChannelName(m_channel(), true);
}

void UpdatePreferenceProbe::metadataFinished()
{
    // After exit there is no loader; like a failed look-up, the refresh then just ends with
    // allowed still false.
    const std::optional<FirmwareMeta> release = m_metaLoader ? m_metaLoader->metadata() : std::nullopt;
    if (!release) {
        setPending(false);
        return;
    }
    const vaxon::SemanticVersion installed(m_ring().firmwareRevision());
    // For a manufacturing image both checks are skipped, so even the installed version or a newer
    // protocol goes on to the download.
    if (!m_manufacturingImage()) {
        if (release->version() == installed) {
            setPending(false);
            return;
        }
        // A release for a newer ring protocol needs a newer application.
        const auto &protocol = release->protocolVersion();
        // Only a protocol with three parts is compared: "6.2.0" is newer than "6.1.0" and ends the
        // refresh, "6.0.3" passes, and "6.1" is never compared.
        if (protocol && protocol->rawText.count('.') == 2
            && vaxon::SemanticVersion(QByteArray(NewestOfferedProtocol)) < *protocol) {
            setPending(false);
            return;
        }
    }
    // The version is published before the download, so the page can show it while allowed is still
    // false.
    setVersionString(QString::fromUtf8(release->version().rawText));
    m_imageLoader->loadReleaseVersion(m_manufacturingImage(), release->id());
}

void UpdatePreferenceProbe::imageFinished()
{
    // Either image kind counts.
    const bool allowed = m_imageLoader && (m_imageLoader->mfgImage() || m_imageLoader->standardImage());
    setAllowed(allowed);
    setPending(false);
}

void UpdatePreferenceProbe::exit()
{
    m_deferTimer->stop();
    m_metaLoader.reset();
    m_imageLoader.reset();
    setPending(false);
    setAllowed(false);
    setVersionString(QString());
}
