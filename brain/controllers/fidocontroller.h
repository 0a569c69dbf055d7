#pragma once

// The FIDO proxy: takes one request at a time from a request source, hands it
// to the transport of the tray's proxy mode, and brings the authenticator's
// answer back to the source. Failures reach the source as a user text and,
// most of them, a desktop notification.

#include "controller.h"
#include "controllers/apdu.h"
#include "controllers/fidocommandid.h"
#include "controllers/fidocontrollersource.h"
#include "controllers/fidotransport.h"
#include "controllers/systemtraycontroller.h"

#include <QPointer>

#include <memory>
#include <variant>

namespace SysNotify {
class NotificationObject;
}

class FidoController : public Controller, public std::enable_shared_from_this<FidoController>
{
    Q_OBJECT

public:
    enum RequestState {
        Idle = 0,
        Connecting = 1,
        Submitted = 2,
    };
    Q_ENUM(RequestState)

    FidoController(Status &status, vaxon::Ring &ring, App &app, Brain &brain);
    ~FidoController() override;

    // Whether this platform has an NFC reader back end (none on the desktop
    // platforms built here) and virtual HID authenticators.
    static bool nfcSupported() { return false; }
    static bool hidSupported();

    // The sources and transports of the modes. The controller creates the
    // ring transport itself; the others are handed in by their subsystems
    // (and by tests) and connected here. A later call replaces the earlier
    // part of the same kind.
    void setBrowserSource(FidoControllerSource *source);
    void setHidSource(std::shared_ptr<FidoControllerSource> source);
    void setRingTransport(std::shared_ptr<FidoTransport> transport);
    void setFidoOverBleTransport(std::shared_ptr<FidoTransport> transport);
    void setNfcTransport(FidoTransport *transport);

    FidoTransport *ringTransport() const { return m_ringTransport.get(); }

    SystemTrayController::ProxyMode proxyMode() const { return m_proxyMode; }
    RequestState requestState() const { return m_requestState; }
    FidoCommandId activeRequest() const { return m_activeRequest; }
    FidoCommandId openSession() const { return m_openSession; }
    bool modeChangePending() const { return m_modeChangePending; }
    SysNotify::NotificationObject *failureNotification() const { return m_notification.get(); }

public slots:
    void proxyModeChanged();

    void source_commandReceived(FidoControllerSource::CborType type, const QByteArray &cbor, const FidoCommandId &id);
    // An APDU request enters with the type RawCBor.
    void source_commandReceived(const APDU &apdu, const FidoCommandId &id);
    void source_requestAborted(const FidoCommandId &id);
    void source_sessionFinished(const FidoCommandId &id);

    void target_transportConnected(const FidoCommandId &id);
    void target_transportError(const FidoCommandId &id, const QString &text);
    void target_cborResponseReceived(const FidoCommandId &id, const QByteArray &bytes);
    void target_apduResponseReceived(const FidoCommandId &id, const QByteArray &bytes);

private:
    using Payload = std::variant<std::monostate, APDU, QByteArray>;

    void connectSourceSignals(FidoControllerSource *source);
    void connectTransportSignals(FidoTransport *transport);
    void acceptRequest(FidoControllerSource *source, FidoControllerSource::CborType type, Payload payload,
                       const FidoCommandId &id);
    FidoTransport *transportOf(SystemTrayController::ProxyMode mode) const;
    FidoControllerSource *sourceOf(SystemTrayController::ProxyMode mode) const;
    void showFailure(const QString &text);
    void applyPendingModeChange();
    void deliverAnswer(const FidoCommandId &id, const QByteArray &bytes, bool apdu);
    SystemTrayController::ProxyMode trayMode() const;

    QPointer<SystemTrayController> m_tray;
    SystemTrayController::ProxyMode m_proxyMode = SystemTrayController::None;
    RequestState m_requestState = Idle;
    FidoCommandId m_activeRequest;
    FidoCommandId m_openSession;
    std::shared_ptr<FidoTransport> m_ringTransport;
    std::shared_ptr<FidoTransport> m_fidoOverBleTransport;
    QPointer<FidoTransport> m_nfcTransport;
    QPointer<FidoControllerSource> m_browserSource;
    std::shared_ptr<FidoControllerSource> m_hidSource;
    QPointer<FidoControllerSource> m_activeSource;
    QPointer<FidoTransport> m_activeTransport;
    Payload m_waitingPayload;
    FidoControllerSource::CborType m_waitingCborType = FidoControllerSource::RawCBor;
    bool m_modeChangePending = false;
    std::unique_ptr<SysNotify::NotificationObject> m_notification;
};
