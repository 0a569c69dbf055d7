/*
 * Drives a platform advertisement watcher. The constructor builds the watcher and a repeating
 * 30-second timer; startScan stores the name filter and starts watching; stopScan stops watching
 * and runs the caller's completion. Advertisement events arrive through handlers registered on the
 * watcher. Each is filtered by local name and kept only if it has company manufacturer data or the
 * ring service UUID, then emitted as an Advertisement signal. The timer's expiry and the watcher's
 * own stop event only clear flags and settle a pending completion. Handlers are removed before the
 * watcher is freed, so no platform thread reaches a destroyed object.
 */
#include "bluetooth/backgroundbluetoothscanwinrt.h"

#include "bluetooth/platform/bluetoothplatform.h"
#include "bluetooth/platform/platformerror.h"
#include "constants.h"
#include "logging.h"
#include "tracecontext.h"

#include <QMutexLocker>

using namespace std::chrono_literals;

namespace {
// Only manufacturer data entries under this company id are taken from an advertisement; entries
// under any other id are skipped.
constexpr quint16 kCompanyId = 2109;
}

BackgroundBluetoothScanWinRT::BackgroundBluetoothScanWinRT(QObject *parent)
    : BackgroundBluetoothScan(parent)
    , m_timer(new QTimer(this))
{
    VAXON_TRACE_SCOPE();
    SPDLOG_INFO("BackgroundBluetoothScanWinRT: Initialized");
    m_timer->setObjectName(QStringLiteral("BackgroundScanTimer"));
    // Repeating, so every 30 seconds while the timer runs, onScanTimeout clears m_active again and
    // fires any pending completion.
    m_timer->setSingleShot(false);
    m_timer->setInterval(kScanExpiryMs);
    // The result is not checked here: a failure leaves m_initialised false, and startScan tries
    // again.
    initializeWinRT();
    connect(m_timer, &QTimer::timeout, this, &BackgroundBluetoothScanWinRT::onScanTimeout);
}

BackgroundBluetoothScanWinRT::~BackgroundBluetoothScanWinRT()
{
    VAXON_TRACE_SCOPE();
    SPDLOG_INFO("BackgroundBluetoothScanWinRT: Destroying");
    // Stops only a running scan; if it stops, any completion already pending runs during
    // destruction.
    if (m_scanning.load())
        stopWinRTScan();
    // A completion the stop did not run is dropped without being called.
    m_completion = nullptr;
    m_timer->stop();
    // Removing the handlers waits for a call in progress, so no platform
    // thread reaches this object once it is gone.
    releaseWatcher();
}

// Does nothing without a watcher, so it can run more than once. A zero token means that handler
// was never added.
void BackgroundBluetoothScanWinRT::releaseWatcher()
{
    if (!m_watcher)
        return;
    if (m_receivedRegistration)
        m_watcher->removeHandler(m_receivedRegistration);
    if (m_stoppedRegistration)
        m_watcher->removeHandler(m_stoppedRegistration);
    m_receivedRegistration = 0;
    m_stoppedRegistration = 0;
    m_watcher.reset();
}

bool BackgroundBluetoothScanWinRT::initializeWinRT()
{
    try {
        // Drops any earlier watcher and its handlers before making a new one, so a retry never
        // leaves two watchers calling into this object.
        releaseWatcher();
        m_watcher = vaxon::platform::BluetoothPlatform::instance().createAdvertisementWatcher();
        if (!m_watcher)
            throw vaxon::platform::PlatformError(QStringLiteral("no advertisement watcher"));
        vaxon::platform::SignalStrengthFilter filter;
        filter.inRangeThresholdInDBm = -70;
        filter.outOfRangeThresholdInDBm = -75;
        filter.outOfRangeTimeout = 2s;
        filter.samplingInterval = 200ms;
        m_watcher->setSignalStrengthFilter(filter);
        // Passive: only what devices broadcast by themselves, no scan requests.
        m_watcher->setScanningMode(vaxon::platform::ScanningMode::Passive);
        m_receivedRegistration
            = m_watcher->addReceivedHandler([this](const vaxon::platform::ReceivedAdvertisement &received) {
                  onAdvertisementReceived(received);
              });
        m_stoppedRegistration = m_watcher->addStoppedHandler([this] { onAdvertisementWatcherStopped(); });
        m_initialised = true;
        SPDLOG_INFO("BackgroundBluetoothScanWinRT: WinRT initialized successfully");
        return true;
    } catch (const vaxon::platform::PlatformError &error) {
        SPDLOG_ERROR("BackgroundBluetoothScanWinRT: WinRT initialization failed: {}", error.what());
    } catch (const std::exception &error) {
        SPDLOG_ERROR(
            "BackgroundBluetoothScanWinRT: Standard exception during initialization: {}", error.what());
    }
    // Reached only after an exception: a half-built watcher and any handler already added are
    // removed, and startScan will try again.
    releaseWatcher();
    m_initialised = false;
    return false;
}

void BackgroundBluetoothScanWinRT::startScan(QString deviceName, QBluetoothUuid expectedServiceUUID)
{
    VAXON_TRACE_SCOPE();
    SPDLOG_INFO("BackgroundBluetoothScanWinRT::startScan: deviceName={}, serviceUUID={}", deviceName,
        expectedServiceUUID.toString());
    {
        QMutexLocker lock(&m_filterMutex);
        m_deviceName = deviceName;
        m_expectedServiceUuid = expectedServiceUUID;
    }
    // Set before initialisation is tried, so isScanActive reports true even when the watcher could
    // not be built or started.
    m_active = true;
    // The watcher is built here when the constructor's attempt failed.
    if (m_initialised || initializeWinRT())
        startWinRTScan();
    else
        SPDLOG_ERROR("BackgroundBluetoothScanWinRT: WinRT not initialized");
}

