/*
 * Drives a ring-log download as a state machine held in m_state. requestDownload leaves Idle, and
 * connector signals and ring answers each move it one step. Every way out (finished transfer,
 * cancel, disconnect, refused send, out-of-step answer) returns it to Idle. Ring answers arrive
 * through the LoggingResponseHandler callbacks, and each first checks that m_state is the one its
 * request was sent from. The observer is held weakly and locked per call, so a vanished observer
 * simply stops hearing news; only requestDownload insists on one.
 */
#include "controllers/ringlogdownloader.h"

#include "advertisement.h"
#include "connectors/taskconnectors.h"
#include "logging.h"
#include "protocol/requests.h"
#include "protocol_proxy/protocol_proxy.h"
#include "tracecontext.h"

#include <QCoreApplication>
#include <QDateTime>

#include <algorithm>
#include <stdexcept>

RingLogDownloaderObserver::~RingLogDownloaderObserver() = default;
RingLogDownloaderInterface::~RingLogDownloaderInterface() = default;

namespace {

// Wraps a message in a protocol error, translated in the same "RingLogDownloader" context as the
// disconnect message.
Error protocolError(const char *text)
{
    return Error(VaxonError::ProtocolError, QCoreApplication::translate("RingLogDownloader", text), QString());
}

} // namespace

// The only way to build the downloader: PrivateTag is private, so outside code cannot call the
// constructor. The object is therefore always owned by a shared_ptr, and weak_from_this in
// deviceConnected yields a usable pointer. The connector's signals go to the same-named slots, the
// downloader itself handles logging-package answers, and the clock-sync proxy takes the RTC
// answers.
std::shared_ptr<RingLogDownloader> RingLogDownloader::create(std::shared_ptr<LoggingConnector> connector)
{
    auto downloader = std::make_shared<RingLogDownloader>(PrivateTag{}, std::move(connector));
    LoggingConnector *c = downloader->m_connector.get();
    connect(c, &RingConnector::connectingToDevice, downloader.get(), &RingLogDownloader::connectingToDevice);
    connect(c, &RingConnector::deviceConnected, downloader.get(), &RingLogDownloader::deviceConnected);
    connect(c, &RingConnector::deviceDisconnected, downloader.get(), &RingLogDownloader::deviceDisconnected);
    connect(c, &RingConnector::errorOccured, downloader.get(), &RingLogDownloader::errorOccured);
    c->registerResponseHandler<dravik::protocol::LoggingResponseHandler>(commonDataTypes_PackageId_LOGGING, downloader);
    c->registerProtocolProxyHandler(downloader->m_clockSync);
    return downloader;
}

RingLogDownloader::RingLogDownloader(PrivateTag, std::shared_ptr<LoggingConnector> connector)
    : m_connector(std::move(connector))
    , m_clockSync(std::make_shared<ProtocolProxy::RtcSyncResponseHandler>())
{
}

RingLogDownloader::~RingLogDownloader() = default;

void RingLogDownloader::setObserver(std::weak_ptr<RingLogDownloaderObserver> observer)
{
    m_observer = std::move(observer);
}

// Throws without touching any state when a download runs or the observer is gone. Otherwise
// progress drops to 0 before the state leaves Idle. The previous buffer, serial and firmware are
// cleared, so a download that fails before the ring connects reports all three empty.
void RingLogDownloader::requestDownload()
{
    VAXON_TRACE_SCOPE();
    SPDLOG_INFO("Request ring log download");
    if (m_state != Idle) {
        SPDLOG_CRITICAL("Download already in progress");
        VAXON_THROW(std::invalid_argument("Ring download already in progress"));
    }
    const auto watcher = observer();
    if (!watcher) {
        SPDLOG_CRITICAL("Observer died");
        VAXON_THROW(std::invalid_argument("Observer went out of scope but trying to start download ?"));
    }
    setProgress(0.0f);
    m_state = Requested;
    m_buffer.clear();
    m_serialNumber.clear();
    m_firmwareRevision.clear();
    watcher->downloadRequested();
    m_connector->setRingConnectTimeout(RingConnectTimeoutSeconds);
    m_connector->setAnyDeviceDiscoveryTimeout(AnyDeviceDiscoveryTimeoutSeconds);
    m_connector->requestLoggingWithDialog();
}

