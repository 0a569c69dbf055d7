/*
 * Declares the reset controller exposed to QML: its flow states, the connector, state and error
 * properties, and the flags, timers and operation id that decide when a reset has happened and
 * when its cleanup is done.
 */
#pragma once

#include "advertisement.h"
#include "asynccommanddispatcher.h"
#include "controller.h"
#include "enablescreensaverdisabler.h"
#include "error.h"
#include "protocol/responsehandlers.h"

#include <QObject>
#include <QProperty>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <memory>

// Lets moc see RingConnector's full type for the connector property while the header only
// forward-declares it.
Q_MOC_INCLUDE("ringconnector.h")

class ProtectedOperationsController;
class ResetConnector;
class RingConnector;

// Runs the factory reset of one paired or nearby ring: finds it, connects
// through its own connector, sends the reset, decides when the reset has
// happened, removes the operating system's pairing and the device's registry
// entry, and logs the user out when no device is left.
class ResetController : public Controller,
                        public dravik::protocol::ResetResponseHandler::CallbackExecutor,
                        public std::enable_shared_from_this<ResetController>,
                        public EnableScreenSaverDisabler<ResetController>
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("")
    Q_PROPERTY(RingConnector *connector READ connector NOTIFY connectorChanged)
    Q_PROPERTY(FlowState flowState READ flowState WRITE setFlowState BINDABLE bindableFlowState NOTIFY flowStateChanged)
    Q_PROPERTY(Error resetError READ resetError NOTIFY resetErrorChanged)

public:
    // The order matters: inFlow treats SearchingForRing to Resetting as running. Inserting a state
    // inside or outside that range changes which states block a new flow.
    enum FlowState {
        Idle = 0,
        SearchingForRing = 1,
        DeviceSelection = 2,
        Connecting = 3,
        TapToAuthenticate = 4,
        Resetting = 5,
        ResetDone = 6,
        ResetFailed = 7,
        NoRingFound = 8,
    };
    Q_ENUM(FlowState)

    ResetController(Status &status, vaxon::Ring &ring, App &app, Brain &brain);
    ~ResetController() override;

    // Second stage: needs the shared pointer that owns this object.
    void construct();

    RingConnector *connector() const;
    FlowState flowState() const { return m_flowState.value(); }
    void setFlowState(FlowState state);
    QBindable<FlowState> bindableFlowState() { return &m_flowState; }
    Error resetError() const { return m_resetError; }

    // Called by the RESET response handler registered on every connector this object binds.
    void executeAckCallback() override;
    void executeErrorCallback(const std::string &text) override;

public slots:
    void beginResetFlow();
    void beginResetFlowForDevice(int deviceIndex);
    void beginResetFlowForDeviceBySerial(const QString &serialNumber);
    void endResetFlow();
    void connectToSelectedRing(const QString &nameId);

signals:
    void resetCompleted();
    void flowStateChanged();
    void connectorChanged();
    void resetErrorChanged();

private slots:
    void deviceConnected(Advertisement advertisement);
    void notifyError(Error error);
    void deviceDisconnected();
    void connectorStateChanges();
    void noUnpairedRingsFound();
    void noPairedRingFound();
    void resetAckGraceTimeout();
    void bluetoothUnpairGraceTimeout();

private:
    void rebindConnectorForDevice(vaxon::Ring &ring, bool announce = true);
    void finalizeResetSuccess();
    void unpairFinished(quint64 opId);
    void unpair();
    void completePendingCleanup();
    void goToNoRingFound();
    void setResetError(const Error &error);
    bool inFlow() const;
    bool waitingForResetCompletion() const;
    void linkDroppedAfterRequest();
    vaxon::Ring *resolveTarget();
    vaxon::Ring *unpairingRing();
    void logoutUser();
    void forgetTarget();

    // Starts at Idle; writes notify flowStateChanged through the bindable property.
    Q_OBJECT_BINDABLE_PROPERTY_WITH_ARGS(ResetController, FlowState, m_flowState, Idle,
                                         &ResetController::flowStateChanged)
    Error m_resetError;
    AsyncCommandDispatcher m_dispatcher;
    QTimer m_pairedDeviceLookupTimer;
    QTimer m_resetAckGraceTimer;
    QTimer m_bluetoothUnpairGraceTimer;
    Advertisement m_connectedAdvertisement;
    // -1 means no target index. With an empty serial as well, unpair removes the active device.
    int m_targetIndex = -1;
    QString m_targetSerial;
    // Set only after the request was sent without error; waitingForResetCompletion needs it.
    bool m_resetCommandIssued = false;
    // Guards finalizeResetSuccess against running twice within one flow.
    bool m_resetFinalized = false;
    // False only between a success and its registry cleanup; true means nothing is pending.
    bool m_unpairFinalized = true;
    // The link went down after the reset request went out: the ring rebooted.
    bool m_linkDroppedAfterRequest = false;
    // Raised on every flow start, end and success, so only the latest pairing-removal answer is
    // acted on.
    quint64 m_unpairOpId = 0;
    // Holds a ResetConnector access value, cast back when connecting and compared in
    // connectorStateChanges.
    int m_accessMode = 1;
    std::unique_ptr<ProtectedOperationsController> m_protectedOperations;
    // Replaced on every rebind; finalizeResetSuccess keeps its own copy while the flow may leave
    // within the ResetDone announcement.
    std::shared_ptr<ResetConnector> m_connector;
};
