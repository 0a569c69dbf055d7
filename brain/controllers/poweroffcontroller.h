#pragma once

#include "advertisement.h"
#include "asynccommanddispatcher.h"
#include "error.h"

#include <QObject>
#include <QProperty>
#include <QtQml/qqmlregistration.h>

#include <memory>

Q_MOC_INCLUDE("ringconnector.h")

class App;
class PowerOffConnector;
class RingConnector;
namespace vaxon {
class Ring;
}
namespace ProtocolProxy {
class SystemResponseHandler;
}

// Puts a ring into shipping mode: connects through its own connector, sends
// the power-off request and reports success, refusal or failure. The
// shipping-mode page owns one; it lives exactly as long as the page.
class PowerOffController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(FlowState flowState READ flowState BINDABLE bindableFlowState)
    Q_PROPERTY(RingConnector *connector READ connector CONSTANT)
    Q_PROPERTY(Error lastError READ lastError NOTIFY lastErrorChanged)

public:
    enum FlowState {
        Nothing = 0,
        DeviceSelect = 1,
        Connecting = 2,
        PoweringOff = 3,
        Failed = 4,
        Success = 5,
    };
    Q_ENUM(FlowState)

    // On the application's primary ring.
    explicit PowerOffController(QObject *parent = nullptr);
    PowerOffController(App &app, vaxon::Ring &ring, QObject *parent = nullptr);
    ~PowerOffController() override;

    FlowState flowState() const { return m_flowState.value(); }
    QBindable<FlowState> bindableFlowState() { return &m_flowState; }
    RingConnector *connector() const;
    Error lastError() const { return m_lastError; }

public slots:
    void requestPowerOff();
    void unpairedDeviceChosen(const QString &deviceId);
    void cancel();

signals:
    void lastErrorChanged();

private:
    void deviceConnected(Advertisement advertisement);
    void deviceDisconnected();
    void errorOccured(Error error);
    void setFlowState(FlowState state);
    void setLastError(const Error &error);

    App &m_app;
    std::shared_ptr<PowerOffConnector> m_connector;
    std::shared_ptr<ProtocolProxy::SystemResponseHandler> m_systemHandler;
    Q_OBJECT_BINDABLE_PROPERTY_WITH_ARGS(PowerOffController, FlowState, m_flowState, Nothing)
    Error m_lastError;
    AsyncCommandDispatcher m_dispatcher;
};
