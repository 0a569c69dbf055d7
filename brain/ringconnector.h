#pragma once

#include "advertisement.h"
#include "bluetooth/vaxonserviceclass.h"
#include "command.h"
#include "connectorring.h"
#include "controllers/ringdiscoverymodel.h"
#include "device/device.h"
#include "error.h"
#include "logging.h"
#include "propertymonitor.h"
#include "protocol/responsehandlers.h"
#include "response.h"
#include "tracecontext.h"

#include <QMap>
#include <QObject>
#include <QProperty>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace ProtocolProxy {
class RtcSyncResponseHandler;
class SystemResponseHandler;
} // namespace ProtocolProxy

namespace vaxon::connectordetail {
// The protocol handler that a proxy executor is registered for.
template<typename Proxy>
struct HandlerOfProxy;
template<>
struct HandlerOfProxy<ProtocolProxy::RtcSyncResponseHandler>
{
    using type = dravik::protocol::RtcSyncResponseHandler;
};
template<>
struct HandlerOfProxy<ProtocolProxy::SystemResponseHandler>
{
    using type = dravik::protocol::SystemResponseHandler;
};
} // namespace vaxon::connectordetail

// One Bluetooth LE connection flow against one ring: powers the ring's radio
// side up, scans, passes each advertisement through the flow's filter (or
// lists it for the user to pick), connects, reports progress through its
// state, properties and signals, and tears everything down on request, on link
// loss or on error. While connected it sends the controllers' requests and
// routes each answer to the handler registered for its package.
//
// Owned through std::shared_ptr by its controller. GUI thread only.
class RingConnector : public QObject,
                      public vaxon::DeviceObserver,
                      public std::enable_shared_from_this<RingConnector>,
                      public PropertyMonitor
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("")
    Q_PROPERTY(ConnectorState connectorState READ connectorState NOTIFY connectorStateChanges)
    Q_PROPERTY(QString ringName READ ringName NOTIFY ringNameChanged)
    Q_PROPERTY(RingDiscoveryModel *discoveryModel READ discoveryModel CONSTANT)
    Q_PROPERTY(bool discoveryDialogNeeded READ discoveryDialogNeeded WRITE setDiscoveryDialogNeeded NOTIFY
                   discoveryDialogNeededChanged)
    Q_PROPERTY(int ringXj READ ringXj BINDABLE bindableRingXj)
    Q_PROPERTY(vaxon::VaxonServiceClass serviceClass READ serviceClass WRITE setServiceClass BINDABLE
                   bindableServiceClass)
    Q_PROPERTY(int mtu READ mtu BINDABLE bindableMtu)
    Q_PROPERTY(QString connectorHint READ connectorHint WRITE setConnectorHint BINDABLE bindableConnectorHint)
    Q_PROPERTY(int anyDeviceDiscoveryTimeout READ anyDeviceDiscoveryTimeout WRITE setAnyDeviceDiscoveryTimeout NOTIFY
                   anyDeviceDiscoveryTimeoutChanged)
    Q_PROPERTY(int ringConnectTimeout READ ringConnectTimeout WRITE setRingConnectTimeout NOTIFY
                   ringConnectTimeoutChanged)
    Q_PROPERTY(QString extraHint READ extraHint BINDABLE bindableExtraHint)
    Q_PROPERTY(Advertisement lastAdvertisement READ lastAdvertisement BINDABLE bindableLastAdvertisement)

