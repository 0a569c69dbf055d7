#pragma once

// Carries FIDO requests (CTAP CBOR or APDU) to the ring inside the ring's own
// protocol: the APDU package's execute procedure sends a request, the ring
// acknowledges it, and polls fetch the answer once the authenticator has it.

#include "controllers/fidotransport.h"
#include "protocol/responsehandlers.h"

#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>

class App;
class FidoConnector;

class VaxonFidoTransport : public FidoTransport,
                           public dravik::protocol::ApduCommandsResponseHandler::CallbackExecutor,
                           public std::enable_shared_from_this<VaxonFidoTransport>
{
    Q_OBJECT

public:
    enum TransportState {
        Disconnected = 0,
        Connecting = 1,
        Connected = 2,
        CommandAckWait = 3,
        PollAckWait = 4,
    };
    Q_ENUM(TransportState)

    // Pause between two polls while the authenticator works.
    static constexpr int PollIntervalMs = 100;
    // An idle link is dropped after this long without a request.
    static constexpr int IdleLinkMs = 5000;
    // A request without an answer after this long fails.
    static constexpr int RequestLimitMs = 60000;
    // Time-out value of every request sent to the ring (seconds).
    static constexpr int RequestTimeoutSeconds = 60;
    // The most bytes the execute procedure carries.
    static constexpr int MaxRequestBytes = 1024;

    // The transport registers itself as the APDU package's executor of the
    // connector and follows the connector's link.
    static std::shared_ptr<VaxonFidoTransport> create(App &app, std::shared_ptr<FidoConnector> connector);
    ~VaxonFidoTransport() override;

    // The bytes an APDU is sent as: the header, then Lc (one byte below 256
    // data bytes, else 00 and two bytes) and the data; no Le.
    static QByteArray encodeApdu(const APDU &apdu);

    TransportState state() const { return m_state; }
    FidoCommandId pendingRequest() const { return m_pending; }
    FidoConnector *connector() const { return m_connector.get(); }
    // Runs between polls and while the link is idle; the link timer bounds
    // one request.
    QTimer &commandTimer() { return m_commandTimer; }
    QTimer &linkTimer() { return m_linkTimer; }

    void connectToTransport(const FidoCommandId &requestID) override;
    void disconnectFromTransport(const FidoCommandId &requestID) override;
    void sendCborFrame(FidoControllerSource::CborType type, const QByteArray &cbor,
                       const FidoCommandId &requestID) override;
    void sendAPDUFrame(const APDU &apdu, const FidoCommandId &requestID) override;
    bool isUsable() override;
    void activate() override {}
    void deactivate() override {}
    bool supportsApdu() override { return true; }

    void executeExecuteCommandCallback(const std::vector<uint8_t> &apdu) override;
    void executeExecuteCommandFailureCallback(const std::optional<std::string> &error) override;
    void executePollCommandWaitCallback() override;
    void executePollCommandDoneCallback(const std::vector<uint8_t> &apdu) override;
    void executePollCommandFailureCallback(const std::optional<std::string> &error) override;
    void executeCancelCommandCallback() override;
    void executeCancelCommandFailureCallback(const std::optional<std::string> &error) override;
    void executeSetHeaderCommandCallback() override {}
    void executeSetHeaderCommandFailureCallback(const std::optional<std::string> &) override {}

private:
    VaxonFidoTransport(App &app, std::shared_ptr<FidoConnector> connector);

    using Completion = std::function<void(const FidoCommandId &, const QByteArray &)>;

    void startRequest(const FidoCommandId &id, const std::function<void()> &send);
    void sendExecute(const QByteArray &bytes, Completion completion);
    void terminatePendingRequestWithError(const QString &text);
    void setState(TransportState state);
    void startCommandTimer();
    void commandTimerFired();
    void ringConnected();
    void ringLost(const QString &text);

    QPointer<App> m_app;
    std::shared_ptr<FidoConnector> m_connector;
    FidoCommandId m_pending;
    TransportState m_state = Disconnected;
    QTimer m_commandTimer;
    QTimer m_linkTimer;
    Completion m_completion;
};
