#pragma once

// The ring model and the application as a connector sees them, for
// connectors that the running program creates for a `vaxon::Ring`.

#include "connectorring.h"

#include <QPointer>

class App;
namespace vaxon {
class Ring;
}

class RingConnectorSide : public ConnectorRing
{
public:
    RingConnectorSide(vaxon::Ring &ring, App &app);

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
    QPointer<App> m_app;
    QProperty<int> m_noXj{0};
};
