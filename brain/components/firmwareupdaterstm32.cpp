/*
 * Updates the software of a ring over the air through its Bluetooth loader service. A session
 * starts from startUpdate or a known setup advertisement, loads the image into memory and scans; a
 * ring still running its firmware is asked over the ring protocol to restart into its loader. A
 * device offering the update service is connected, its three characteristics are found, and the
 * loader version picks plain paced writes or acknowledged windows. After a base address, a drop
 * and a reconnect, the image is written, a final command follows, and the session waits for the
 * ring's drop and return. Flags such as m_isUpdating, m_baseAddressSent and m_awaitingReboot, plus
 * nine named timers, carry the state between these steps.
 */
#include "firmwareupdaterstm32.h"

#include "bootloaderupdatedata.h"

#include "app.h"
#include "asynccommanddispatcher.h"
#include "bluetooth/platform/devicediscoveryagent.h"
#include "brain.h"
#include "connectors/taskconnectors.h"
#include "controllers/protectedoperationscontroller.h"
#include "error.h"
#include "formatters.h"
#include "logging.h"
#include "protocol/requests.h"
#include "ring.h"
#include "semanticversion.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTimer>

#include <spdlog/fmt/bin_to_hex.h>

#include <algorithm>
#include <array>
#include <cmath>

// Logs at a level chosen at run time, with the location of the call.
#define LOG_AT(level, ...) SPDLOG_LOGGER_CALL(spdlog::default_logger_raw(), level, __VA_ARGS__)

namespace {

using VaxonError = VaxonErrorCodes::VaxonError;

// Advertised name of any ring sitting in its recovery loader; deviceDiscovered trusts it only
// where the session knows no ring address.
const QString kRecoveryName = QStringLiteral("xj3-recovery");
// Values for the confirmation characteristic's configuration descriptor, written in
// chooseTransferMode: the notification value goes with acknowledged chunks, the indication value
// only to loaders that still take indications.
const QByteArray kNotificationEnable = QByteArray::fromHex("0100");
const QByteArray kIndicationEnable = QByteArray::fromHex("0200");
// Single-byte control command written by confirmUploadAndReboot after the last chunk, just before
// this side drops the link and waits for the ring's reboot.
constexpr quint8 kFinalCommand = 0x07;
// Retries of the restart step per session: a retry keeps the count (startSession with byRetry),
// while a fresh start sets it back to 0.
constexpr int kRetryLimit = 3;

// The helpers below are outside the class; they translate through this function under the
// FirmwareUpdaterSTM32 context.
QString tr(const char *text)
{
    return QCoreApplication::translate("FirmwareUpdaterSTM32", text);
}

// Errors of the update itself; the text passed is the untranslated source string, and it is
// translated here.
Error generalError(const char *text)
{
    return Error(VaxonError::GeneralError, tr(text), QString());
}

// Errors of the Bluetooth link; unlike generalError, the caller passes text that is already
// translated.
Error connectionError(const QString &text)
{
    return Error(VaxonError::BluetoothConnectionError, text, QString());
}

// Lower-case hex digits of the bytes for "{:sn}".
auto hexOf(const QByteArray &bytes)
{
    return spdlog::to_hex(bytes.cbegin(), bytes.cend());
}

QString joinedUuids(const QList<QBluetoothUuid> &uuids)
{
    // Used only in the discovery log: braces are dropped and the UUIDs joined with commas; an
    // empty list gives an empty string.
    QStringList texts;
    for (const QBluetoothUuid &uuid : uuids)
        texts << uuid.toString(QUuid::WithoutBraces);
    return texts.join(QStringLiteral(", "));
}

// The path of the local test image in the first download folder that holds one.
QString getValidOtaImagePath()
{
    // An empty result means no download folder held vorn.sfb, and the constructor then leaves
    // m_otaFile empty.
    for (const QString &folder : QStandardPaths::standardLocations(QStandardPaths::DownloadLocation)) {
        const QString path = folder + QStringLiteral("/vorn.sfb");
        SPDLOG_INFO("Looking for OTA at: {}", path);
        if (QFile::exists(path))
            return path;
    }
    return {};
}

QTimer *namedTimer(QObject *parent, const char *name, bool singleShot)
{
    // Named so each timer can be told apart by objectName; the updater is its parent, owns it and
    // deletes it.
    auto *timer = new QTimer(parent);
    timer->setObjectName(QString::fromLatin1(name));
    timer->setSingleShot(singleShot);
    return timer;
}

} // namespace

// The loader's service and its three characteristics, plus the service a ring advertises while it
// runs its firmware; deviceDiscovered tells the two states apart by these.
const QBluetoothUuid FirmwareUpdaterSTM32::UpdateServiceUuid(QStringLiteral("0000FE20-CC7A-482A-984A-7F2ED5B3E58F"));
const QBluetoothUuid FirmwareUpdaterSTM32::ControlCharacteristicUuid(QStringLiteral("0000FE22-8e22-4541-9d4c-21edae82ed19"));
const QBluetoothUuid FirmwareUpdaterSTM32::ConfirmationCharacteristicUuid(
    QStringLiteral("0000FE23-8e22-4541-9d4c-21edae82ed19"));
const QBluetoothUuid FirmwareUpdaterSTM32::DataCharacteristicUuid(QStringLiteral("0000FE24-8e22-4541-9d4c-21edae82ed19"));
const QBluetoothUuid FirmwareUpdaterSTM32::RingServiceUuid(QStringLiteral("AD34B93B-4A63-4179-B109-AF48BF101001"));

// --- construction ---

FirmwareUpdaterSTM32::FirmwareUpdaterSTM32()
    : m_retryTimer(namedTimer(this, "RetryTimer", false))
    , m_deferredScanTimer(namedTimer(this, "DeferredScanTimer", true))
    , m_rebootSearchTimer(namedTimer(this, "RebootSearchTimer", true))
    , m_expectedDisconnectTimer(namedTimer(this, "ExpectedDisconnectTimer", true))
    , m_pacingTimer(namedTimer(this, "ChunkPacingTimer", true))
    , m_rebootConfirmTimer(namedTimer(this, "RebootConfirmTimer", true))
    , m_confirmationTimer(namedTimer(this, "ConfirmationTimer", true))
    , m_eraseDropTimer(namedTimer(this, "EraseDropTimer", true))
    , m_ringSearchTimer(namedTimer(this, "RingSearchTimer", true))
    , m_dispatcher(new AsyncCommandDispatcher(this))
{
    // Without a Brain the updater has no target ring, and setupRingConnector, when construct calls
    // it, logs and builds no connector.
    if (Brain *brain = Brain::instance())
        m_ring = &brain->ring();

    SPDLOG_INFO("Using local image for testing");
    // A vorn.sfb found in a download folder is read into m_otaFile; prepareUpdateSession clears
    // it, so it lasts only until a session starts.
    const QString path = getValidOtaImagePath();
    if (!path.isEmpty()) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            m_otaFile = file.readAll();
    }

    // Only the retry timer gets its interval here. The other timers receive their durations from
    // m_delays each time they start, so a change to the delays reaches them at their next start.
    m_retryTimer->setInterval(m_delays.retryIntervalMs);
    connect(m_retryTimer, &QTimer::timeout, this, &FirmwareUpdaterSTM32::_p_retryTimeout);
    connect(m_deferredScanTimer, &QTimer::timeout, this, &FirmwareUpdaterSTM32::startDiscoveryIfAllowed);
    // Fires after executeRebootInOtaMode's queued call: a fresh scan then looks for the ring in
    // its loader.
    connect(m_rebootSearchTimer, &QTimer::timeout, this, [this] {
        SPDLOG_INFO("Searching for devices after manual reboot");
        setStatusString(tr("Searching for devices after manual reboot"));
        recreateDiscoveryAgent(true);
    });
    connect(m_expectedDisconnectTimer, &QTimer::timeout, this, [this] {
        // linkDisconnected sets this flag. False means a bootloader stage ended, so
        // onBootloaderUploadComplete finishes the session or starts the firmware stage. True means
        // a rescan for the ring: after the erase drop, or after a firmware stage's reboot.
        if (!m_expectedDisconnectContinues) {
            onBootloaderUploadComplete();
            return;
        }
        SPDLOG_INFO("Expected disconnection achieved, restarting discovery agent.");
        recreateDiscoveryAgent(true);
    });
    // Plain chunks are paced by a precise timer aimed at each write's own
    // deadline, counted from the first write of the transfer: the time a
    // write and its progress report take, and a late wake-up, do not push
    // every later write back. Two writes never come closer than the pacing
    // rule, as the ring loses a chunk that comes sooner.
    m_pacingTimer->setTimerType(Qt::PreciseTimer);
    connect(m_pacingTimer, &QTimer::timeout, this, [this] {
        // A timeout left over from an ended session writes nothing.
        if (!m_isUpdating)
            return;
        if (!m_acknowledgedMode) {
            // If the deadline has not come yet, the timer is re-armed for the rest of the wait, so
            // a plain write never goes ahead of it; acknowledged mode writes its window at once.
            const int remainingMs = msUntilNextPlainWrite();
            if (remainingMs > 0) {
                m_pacingTimer->start(remainingMs);
                return;
            }
        }
        writeChunkWindow();
    });
    connect(m_rebootConfirmTimer, &QTimer::timeout, this, [this] {
        // Acts only while the reboot is still awaited; linkDisconnected clears the flag and stops
        // this timer once the link drops. The true argument is needed because terminateWithError
        // otherwise takes failures during m_awaitingReboot for the intended disconnect.
        if (m_awaitingReboot)
            terminateWithError(generalError("Failed to confirm device reboot after upload"), true);
    });
    connect(m_confirmationTimer, &QTimer::timeout, this, [this] {
        SPDLOG_ERROR("No upload confirmation within {} ms", m_delays.confirmationBoundMs);
        // Started after each acknowledged window: its expiry means no confirmation moved the
        // window on in time.
        terminateWithError(generalError("Ring did not confirm the upload"), true);
    });
    connect(m_eraseDropTimer, &QTimer::timeout, this, [this] {
        // Started when the base address goes out, because the ring is expected to drop the link
        // then; linkDisconnected stops it.
        SPDLOG_ERROR("Ring did not drop the link within {} ms of the base address", m_delays.eraseDropBoundMs);
        terminateWithError(generalError("Ring did not restart after erasing"), true);
    });
    connect(m_ringSearchTimer, &QTimer::timeout, this, [this] {
        SPDLOG_ERROR("Ring not found within {} ms", m_delays.ringSearchBoundMs);
        // Bounds the search for the ring as a whole. It starts with each session and after an
        // expected disconnect that leads to a rescan, and it stops once the loader or the returned
        // ring is found.
        terminateWithError(connectionError(tr("Ring not found")), true);
    });
}

