/*
 * Finds rings with the system advertisement watcher and reports each one to the owner Scanner's
 * observer as an Advertisement. The watcher is made once in initializeWinRT with a signal-strength
 * filter; discover starts a watch that the scan timer, discoverCancel or the system ends.
 * onAdvertisementReceived runs on the watcher's thread, turns a qualifying event into device info
 * plus Advertisement and posts it to the owner's thread. Pairing uses the system pairing service
 * off the main thread when it is available; unpairing always goes through the base Scanner.
 */
#include "bluetooth/winrtbluetoothscanner.h"

#include "constants.h"
#include "logging.h"
#include "tracecontext.h"

#include "bluetooth/pairing.h"
#include "bluetooth/platform/bluetoothplatform.h"
#include "bluetooth/platform/localadapter.h"
#include "bluetooth/platform/ospairing.h"
#include "bluetooth/platform/platformerror.h"

#include <QCoreApplication>
#include <QFutureWatcher>
#include <QStringList>
#include <QtConcurrent/QtConcurrentRun>

#include <chrono>

using namespace vaxon::platform;

namespace {

// Manufacturer-data entries under this company id are the only ones read for the ring's type
// bytes.
constexpr quint16 kCompanyId = 2109;
const QBluetoothUuid kFidoServiceUuid(QStringLiteral("0000fffd-0000-1000-8000-00805f9b34fb"));

Error pairingError()
{
    return Error(VaxonError::PairingError, QCoreApplication::translate("Scanner", "Could not pair with ring"), QString());
}

} // namespace

WinRtBluetoothScanner::WinRtBluetoothScanner(Scanner *owner) : BaseBluetoothScannerImpl(owner)
{
    VAXON_TRACE_SCOPE();
    m_scanTimer.setParent(this);
    m_scanTimer.setObjectName(QStringLiteral("scanTimer"));
    m_ensureTimer.setParent(this);
    m_ensureTimer.setObjectName(QStringLiteral("ensureTimer"));
    SPDLOG_INFO("WinRtBluetoothScanner: Initialized with WinRT pairing support");
    initializeWinRT();
    // The scan timer repeats every kScanTimeoutMs; a successful stop in stopWinRTScan also stops
    // it, so one firing normally ends a scan.
    m_scanTimer.setInterval(kScanTimeoutMs);
    connect(&m_scanTimer, &QTimer::timeout, this, &WinRtBluetoothScanner::onScanTimeout);
    m_ensureTimer.setSingleShot(true);
    m_ensureTimer.setInterval(kEnsureDelayMs);
    connect(&m_ensureTimer, &QTimer::timeout, this, &WinRtBluetoothScanner::onEnsureTimer);
}

WinRtBluetoothScanner::~WinRtBluetoothScanner()
{
    // No watcher callback may reach a destroyed scanner: take both handlers
    // off first (removal waits for a call that is under way), then end the
    // watch.
    if (m_watcher) {
        m_watcher->removeHandler(m_receivedToken);
        m_watcher->removeHandler(m_stoppedToken);
        if (m_scanning) {
            try {
                m_watcher->stop();
            } catch (const std::exception &error) {
                SPDLOG_ERROR("WinRtBluetoothScanner: Failed to stop scan: {}", error.what());
            }
        }
        m_watcher.reset();
    }
}

// m_watcher and m_initialized are set only after every step succeeds; an exception only logs and
// leaves both as before, so discover can call this again.
void WinRtBluetoothScanner::initializeWinRT()
{
    try {
        auto watcher = BluetoothPlatform::instance().createAdvertisementWatcher();
        // The watcher treats a device as in range from -70 dBm and out of range after 2 s below
        // -75 dBm, sampling every 200 ms.
        SignalStrengthFilter filter;
        filter.inRangeThresholdInDBm = -70;
        filter.outOfRangeThresholdInDBm = -75;
        filter.outOfRangeTimeout = std::chrono::seconds(2);
        filter.samplingInterval = std::chrono::milliseconds(200);
        watcher->setSignalStrengthFilter(filter);
        watcher->setScanningMode(ScanningMode::Active);
        // Received events are handled right on the watcher's thread; the stopped event is posted
        // to this object's thread, where it changes m_scanning and the timer.
        m_receivedToken = watcher->addReceivedHandler(
            [this](const ReceivedAdvertisement &event) { onAdvertisementReceived(event); });
        m_stoppedToken = watcher->addStoppedHandler([this] {
            QMetaObject::invokeMethod(this, [this] { onAdvertisementWatcherStopped(); }, Qt::QueuedConnection);
        });
        m_watcher = std::move(watcher);
        m_initialized = true;
        SPDLOG_INFO("WinRtBluetoothScanner: WinRT initialized successfully");
    } catch (const PlatformError &error) {
        SPDLOG_ERROR("WinRtBluetoothScanner: WinRT initialization failed: {}", error.what());
    } catch (const std::exception &error) {
        SPDLOG_ERROR("WinRtBluetoothScanner: Standard exception during initialization: {}", error.what());
    }
}

