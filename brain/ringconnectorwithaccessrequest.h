#pragma once

#include "ringconnector.h"

// The base of every concrete connector: between the link coming up and the
// ring taking commands it refuses rings whose protocol is too old, stamps the
// pairing time, waits a short moment and then declares the connection
// authorized. The access-request exchange that the states are named after is
// not sent; its answers count as out of sequence.
class RingConnectorWithAccessRequest : public RingConnector,
                                       public dravik::protocol::PackageQueryResponseHandler::CallbackExecutor
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("")

public:
    enum AuthState {
        Nothing = 0,
        InitialWait = 1,
        RequestPubKey = 2,
        SetTempKey = 3,
        Authorized = 4,
    };
    Q_ENUM(AuthState)

    // The oldest ring protocol this application speaks.
    static constexpr const char *MinimumApiVersion = "2.0.0";
    // Wait between the link coming up and the connection being authorized.
    static constexpr int InitialWaitMs = 250;

    using RingConnector::RingConnector;

    void baseConstruct() override;
    AuthState authState() const { return m_authState; }

    // dravik::protocol::PackageQueryResponseHandler::CallbackExecutor
    void executeQueryPackageCallback(const dravik::protocol::PackageInfo &info) override;
    void executeListPackagesCallback(const std::vector<commonDataTypes_PackageId> &packages) override;
    void executeAccessRequestCallback(const dravik::protocol::AccessStatus &status) override;

protected:
    void setAuthorizationFinishedAndNotify() override;
    void onRingConnected(const Advertisement &advertisement) override;
    void onDisconnectCleanup() override;
    void onDisconnectForReconnectCleanup() override;

private slots:
    void firstPacketTimerTimedOut();

private:
    AuthState m_authState = Nothing;
    QTimer *m_initialRequestTimer = nullptr;
};