FirmwareUpdaterSTM32::~FirmwareUpdaterSTM32()
{
    // Only the connector's signals to this object are cut: the connector is shared, so it can
    // outlive the updater, and its later signals must not reach a destroyed object.
    if (m_connector)
        disconnect(m_connector.get(), nullptr, this, nullptr);
}

void FirmwareUpdaterSTM32::setDelays(const Delays &delays)
{
    // The retry interval is copied into its timer at once; the other delays are read when their
    // timer starts, so they take effect from then on.
    m_delays = delays;
    m_retryTimer->setInterval(delays.retryIntervalMs);
}

void FirmwareUpdaterSTM32::construct()
{
    // Needs a shared pointer that already owns the updater: setupRingConnector calls
    // shared_from_this, which throws std::bad_weak_ptr otherwise. The discovery agent is built
    // here but no scan starts.
    setupRingConnector();
    SPDLOG_INFO("Starting stm32 OTA updater");
    recreateDiscoveryAgent(false);
}

vaxon::Ring *FirmwareUpdaterSTM32::targetRing() const
{
    return static_cast<vaxon::Ring *>(m_ring.data());
}

void FirmwareUpdaterSTM32::setTargetRing(vaxon::Ring *ring)
{
    vaxon::Ring *current = targetRing();
    // The same ring with a live connector needs nothing; the same ring without a connector builds
    // one again through aimAt.
    if (ring == current && m_connector) {
        SPDLOG_INFO("STM32 updater already targeting ring index {} ({})", ring->deviceIndex(), ring->name());
        return;
    }
    // A running session keeps its ring, because retargeting would tear down the connector in the
    // middle of the update.
    if (m_isUpdating) {
        SPDLOG_WARN("Ignoring updater retarget request while update is in progress");
        return;
    }
    aimAt(ring);
}

void FirmwareUpdaterSTM32::setOtherOwnRings(const QList<vaxon::Ring *> &rings)
{
    // Replaces the whole list; the entries are held as QPointer, so otherOwnRingAt skips a ring
    // that has been deleted since.
    m_otherOwnRings.clear();
    for (vaxon::Ring *ring : rings)
        m_otherOwnRings.append(ring);
}

vaxon::Ring *FirmwareUpdaterSTM32::otherOwnRingAt(const QBluetoothAddress &address) const
{
    // A ring switch is allowed only while the session has neither a device nor an address. After
    // that, a loader at another own ring's address is never taken.
    if (address.isNull() || m_sessionDevice.isValid() || !connectedAddress().isEmpty())
        return nullptr;
    for (const QPointer<vaxon::Ring> &ring : m_otherOwnRings) {
        // Matched against the bond's address, so only paired rings can qualify.
        if (ring && ring->isPaired() && ring->bondAddress().deviceInfo().address() == address)
            return ring;
    }
    return nullptr;
}

void FirmwareUpdaterSTM32::aimAt(vaxon::Ring *ring)
{
    vaxon::Ring *current = targetRing();
    m_ring = ring;
    SPDLOG_INFO("Retarget STM32 updater from ring index {} ({}) to {} ({})", current ? current->deviceIndex() : -1,
        current ? current->name() : QStringLiteral("(null)"), ring ? ring->deviceIndex() : -1,
        ring ? ring->name() : QStringLiteral("(null)"));
    if (m_connector) {
        // The old connector's signals are cut first, so its own disconnect does not reach
        // _p_ringDisconnected and start a retry.
        disconnect(m_connector.get(), nullptr, this, nullptr);
        // A failure to disconnect is only logged: the old connector is dropped either way and a
        // new one is built below.
        try {
            if (!m_connector->isDisconnected())
                m_connector->disconnectFromDevice();
            m_connector.reset();
        } catch (const std::exception &e) {
            SPDLOG_WARN("Failed to disconnect previous updater connector while retargeting: {}", e.what());
        } catch (...) {
            SPDLOG_WARN("Failed to disconnect previous updater connector while retargeting");
        }
        m_connector.reset();
    }
    // With a null ring, setupRingConnector logs and leaves the updater without a connector.
    setupRingConnector();
}

void FirmwareUpdaterSTM32::setBootloaderUpdate(bool bootloader)
{
    // Read at each later session start: in bootloader mode prepareUpdateSession keeps the stored
    // firmware image for the stage that follows.
    m_bootloaderUpdate = bootloader;
    SPDLOG_INFO("Setting bootloader update mode to: {}", bootloader);
    SPDLOG_INFO("Current state - bootloader mode: {}, firmware image size: {} bytes", m_bootloaderUpdate,
        m_firmwareImage.size());
}

void FirmwareUpdaterSTM32::setContinueWithFirmwareAfterBootloader(bool continueWithFirmware)
{
    // Read by onBootloaderUploadComplete: false ends the session as a success after the bootloader
    // stage.
    m_continueWithFirmware = continueWithFirmware;
    SPDLOG_INFO("Setting bootloader->firmware continuation to: {}", continueWithFirmware);
}

void FirmwareUpdaterSTM32::setFirmwareImage(const FirmwareImage &image, const FirmwareMeta &meta)
{
    // Kept for the firmware stage after a bootloader: a bootloader-mode start does not overwrite
    // them.
    m_firmwareImage = image;
    m_firmwareMeta = meta;
    SPDLOG_INFO("Storing firmware image and metadata for later use. Image size: {} bytes", image.size());
    SPDLOG_INFO("Firmware image and metadata stored successfully");
}

// --- the restart into update mode (ring protocol) ---

void FirmwareUpdaterSTM32::setupRingConnector()
{
    vaxon::Ring *ring = targetRing();
    if (!ring) {
        SPDLOG_ERROR("Cannot setup STM32 updater connector: target ring is null");
        return;
    }
    App *app = App::instance();
    if (!app) {
        SPDLOG_ERROR("Cannot setup STM32 updater connector: app instance is null");
        return;
    }
    // Each call builds a fresh connector and protected-operations controller for the current
    // target ring; aimAt drops the previous connector before calling this.
    m_connector = std::make_shared<StateQueryConnector>(*app, *ring);
    m_connector->baseConstruct();
    attachConnector(this, m_connector.get(), app);
    connect(m_connector.get(), &RingConnector::deviceConnected, this, &FirmwareUpdaterSTM32::_p_ringConnected);
    connect(m_connector.get(), &RingConnector::deviceDisconnected, this, &FirmwareUpdaterSTM32::_p_ringDisconnected);
    connect(m_connector.get(), &RingConnector::errorOccured, this, &FirmwareUpdaterSTM32::_p_ringError);
    // The update response handler receives the updater as a shared pointer, which is why this must
    // run after shared ownership exists (see construct).
    auto self = std::static_pointer_cast<FirmwareUpdaterSTM32>(shared_from_this());
    m_connector->registerResponseHandler<dravik::protocol::UpdateResponseHandler>(
        commonDataTypes_PackageId_UPDATE, self);
    m_protectedOperations = std::make_unique<ProtectedOperationsController>(*ring, *app);
    m_protectedOperations->registerWithConnector(m_connector);
    m_connector->setAnyDeviceDiscoveryTimeout(300);
    m_connector->setRingConnectTimeout(600);
}

