#pragma once

// The FIDO request source of hosts that talk to security keys over HID: the
// application presents a virtual FIDO HID authenticator (AbstractHid), feeds
// the host's reports to a CTAPHID sequencer and turns complete CBOR and MSG
// requests into requests of the FIDO proxy; the proxy's answers go back
// through the sequencer.

#include "controllers/fidocontrollersource.h"
#include "desktop/FidoPacketSequencer.h"
#include "desktop/abstracthid.h"

#include <memory>
#include <optional>

class HidSource : public FidoControllerSource,
                  public AbstractHidObserver,
                  public std::enable_shared_from_this<HidSource>
{
    Q_OBJECT
public:
    // Must be owned by a shared pointer: opening the device hands the back
    // end a weak pointer to the source. The back end becomes its child.
    explicit HidSource(AbstractHid *backend);
    ~HidSource() override;

    AbstractHid *backend() const { return m_hid; }
    bool hasSession() const { return m_session.isValid(); }
    FidoCommandId pendingCommand() const { return m_pending; }

public slots:
    void replyToRequest(QByteArray responseCbor, FidoCommandId requestID) override;
    void requestFailed(QString errorMessage, FidoCommandId requestID) override;
    void writeApduReply(QByteArray reply, FidoCommandId requestID) override;
    void start() override;
    void stop() override;

public:
    // AbstractHidObserver
    void hidClientOpen() override;
    void hidClientClosed() override;
    void hidError(const QString &text) override;
    bool hidFrameReceived(const U2FHID_FRAME &frame) override;

private:
    void hidPermissionResult(bool granted);
    bool cborReceived(const QByteArray &request);
    bool msgReceived(std::uint32_t cid, const QByteArray &apdu);
    void endSession();

    AbstractHid *m_hid;
    bool m_permissionPending = false;
    FidoCommandId m_session;
    FidoCommandId m_pending;
    std::optional<FidoPacketSequencer> m_sequencer;
};
