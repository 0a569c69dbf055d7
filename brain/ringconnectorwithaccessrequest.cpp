/*
 * Validates a freshly connected ring and then authorizes it after a short fixed wait. Once the
 * link comes up, onRingConnected rejects rings whose API version orders below MinimumApiVersion,
 * stamps the pairing time and starts a single-shot timer. When that timer fires in InitialWait,
 * the state becomes Authorized and the base class is notified. Both disconnect handlers reset the
 * state to Nothing and stop the timer. baseConstruct must run first: it creates the timer and
 * registers this object for package-query answers, which are only logged, or end the connection
 * when they are list-package or access-status answers.
 */
#include "ringconnectorwithaccessrequest.h"

#include <QCoreApplication>
#include <QDateTime>

namespace {

// Translates the text in the "RingConnectorWithAccessRequest" context and leaves the Error's third
// string empty.
Error accessError(VaxonError code, const char *text)
{
    return Error(code, QCoreApplication::translate("RingConnectorWithAccessRequest", text), QString());
}

} // namespace

void RingConnectorWithAccessRequest::baseConstruct()
{
    // The timer is parented to the connector, so Qt deletes it together with the connector; the
    // null checks elsewhere cover calls made before baseConstruct.
    m_initialRequestTimer = new QTimer(this);
    // Single-shot gives one timeout per connection; only onRingConnected starts it again.
    m_initialRequestTimer->setSingleShot(true);
    m_initialRequestTimer->setObjectName(QStringLiteral("InitialRequestTimer"));
    connect(m_initialRequestTimer, &QTimer::timeout, this, &RingConnectorWithAccessRequest::firstPacketTimerTimedOut);
    // shared_from_this throws std::bad_weak_ptr unless a shared pointer owns us.
    registerResponseHandler<dravik::protocol::PackageQueryResponseHandler>(
        commonDataTypes_PackageId_PACKAGE_QUERY,
        std::static_pointer_cast<RingConnectorWithAccessRequest>(shared_from_this()));
}

void RingConnectorWithAccessRequest::setAuthorizationFinishedAndNotify()
{
    RingConnector::setAuthorizationFinishedAndNotify();
}

void RingConnectorWithAccessRequest::onRingConnected(const Advertisement &advertisement)
{
    SPDLOG_INFO("{}: Ring connected to {}", vaxon::qptr(this), vaxon::advertisementLogText(advertisement));
    SPDLOG_INFO("Connected to ring!");
    SPDLOG_INFO("\tSerial: {}", ring().serialNumber());
    SPDLOG_INFO("\tFW version: {}", ring().firmwareRevision());
    const vaxon::SemanticVersion apiVersion = ring().apiVersion();
    SPDLOG_INFO("Ring API version = {}", apiVersion);
    // Ordering uses only the three numbers: "1.9.9" is rejected, "2.0.0-beta" is not less than
    // "2.0.0" and passes, and text that does not parse becomes 0.0.0 and is rejected.
    if (apiVersion < vaxon::SemanticVersion(QByteArray(MinimumApiVersion))) {
        SPDLOG_CRITICAL("{}: Legacy ring firmare detected. Aborting", vaxon::qptr(this));
        // Returning here means the timer never starts and authorization never happens on this
        // connection.
        _notifyErrorAndDisconnect(accessError(VaxonError::ProtocolError, "Legacy rings not supported anymore"));
        return;
    }
    // The pairing time is stored as decimal milliseconds since the epoch.
    ring().setPairingTs(QString::number(QDateTime::currentMSecsSinceEpoch()));
    SPDLOG_INFO("{}: Preparing for AccessRequest", vaxon::qptr(this));
    // The state is set before the timer starts, so the timeout finds InitialWait.
    m_authState = InitialWait;
    if (m_initialRequestTimer)
        m_initialRequestTimer->start(InitialWaitMs);
}

void RingConnectorWithAccessRequest::firstPacketTimerTimedOut()
{
    SPDLOG_INFO("{}: Timed out in state {}", vaxon::qptr(this), m_authState);
    // After a disconnect, cleanup has moved the state to Nothing, so a timeout that still arrives
    // is only logged.
    if (m_authState != InitialWait) {
        SPDLOG_ERROR("{}: Called in bad state {}", vaxon::qptr(this), m_authState);
        return;
    }
    // The ring getters may throw: an Error is passed on unchanged, while any other std::exception
    // becomes a GeneralError carrying its what() text.
    try {
        SPDLOG_INFO(" Current Firmware version: {}", ring().firmwareRevision());
        SPDLOG_INFO(" Current API version: {}", ring().apiVersion());
        // Set before notifying, so authState() already returns Authorized during the notification.
        m_authState = Authorized;
        SPDLOG_INFO("{}: Access authorized as we don't use encryption", vaxon::qptr(this));
        setAuthorizationFinishedAndNotify();
    } catch (const Error &error) {
        SPDLOG_ERROR("{}: Got exception {}", vaxon::qptr(this), error);
        _notifyErrorAndDisconnect(error);
    } catch (const std::exception &exception) {
        SPDLOG_ERROR("{}: Got exception {}", vaxon::qptr(this), exception.what());
        _notifyErrorAndDisconnect(Error(
            VaxonError::GeneralError,
            QCoreApplication::translate("RingConnectorWithAccessRequest", "Received exception: %1")
                .arg(QString::fromUtf8(exception.what())),
            QString()));
    }
}

void RingConnectorWithAccessRequest::onDisconnectCleanup()
{
    SPDLOG_INFO("{}: On disconnect cleanup", vaxon::qptr(this));
    // Stopping the timer keeps a pending wait from authorizing a connection that has gone.
    m_authState = Nothing;
    if (m_initialRequestTimer)
        m_initialRequestTimer->stop();
}

void RingConnectorWithAccessRequest::onDisconnectForReconnectCleanup()
{
    SPDLOG_INFO("{}: On disconnect for reconnect cleanup", vaxon::qptr(this));
    // Same reset as a plain disconnect, so a reconnect goes through the whole wait again.
    m_authState = Nothing;
    if (m_initialRequestTimer)
        m_initialRequestTimer->stop();
}

void RingConnectorWithAccessRequest::executeQueryPackageCallback(const dravik::protocol::PackageInfo &)
{
    // No state changes here; the answer is accepted in any state.
    SPDLOG_INFO("Received query package response; Expected as a keep alive response");
}

void RingConnectorWithAccessRequest::executeListPackagesCallback(const std::vector<commonDataTypes_PackageId> &)
{
    SPDLOG_ERROR("{}: Not possible", vaxon::qptr(this));
    // A list-packages answer ends the connection whatever the current state.
    _notifyErrorAndDisconnect(
        accessError(VaxonError::GeneralError, "Unexpected response from ring: executeListPackagesCallback"));
}

void RingConnectorWithAccessRequest::executeAccessRequestCallback(const dravik::protocol::AccessStatus &)
{
    SPDLOG_ERROR("{}: Access request out of sequence", vaxon::qptr(this));
    // An access-status answer ends the connection in every state, Authorized included.
    _notifyErrorAndDisconnect(accessError(VaxonError::GeneralError, "Access request received out ouf sequence"));
}