// Does nothing when idle. The observer hears downloadCancelled rather than downloadFinished, and
// the partial buffer stays until the next requestDownload clears it.
void RingLogDownloader::cancelDownload()
{
    VAXON_TRACE_SCOPE();
    SPDLOG_INFO("Cancel log download");
    if (m_state == Idle)
        return;
    m_connector->disconnectFromDevice();
    m_state = Idle;
    if (const auto watcher = observer())
        watcher->downloadCancelled();
}

// Sets ConnectingRing from whatever state it finds, Idle included.
void RingLogDownloader::connectingToDevice(QString deviceName)
{
    SPDLOG_INFO("Connecting to {}", deviceName);
    m_state = ConnectingRing;
    if (const auto watcher = observer())
        watcher->deviceConnecting(deviceName);
}

// Serial number and firmware revision are read once per download here and ride along with every
// result from now on. The expected size returns to the default because the real block count is
// known only after the clock sync. The RTC callback holds only a weak pointer, so an answer after
// the downloader is destroyed is dropped.
void RingLogDownloader::deviceConnected(Advertisement advertisement)
{
    VAXON_TRACE_SCOPE();
    SPDLOG_INFO("Send log request to {}", advertisement);
    m_firmwareRevision = m_connector->ringFirmwareRevision();
    m_serialNumber = m_connector->ringSerialNumber().toUtf8();
    if (const auto watcher = observer())
        watcher->downloadStarted();
    m_expectedSize = DefaultExpectedSize;
    m_state = ClockSync;
    SPDLOG_INFO("Sync RTC");
    std::weak_ptr<RingLogDownloader> weak = weak_from_this();
    m_clockSync->setUtcTimeCallback = [weak](rtc_sync_SyncResult result) {
        if (const auto self = weak.lock())
            self->clockSynced(static_cast<int>(result));
    };
    // The current time goes out as milliseconds since the Unix epoch. This request gets
    // ClockTimeoutSeconds (60), while every logging request gets LoggingTimeoutSeconds (10).
    send(1, dravik::protocol::rtc_sync::buildSetUtcTimeRequest(
                static_cast<uint64_t>(QDateTime::currentMSecsSinceEpoch())),
         ClockTimeoutSeconds);
}

// Any result, 0 or not, goes on to the block-count request. m_state stays ClockSync, which is the
// state the block-count answer checks for.
void RingLogDownloader::clockSynced(int result)
{
    SPDLOG_INFO("Sync is {}", result == 0 ? "Ok" : "ignored");
    // A late clock answer after the download ended asks the ring for nothing.
    if (m_state == Idle)
        return;
    send(4, dravik::protocol::logging::buildGetNumberOfRemainingBlocksRequest(), LoggingTimeoutSeconds);
}

// Sizes the download from the ring's block count: 10 blocks give 10 * 512 = 5120 expected bytes,
// and 0 blocks give 0.
void RingLogDownloader::executeGetNumberOfRemainingBlocksCallback(uint16_t blocks)
{
    SPDLOG_ERROR("Got number of remaining blocks - {}", blocks);
    if (m_state != ClockSync) {
        bailOut(protocolError("Remaining logs out of sequence"));
        return;
    }
    m_expectedSize = quint64(blocks) * ChunkSize;
    m_state = TransferStarting;
    send(1, dravik::protocol::logging::buildStartLogTransferRequest(), LoggingTimeoutSeconds);
}

// The answer to the start request already carries the first chunk, which takes the same path as
// every later one.
void RingLogDownloader::executeStartLogTransferCallback(const std::vector<uint8_t> &chunk)
{
    SPDLOG_INFO("Log transfer started with {} bytes in state {}", chunk.size(), int(m_state));
    if (m_state != TransferStarting) {
        bailOut(protocolError("Start log transfer received out of sequence"));
        return;
    }
    handleChunk(chunk);
}

void RingLogDownloader::executeNextChunkCallback(const std::vector<uint8_t> &chunk)
{
    SPDLOG_INFO("Execute next chunk of {} bytes", chunk.size());
    if (m_state != Transferring) {
        bailOut(protocolError("Next log chunk transfer received out of sequence"));
        return;
    }
    handleChunk(chunk);
}

