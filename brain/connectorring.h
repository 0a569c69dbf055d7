#pragma once

#include "address.h"
#include "semanticversion.h"

#include <QBindable>
#include <QList>
#include <QPointer>
#include <QProperty>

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

    // The ring's device (the ring object itself), or null once it is gone.
    virtual vaxon::Device *device() const = 0;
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