void FirmwareUpdaterSTM32::_p_ringConnected(const Advertisement &advertisement)
{
    SPDLOG_INFO("Issue device restart");
    setStatusString(tr("Issue Device Restart"));
    // Kept for chooseTransferMode and for the version check at the end; a later accepted device in
    // deviceDiscovered can replace it.
    m_manufacturerData = advertisement.manufacturerData();
    SPDLOG_INFO("Manufacturer data from advertisement: {:sn}", hexOf(m_manufacturerData));
    SPDLOG_INFO("Stored advertisement data size: {}", m_manufacturerData.size());
    if (!m_connector)
        return;
    // A refused request brings no answer and no restart: it fails (or
    // retries) like any other error of the restart step.
    if (const auto refused
        = m_connector->sendUnifiedProtocolRequest(0, dravik::protocol::update::buildUpdateRequest(), 10))
        _p_ringError(*refused);
}

void FirmwareUpdaterSTM32::executeRebootInOtaMode()
{
    SPDLOG_INFO("Manual reboot will commence...");
    setStatusString(tr("Manual reboot will commence..."));
    // Our own disconnect: the ring restarts, nothing to retry.
    m_expectingRestartDisconnect = true;
    if (m_connector)
        m_connector->disconnectFromDevice();
    // Marks the restart as requested, so deviceDiscovered does not send a second request when it
    // sees the ring still running.
    m_rebootRequested = true;
    // The queued call can run after this updater is gone, and the QPointer check skips it then;
    // resetUpdate cancels it through cancelAll.
    QPointer<FirmwareUpdaterSTM32> self(this);
    m_dispatcher->call([self] {
        if (self)
            self->m_rebootSearchTimer->start(self->m_delays.rebootSearchMs);
    }, m_delays.rebootQueueMs);
}

void FirmwareUpdaterSTM32::_p_ringDisconnected()
{
    // Set by executeRebootInOtaMode; cleared at each session start, on reset, and once the loader
    // is found.
    if (m_expectingRestartDisconnect) {
        SPDLOG_INFO("Ring disconnected for its restart into update mode");
        return;
    }
    SPDLOG_ERROR("Ring disconnected during reboot");
    SPDLOG_ERROR("Current update state: {}, isUpdating: {}, retryCount: {}", updateState(), m_isUpdating, m_retryCount);
    // Retries only while a session runs; the count rises in _p_retryTimeout, not here.
    if (m_isUpdating && m_retryCount < kRetryLimit) {
        SPDLOG_INFO("Reboot disconnect occurred, starting retry timer for attempt {}", m_retryCount + 1);
        m_retryTimer->start();
        return;
    }
    SPDLOG_ERROR("No more retries available or not in updating state, terminating");
    terminateWithError(connectionError(tr("Ring disconnected")));
}

void FirmwareUpdaterSTM32::_p_ringError(const Error &error)
{
    vaxon::Ring *ring = targetRing();
    SPDLOG_ERROR("Reboot failed - {}", error);
    SPDLOG_ERROR("Current update state: {}, isUpdating: {}, retryCount: {}", updateState(), m_isUpdating, m_retryCount);
    SPDLOG_ERROR("Connected address: {}, device name: {}", connectedAddress(),
        ring ? ring->name() : QStringLiteral("(null ring)"));
    // Cleared, so a later sighting of the still-running ring may request the restart again.
    m_rebootRequested = false;
    SPDLOG_INFO("Reset m_deviceRebootedInOta to false to prevent loop");
    if (m_isUpdating && m_retryCount < kRetryLimit) {
        // A connection error waits connectionErrorRetryMs. Any other error sets the normal
        // interval again, because an earlier connection error may have left the longer interval in
        // place.
        if (error.errorCode() == VaxonError::BluetoothConnectionError) {
            SPDLOG_WARN("Bluetooth connection error during reboot - device may be in update state");
            SPDLOG_WARN("Will retry with longer delay to allow device to stabilize");
            SPDLOG_INFO("Connection error occurred, starting retry timer with longer delay for attempt {}",
                m_retryCount + 1);
            m_retryTimer->setInterval(m_delays.connectionErrorRetryMs);
        } else {
            SPDLOG_INFO("Reboot error occurred, starting retry timer for attempt {}", m_retryCount + 1);
            m_retryTimer->setInterval(m_delays.retryIntervalMs);
        }
        m_retryTimer->start();
        return;
    }
    SPDLOG_ERROR("No more retries available or not in updating state, terminating");
    terminateWithError(error);
}

void FirmwareUpdaterSTM32::_p_retryTimeout()
{
    // The timer repeats, but each retry's startSession stops it through prepareUpdateSession; this
    // guard ends the session once the count is already at the limit.
    if (m_retryCount >= kRetryLimit) {
        SPDLOG_ERROR("Retry limit reached ({} attempts) - terminating update", m_retryCount);
        m_retryTimer->stop();
        terminateWithError(connectionError(tr("Retry limit reached")));
        return;
    }
    ++m_retryCount;
    SPDLOG_INFO("Retry count: {} - attempting to restart update", m_retryCount);
    // A retry resends the current stage's image: the bootloader image during that stage, the
    // firmware image otherwise.
    const FirmwareImage image = m_bootloaderUpdate ? m_bootloaderImage : m_firmwareImage;
    // byRetry keeps m_retryCount, and connectedAddress is still the address of the session being
    // retried.
    startSession(connectedAddress(), image, m_firmwareMeta, true);
}

// --- sessions ---

void FirmwareUpdaterSTM32::startUpdate(const vaxon::Address &address, const FirmwareImage &image, const FirmwareMeta &meta)
{
    // A caller's start always counts retries from 0.
    startSession(address, image, meta, false);
}

void FirmwareUpdaterSTM32::startSession(
    const vaxon::Address &address, const FirmwareImage &image, const FirmwareMeta &meta, bool byRetry)
{
    SPDLOG_INFO("Will start update");
    SPDLOG_INFO("Update type: {}", m_bootloaderUpdate ? "bootloader" : "firmware");
    SPDLOG_INFO("Input image size: {} bytes", image.size());
    // A load failure has already been reported through terminateWithError.
    if (!prepareUpdateSession(address, image, meta, byRetry))
        return;
    setStatusString(tr("Starting OTA update procedure..."));
    startSearchBound();
    // A fresh scan follows: the ring turns up either still running, and is then asked to restart,
    // or already in its loader.
    recreateDiscoveryAgent(true);
}

void FirmwareUpdaterSTM32::startUpdateFromKnownSetupAdvertisement(
    const Advertisement &advertisement, const FirmwareImage &image, const FirmwareMeta &meta)
{
    // The ring is already known from its setup advertisement, so no first scan runs: its company
    // data decides the transfer mode, and the restart is requested at once by a state query.
    const vaxon::Address address = advertisement.getAddress();
    SPDLOG_INFO("Will start update from known setup advertisement");
    SPDLOG_INFO("Known setup device name: {}", address.name());
    SPDLOG_INFO("Known setup device address: {}", address.address());
    SPDLOG_INFO("Update type: {}", m_bootloaderUpdate ? "bootloader" : "firmware");
    SPDLOG_INFO("Input image size: {} bytes", image.size());
    if (!prepareUpdateSession(address, image, meta, false))
        return;
    m_manufacturerData = advertisement.manufacturerData();
    setStatusString(tr("Requesting Device Restart..."));
    SPDLOG_INFO("Skipping initial OTA discovery and requesting reboot from known setup device");
    startSearchBound();
    if (m_connector)
        m_connector->requestStateQuery(address);
}