// Appends a chunk, then either ends the transfer or asks for the next one. With 300 announced
// blocks the cap is 153600 bytes, above the 114688-byte default. With 10 blocks (5120 bytes) up to
// 114688 are still allowed. A chunk that passes the cap is cut back to exactly the cap.
void RingLogDownloader::handleChunk(const std::vector<uint8_t> &chunk)
{
    SPDLOG_INFO("Loaded next chunk {} bytes", chunk.size());
    m_buffer.append(reinterpret_cast<const char *>(chunk.data()), static_cast<qsizetype>(chunk.size()));
    // A ring that never sends its closing empty chunk does not grow the
    // buffer without bound: the download ends at the size it announced, or
    // at the default size when that is larger (a transfer restarted after a
    // cancel sends the whole log while the ring announced only its rest).
    const quint64 limit = std::max<quint64>(m_expectedSize, DefaultExpectedSize);
    const bool full = quint64(m_buffer.size()) > limit;
    if (full) {
        SPDLOG_WARN("Ring log passed its announced {} bytes; ending the transfer there", limit);
        m_buffer.truncate(qsizetype(limit));
    }
    // Progress is not updated on this path; it becomes 1 only when the ring confirms the end.
    if (chunk.empty() || full) {
        SPDLOG_INFO("Received last chunk or cancellation");
        m_state = TransferEnding;
        send(3, dravik::protocol::logging::buildEndLogTransferRequest(), LoggingTimeoutSeconds);
        return;
    }
    // A ring that announced no blocks but sends data is complete at once.
    const float ratio = m_expectedSize == 0 ? 1.0f : float(m_buffer.size()) / float(m_expectedSize);
    setProgress(std::min(1.0f, ratio));
    m_state = Transferring;
    send(2, dravik::protocol::logging::buildNextChunkRequest(), LoggingTimeoutSeconds);
}

// Idle is set before the disconnect, so the deviceDisconnected that follows finds Idle and reports
// no error over a finished download. The buffer moves into the result and is left empty.
void RingLogDownloader::executeEndLogTransferCallback()
{
    SPDLOG_INFO("Execute end log transfer");
    if (m_state != TransferEnding) {
        bailOut(protocolError("End log transfer received out of sequence"));
        return;
    }
    m_state = Idle;
    setProgress(1.0f);
    RingLogDownloaderObserver::DownloadResult result{std::exchange(m_buffer, {}), m_serialNumber, m_firmwareRevision, std::nullopt};
    m_connector->disconnectFromDevice();
    if (const auto watcher = observer())
        watcher->downloadFinished(std::move(result));
}

// Only a disconnect mid-download is a failure; after a finish, cancel or earlier error the state
// is already Idle.
void RingLogDownloader::deviceDisconnected()
{
    SPDLOG_INFO("Device disconnected in log downloader");
    if (m_state != Idle)
        bailOut(Error(VaxonError::BluetoothConnectionError,
                      QCoreApplication::translate("RingLogDownloader", "Ring disconnected"), QString()));
}

void RingLogDownloader::bailOut(const Error &error)
{
    SPDLOG_ERROR("Failure - {}", error);
    errorOccured(error);
}

// The single failure exit, reached from bailOut and from the connector's error signal. The first
// error of a download wins because it sets Idle and later ones return early. The observer gets the
// bytes received so far with the error, and progress goes back to 0.
void RingLogDownloader::errorOccured(Error error)
{
    SPDLOG_INFO("Error occured during download - {} in state {}", error, int(m_state));
    if (m_state == Idle)
        return;
    m_state = Idle;
    RingLogDownloaderObserver::DownloadResult result{std::exchange(m_buffer, {}), m_serialNumber, m_firmwareRevision, error};
    setProgress(0.0f);
    if (const auto watcher = observer())
        watcher->downloadFinished(std::move(result));
}

void RingLogDownloader::send(int procId, const unifiedProtocol_Request &request, int timeoutSeconds)
{
    // A request the connector cannot send would leave the download waiting
    // for an answer that never comes: it ends the download instead.
    if (std::optional<Error> refused = m_connector->sendUnifiedProtocolRequest(procId, request, timeoutSeconds))
        bailOut(*refused);
}

// Exact comparison: a failure before any chunk sets 0 over the 0 from requestDownload and notifies
// nobody.
void RingLogDownloader::setProgress(float value)
{
    if (value == m_progress)
        return;
    m_progress = value;
    if (const auto watcher = observer())
        watcher->downloadProgressChanged(value);
}
