/*
 * Runs one firmware update as two phases, a download and then an upload. start stores the target
 * ring address and the release version, sets Downloading and hands the release to the downloader.
 * The downloader's downloadFinished signal moves the state to Connecting and passes the image to
 * the updater's startUpdate. From then on each state the updater reports is copied into this
 * component's state, and the updater's progress and address signals are re-emitted unchanged. A
 * download failure or an updater error ends in Failure with updateProcessFailed, and the updater's
 * Success ends in updateProcessSuccess. The shared state field also decides which progress getter
 * returns a real value and which returns 0.
 */
#include "ftsupdatercomponent.h"

#include "firmwaredownloadercomponent.h"
#include "formatters.h"
#include "logging.h"

#include <QMetaEnum>

namespace {

// Gives the Qt meta-enum key for logging. When the value has no key it falls back to the decimal
// number, so UpdateState(9) logs as "9". The enum must be registered with Q_ENUM.
template<typename Enum>
std::string enumText(Enum value)
{
    const char *key = QMetaEnum::fromType<Enum>().valueToKey(int(value));
    return key ? key : std::to_string(int(value));
}

} // namespace

// Either dependency may be null. The matching connections are then skipped, and the getters return
// their defaults. The downloader's progress signal is connected straight to this component's own
// signal.
FtsUpdaterComponent::FtsUpdaterComponent(std::shared_ptr<FirmwareDownloaderComponent> downloaderComponent,
    std::shared_ptr<FirmwareUpdaterInterface> updaterInterface, QObject *parent)
    : QObject(parent)
    , downloader(std::move(downloaderComponent))
    , updater(std::move(updaterInterface))
{
    if (downloader) {
        connect(downloader.get(), &FirmwareDownloaderComponent::downloadFinished, this,
            &FtsUpdaterComponent::_p_downloadFinished);
        connect(downloader.get(), &FirmwareDownloaderComponent::downloadFailed, this,
            &FtsUpdaterComponent::_p_downloadFailed);
        connect(downloader.get(), &FirmwareDownloaderComponent::downloadProgressChanged, this,
            &FtsUpdaterComponent::downloadProgressChanged);
    }
    if (updater) {
        connect(updater.get(), &FirmwareUpdaterInterface::updateStateChanged, this,
            &FtsUpdaterComponent::_p_updaterStateChanged);
        connect(updater.get(), &FirmwareUpdaterInterface::errorOccured, this, &FtsUpdaterComponent::_p_updaterError);
        // The two values a page reads through this component follow the updater's.
        connect(updater.get(), &FirmwareUpdaterInterface::updateProgressChanged, this,
            &FtsUpdaterComponent::updateProgressChanged);
        connect(updater.get(), &FirmwareUpdaterInterface::connectedAddressChanged, this,
            &FtsUpdaterComponent::connectedAddressChanged);
    }
}

FtsUpdaterComponent::~FtsUpdaterComponent() = default;

void FtsUpdaterComponent::start(const vaxon::Address &address, const FirmwareMeta &release)
{
    targetAddress = address;
    const QString version = QString::fromUtf8(release.version().rawText);
    // Notifies only when the text differs, so starting again with the same release emits nothing.
    if (version != m_firmwareVersion) {
        m_firmwareVersion = version;
        emit firmwareVersionChanged();
    }
    setState(Downloading);
    // Needed because downloadProgress() returns the downloader's value only from the moment the
    // state becomes Downloading.
    emit downloadProgressChanged();
    // Without a downloader, no finish or failure signal arrives and the state stays Downloading.
    if (downloader)
        downloader->firmwareMetaFetched(release);
}

float FtsUpdaterComponent::downloadProgress() const
{
    // Returns 0 in every other state, so the value falls back to 0 once the state has moved on to
    // the upload.
    return state == Downloading && downloader ? downloader->downloadProgress() : 0.0f;
}

vaxon::Address FtsUpdaterComponent::connectedAddress() const
{
    return updater ? updater->connectedAddress() : vaxon::Address();
}

float FtsUpdaterComponent::updateProgress() const
{
    // Depends on the enum order. WaitingForRing (2) and every later value pass the check, Success
    // (6) and Failure (7) included, so the updater's progress is still reported after the end.
    // Nothing and Downloading give 0.
    return state >= WaitingForRing && updater ? updater->updateProgress() : 0.0f;
}

RingConnector *FtsUpdaterComponent::connector() const
{
    return updater ? updater->connector() : nullptr;
}

// Emits on every call, even when newState equals the current state.
void FtsUpdaterComponent::setState(UpdateState newState)
{
    state = newState;
    emit updateStateChanged();
}

void FtsUpdaterComponent::_p_downloadFinished(const FirmwareMeta &meta, const FirmwareImage &image)
{
    SPDLOG_INFO("Finished download in state {}", enumText(state));
    // Leaving Downloading first matters because _p_updaterStateChanged drops the updater's reports
    // while the state is still Downloading.
    setState(Connecting);
    // targetAddress is empty until start has been called.
    if (!updater || !targetAddress) {
        // Nothing to upload to: a process started without a ring cannot go on.
        const Error error(VaxonErrorCodes::VaxonError::GeneralError, tr("No ring to update"), QString());
        setState(Failure);
        emit updateProcessFailed(error);
        return;
    }
    updater->startUpdate(*targetAddress, image, meta);
}

void FtsUpdaterComponent::_p_downloadFailed(const Error &error)
{
    SPDLOG_ERROR("Image download failed: {} in state {}", error, enumText(state));
    setState(Failure);
    emit updateProcessFailed(error);
}

void FtsUpdaterComponent::_p_updaterError(const Error &error)
{
    SPDLOG_ERROR("Image update error: {} in state {}", error, enumText(state));
    setState(Failure);
    emit updateProcessFailed(error);
}

void FtsUpdaterComponent::_p_updaterStateChanged()
{
    const FirmwareUpdaterInterface::UpdateState reported = updater->updateState();
    SPDLOG_INFO("Updater state changed to {} in our state {}", enumText(reported), enumText(state));
    // Reports that arrive before the image exists are dropped, so they cannot move the state out
    // of Downloading.
    if (state == Downloading)
        return;
    switch (reported) {
    // Nothing leaves the current state as it is.
    case FirmwareUpdaterInterface::Nothing:
        return;
    case FirmwareUpdaterInterface::WaitingForRing:
        setState(WaitingForRing);
        return;
    case FirmwareUpdaterInterface::Connecting:
        setState(Connecting);
        return;
    case FirmwareUpdaterInterface::Uploading:
        setState(Uploading);
        return;
    case FirmwareUpdaterInterface::Confirming:
        setState(Confirming);
        return;
    case FirmwareUpdaterInterface::Success:
        setState(Success);
        // Passes the address that start received, or a default address if start was never called.
        emit updateProcessSuccess(targetAddress.value_or(vaxon::Address()));
        return;
    case FirmwareUpdaterInterface::Failure:
        // Only the state changes here; updateProcessFailed comes from _p_updaterError. The check
        // avoids a second updateStateChanged when an error has already set Failure.
        if (state != Failure)
            setState(Failure);
        return;
    }
}