bool FirmwareUpdaterSTM32::prepareUpdateSession(
    const vaxon::Address &address, const FirmwareImage &image, const FirmwareMeta &meta, bool byRetry)
{
    // In a bootloader stage, the firmware image and record stored earlier stay for the stage that
    // follows; only a firmware stage replaces them.
    if (m_bootloaderUpdate) {
        SPDLOG_INFO("Bootloader update - preserving existing firmware image, size: {} bytes", m_firmwareImage.size());
    } else {
        m_firmwareImage = image;
        m_firmwareMeta = meta;
        SPDLOG_INFO("Stored firmware image, size: {} bytes", image.size());
    }
    setConnectedAddress(address);
    // m_sessionMeta is what finishAfterFirmwareReturn checks the ring's reported version against;
    // every start sets it to the record passed in.
    m_sessionMeta = meta;

    // All per-session flags start clear, and the retry timer is stopped, so a pending retry cannot
    // start a second session.
    m_offset = 0;
    m_isUpdating = true;
    m_baseAddressSent = false;
    m_awaitingReboot = false;
    m_awaitingFirmwareReturn = false;
    m_expectingRestartDisconnect = false;
    m_retryTimer->stop();
    if (!byRetry)
        m_retryCount = 0;

    // The devices of any earlier session are forgotten, so matching in deviceDiscovered starts
    // over.
    m_matchedDevice = QBluetoothDeviceInfo();
    m_sessionDevice = QBluetoothDeviceInfo();
    m_otaFile.clear();

    FirmwareImage copy = image;
    // Reading starts at position 0, whatever read position the image had.
    copy.seek(0);
    if (m_bootloaderUpdate) {
        SPDLOG_INFO("Starting bootloader update");
        m_bootloaderImage = image;
        SPDLOG_INFO("Stored bootloader image, size: {} bytes", image.size());
        m_otaFile = copy.read(int(copy.size()));
        SPDLOG_INFO("Loaded bootloader image with size: {} bytes, first 32 bytes: {:sn}", m_otaFile.size(),
            hexOf(m_otaFile.left(32)));
    } else {
        SPDLOG_INFO("Starting firmware update");
        m_firmwareImage = image;
        SPDLOG_INFO("Stored firmware image, size: {} bytes", image.size());
        m_otaFile = copy.read(int(copy.size()));
        SPDLOG_INFO("Loaded firmware image into m_otaFile, size: {} bytes, first 32 bytes: {:sn}", m_otaFile.size(),
            hexOf(m_otaFile.left(32)));
    }
    // An empty image fails the start. m_isUpdating is already set, but terminateWithError still
    // goes through, because no base address is sent and no reboot is awaited yet.
    if (m_otaFile.isEmpty()) {
        SPDLOG_ERROR("Failed to load {} image", m_bootloaderUpdate ? "bootloader" : "firmware");
        terminateWithError(generalError("Failed to load firmware image"));
        return false;
    }

    setUpdateProgress(0);
    // Connecting is the state deviceDiscovered tests before dropping a running ring seen while
    // m_deviceRebootedInOta is set.
    setUpdateState(Connecting);
    setStatusString(tr("Starting OTA update procedure..."));
    SPDLOG_INFO("m_ring->m_connectedAddress {}", connectedAddress());
    SPDLOG_INFO("m_ring->m_connectedAddress.isEmpty(): {}", connectedAddress().isEmpty());
    if (vaxon::Ring *ring = targetRing()) {
        SPDLOG_INFO("m_ring->isPaired(): {}", ring->isPaired());
        SPDLOG_INFO("m_ring->getDeviceName(): {}", ring->name());
    } else {
        SPDLOG_WARN("STM32 updater has no target ring during startUpdate");
    }
    return true;
}

void FirmwareUpdaterSTM32::startSearchBound()
{
    // Restarts rather than extends: each call moves the deadline to ringSearchBoundMs from now.
    m_ringSearchTimer->start(m_delays.ringSearchBoundMs);
}

// --- the scan ---

void FirmwareUpdaterSTM32::recreateDiscoveryAgent(bool start)
{
    // A pending deferred start would start the old agent, so it is stopped first.
    m_deferredScanTimer->stop();
    if (m_discoveryAgent) {
        m_discoveryAgent->stop();
        // The old agent is cut from this object and deleted later, so a signal it has queued
        // reaches no slot here; deleteLater also keeps it alive if this runs from inside one of
        // its own signals.
        m_discoveryAgent->disconnect(this);
        m_discoveryAgent->deleteLater();
        m_discoveryAgent = nullptr;
    }
    m_discoveryAgent = vaxon::platform::DeviceDiscoveryAgent::create(this);
    connect(m_discoveryAgent, &vaxon::platform::DeviceDiscoveryAgent::deviceDiscovered, this,
        &FirmwareUpdaterSTM32::deviceDiscovered);
    connect(m_discoveryAgent, &vaxon::platform::DeviceDiscoveryAgent::finished, this,
        &FirmwareUpdaterSTM32::deviceScanFinished);
    connect(m_discoveryAgent, &vaxon::platform::DeviceDiscoveryAgent::errorOccurred, this,
        [this](QBluetoothDeviceDiscoveryAgent::Error error) {
            // Any scan error ends the session; outside a session it still resets the updater and
            // reports Failure.
            terminateWithError(connectionError(tr("Device discovery error: %1").arg(int(error))));
        });
    if (start)
        startDiscoveryIfAllowed();
}

void FirmwareUpdaterSTM32::startDiscoveryIfAllowed()
{
    // A scan that is already running is left alone, so the reboot search, the deferred rescan and
    // a session start can all call this.
    if (!m_discoveryAgent || m_discoveryAgent->isActive())
        return;
    SPDLOG_INFO("Starting OTA discovery scan");
    m_discoveryAgent->start();
}

void FirmwareUpdaterSTM32::scheduleDeferredDiscoveryStart(int delayMs)
{
    SPDLOG_WARN("Delaying OTA discovery start by {} ms", delayMs);
    m_deferredScanTimer->start(delayMs);
}

void FirmwareUpdaterSTM32::deviceScanFinished()
{
    // Until a link to an update service has been made at least once, a finished scan counts as a
    // failed scan and ends the session.
    if (!m_linkControllerEverMade) {
        terminateWithError(connectionError(tr("Device scan failed")));
        return;
    }
    // While searching() holds, the scan runs again after rescanMs instead of ending.
    if (searching()) {
        SPDLOG_WARN("OTA discovery scan finished without finding device - retrying in {} ms", m_delays.rescanMs);
        scheduleDeferredDiscoveryStart(m_delays.rescanMs);
        return;
    }
    setStatusString(tr("Device Scan Complete"));
}