// Only the first call arms the one-shot ensure timer; while m_ensurePending is set, later calls
// return at once.
void WinRtBluetoothScanner::ensure()
{
    VAXON_TRACE_SCOPE();
    SPDLOG_INFO("WinRtBluetoothScanner::ensure()");
    if (m_ensurePending) {
        SPDLOG_WARN("    WinRtBluetoothScanner = true, will not attempt to turn on the radio");
        return;
    }
    SPDLOG_INFO("    WinRtBluetoothScanner = false, attempting to turn on the radio");
    m_ensurePending = true;
    m_ensureTimer.start();
}

// After kEnsureDelayMs, reports ensured as true unless the host mode is HostPoweredOff.
void WinRtBluetoothScanner::onEnsureTimer()
{
    VAXON_TRACE_SCOPE();
    const auto mode = m_localDevice->hostMode();
    SPDLOG_INFO("BT ensured with host mode {}", mode);
    if (m_ensurePending)
        emitEnsured(mode != QBluetoothLocalDevice::HostPoweredOff);
}

// The address is not used: every scan reports all qualifying rings. A setup that failed at
// construction is retried on each call.
void WinRtBluetoothScanner::discover(std::optional<vaxon::Address>)
{
    VAXON_TRACE_SCOPE();
    SPDLOG_INFO("WinRtBluetoothScanner::discover");
    if (!m_initialized)
        initializeWinRT();
    if (m_initialized)
        startWinRTScan();
    else
        SPDLOG_ERROR("WinRtBluetoothScanner: WinRT not initialized");
}

// m_scanning and the timer change only after start() succeeds, so a failed start leaves the
// scanner idle and only logs.
void WinRtBluetoothScanner::startWinRTScan()
{
    if (m_scanning) {
        SPDLOG_WARN("WinRtBluetoothScanner: Scan already running");
        return;
    }
    SPDLOG_INFO("WinRtBluetoothScanner: Starting WinRT scan");
    try {
        m_watcher->start();
        m_scanning = true;
        m_scanTimer.start();
    } catch (const std::exception &error) {
        SPDLOG_ERROR("WinRtBluetoothScanner: Failed to start scan: {}", error.what());
    }
}

void WinRtBluetoothScanner::discoverCancel()
{
    VAXON_TRACE_SCOPE();
    SPDLOG_INFO("WinRtBluetoothScanner::discoverCancel");
    stopWinRTScan();
}

void WinRtBluetoothScanner::onScanTimeout()
{
    VAXON_TRACE_SCOPE();
    SPDLOG_INFO("WinRtBluetoothScanner::onScanTimeout");
    stopWinRTScan();
}

// If stop() throws, m_scanning stays true and the repeating timer fires again, so a timed-out scan
// retries the stop every kScanTimeoutMs.
void WinRtBluetoothScanner::stopWinRTScan()
{
    if (!m_scanning) {
        SPDLOG_WARN("WinRtBluetoothScanner: Scan not running");
        return;
    }
    SPDLOG_INFO("WinRtBluetoothScanner: Stopping WinRT scan");
    try {
        m_watcher->stop();
        m_scanning = false;
        m_scanTimer.stop();
    } catch (const std::exception &error) {
        SPDLOG_ERROR("WinRtBluetoothScanner: Failed to stop scan: {}", error.what());
    }
}

void WinRtBluetoothScanner::onAdvertisementWatcherStopped()
{
    SPDLOG_INFO("WinRtBluetoothScanner: Advertisement watcher stopped");
    m_scanning = false;
    // A watch the system ended by itself leaves the time-out running; the scan
    // is over, so it has nothing left to end.
    m_scanTimer.stop();
    onDiscoveryCanceled();
}