public:
    enum ConnectorState : qint32 {
        Disconnected = 0,
        WaitingForPreviousDisconnecting = 1,
        WaitingForPreviousDisconnected = 2,
        WaitingForPreviousConnected = 3,
        WaitingForDeferredConnect = 4,
        WaitingForDeferredDisconnect = 5,
        PoweringUp = 6,
        Discovering = 7,
        Connecting = 8,
        Connected = 9,
        Authorized = 10,
        DisconnectedForReconnect = 11,
        TerminatingConnection = 12,
    };
    Q_ENUM(ConnectorState)

    using Filter = std::function<bool(const Advertisement &)>;
    using HintProvider = std::function<QString(const Advertisement &)>;
    using HandlerFactory = std::function<std::unique_ptr<dravik::protocol::ResponseHandler>()>;

    // Power-cycle pacing of the ConnectAfterDisconnectTimer.
    static constexpr int DeferredStepMs = 500;
    // Interval handed to the device when an earlier link must go first.
    static constexpr int PreviousLinkReconnectInterval = 300;
    // Shortest time-out of a request sent through the connector (seconds).
    static constexpr int MinimumRequestTimeout = 45;

    // A connector of this ring model, in the running application.
    RingConnector(vaxon::Ring &ring, App &app);
    // A connector over any ring side (the seam the flow reads through).
    explicit RingConnector(std::shared_ptr<ConnectorRing> ring);
    ~RingConnector() override;

    // Connects to the paired ring: the first advertisement `filter` accepts.
    void connectToDevice(Filter filter);
    // Connects again to the device at `address` that the user picked in an
    // earlier search of this flow (a retry): it counts as the user's pick,
    // as in the discovery list; `filter` should take that address only.
    void connectToChosenDevice(const vaxon::Address &address, Filter filter);
    // Connects to a ring the user picks from the discovery list; the
    // verdict tells which rows can be picked.
    void connectToUnpairedDevice(RingDiscoveryModel::ConnectabilityFilter connectability);
    // Ends the flow without announcing an error or a disconnection.
    Q_INVOKABLE void disconnectFromDevice();

    // Sends one request while Connected or Authorized. In any other state
    // nothing is sent and the returned error tells the caller why.
    std::optional<Error> sendUnifiedProtocolRequest(int procId, const unifiedProtocol_Request &request,
                                                    int timeoutSeconds);
    // The command a request becomes: controller Unknown, the caller's
    // procedure id, a time-out of at least MinimumRequestTimeout seconds.
    static Command makeCommand(int procId, const unifiedProtocol_Request &request, int timeoutSeconds);

    // Answers of `packageId` go to a new Handler per answer, calling back
    // into `executor` while it lives. A later registration for the same
    // package replaces this one.
    template<typename Handler, typename Executor>
    void registerResponseHandler(commonDataTypes_PackageId packageId, std::shared_ptr<Executor> executor)
    {
        using Interface = typename Handler::CallbackExecutor;
        static_assert(std::is_base_of_v<Interface, Executor>, "the executor must offer the handler's callbacks");
        m_responseHandlers.insert(int(packageId), makeFactory<Handler, Interface>(std::weak_ptr<Executor>(executor)));
    }

    // A proxy executor of the protocol package it names.
    template<typename Proxy>
    void registerProtocolProxyHandler(std::shared_ptr<Proxy> proxy)
    {
        using Handler = typename vaxon::connectordetail::HandlerOfProxy<Proxy>::type;
        registerResponseHandler<Handler>(commonDataTypes_PackageId(proxy->packageId()), proxy);
    }

    bool hasResponseHandler(int packageId) const { return m_responseHandlers.contains(packageId); }
    // Whether this connector talks to that ring's device.
    bool servesDevice(const vaxon::Device *device) const { return device && m_ring->device() == device; }

    void setHintProvider(HintProvider provider) { m_hintProvider = std::move(provider); }
    void setPersistBondAddressOnConnect(bool persist);
    bool isDisconnected() const { return m_connectorState.value() == Disconnected; }

    ConnectorState connectorState() const { return m_connectorState.value(); }
    QString ringName() const { return m_ringName; }
    RingDiscoveryModel *discoveryModel() const { return m_discoveryModel; }
    bool discoveryDialogNeeded() const { return m_discoveryDialogNeeded; }
    void setDiscoveryDialogNeeded(bool needed);
    int ringXj() const { return m_ringXj.value(); }
    QBindable<int> bindableRingXj() { return &m_ringXj; }
    vaxon::VaxonServiceClass serviceClass() const { return m_serviceClass.value(); }
    void setServiceClass(vaxon::VaxonServiceClass serviceClass) { m_serviceClass = serviceClass; }
    QBindable<vaxon::VaxonServiceClass> bindableServiceClass() { return &m_serviceClass; }
    int mtu() const { return m_mtu.value(); }
    QBindable<int> bindableMtu() { return &m_mtu; }
    QString connectorHint() const { return m_connectorHint.value(); }
    void setConnectorHint(const QString &hint) { m_connectorHint = hint; }
    QBindable<QString> bindableConnectorHint() { return &m_connectorHint; }
    int anyDeviceDiscoveryTimeout() const { return m_anyDeviceDiscoveryTimeout; }
    void setAnyDeviceDiscoveryTimeout(int seconds);
    int ringConnectTimeout() const { return m_ringConnectTimeout; }
    void setRingConnectTimeout(int seconds);
    QString extraHint() const { return m_extraHint.value(); }
    QBindable<QString> bindableExtraHint() { return &m_extraHint; }
    Advertisement lastAdvertisement() const { return m_lastAdvertisement.value(); }
    void setLastAdvertisement(const Advertisement &advertisement) { m_lastAdvertisement = advertisement; }
    QBindable<Advertisement> bindableLastAdvertisement() { return &m_lastAdvertisement; }

    // The advertisement that stands for "nothing seen yet": type None, no
    // address, no data.
    static Advertisement placeholderAdvertisement();

    // vaxon::DeviceObserver
    void device_powerStateChanged(vaxon::Device::PowerState state) override;
    void device_connectionChanged(const Connection &connection) override;
    void device_error(const Error &error) override;
    void device_advertise(const Advertisement &advertisement) override;
    void device_response(const Response &response) override;
    // Taken over by another flow, or removed: the flow ends with an error.
    void device_released(vaxon::Device::ReleaseReason reason) override;

    // Second-phase set-up of derived connectors, after the shared pointer owns
    // the connector.
    virtual void baseConstruct() {}