void FirmwareUpdaterSTM32::deviceDiscovered(const QBluetoothDeviceInfo &info)
{
    vaxon::Ring *ring = targetRing();
    if (!ring) {
        SPDLOG_ERROR("Ignoring discovery because target ring is null");
        return;
    }
    const QList<QBluetoothUuid> services = info.serviceUuids();
    // A device passed over is heard again at every advertisement: after its
    // first time its lines go to debug level.
    const QString deviceKey = info.address().toString() + QLatin1Char('/') + info.name();
    const auto level = m_passedOver.contains(deviceKey) ? spdlog::level::debug : spdlog::level::info;
    LOG_AT(level, "Device discovered. Name: {}, Address: {}, RSSI: {}, Service UUIDs: {}", info.name(),
        info.address().toString(), info.rssi(), joinedUuids(services));

    // Company data of every device is logged; only the target's is kept
    // (a stranger's data must not choose the transfer mode).
    QByteArray companyData;
    bool hasCompanyData = false;
    // Every entry is logged; if the company ID occurs more than once, the last entry iterated is
    // the one kept.
    const QMultiHash<quint16, QByteArray> manufacturerData = info.manufacturerData();
    if (!manufacturerData.isEmpty()) {
        for (auto it = manufacturerData.cbegin(); it != manufacturerData.cend(); ++it) {
            LOG_AT(level, "Manufacturer ID: 0x{:04X}, Data: {:sn}", it.key(), hexOf(it.value()));
            if (it.key() == Advertisement::kCompanyId) {
                companyData = it.value();
                hasCompanyData = true;
            }
        }
    } else {
        LOG_AT(level, "Device has no manufacturer data");
    }

    const bool ringService = services.contains(RingServiceUuid);
    const bool updateService = services.contains(UpdateServiceUuid);
    const bool recoveryName = info.name() == kRecoveryName;
    // Every ring in recovery has the same name: the name stands in for the
    // ring only where the session knows no address of it.
    const QBluetoothAddress knownAddress = knownRingAddress();
    // A device at the known address matches whatever name it advertises.
    const bool byKnownAddress = !knownAddress.isNull() && info.address() == knownAddress;
    const bool byRecoveryName = recoveryName && knownAddress.isNull();
    // The loader of another of the user's rings, where the session has not
    // found its ring yet: the session goes on with that ring.
    vaxon::Ring *otherOwnRing
        = (updateService || recoveryName) && !byKnownAddress ? otherOwnRingAt(info.address()) : nullptr;
    const auto takeOtherOwnRing = [&] {
        if (!otherOwnRing)
            return;
        SPDLOG_INFO("The device at {} is the loader of the user's ring index {}", info.address().toString(),
            otherOwnRing->deviceIndex());
        aimAt(otherOwnRing);
        ring = otherOwnRing;
    };
    // Remembered so the running-ring branch below can undo a session device set by this same
    // advertisement.
    const bool sessionDeviceBefore = m_sessionDevice.isValid();
    bool accepted = false;
    if (ringService || updateService) {
        LOG_AT(level, "Found ring device with matching service UUID: {}", info.name());
        const bool byAddress
            = !connectedAddress().isEmpty() && connectedAddress().isSameAddress(vaxon::Address(info.name(), info));
        const bool byName = !ring->name().isEmpty() && ring->name() == info.name();
        // The ring this session already worked with, back under its own name
        // (a ring recovered without a record of its name).
        const bool bySession = m_sessionDevice.isValid() && info.address() == m_sessionDevice.address();
        if (!m_matchedDevice.isValid()) {
            // The tests are tried in this order, and the first one that holds is logged as the
            // reason for the match.
            const char *test = byAddress ? "connected address"
                : byName                 ? "device name"
                : byKnownAddress         ? "known address"
                : byRecoveryName         ? "recovery name"
                : bySession              ? "session device"
                : otherOwnRing           ? "another own ring's address"
                                         : nullptr;
            if (info.isValid() && test) {
                SPDLOG_INFO("Device discovered for the first time: {} (matched by {})", info.name(), test);
                // Only a match by another own ring's address retargets the updater; any direct
                // match keeps the current ring.
                if (!(byAddress || byName || byKnownAddress || byRecoveryName || bySession))
                    takeOtherOwnRing();
                m_matchedDevice = info;
                // The first accepted device becomes the session's device and stays so through
                // later matches of this session.
                if (!m_sessionDevice.isValid())
                    m_sessionDevice = info;
                accepted = true;
            } else {
                LOG_AT(level,
                    "Ignoring discovered device {} while connected device is unset (expectedAddress={}, expectedName={})",
                    info.name(),
                    connectedAddress().isEmpty() ? QStringLiteral("(Empty)") : connectedAddress().address(),
                    ring->name().isEmpty() ? QStringLiteral("(Empty)") : ring->name());
                m_passedOver.insert(deviceKey);
                return;
            }
        } else if (info.name() == m_matchedDevice.name() && info.address() == m_matchedDevice.address()) {
            accepted = true;
        } else {
            LOG_AT(level, "Discovered device {} is different than connected device {} - ignoring", info.name(),
                m_matchedDevice.name());
            m_passedOver.insert(deviceKey);
            return;
        }
    } else if (recoveryName) {
        // A ring in recovery needs no matching, unless the session already
        // has its ring (the firmware after a bootloader stays on that ring).
        const QBluetoothDeviceInfo &known = m_matchedDevice.isValid() ? m_matchedDevice : m_sessionDevice;
        if (known.isValid() && info.address() != known.address()) {
            LOG_AT(level, "Discovered device {} is different than connected device {} - ignoring", info.name(),
                known.name());
            m_passedOver.insert(deviceKey);
            return;
        }
        // With no device yet but a known ring address, a recovery device at any other address
        // passes only as the loader of another own ring.
        if (!known.isValid() && !knownAddress.isNull() && !byKnownAddress && !otherOwnRing) {
            LOG_AT(level, "Ignoring recovery device {}: not the ring this session updates", info.address().toString());
            m_passedOver.insert(deviceKey);
            return;
        }
        if (!known.isValid())
            takeOtherOwnRing();
        accepted = true;
        if (info.isValid() && !m_sessionDevice.isValid())
            m_sessionDevice = info;
    }
    if (accepted) {
        // If the accepted device has no company data but shows a ring or update service, its data
        // is cleared; currentBootloaderVersion then falls back to the bootloader version the ring
        // has on record.
        if (hasCompanyData) {
            m_manufacturerData = companyData;
            SPDLOG_INFO("Stored bootloader version data: {:sn}", hexOf(m_manufacturerData));
        } else if (ringService || updateService) {
            SPDLOG_INFO("Device {} has no manufacturer data but has Dravik service UUID - using fallback for Windows",
                info.name());
            m_manufacturerData.clear();
            SPDLOG_INFO("Created fallback manufacturer data for device {}", info.name());
        }
    }

    if (ringService) {
        if (updateState() == Connecting && m_deviceRebootedInOta) {
            LOG_AT(level, "Clearing previous device info in XJ3 recovery mode before update");
            // A ring that runs its firmware is not the one waiting in its
            // loader: it does not become the session's ring either.
            if (!sessionDeviceBefore)
                m_sessionDevice = QBluetoothDeviceInfo();
            m_matchedDevice = QBluetoothDeviceInfo();
            m_passedOver.insert(deviceKey);
            return;
        }
        // The ring still runs its firmware during a session: the restart into its loader is
        // requested through a state query, at most once until m_rebootRequested is cleared again.
        if (m_isUpdating) {
            SPDLOG_INFO("Found device DURING update, with running vorn -> reboot device");
            m_matchedDevice = QBluetoothDeviceInfo();
            // A repeated sighting while the request is pending sends nothing; _p_ringError and
            // finishAfterFirmwareReturn clear the flag.
            if (m_rebootRequested) {
                SPDLOG_INFO("Already requested reboot once, skipping duplicate reboot request");
                return;
            }
            setStatusString(tr("Requesting Device Restart..."));
            if (m_discoveryAgent)
                m_discoveryAgent->stop();
            setUpdateState(Uploading);
            setStatusString(tr("Uploading Data"));
            if (m_linkController)
                m_linkController->disconnect(this);
            if (m_connector)
                m_connector->requestStateQuery(connectedAddress());
        } else if (m_awaitingFirmwareReturn) {
            finishAfterFirmwareReturn(info);
            return;
        } else {
            // Outside a session, a running ring is only logged.
            return;
        }
    }

    if (updateService || recoveryName) {
        SPDLOG_INFO("Found OTA service. State: updating={}, awaitingReboot={}, bootloaderUpdate={}", m_isUpdating,
            m_awaitingReboot, m_bootloaderUpdate);
        // A firmware stage that meets a loader while it awaits its reboot or the ring's return
        // fails. The true argument is needed because terminateWithError would otherwise take this
        // for the intended disconnect.
        if ((m_awaitingReboot || m_awaitingFirmwareReturn) && !m_bootloaderUpdate && !m_baseAddressSent) {
            SPDLOG_INFO("Found OTA service while awaiting reboot during firmware update - cancelling");
            terminateWithError(generalError("Found OTA service while awaiting firmware reboot"), true);
            return;
        }
        if (!m_isUpdating)
            return;
        m_rebootRequested = true;
        // The ring answers in update mode: no retry may restart the session now.
        m_retryTimer->stop();
        m_expectingRestartDisconnect = false;
        m_ringSearchTimer->stop();
        // m_baseAddressSent tells the second connection, made after the erase drop to write the
        // data, from the first one, which sends the base address.
        SPDLOG_INFO(m_baseAddressSent ? "Found OTA service device, attempting to connect for writing"
                                      : "Found OTA service device, attempting to connect for erasure");
        if (m_discoveryAgent)
            m_discoveryAgent->stop();
        setUpdateState(Uploading);
        setStatusString(tr("Uploading Data"));
        connectToUpdateService(info);
    }
}

QBluetoothAddress FirmwareUpdaterSTM32::knownRingAddress() const
{
    // Order of preference: the session's connected address, then a paired ring's bond address.
    // Neither gives a null address, which lets the recovery name stand in for the ring.
    const QBluetoothDeviceInfo connected = connectedAddress().deviceInfo();
    if (connected.isValid() && !connected.address().isNull())
        return connected.address();
    // A paired ring in recovery: its bond says which device it is.
    if (const vaxon::Ring *ring = targetRing(); ring && ring->isPaired()) {
        const QBluetoothDeviceInfo bond = ring->bondAddress().deviceInfo();
        if (bond.isValid() && !bond.address().isNull())
            return bond.address();
    }
    return QBluetoothAddress();
}

void FirmwareUpdaterSTM32::finishAfterFirmwareReturn(const QBluetoothDeviceInfo &)
{
    SPDLOG_INFO("Found device AFTER update, with running vorn -> finish update!!!");
    if (m_linkController)
        m_linkController->disconnect(this);
    if (m_discoveryAgent)
        m_discoveryAgent->stop();
    m_matchedDevice = QBluetoothDeviceInfo();
    m_awaitingFirmwareReturn = false;
    m_ringSearchTimer->stop();
    m_retryTimer->stop();
    m_rebootRequested = false;
    m_deviceRebootedInOta = false;
    SPDLOG_INFO("Reset m_deviceRebootedInOta to false after successful update");

    // The ring must report the firmware this session wrote, where both are known.
    const auto reported = bootloaderupdate::firmwareVersionFromCompanyData(m_manufacturerData);
    if (reported && !m_sessionMeta.isNull()) {
        const vaxon::SemanticVersion &expected = m_sessionMeta.version();
        const QString written = QString::fromUtf8(expected.rawText).trimmed();
        // Built as major.minor.revision, to be compared with the record's raw version text.
        const QString running = QStringLiteral("%1.%2.%3").arg(reported->major).arg(reported->minor).arg(reported->revision);
        // The advertisement holds each part in four bits: a version with a
        // larger part cannot be read back from it.
        if (expected.major > 15 || expected.minor > 15 || expected.revision > 15) {
            SPDLOG_INFO("The advertisement cannot show firmware {}; taking the write as confirmed", written);
        } else if (compareVersions(running, written).value_or(-1) != 0) {
            SPDLOG_ERROR("Ring reports firmware {} after writing {}", running, written);
            terminateWithError(generalError("Ring did not report the new firmware version"), true);
            return;
        }
    }
    // Success is reached only through this path or the bootloader-only end in
    // onBootloaderUploadComplete.
    setUpdateProgress(1);
    setUpdateState(Success);
    setStatusString(tr("Successfully Updated Firmware"));
}