void BackgroundBluetoothScanWinRT::startWinRTScan()
{
    // A second start while watching is ignored, but the new name filter set in startScan already
    // applies.
    if (m_scanning.load()) {
        SPDLOG_WARN("BackgroundBluetoothScanWinRT: Scan already running");
        return;
    }
    SPDLOG_INFO("BackgroundBluetoothScanWinRT: Starting WinRT scan");
    try {
        m_watcher->start();
        // Set only after start returns; if start throws, m_scanning stays false and the expiry
        // timer does not start.
        m_scanning = true;
        m_timer->start();
    } catch (const std::exception &error) {
        SPDLOG_ERROR("BackgroundBluetoothScanWinRT: Failed to start scan: {}", error.what());
    }
}

void BackgroundBluetoothScanWinRT::stopScan(std::function<void()> completion)
{
    VAXON_TRACE_SCOPE();
    SPDLOG_INFO("BackgroundBluetoothScanWinRT::stopScan");
    // Replaces any earlier pending completion without calling it.
    m_completion = std::move(completion);
    stopWinRTScan();
}

void BackgroundBluetoothScanWinRT::stopWinRTScan()
{
    if (!m_scanning.load()) {
        SPDLOG_WARN("BackgroundBluetoothScanWinRT: Scan not running");
        // Nothing to stop, so the completion runs at once.
        callPendingCompletion();
        return;
    }
    SPDLOG_INFO("BackgroundBluetoothScanWinRT: Stopping WinRT scan");
    try {
        // If stop throws, the flags and the timer stay as they were, and the completion stays
        // pending until a later stop or a timer expiry.
        m_watcher->stop();
        m_scanning = false;
        m_timer->stop();
        callPendingCompletion();
    } catch (const std::exception &error) {
        SPDLOG_ERROR("BackgroundBluetoothScanWinRT: Failed to stop scan: {}", error.what());
    }
}

void BackgroundBluetoothScanWinRT::callPendingCompletion()
{
    // Takes the completion out before calling it, so each completion runs at most once, even if it
    // calls stopScan again.
    if (std::function<void()> completion = std::exchange(m_completion, nullptr))
        completion();
}

void BackgroundBluetoothScanWinRT::onScanTimeout()
{
    VAXON_TRACE_SCOPE();
    SPDLOG_INFO("BackgroundBluetoothScanWinRT::onScanTimeout");
    // Expiry marks the scan inactive and releases a waiting stopScan caller, but it leaves the
    // watcher running and m_scanning set.
    m_active = false;
    callPendingCompletion();
}

void BackgroundBluetoothScanWinRT::onAdvertisementWatcherStopped()
{
    SPDLOG_INFO("BackgroundBluetoothScanWinRT: Advertisement watcher stopped");
    // Runs on the platform thread. Both flags are atomic, so the GUI thread reads them without a
    // lock.
    m_scanning = false;
    m_active = false;
}

void BackgroundBluetoothScanWinRT::onAdvertisementReceived(
    const vaxon::platform::ReceivedAdvertisement &received)
{
    try {
        // Advertisements without a local name are dropped before the name filter.
        if (received.localName.isEmpty())
            return;
        const QString name = received.localName;
        {
            QMutexLocker lock(&m_filterMutex);
            // An empty filter name accepts every named device.
            if (!m_deviceName.isEmpty() && m_deviceName != name)
                return;
        }
        QByteArray manufacturerData;
        // The first non-empty entry under the company id wins.
        for (const vaxon::platform::ManufacturerDataEntry &entry : received.manufacturerData) {
            if (entry.companyId == kCompanyId && !entry.data.isEmpty()) {
                manufacturerData = entry.data;
                break;
            }
        }
        const bool hasRingService = received.serviceUuids.contains(Constants::RingServiceUuid);
        // Kept only if it carries the company's data or lists the ring service.
        if (manufacturerData.isEmpty() && !hasRingService)
            return;
        // The device info carries the advertiser's address: a receiver that
        // connects to the device (the FIDO-over-BLE transport) needs it.
        const QBluetoothDeviceInfo device = received.bluetoothAddress
            ? QBluetoothDeviceInfo(QBluetoothAddress(received.bluetoothAddress), name, 0)
            : QBluetoothDeviceInfo();
        // The type is fixed at 0 here, not decoded from the manufacturer data as the
        // discovery-agent path does.
        Advertisement advertisement(Advertisement::Type(0), vaxon::Address(name, device), manufacturerData);
        advertisement.setDiscoveredServices(
            hasRingService ? QList<QBluetoothUuid> { Constants::RingServiceUuid } : QList<QBluetoothUuid> {});
        // A paired ring near says the same thing several times a second: its
        // line is news once, and again only when the advertisement changes.
        const auto level = m_repeats.isRepeat(received.bluetoothAddress, name, manufacturerData, hasRingService)
            ? spdlog::level::debug
            : spdlog::level::info;
        // A repeat drops only the log level to debug; the advertisement is still emitted below.
        SPDLOG_LOGGER_CALL(spdlog::default_logger_raw(), level,
            "BackgroundBluetoothScanWinRT: Emitting advertisement for device: {}", name);
        emit advertisementFound(advertisement);
    } catch (const vaxon::platform::PlatformError &error) {
        // Exceptions stop here, so none propagate into the platform's handler thread.
        SPDLOG_ERROR("BackgroundBluetoothScanWinRT: Exception in advertisement received: {}", error.what());
    } catch (const std::exception &error) {
        SPDLOG_ERROR(
            "BackgroundBluetoothScanWinRT: Standard exception in advertisement received: {}", error.what());
    }
}
