/*
 * Runs one power-off flow for a ring through the FlowState values. requestPowerOff starts a
 * connection, going through device selection first when the app is unpaired. deviceConnected
 * schedules the system request after a delay, and the response handler's ACK or NACK callback ends
 * the flow in Success or Failed. Connector errors and disconnects all go to errorOccured, which
 * fails only a flow still in progress. The dispatcher holds the delayed request and is cancelled
 * on cancel, on failure and in the destructor, so a queued request does not outlive its flow.
 */
#include "controllers/poweroffcontroller.h"

#include "app.h"
#include "brain.h"
#include "connectors/taskconnectors.h"
#include "logging.h"
#include "protocol/requests.h"
#include "protocol_proxy/protocol_proxy.h"

#include <QCoreApplication>
#include <QPointer>

#include <stdexcept>

namespace {

// Wait, after the connection comes up, before the power-off request is sent.
constexpr int kPowerOffRequestDelayMs = 1000;
constexpr int kPowerOffRequestTimeoutSeconds = 60;

// Throws std::logic_error when no App instance exists, so the parentless constructor fails instead
// of binding a reference to nothing.
App &theApp()
{
    if (!App::instance())
        throw std::logic_error("PowerOffController needs the application object");
    return *App::instance();
}

vaxon::Ring &primaryRing()
{
    if (!Brain::instance())
        throw std::logic_error("PowerOffController needs the primary ring");
    return Brain::instance()->ring();
}

QString trPowerOff(const char *text)
{
    return QCoreApplication::translate("PowerOffController", text);
}

} // namespace

// Delegates to the full constructor; both lookup helpers run first and either may throw.
PowerOffController::PowerOffController(QObject *parent)
    : PowerOffController(theApp(), primaryRing(), parent)
{
}

PowerOffController::PowerOffController(App &app, vaxon::Ring &ring, QObject *parent)
    : QObject(parent)
    , m_app(app)
    , m_connector(std::make_shared<PowerOffConnector>(app, ring))
    , m_systemHandler(std::make_shared<ProtocolProxy::SystemResponseHandler>())
{
    m_connector->baseConstruct();
    m_connector->registerProtocolProxyHandler(m_systemHandler);
    connect(m_connector.get(), &RingConnector::deviceConnected, this, &PowerOffController::deviceConnected);
    connect(m_connector.get(), &RingConnector::deviceDisconnected, this, &PowerOffController::deviceDisconnected);
    connect(m_connector.get(), &RingConnector::errorOccured, this, &PowerOffController::errorOccured);

    // The callbacks capture a QPointer rather than this, so a response that arrives after the
    // controller is gone does nothing.
    QPointer<PowerOffController> self(this);
    m_systemHandler->ackCallback = [self] {
        if (!self)
            return;
        SPDLOG_INFO("Power off ACK");
        self->m_connector->disconnectFromDevice();
        self->setFlowState(Success);
    };
    m_systemHandler->nackCallback = [self] {
        if (!self)
            return;
        SPDLOG_INFO("Power off denied");
        self->m_connector->disconnectFromDevice();
        self->setLastError(Error(VaxonError::ActionRefused, trPowerOff("Ring refused to power off"), QString()));
        self->setFlowState(Failed);
    };
}

PowerOffController::~PowerOffController()
{
    // Cancels the delayed request and cuts this object's connections to the connector, and clears
    // the callbacks, before the device is disconnected. That way the disconnect cannot reach
    // errorOccured or a callback on an object being destroyed.
    m_dispatcher.cancelAll();
    m_connector->disconnect(this);
    m_systemHandler->ackCallback = nullptr;
    m_systemHandler->nackCallback = nullptr;
    m_connector->disconnectFromDevice();
}

RingConnector *PowerOffController::connector() const
{
    return m_connector.get();
}

void PowerOffController::setFlowState(FlowState state)
{
    m_flowState = state; // drops any binding
}

void PowerOffController::setLastError(const Error &error)
{
    m_lastError = error;
    emit lastErrorChanged();
}

void PowerOffController::requestPowerOff()
{
    // Only an idle or failed flow may start; a call while selecting, connecting, powering off or
    // after Success is ignored.
    if (flowState() != Nothing && flowState() != Failed)
        return;
    setLastError(Error());
    // A paired app connects straight away; an unpaired one waits for the user's choice, which
    // arrives through unpairedDeviceChosen.
    setFlowState(m_app.isPaired() ? Connecting : DeviceSelect);
    m_connector->requestSys();
}

void PowerOffController::unpairedDeviceChosen(const QString &deviceId)
{
    setFlowState(Connecting);
    m_connector->discoveryDialogItemChosen(deviceId);
}

void PowerOffController::cancel()
{
    if (flowState() == Nothing)
        return;
    // A request queued for the cancelled flow must not reach a ring that a
    // new flow connects to.
    m_dispatcher.cancelAll();
    m_connector->disconnectFromDevice();
    setFlowState(Nothing);
}

void PowerOffController::deviceConnected(Advertisement)
{
    // Only the connection this flow asked for (and waits for) may power a
    // device off; a link that comes up in any other state (a stray
    // reconnection, one after a cancel or a failure) is not ours to act on.
    if (flowState() != Connecting) {
        SPDLOG_WARN("Connection outside a power-off flow ignored (state={})", int(flowState()));
        return;
    }
    // Set before the delay, so a cancel or an error in the next second changes the state and the
    // queued lambda returns without sending.
    setFlowState(PoweringOff);
    QPointer<PowerOffController> self(this);
    m_dispatcher.call(
        [self] {
            if (!self || self->flowState() != PoweringOff)
                return;
            SPDLOG_INFO("Issue power off");
            // Procedure id 0 with a 60 s timeout. An error returned here fails the flow through
            // errorOccured; the ring's answer arrives later through the ACK or NACK callback.
            if (const auto error = self->m_connector->sendUnifiedProtocolRequest(
                    0, dravik::protocol::system::buildSystemRequest(), kPowerOffRequestTimeoutSeconds))
                self->errorOccured(*error);
        },
        kPowerOffRequestDelayMs);
}

void PowerOffController::deviceDisconnected()
{
    // Every disconnect is treated as an error; errorOccured ignores it once the flow is Nothing,
    // Failed or Success.
    errorOccured(Error(VaxonError::BluetoothConnectionError, trPowerOff("Device disconnected"), QString()));
}

void PowerOffController::errorOccured(Error error)
{
    const FlowState state = flowState();
    // Idle and finished flows keep their state and error, so a late error cannot turn Success into
    // Failed.
    if (state == Nothing || state == Failed || state == Success)
        return;
    // Drops a power-off request still waiting in the dispatcher.
    m_dispatcher.cancelAll();
    setLastError(error);
    setFlowState(Failed);
}