// --- the link to the update service ---

void FirmwareUpdaterSTM32::connectToUpdateService(const QBluetoothDeviceInfo &info)
{
    // The previous controller's signals to this object are cut, so its late events do not drive
    // the new link.
    if (m_linkController)
        m_linkController->disconnect(this);
    m_updateService = nullptr;
    m_linkController = vaxon::platform::GattCentral::create(info, this);
    // Lets deviceScanFinished tell a scan before any link, which is a failure, from later rescans.
    m_linkControllerEverMade = true;
    connect(m_linkController, &vaxon::platform::GattCentral::connected, this, &FirmwareUpdaterSTM32::linkConnected);
    connect(m_linkController, &vaxon::platform::GattCentral::disconnected, this, &FirmwareUpdaterSTM32::linkDisconnected);
    connect(m_linkController, &vaxon::platform::GattCentral::discoveryFinished, this,
        &FirmwareUpdaterSTM32::serviceScanFinished);
    connect(m_linkController, &vaxon::platform::GattCentral::stateChanged, this,
        &FirmwareUpdaterSTM32::controllerStateChanged);
    connect(m_linkController, &vaxon::platform::GattCentral::errorOccurred, this,
        [this](QLowEnergyController::Error error) {
            terminateWithError(connectionError(tr("Device discovery error: %1").arg(int(error))));
        });
    // Times the connect; linkConnected logs the time and restarts the clock for service discovery
    // and the transfer.
    m_elapsed.start();
    m_linkController->connectToDevice();
}

void FirmwareUpdaterSTM32::linkConnected()
{
    SPDLOG_INFO("Time to connect to device: {}", m_elapsed.elapsed());
    m_elapsed.restart();
    setStatusString(tr("Connected to device with OTA service -> start discovering services"));
    // Service objects can be made only after discoveryFinished, which leads to
    // serviceScanFinished.
    m_linkController->discoverServices();
}

void FirmwareUpdaterSTM32::controllerStateChanged(QLowEnergyController::ControllerState state)
{
    switch (state) {
    case QLowEnergyController::UnconnectedState: SPDLOG_INFO("Controller state: UnconnectedState"); break;
    case QLowEnergyController::ConnectingState: SPDLOG_INFO("Controller state: ConnectingState"); break;
    case QLowEnergyController::ConnectedState: SPDLOG_INFO("Controller state: ConnectedState"); break;
    case QLowEnergyController::DiscoveringState: SPDLOG_INFO("Controller state: DiscoveringState"); break;
    case QLowEnergyController::DiscoveredState: SPDLOG_INFO("Controller state: DiscoveredState"); break;
    case QLowEnergyController::ClosingState: SPDLOG_INFO("Controller state: ClosingState"); break;
    case QLowEnergyController::AdvertisingState: SPDLOG_INFO("Controller state: AdvertisingState"); break;
    default: SPDLOG_INFO("Controller state: Unknown state"); break;
    }
}

void FirmwareUpdaterSTM32::serviceScanFinished()
{
    SPDLOG_INFO("Services scan finished, discovering ota service details");
    // A missing controller, or no update service among those discovered, ends the session.
    m_updateService = m_linkController ? m_linkController->createServiceObject(UpdateServiceUuid, this) : nullptr;
    if (!m_updateService) {
        terminateWithError(generalError("Failed to create service object"));
        return;
    }
    connect(m_updateService, &vaxon::platform::GattService::stateChanged, this, &FirmwareUpdaterSTM32::serviceStateChanged);
    connect(m_updateService, &vaxon::platform::GattService::characteristicChanged, this,
        &FirmwareUpdaterSTM32::characteristicChanged);
    // Once the service reports RemoteServiceDiscovered, serviceStateChanged picks the
    // characteristics and the mode.
    m_updateService->discoverDetails();
}

void FirmwareUpdaterSTM32::serviceStateChanged(QLowEnergyService::ServiceState state)
{
    SPDLOG_INFO("service state changed: {}", int(state));
    // Details discovered outside a session start nothing.
    if (!m_isUpdating || state != QLowEnergyService::RemoteServiceDiscovered)
        return;
    SPDLOG_INFO("OTA characteristics discovered, will start the OTA");
    // Cleared first, so a characteristic from an earlier connection cannot pass the check below.
    m_controlCharacteristic = {};
    m_confirmationCharacteristic = {};
    m_dataCharacteristic = {};
    for (const vaxon::platform::GattCharacteristic &characteristic : m_updateService->characteristics()) {
        if (characteristic.uuid == ControlCharacteristicUuid)
            m_controlCharacteristic = characteristic;
        else if (characteristic.uuid == ConfirmationCharacteristicUuid)
            m_confirmationCharacteristic = characteristic;
        else if (characteristic.uuid == DataCharacteristicUuid)
            m_dataCharacteristic = characteristic;
    }
    if (!m_controlCharacteristic.isValid() || !m_confirmationCharacteristic.isValid() || !m_dataCharacteristic.isValid()) {
        terminateWithError(generalError("Required characteristics not found"));
        return;
    }
    chooseTransferMode();
}

std::optional<BootloaderVersion> FirmwareUpdaterSTM32::currentBootloaderVersion()
{
    // The advertisement's company data takes precedence, and the ring's stored bootloader text is
    // the fallback. With no version at all, indications are enabled where the characteristic
    // offers them, and the transfer runs in plain mode.
    if (auto version = bootloaderupdate::bootloaderVersionFromCompanyData(m_manufacturerData))
        return version;
    SPDLOG_INFO("No valid bootloader version from advertisement data, using Ring class");
    vaxon::Ring *ring = targetRing();
    const QString text = ring ? ring->bootloaderVersion() : QString();
    SPDLOG_INFO("Bootloader version from Ring: {}", text);
    const auto version = BootloaderVersion::fromText(text);
    if (version)
        SPDLOG_INFO("Parsed bootloader version: {}", version->toString());
    return version;
}

void FirmwareUpdaterSTM32::chooseTransferMode()
{
    const std::optional<BootloaderVersion> version = currentBootloaderVersion();
    if (version)
        SPDLOG_INFO("Using bootloader version: {}", version->toString());
    // A debug loader takes both newer paths: it skips indications and, given notify support, goes
    // to acknowledged mode.
    const bool debug = version && version->isDebug();
    const bool from219 = version && bootloaderupdate::skipsIndications(*version);
    const bool from220 = version && bootloaderupdate::takesAcknowledgedChunks(*version);
    const auto properties = m_confirmationCharacteristic.properties;
    const vaxon::platform::GattDescriptor configuration = m_confirmationCharacteristic.descriptor(
        QBluetoothUuid(QBluetoothUuid::DescriptorType::ClientCharacteristicConfiguration));

    if (properties.testFlag(QLowEnergyCharacteristic::Indicate)) {
        if (debug || from219) {
            SPDLOG_INFO("Bootloader {} - disabling indications", debug ? "debug version" : "2.1.9+");
        } else {
            SPDLOG_INFO("Enabling indications for bootloader version {} ", version ? version->toString() : QStringLiteral("none"));
            if (configuration.isValid())
                m_updateService->writeDescriptor(configuration, kIndicationEnable);
        }
    }
    if (properties.testFlag(QLowEnergyCharacteristic::Notify)) {
        if (debug || from220) {
            SPDLOG_INFO("Bootloader {} - enabling notifications", debug ? "debug version" : "2.2.0+");
            if (configuration.isValid())
                m_updateService->writeDescriptor(configuration, kNotificationEnable);
            // Acknowledged mode needs notify support on the confirmation characteristic; without
            // it, even a loader that takes acknowledged chunks gets plain writes.
            m_acknowledgedMode = true;
            setBaseAddress();
            return;
        }
        SPDLOG_INFO("Bootloader {} - disabling notifications", debug ? "debug version" : "2.2.0+");
    }
    m_acknowledgedMode = false;
    setBaseAddress();
}