void WinRtBluetoothScanner::onAdvertisementReceived(const ReceivedAdvertisement &event)
{
    // Runs on the watcher's thread: only m_owner (fixed at construction) is
    // read here; the result is posted to the owner's thread.
    try {
        // Events without a local name, or with RSSI exactly 0 (taken as cached), are dropped
        // before any other work.
        if (event.localName.isEmpty() || event.rawSignalStrengthInDBm == 0) {
            SPDLOG_INFO("WinRT: Ignoring empty device name and/or cached device (RSSI 0): {}",
                         event.localName.isEmpty() ? QStringLiteral("<empty>") : event.localName);
            return;
        }
        const QString name = event.localName;

        QByteArray data;
        // The first entry under kCompanyId with any bytes wins; later entries are ignored.
        for (const ManufacturerDataEntry &entry : event.manufacturerData) {
            if (entry.companyId == kCompanyId && !entry.data.isEmpty()) {
                data = entry.data;
                break;
            }
        }
        const bool hasDravikService = event.serviceUuids.contains(Constants::RingServiceUuid);

        // The type comes from the manufacturer data when it has at least 2 bytes; a device that
        // only lists the ring service is taken as RegisteredAndAuthenticated; anything else is
        // dropped. A 1-byte entry counts as absent here and below.
        Advertisement::Type type;
        if (data.size() >= 2)
            type = Advertisement::decodeType(data);
        else if (hasDravikService)
            type = Advertisement::Type::RegisteredAndAuthenticated;
        else
            return;

        // The 48-bit address is printed most significant byte first, two hex digits each:
        // 0x0123456789AB gives "01:23:45:67:89:AB".
        const QString addressText = QStringLiteral("%1:%2:%3:%4:%5:%6")
                                        .arg((event.bluetoothAddress >> 40) & 0xFF, 2, 16, QLatin1Char('0'))
                                        .arg((event.bluetoothAddress >> 32) & 0xFF, 2, 16, QLatin1Char('0'))
                                        .arg((event.bluetoothAddress >> 24) & 0xFF, 2, 16, QLatin1Char('0'))
                                        .arg((event.bluetoothAddress >> 16) & 0xFF, 2, 16, QLatin1Char('0'))
                                        .arg((event.bluetoothAddress >> 8) & 0xFF, 2, 16, QLatin1Char('0'))
                                        .arg(event.bluetoothAddress & 0xFF, 2, 16, QLatin1Char('0'))
                                        .toUpper();
        // Class of device is 0 and no signal strength is set; the info carries only address, name,
        // LE configuration and what is added below.
        QBluetoothDeviceInfo info(QBluetoothAddress(addressText), name, 0);
        info.setCoreConfigurations(QBluetoothDeviceInfo::LowEnergyCoreConfiguration);

        // A device that keeps advertising the same thing logs its lines once;
        // the repeats go to the debug level.
        const auto level = m_repeats.isRepeat(event.bluetoothAddress, name, data, hasDravikService)
            ? spdlog::level::debug
            : spdlog::level::info;
        // Both service UUIDs are set on every reported ring, whether or not the advertisement
        // listed them.
        const QList<QBluetoothUuid> services{Constants::RingServiceUuid, kFidoServiceUuid};
        SPDLOG_LOGGER_CALL(spdlog::default_logger_raw(), level, "YES Dravik ADDED");
        info.setServiceUuids(services);
        QStringList serviceTexts;
        for (const QBluetoothUuid &uuid : info.serviceUuids())
            serviceTexts << fmt::format("{}", uuid).c_str();
        SPDLOG_LOGGER_CALL(spdlog::default_logger_raw(), level, "Intended Services are: {}",
                           serviceTexts.join(QStringLiteral(", ")));

        if (data.size() >= 2)
            info.setManufacturerData(kCompanyId, data);

        Advertisement advertisement(type, vaxon::Address(name, info), data.size() >= 2 ? data : QByteArray());
        advertisement.setDiscoveredServices(services);
        SPDLOG_LOGGER_CALL(spdlog::default_logger_raw(), level,
                           "WinRT: Emitting advertisement for {} (MSD bytes: {}, hasDravikService: {})", name,
                           data.size(), hasDravikService);

        // The QPointer lets the queued call skip an owner destroyed before it runs; a null
        // observer is skipped too.
        QPointer<Scanner> owner = m_owner;
        QMetaObject::invokeMethod(m_owner, [owner, advertisement] {
            if (!owner)
                return;
            if (IScannerObserver *observer = owner->scannerObserver())
                observer->scanner_discovered(advertisement);
        }, Qt::QueuedConnection);
    } catch (const PlatformError &error) {
        // Catching here keeps exceptions out of the watcher's thread; the event is logged and
        // dropped.
        SPDLOG_ERROR("WinRtBluetoothScanner: Exception in advertisement received: {}", error.what());
    } catch (const std::exception &error) {
        SPDLOG_ERROR("WinRtBluetoothScanner: Standard exception in advertisement received: {}", error.what());
    }
}

