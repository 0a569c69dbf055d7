#pragma once

#include "controllers/ringlogdownloaderinterface.h"
#include "protocol/responsehandlers.h"

#include <QObject>

#include <memory>

class Advertisement;
class LoggingConnector;
namespace ProtocolProxy {
class RtcSyncResponseHandler;
}

// Downloads a ring's log buffer through a LoggingConnector: once the ring is
// connected it sets the ring's clock, asks for the number of blocks waiting,
// pulls the log chunk by chunk until an empty chunk, ends the transfer,
// disconnects and hands the bytes to its observer. An answer that does not
// fit the step the download is in ends it as failed.
class RingLogDownloader : public QObject,
                          public RingLogDownloaderInterface,
                          public std::enable_shared_from_this<RingLogDownloader>,
                          public dravik::protocol::LoggingResponseHandler::CallbackExecutor
{
    Q_OBJECT

public:
    // The numbers appear in the log lines.
    enum DownloadState {
        Idle = 0,
        Requested = 1,
        ConnectingRing = 2,
        ClockSync = 3,
        TransferStarting = 4,
        Transferring = 5,
        TransferEnding = 6,
    };
    Q_ENUM(DownloadState)

    static constexpr int ChunkSize = 512;
    // Assumed until the ring reports its block count: 224 blocks.
    static constexpr quint64 DefaultExpectedSize = 0x1C000;
    static constexpr int ClockTimeoutSeconds = 60;
    static constexpr int LoggingTimeoutSeconds = 10;
    static constexpr int RingConnectTimeoutSeconds = 120;
    static constexpr int AnyDeviceDiscoveryTimeoutSeconds = 60;

    static std::shared_ptr<RingLogDownloader> create(std::shared_ptr<LoggingConnector> connector);
    ~RingLogDownloader() override;

    void setObserver(std::weak_ptr<RingLogDownloaderObserver> observer) override;
    bool isDownloading() const override { return m_state != Idle; }
    float progress() const override { return m_progress; }
    void requestDownload() override;
    void cancelDownload() override;

    DownloadState state() const { return m_state; }

    // LoggingResponseHandler::CallbackExecutor
    void executeGetNumberOfRemainingBlocksCallback(uint16_t blocks) override;
    void executeStartLogTransferCallback(const std::vector<uint8_t> &chunk) override;
    void executeNextChunkCallback(const std::vector<uint8_t> &chunk) override;
    void executeEndLogTransferCallback() override;

public slots:
    void connectingToDevice(QString deviceName);
    void deviceConnected(Advertisement advertisement);
    void deviceDisconnected();
    void errorOccured(Error error);

private:
    struct PrivateTag {};

public:
    RingLogDownloader(PrivateTag, std::shared_ptr<LoggingConnector> connector);

private:
    void clockSynced(int result);
    void handleChunk(const std::vector<uint8_t> &chunk);
    void send(int procId, const unifiedProtocol_Request &request, int timeoutSeconds);
    void bailOut(const Error &error);
    void setProgress(float value);
    std::shared_ptr<RingLogDownloaderObserver> observer() const { return m_observer.lock(); }

    DownloadState m_state = Idle;
    float m_progress = 0.0f;
    QByteArray m_buffer;
    quint64 m_expectedSize = DefaultExpectedSize;
    QByteArray m_serialNumber;
    QByteArray m_firmwareRevision;
    std::shared_ptr<LoggingConnector> m_connector;
    std::weak_ptr<RingLogDownloaderObserver> m_observer;
    std::shared_ptr<ProtocolProxy::RtcSyncResponseHandler> m_clockSync;
};