void FirmwareUpdaterSTM32::linkDisconnected()
{
    // Drops outside a session and outside the reboot wait are ignored here.
    if (!m_isUpdating && !m_awaitingReboot) {
        SPDLOG_INFO("Device disconnected, but not updating - ignoring");
        return;
    }
    SPDLOG_INFO("Device disconnected!");
    m_pacingTimer->stop();
    m_confirmationTimer->stop();
    // With the base address sent, this is the drop that comes with the erase: when the timer
    // fires, a rescan finds the loader again to write the data.
    if (m_baseAddressSent) {
        m_eraseDropTimer->stop();
        m_expectedDisconnectContinues = true;
    } else if (m_awaitingReboot) {
        m_awaitingReboot = false;
        m_isUpdating = false;
        m_rebootConfirmTimer->stop();
        m_expectedDisconnectContinues = !m_bootloaderUpdate;
        // A firmware session now waits for the ring to come back running it.
        m_awaitingFirmwareReturn = !m_bootloaderUpdate;
    } else {
        // Any other drop fails the session; terminateWithError lets it through, because neither a
        // base address nor a reboot is pending.
        terminateWithError(connectionError(tr("Device disconnected")));
        return;
    }
    if (m_expectedDisconnectContinues)
        startSearchBound();
    // The wait gives the ring time before the rescan or the next stage begins.
    m_expectedDisconnectTimer->start(m_delays.expectedDisconnectMs);
}

// --- the transfer ---

void FirmwareUpdaterSTM32::writeControl(const QByteArray &command)
{
    if (m_updateService)
        m_updateService->writeCharacteristic(m_controlCharacteristic, command,
            vaxon::platform::GattService::WriteMode::WithoutResponse);
}

void FirmwareUpdaterSTM32::setBaseAddress()
{
    // Runs twice per stage: first on the erase connection to send the start address, then on the
    // reconnection after the erase drop, where it starts the data and clears the flag again.
    if (!m_baseAddressSent) {
        SPDLOG_INFO("Starting firmware upload");
        setStatusString(tr("Starting Firmware Upload..."));
        // Four bytes: the start command of the chosen mode, then the low three bytes of
        // BaseAddress, lowest first. For an address of 0x012345 the bytes after the command are
        // 45, 23, 01.
        QByteArray command(4, '\0');
        command[0] = char(m_acknowledgedMode ? 0x03 : 0x02);
        command[1] = char(BaseAddress & 0xFF);
        command[2] = char((BaseAddress >> 8) & 0xFF);
        command[3] = char((BaseAddress >> 16) & 0xFF);
        writeControl(command);
        m_baseAddressSent = true;
        SPDLOG_INFO("Time for sending baseAddress {}", m_elapsed.elapsed());
        m_eraseDropTimer->start(m_delays.eraseDropBoundMs);
        return;
    }
    // The chunk size follows the mode, and acknowledged counters start from index 0.
    m_chunkSize = m_acknowledgedMode ? m_acknowledgedChunkSize : m_plainChunkSize;
    if (m_acknowledgedMode) {
        m_windowsSinceLastAck = 0;
        m_outstandingConfirmations = 0;
        m_windowEndIndex = 0;
        m_nextIndex = 0;
    }
    // Cleared, so that while data flows terminateWithError no longer takes a drop for the expected
    // erase drop.
    m_baseAddressSent = false;
    m_offset = 0;
    setStatusString(tr("Sending Data"));
    writeChunkWindow();
}

void FirmwareUpdaterSTM32::writeChunkWindow()
{
    if (!m_acknowledgedMode) {
        // Plain mode writes one chunk per call, and advanceUpload schedules the next one.
        writeFirmwareChunk(m_offset, 0);
        if (m_isUpdating)
            advanceUpload();
        return;
    }
    // A window covers up to m_windowSize chunks from m_offset, numbered from m_nextIndex, and
    // m_windowEndIndex ends one past the last. With a window of 4, 240-byte chunks, offset 0 and a
    // 600-byte file, the positions are 0, 240 and 480, with indices n to n+2 and the end at n+3.
    m_outstandingConfirmations = 0;
    m_windowEndIndex = m_nextIndex;
    QList<QPair<int, quint16>> window;
    for (int i = 0; i < m_windowSize; ++i) {
        const int position = m_offset + i * m_chunkSize;
        if (position >= m_otaFile.size())
            break;
        window.append({position, quint16(m_nextIndex + i)});
        ++m_outstandingConfirmations;
        ++m_windowEndIndex;
    }
    for (const auto &[position, index] : window) {
        writeFirmwareChunk(position, index);
        // A failed chunk ends the session in the middle of the window, and the rest of the window
        // is not written.
        if (!m_isUpdating)
            return;
    }
    ++m_windowsSinceLastAck;
    // The window must see its confirmations within confirmationBoundMs, or the session fails.
    m_confirmationTimer->start(m_delays.confirmationBoundMs);
}

void FirmwareUpdaterSTM32::writeFirmwareChunk(int position, quint16 index)
{
    // A position past the end gives an empty chunk, which ends the session.
    const QByteArray chunk = position < m_otaFile.size() ? m_otaFile.mid(position, m_chunkSize) : QByteArray();
    if (chunk.isEmpty()) {
        terminateWithError(generalError("Failed to read firmware data"));
        return;
    }
    QByteArray value;
    // Acknowledged chunks carry a three-byte header: the chunk's crc8, then the index, low byte
    // first.
    if (m_acknowledgedMode) {
        value.reserve(chunk.size() + 3);
        value.append(char(bootloaderupdate::crc8(chunk)));
        value.append(char(index & 0xFF));
        value.append(char(index >> 8));
    }
    value.append(chunk);
    // The pacing clock starts at the first plain write of the transfer, or whenever no clock is
    // running.
    if (!m_acknowledgedMode && (position == 0 || !m_uploadClock.isValid()))
        m_uploadClock.start();
    m_updateService->writeCharacteristic(m_dataCharacteristic, value,
        vaxon::platform::GattService::WriteMode::WithoutResponse);
    if (!m_acknowledgedMode)
        notePlainWriteSent(position);
}

void FirmwareUpdaterSTM32::notePlainWriteSent(int position)
{
    constexpr qint64 PacingNs = qint64(PlainPacingMs) * 1'000'000;
    // The spacing counts from when the write has left, not from when it
    // began: a pause of this process between the two (a busy machine) must
    // not bring the next chunk to the ring sooner than the rule allows.
    const qint64 sentNs = m_uploadClock.nsecsElapsed();
    // If PlainPacingMs were 20 and chunks held 240 bytes, the write at position 480 would be the
    // third, so the next could go at 60 ms, or 20 ms after this one left if that is later.
    const qint64 writesSoFar = position / m_chunkSize + 1;
    m_nextPlainWriteNs = std::max(writesSoFar * PacingNs, sentNs + PacingNs);
}

