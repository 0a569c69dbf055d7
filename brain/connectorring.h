#pragma once

#include "address.h"
#include "semanticversion.h"

#include <QBindable>
#include <QList>
#include <QPointer>

class Advertisement;
namespace vaxon {
class Device;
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