// Builds the system's LE device id from a MAC: "01:23:45:67:89:AB" becomes digits "0123456789AB",
// and since left(12) and right(12) of 12 digits are the whole string, the id is
// "BluetoothLE#BluetoothLE:0123456789AB-0123456789AB". A null address gives an empty string.
std::wstring WinRtBluetoothScanner::convertAddressToWinRtId(const QBluetoothAddress &address)
{
    const QString text = address.isNull() ? QString() : address.toString();
    if (text.isEmpty()) {
        SPDLOG_ERROR("WinRtBluetoothScanner: Empty MAC address");
        return {};
    }
    const QString digits = QString(text).remove(QLatin1Char(':')).toUpper();
    const QString id = QStringLiteral("BluetoothLE#BluetoothLE:%1-%2").arg(digits.left(12), digits.right(12));
    SPDLOG_INFO("WinRtBluetoothScanner: Converted address {} to WinRT ID: {}", text, id);
    return id.toStdWString();
}

// Asked once per process: the static's initializer runs only on the first call, which C++ makes
// thread-safe, and an exception counts as unavailable.
bool WinRtBluetoothScanner::shouldUseWinRtPairing()
{
    static const bool available = [] {
        bool result = false;
        try {
            result = BluetoothPlatform::instance().osPairing().isPairingAvailable();
        } catch (const std::exception &) {
            result = false;
        }
        SPDLOG_INFO("WinRtBluetoothScanner: WinRT BLE pairing available: {}", result);
        return result;
    }();
    return available;
}

// Uses the system pairing when available, else the base Scanner's. done gets nullopt on success
// and pairingError() on any failure, including an address that gives no id.
void WinRtBluetoothScanner::requestBluetoothPairing(const QBluetoothAddress &address, PairingDone done)
{
    VAXON_TRACE_SCOPE();
    SPDLOG_INFO("WinRtBluetoothScanner: Request pair to address {}", address);
    if (!shouldUseWinRtPairing()) {
        SPDLOG_INFO("WinRtBluetoothScanner: Falling back to Qt Bluetooth pairing");
        Scanner::requestBluetoothPairing(address, std::move(done));
        return;
    }
    const std::wstring id = convertAddressToWinRtId(address);
    if (id.empty()) {
        SPDLOG_ERROR("WinRtBluetoothScanner: Failed to convert address to WinRT ID");
        if (done)
            done(pairingError());
        return;
    }
    // The watcher is parented to the scanner and deletes itself after finished; connecting before
    // setFuture means finished is not missed if pairing ends quickly. pairBleDeviceAsync runs on
    // the global thread pool, the result handler on this object's thread.
    auto *watcher = new QFutureWatcher<DevicePairingResultStatus>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [watcher, done = std::move(done)] {
        const DevicePairingResultStatus status = watcher->result();
        if (status != DevicePairingResultStatus::Paired) {
            SPDLOG_WARN("WinRtBluetoothScanner: Pairing failed with status: {}", static_cast<int>(status));
            if (done)
                done(pairingError());
        } else {
            SPDLOG_INFO("WinRtBluetoothScanner: Pairing succeeded!");
            if (done)
                done(std::nullopt);
        }
        watcher->deleteLater();
    });
    watcher->setFuture(QtConcurrent::run([id] { return winrt_ble::pairBleDeviceAsync(id); }));
}

// Both branches use the base Scanner's unpairing; only the log line differs.
void WinRtBluetoothScanner::removeBluetoothPairing(const QBluetoothAddress &address, UnpairingDone done)
{
    VAXON_TRACE_SCOPE();
    SPDLOG_INFO("WinRtBluetoothScanner: Request unpair for address {}", address);
    if (shouldUseWinRtPairing())
        SPDLOG_INFO("WinRtBluetoothScanner: Using Qt method for unpairing");
    else
        SPDLOG_INFO("WinRtBluetoothScanner: Falling back to Qt Bluetooth unpairing");
    Scanner::removeBluetoothPairing(address, std::move(done));
}
