/*
 * Reads and writes one ring model and the application for a connector, checking each held pointer
 * first. Once the ring is gone, reads give index 0, an empty address, empty strings or a default
 * version, and writes and saves do nothing. Battery hand-off casts the given object to a ring and
 * ignores anything else.
 */
#include "ringconnectorside.h"

#include "app.h"
#include "battery.h"
#include "devicemanager.h"
#include "ring.h"

RingConnectorSide::RingConnectorSide(vaxon::Ring &ring, App &app)
    : m_ring(&ring)
    , m_app(&app)
{
}

vaxon::Device *RingConnectorSide::device() const
{
    return m_ring.data();
}

int RingConnectorSide::deviceIndex() const
{
    return m_ring ? m_ring->deviceIndex() : 0;
}

vaxon::Address RingConnectorSide::bondAddress() const
{
    return m_ring ? m_ring->bondAddress() : vaxon::Address();
}

void RingConnectorSide::setBondAddress(const vaxon::Address &address)
{
    if (m_ring)
        m_ring->setBondAddress(address);
}

void RingConnectorSide::saveState()
{
    if (m_ring)
        m_ring->saveState();
}

QBindable<int> RingConnectorSide::bindableXjVersion()
{
    // Without a ring, the result binds to a property of this object, so callers still get a
    // bindable source.
    return m_ring ? m_ring->bindableXjVersion() : QBindable<int>(&m_noXj);
}

vaxon::SemanticVersion RingConnectorSide::apiVersion() const
{
    return m_ring ? m_ring->apiVersion() : vaxon::SemanticVersion();
}

QString RingConnectorSide::serialNumber() const
{
    return m_ring ? m_ring->serialNumber() : QString();
}

QByteArray RingConnectorSide::firmwareRevision() const
{
    return m_ring ? m_ring->firmwareRevision() : QByteArray();
}

void RingConnectorSide::setPairingTs(const QString &pairingTs)
{
    if (m_ring)
        m_ring->setPairingTs(pairingTs);
}

bool RingConnectorSide::isAppPaired() const
{
    // A missing application object counts as unpaired.
    return m_app && m_app->isPaired();
}

QList<ConnectorRing::PairedRing> RingConnectorSide::pairedRings() const
{
    QList<PairedRing> rings;
    DeviceManager *manager = m_app ? m_app->deviceManager() : nullptr;
    if (!manager)
        return rings;
    for (int index = 0; index < manager->deviceCount(); ++index) {
        vaxon::Ring *ring = manager->deviceAt(index);
        // Rings that are not paired are left out; order follows the registry's positions, and no
        // registry gives an empty list.
        if (ring && ring->isPaired())
            rings.append(PairedRing{ring, ring->deviceIndex(), ring->bondAddress()});
    }
    return rings;
}

void RingConnectorSide::giveToBattery(QObject *ring, const Advertisement &advertisement)
{
    if (auto *model = qobject_cast<vaxon::Ring *>(ring))
        model->battery()->advertisementReceived(advertisement);
}