int FirmwareUpdaterSTM32::msUntilNextPlainWrite() const
{
    const qint64 remainingNs = m_nextPlainWriteNs - m_uploadClock.nsecsElapsed();
    // Rounded up: a timer never fires before its deadline, and neither may the write.
    return remainingNs > 0 ? int((remainingNs + 999'999) / 1'000'000) : 0;
}

void FirmwareUpdaterSTM32::advanceUpload()
{
    // Acknowledged mode moves to the first unconfirmed chunk, so a NACK rewinds the offset; plain
    // mode steps forward one chunk.
    m_offset = m_acknowledgedMode ? qint32(m_nextIndex) * m_chunkSize : m_offset + m_chunkSize;
    if (m_otaFile.isEmpty()) {
        SPDLOG_ERROR("m_otaFile size is 0, cannot calculate progress");
        terminateWithError(generalError("Invalid firmware image size"));
        return;
    }
    // The last chunk is usually short: the fraction passes 1 there.
    setUpdateProgress(std::min(1.0f, float(m_offset) / float(m_otaFile.size())));
    if (m_offset < m_otaFile.size()) {
        if (m_isUpdating)
            m_pacingTimer->start(m_acknowledgedMode ? WindowPacingMs : msUntilNextPlainWrite());
        return;
    }
    SPDLOG_INFO("Firmware transfer complete. Elapsed time: {} ms", m_elapsed.elapsed());
    confirmUploadAndReboot();
}

void FirmwareUpdaterSTM32::characteristicChanged(
    const vaxon::platform::GattCharacteristic &characteristic, const QByteArray &value)
{
    const QString uuid = characteristic.uuid.toString(QUuid::WithoutBraces);
    // Empty values are logged and dropped.
    if (value.isEmpty()) {
        SPDLOG_INFO("Empty Characteristic changed: {}", uuid);
        return;
    }
    SPDLOG_INFO("Characteristic value {} changed: {}", uuid, static_cast<quint8>(value.at(0)));
    // Only the confirmation characteristic during a session goes on to decoding.
    if (characteristic.uuid != ConfirmationCharacteristicUuid || !m_isUpdating)
        return;
    using Kind = bootloaderupdate::Confirmation::Kind;
    const bootloaderupdate::Confirmation confirmation = bootloaderupdate::decodeConfirmation(value);
    switch (confirmation.kind) {
    case Kind::Empty:
        return;
    case Kind::Dummy:
        SPDLOG_INFO("Dummy confirmation received, await next confirmation characteristic");
        return;
    case Kind::Rebooting:
        SPDLOG_INFO("Device rebooting after new vorn installed");
        return;
    case Kind::TooShort:
        SPDLOG_ERROR("Received confirmation with insufficient data size: {} bytes", value.size());
        terminateWithError(generalError("Invalid confirmation data size"));
        return;
    case Kind::Negative:
    case Kind::Positive:
        processUploadConfirmation(confirmation.kind == Kind::Positive, confirmation.index);
        return;
    case Kind::Unknown:
        SPDLOG_ERROR("Unknown confirmation status: {}", confirmation.status);
        return;
    }
}

void FirmwareUpdaterSTM32::processUploadConfirmation(bool positive, quint16 index)
{
    // Confirmations count only in acknowledged mode while data flows; one arriving while the base
    // address is pending is ignored.
    if (!m_acknowledgedMode || m_baseAddressSent)
        return;
    --m_outstandingConfirmations;
    if (positive) {
        m_windowsSinceLastAck = 0;
        // With m_nextIndex at 5: an ACK for 5 gives 6, an ACK for 3 leaves 6, and an ACK for 8
        // jumps to 9.
        if (index == m_nextIndex) {
            ++m_nextIndex;
            SPDLOG_INFO("Received expected ACK for sequence index {}, proceeding with next index {}", index, m_nextIndex);
        } else if (index < m_nextIndex) {
            SPDLOG_INFO("Received old ACK for sequence index {}, persisting index {}", index, m_nextIndex);
        } else {
            m_nextIndex = quint16(index + 1);
            SPDLOG_INFO("Received new ACK index {}, jumping to new index {}", index, m_nextIndex);
        }
    } else if (m_windowsSinceLastAck < m_windowLimit) {
        SPDLOG_ERROR("Upload NACK received for sequence index: {}", index);
        m_nextIndex = index;
    } else {
        SPDLOG_ERROR("Upload NACK limit reached, terminating update");
        terminateWithError(generalError("Upload attempt limit reached"));
        return;
    }
    // The next window goes out once every confirmation of this window has come, or the window is
    // fully acknowledged.
    if (m_outstandingConfirmations == 0 || m_nextIndex == m_windowEndIndex) {
        m_confirmationTimer->stop();
        advanceUpload();
    }
}

void FirmwareUpdaterSTM32::confirmUploadAndReboot()
{
    SPDLOG_INFO("Finalizing upload, sending reboot request.");
    setStatusString(tr("Finalizing Update"));
    // Set before the drop, so terminateWithError and linkDisconnected take the coming disconnect
    // for the intended one.
    m_awaitingReboot = true;
    writeControl(QByteArray(1, char(kFinalCommand)));
    // The device is forgotten, so the ring returning after its reboot can be matched again.
    m_matchedDevice = QBluetoothDeviceInfo();
    setUpdateState(Confirming);
    if (m_linkController)
        m_linkController->disconnectFromDevice();
    // If no drop comes within rebootConfirmMs, the session fails.
    m_rebootConfirmTimer->start(m_delays.rebootConfirmMs);
}

void FirmwareUpdaterSTM32::onBootloaderUploadComplete()
{
    SPDLOG_INFO("Bootloader upload complete. Preparing for firmware upload...");
    SPDLOG_INFO("Current firmware image state - size: {} bytes", m_firmwareImage.size());
    // A bootloader-only session ends here as a success, with its flags and timers cleared by hand
    // instead of through resetUpdate.
    if (!m_continueWithFirmware) {
        SPDLOG_INFO("Bootloader-only session requested; finishing update after bootloader stage");
        m_bootloaderUpdate = false;
        m_isUpdating = false;
        m_baseAddressSent = false;
        m_awaitingReboot = false;
        m_matchedDevice = QBluetoothDeviceInfo();
        m_ringSearchTimer->stop();
        setUpdateProgress(1);
        setUpdateState(Success);
        setStatusString(tr("Successfully Updated Bootloader"));
        m_retryTimer->stop();
        return;
    }
    m_bootloaderUpdate = false;
    m_isUpdating = true;
    m_baseAddressSent = false;
    m_awaitingReboot = false;
    m_offset = 0;
    m_retryCount = 0;
    m_otaFile.clear();
    SPDLOG_INFO("Cleared m_otaFile for firmware update");
    if (m_firmwareImage.size() == 0) {
        SPDLOG_ERROR("Firmware image is empty after bootloader update");
        SPDLOG_ERROR("m_firmwareImage state - size: {} bytes", m_firmwareImage.size());
        terminateWithError(generalError("Firmware image is empty after bootloader update"));
        return;
    }
    // startUpdate below clears m_otaFile and loads the image again from position 0; this load only
    // checks that the image yields data.
    m_otaFile = m_firmwareImage.read(int(m_firmwareImage.size()));
    SPDLOG_INFO("Loaded firmware image with size: {} bytes, first 32 bytes: {:sn}", m_otaFile.size(),
        hexOf(m_otaFile.left(32)));
    if (m_otaFile.isEmpty()) {
        SPDLOG_ERROR("Failed to load firmware image after bootloader update");
        terminateWithError(generalError("Failed to load firmware image after bootloader update"));
        return;
    }
    SPDLOG_INFO("Starting firmware update with image size: {} bytes", m_otaFile.size());
    if (m_firmwareMeta.isNull()) {
        SPDLOG_ERROR("Firmware metadata is empty after bootloader update");
        terminateWithError(generalError("Firmware metadata is empty after bootloader update"));
        return;
    }
    SPDLOG_INFO("Starting firmware update with stored image and metadata");
    // The bootloader stage's device is saved here, because prepareUpdateSession clears it.
    const QBluetoothDeviceInfo device = m_sessionDevice;
    const FirmwareImage image = m_firmwareImage;
    const FirmwareMeta meta = m_firmwareMeta;
    // m_bootloaderUpdate is already false, so this starts a firmware stage with retries counted
    // from 0 and a fresh scan.
    startUpdate(connectedAddress(), image, meta);
    // The ring that took the bootloader is the one that takes the firmware.
    if (m_isUpdating && device.isValid()) {
        m_matchedDevice = device;
        m_sessionDevice = device;
    }
}

void FirmwareUpdaterSTM32::terminateWithError(const Error &error, bool evenWhileDropExpected)
{
    // Failures while a drop is expected, after the erase or during the reboot, are taken as that
    // drop, unless the caller passes evenWhileDropExpected.
    if (m_isUpdating && (m_baseAddressSent || m_awaitingReboot) && !evenWhileDropExpected) {
        SPDLOG_INFO("Handling intentional disconnect");
        return;
    }
    SPDLOG_ERROR("Error occurred: {}", error);
    // The reset comes first and sets Nothing, then the error goes out, then Failure, so listeners
    // see Failure last.
    resetUpdate();
    emit errorOccured(error);
    setUpdateState(Failure);
    setStatusString(tr("Update terminated with error!"));
}

void FirmwareUpdaterSTM32::resetUpdate()
{
    m_isUpdating = false;
    m_baseAddressSent = false;
    m_awaitingReboot = false;
    m_awaitingFirmwareReturn = false;
    m_expectingRestartDisconnect = false;
    m_retryTimer->stop();
    if (m_linkController) {
        // This object's connections are cut before the disconnect, so the drop never reaches
        // linkDisconnected.
        m_linkController->disconnect(this);
        m_linkController->disconnectFromDevice();
    }
    m_matchedDevice = QBluetoothDeviceInfo();
    // Passed-over devices are forgotten, so the next session logs them at info level again.
    m_passedOver.clear();
    if (m_discoveryAgent)
        m_discoveryAgent->stop();
    m_deferredScanTimer->stop();
    m_rebootSearchTimer->stop();
    // Cancels the queued start of the reboot search from executeRebootInOtaMode.
    m_dispatcher->cancelAll();
    m_expectedDisconnectTimer->stop();
    m_pacingTimer->stop();
    m_rebootConfirmTimer->stop();
    m_confirmationTimer->stop();
    m_eraseDropTimer->stop();
    m_ringSearchTimer->stop();
    setUpdateProgress(0);
    setUpdateState(Nothing);
    setStatusString(QString());
}
