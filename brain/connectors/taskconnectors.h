#pragma once

#include "ringconnectorwithaccessrequest.h"

// The connectors of single tasks. Each only knows how to find the right ring
// (a filter for the paired ring, or the discovery dialog's verdicts) and what
// to tell the user while searching; the owning controller sends the requests
// once the ring is connected.

// Finds the ring to reset: the paired ring on its charger, or a ring the user
// picks that sits on its charger.
class ResetConnector : public RingConnectorWithAccessRequest
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("")

public:
    enum ResetAccess {
        PairedRing = 0,
        AnyRing = 1,
        PairedRingAgain = 2,
    };
    Q_ENUM(ResetAccess)

    ResetConnector(App &app, vaxon::Ring &ring);
    explicit ResetConnector(std::shared_ptr<ConnectorRing> ring);

    void connectForFactoryReset(ResetAccess access);
    ResetAccess access() const { return m_access; }

    static QString hintFor(const Advertisement &advertisement);
    static QString extraHintFor(Advertisement::Type type);
    static RingDiscoveryModel::ConnectabilityReason connectability(const Advertisement &advertisement);
    static bool acceptsForReset(const Advertisement &advertisement, const vaxon::Address &bondAddress);

private:
    ResetAccess m_access = PairedRing;
};

// Finds the ring to put into shipping mode: one off its charger.
class PowerOffConnector : public RingConnectorWithAccessRequest
{
    Q_OBJECT

public:
    PowerOffConnector(App &app, vaxon::Ring &ring);
    explicit PowerOffConnector(std::shared_ptr<ConnectorRing> ring);

    void requestSys();

    static QString hintFor(Advertisement::Type type);
    static bool acceptsPaired(const Advertisement &advertisement);
    static RingDiscoveryModel::ConnectabilityReason connectability(const Advertisement &advertisement);
};

// Finds the ring whose logs are downloaded: the paired ring on its charger.
class LoggingConnector : public RingConnectorWithAccessRequest
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("")

public:
    LoggingConnector(App &app, vaxon::Ring &ring)
        : RingConnectorWithAccessRequest(ring, app)
    {
    }
    using RingConnectorWithAccessRequest::RingConnectorWithAccessRequest;

    void requestLoggingWithDialog();

    static RingDiscoveryModel::ConnectabilityReason connectability(const Advertisement &advertisement);
};

// Finds a ring at a known address to ask for its state.
class StateQueryConnector : public RingConnectorWithAccessRequest
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("")

public:
    StateQueryConnector(App &app, vaxon::Ring &ring);
    explicit StateQueryConnector(std::shared_ptr<ConnectorRing> ring);

    void requestStateQuery(const vaxon::Address &address);

    // The types a state query takes from the ring at its address, for a paired
    // and for an unpaired application.
    static bool acceptsType(bool appPaired, Advertisement::Type type);
};

// Finds the paired ring for FIDO traffic: one that has authenticated its
// wearer.
class FidoConnector : public RingConnectorWithAccessRequest
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("")

public:
    FidoConnector(App &app, vaxon::Ring &ring)
        : RingConnectorWithAccessRequest(ring, app)
    {
    }
    using RingConnectorWithAccessRequest::RingConnectorWithAccessRequest;

    void connectToRing();
};