public slots:
    void discoveryDialogItemChosen(const QString &selectableName);

signals:
    void advertisementDiscoveredButSkip(Advertisement advertisement);
    void deviceConnected(Advertisement advertisement);
    void deviceDisconnected();
    void deviceDisconnectedForReconnect();
    void errorOccured(Error errorMessage);
    void responseReceived(Response response);
    void connectingToDevice(QString deviceName);
    void ringFoundButSkipping(Advertisement::Type advertisementType);
    void connectorStateChanges();
    void ringNameChanged();
    void ringOperationsBegin();
    void ringOperationsEnd();
    void discoveryDialogNeededChanged();
    void anyDeviceDiscoveryTimeoutChanged();
    void ringConnectTimeoutChanged();
    void willBeConnectingToAddress(vaxon::Address address);

protected:
    virtual void setAuthorizationFinishedAndNotify();
    virtual void onRingConnected(const Advertisement &advertisement);
    virtual void onDisconnectCleanup() {}
    virtual void onDisconnectForReconnectCleanup() {}

    // The error teardown: ends the flow and announces the error.
    void _notifyErrorAndDisconnect(const Error &error);

    ConnectorRing &ring() const { return *m_ring; }
    // The ring's device while the ring object exists.
    vaxon::Device *device() const { return m_ring->device(); }
    // Sets the hint for an advertisement (only with a hint provider installed).
    void setHintFor(const Advertisement &advertisement);
    // Clears the hint (only with a hint provider installed).
    void clearHint();

private:
    template<typename Handler, typename Interface, typename Executor>
    static HandlerFactory makeFactory(std::weak_ptr<Executor> weak)
    {
        return [weak]() -> std::unique_ptr<dravik::protocol::ResponseHandler> {
            std::shared_ptr<Executor> executor = weak.lock();
            if (!executor) {
                SPDLOG_CRITICAL("Callback executor was deleted");
                VAXON_THROW(std::runtime_error("Callback executor was deleted"));
            }
            return std::make_unique<Handler>(std::shared_ptr<Interface>(executor, executor.get()));
        };
    }

    void connectToDeviceImpl(Filter filter, bool withDialog,
                             std::optional<vaxon::Address> chosen = std::nullopt);
    // Whether the advertiser is a device the user picked for this flow.
    bool isUserPick(const Advertisement &advertisement) const;
    void changeConnectorState(ConnectorState state);
    void storeConnectorStateSilently(ConnectorState state);
    bool isConnectedOrAuthorized() const;
    void stopAllTimers();
    void dropFlowData();
    void powerOffLogged(const char *context);
    void clearObserverIfRingExists();
    bool acceptsAdvertisement(const Advertisement &advertisement);
    bool isForThisFlow(const Advertisement &advertisement) const;
    bool unpairedFilter(const Advertisement &advertisement);
    void applyForeignRingRuleAndBattery(const Advertisement &advertisement, bool &drop);
    void doConnectForAdvertise(const Advertisement &advertisement);
    void dispatchResponse(const Response &response);

    void _ring_connected();
    void _ring_disconnected();
    void _linkLostTeardown();
    void _deferredReconnect();
    void _reestablishFailure();

    QProperty<ConnectorState> m_connectorState{Disconnected};
    std::shared_ptr<ConnectorRing> m_ring;
    Filter m_filter;
    std::optional<vaxon::Address> m_expectedAddress;
    QMap<int, HandlerFactory> m_responseHandlers;
    std::optional<Advertisement> m_connectedAdvertisement;
    QTimer m_connectAfterDisconnectTimer;
    QTimer m_reestablishTimer;
    QString m_ringName;
    RingDiscoveryModel *m_discoveryModel = nullptr;
    bool m_discoveryDialogNeeded = false;
    std::optional<QString> m_deferredSelectableName;
    std::optional<vaxon::Address> m_chosenAddress;
    Q_OBJECT_BINDABLE_PROPERTY_WITH_ARGS(RingConnector, int, m_ringXj, 0)
    Q_OBJECT_BINDABLE_PROPERTY_WITH_ARGS(RingConnector, vaxon::VaxonServiceClass, m_serviceClass,
                                         vaxon::VaxonServiceClass::Vaxon)
    Q_OBJECT_BINDABLE_PROPERTY_WITH_ARGS(RingConnector, int, m_mtu, 0)
    Q_OBJECT_BINDABLE_PROPERTY(RingConnector, QString, m_connectorHint)
    Q_OBJECT_BINDABLE_PROPERTY(RingConnector, QString, m_extraHint)
    Q_OBJECT_BINDABLE_PROPERTY(RingConnector, Advertisement, m_lastAdvertisement)
    HintProvider m_hintProvider;
    QTimer m_nothingFoundTimer;
    QTimer m_establishTimer;
    int m_anyDeviceDiscoveryTimeout = 0;
    int m_ringConnectTimeout = 0;
    bool m_persistBondAddressOnConnect = true;
};
