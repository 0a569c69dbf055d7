#pragma once

#include "address.h"
#include "error.h"
#include "semanticversion.h"

#include <QBindable>
#include <QList>
#include <QPointer>
#include <QProperty>

#include <memory>
#include <optional>

class Advertisement;
class App;
namespace vaxon {
class Device;
class Ring;
}

// What a ring connector uses of its ring model and of the application besides
// the ring's device. The running program gives a connector the ring model and
// the application object behind this interface; the flow reads it on the GUI
// thread only.
class ConnectorRing
{
public:
    // One paired ring of the device registry.
    struct PairedRing
    {
        QPointer<QObject> ring;
        int deviceIndex = 0;
        vaxon::Address bondAddress;
    };

    virtual ~ConnectorRing();

    // The ring side of a connector made for `ring`. The primary ring stands
    // for the user's own ring: a flow made for it acts on the registry's
    // active paired ring (see ActivePairedConnectorRing).
    static std::shared_ptr<ConnectorRing> of(vaxon::Ring &ring, App &app);

    // Called as each flow starts, before the flow reads the ring: settles the
    // ring the flow acts on. An error refuses the flow.
    virtual std::optional<Error> chooseFlowTarget() { return std::nullopt; }

    // The ring's device (the ring object itself), or null once it is gone.
    virtual vaxon::Device *device() const = 0;
    // Whether the ring holds a paired device's record (a registry ring).
    virtual bool isRingPaired() const = 0;
    virtual int deviceIndex() const = 0;
    virtual vaxon::Address bondAddress() const = 0;
    virtual void setBondAddress(const vaxon::Address &address) = 0;
    virtual void saveState() = 0;
    virtual QBindable<int> bindableXjVersion() = 0;
    virtual vaxon::SemanticVersion apiVersion() const = 0;
    virtual QString serialNumber() const = 0;
    virtual QByteArray firmwareRevision() const = 0;
    virtual void setPairingTs(const QString &pairingTs) = 0;

    // Whether the application has a paired device.
    virtual bool isAppPaired() const = 0;
    // The paired rings of the device registry, in registry order.
    virtual QList<PairedRing> pairedRings() const = 0;
    // The battery model of that ring (the connector's own or a paired one)
    // takes the advertisement.
    virtual void giveToBattery(QObject *ring, const Advertisement &advertisement) = 0;
};

// The running program's ConnectorRing: the connector's own ring model, the
// application's paired state and the device registry the application holds.
// The ring is held through a guarded reference, so a connector outliving its
// ring reads "no device" instead of a dangling one; the application outlives
// every connector.
class RingModelConnectorRing : public ConnectorRing
{
public:
    RingModelConnectorRing(vaxon::Ring &ring, App &app);
    ~RingModelConnectorRing() override;

    vaxon::Device *device() const override;
    bool isRingPaired() const override;
    int deviceIndex() const override;
    vaxon::Address bondAddress() const override;
    void setBondAddress(const vaxon::Address &address) override;
    void saveState() override;
    QBindable<int> bindableXjVersion() override;
    vaxon::SemanticVersion apiVersion() const override;
    QString serialNumber() const override;
    QByteArray firmwareRevision() const override;
    void setPairingTs(const QString &pairingTs) override;
    bool isAppPaired() const override;
    QList<PairedRing> pairedRings() const override;
    void giveToBattery(QObject *ring, const Advertisement &advertisement) override;

private:
    QPointer<vaxon::Ring> m_ring;
    App &m_app;
    // Read by the connector's ringXj binding once the ring is gone.
    QProperty<int> m_noXjVersion{0};
};

// The user's own ring, for the task flows (FIDO, shipping mode, logs, state
// query) that the controllers make for the primary ring. Each flow start
// takes the registry's active paired ring and keeps it for the whole flow;
// the primary ring itself only where the registry holds no paired ring (a
// flow that lets the user pick a device, or a run without a registry). A
// paired application whose chosen ring has no bond address cannot tell its
// ring from any other: such a flow is refused.
class ActivePairedConnectorRing : public ConnectorRing
{
public:
    ActivePairedConnectorRing(vaxon::Ring &primary, App &app);
    ~ActivePairedConnectorRing() override;

    std::optional<Error> chooseFlowTarget() override;

    vaxon::Device *device() const override;
    bool isRingPaired() const override;
    int deviceIndex() const override;
    vaxon::Address bondAddress() const override;
    void setBondAddress(const vaxon::Address &address) override;
    void saveState() override;
    QBindable<int> bindableXjVersion() override;
    vaxon::SemanticVersion apiVersion() const override;
    QString serialNumber() const override;
    QByteArray firmwareRevision() const override;
    void setPairingTs(const QString &pairingTs) override;
    bool isAppPaired() const override;
    QList<PairedRing> pairedRings() const override;
    void giveToBattery(QObject *ring, const Advertisement &advertisement) override;

private:
    // The ring a flow would act on now.
    vaxon::Ring *resolve() const;
    // The flow's ring once a flow has started, else the one it would take.
    vaxon::Ring *target() const;
    void setTarget(vaxon::Ring *ring);

    QPointer<vaxon::Ring> m_primary;
    App &m_app;
    // Held from a flow's start on; a ring gone meanwhile reads as none.
    QPointer<vaxon::Ring> m_flowRing;
    bool m_flowStarted = false;
    RingModelConnectorRing m_appSide;
    QProperty<int> m_xjVersion{0};
};
