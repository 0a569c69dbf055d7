#pragma once

// The FIDO request source that the browser extension feeds: "register" and
// "authenticate" from any proxy connection become CTAP requests for the
// proxy controller, and its answer goes back to the connection that asked.
// At most one browser request is open for the whole app; one that is still
// open after a minute may be taken over by a new one.

#include "controllers/fidocontrollersource.h"

#include <QJsonObject>
#include <QPointer>

#include <functional>
#include <optional>

#include "browser/browsermessagedispatcher.h"

class BrowserFidoSource : public FidoControllerSource
{
    Q_OBJECT
public:
    // Milliseconds on a monotonic clock; tests hand in their own.
    using Clock = std::function<qint64()>;

    static constexpr qint64 RequestExpiryMs = 60000;
    static constexpr qsizetype MaxRequestSize = 65535;
    // The CTAP command byte that opens each action's request.
    static constexpr quint8 MakeCredentialCommand = 0x01;
    static constexpr quint8 GetAssertionCommand = 0x02;

    explicit BrowserFidoSource(QObject *parent = nullptr, Clock clock = {});

    FidoCommandId currentRequest() const { return m_currentRequest; }
    BrowserMessageDispatcher *requester() const { return m_requester; }

    void serviceObjectConnected(BrowserMessageDispatcher *dispatcher);
    void serviceObjectDisconnected(BrowserMessageDispatcher *dispatcher);
    void tryRequest(const QString &action, BrowserMessageDispatcher *requester, const QJsonObject &message);

public slots:
    void replyToRequest(QByteArray responseCbor, FidoCommandId requestID) override;
    void requestFailed(QString errorMessage, FidoCommandId requestID) override;
    void writeApduReply(QByteArray reply, FidoCommandId requestID) override;
    void start() override;
    void stop() override;

private:
    Clock m_clock;
    FidoCommandId m_currentRequest;
    QPointer<BrowserMessageDispatcher> m_requester;
    std::optional<qint64> m_requestStarted; // the request timer; empty when invalid
};
