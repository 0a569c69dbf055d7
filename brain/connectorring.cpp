#include "connectorring.h"

#include "advertisement.h"
#include "app.h"
#include "battery.h"
#include "devicemanager.h"
#include "ring.h"

ConnectorRing::~ConnectorRing() = default;

RingModelConnectorRing::RingModelConnectorRing(vaxon::Ring &ring, App &app)
    : m_ring(&ring)
    , m_app(app)
{
}

RingModelConnectorRing::~RingModelConnectorRing() = default;

vaxon::Device *RingModelConnectorRing::device() const
{
    return m_ring.data();
}

int RingModelConnectorRing::deviceIndex() const
{
    return m_ring ? m_ring->deviceIndex() : 0;
}

vaxon::Address RingModelConnectorRing::bondAddress() const
{
    return m_ring ? m_ring->bondAddress() : vaxon::Address();
}

void RingModelConnectorRing::setBondAddress(const vaxon::Address &address)
{
    if (m_ring)
        m_ring->setBondAddress(address);
}

void RingModelConnectorRing::saveState()
{
    if (m_ring)
        m_ring->saveState();
}

QBindable<int> RingModelConnectorRing::bindableXjVersion()
{
    return m_ring ? m_ring->bindableXjVersion() : QBindable<int>(&m_noXjVersion);
}

vaxon::SemanticVersion RingModelConnectorRing::apiVersion() const
{
    return m_ring ? m_ring->apiVersion() : vaxon::SemanticVersion();
}

QString RingModelConnectorRing::serialNumber() const
{
    return m_ring ? m_ring->serialNumber() : QString();
}

QByteArray RingModelConnectorRing::firmwareRevision() const
{
    return m_ring ? m_ring->firmwareRevision() : QByteArray();
}

void RingModelConnectorRing::setPairingTs(const QString &pairingTs)
{
    if (m_ring)
        m_ring->setPairingTs(pairingTs);
}

bool RingModelConnectorRing::isAppPaired() const
{
    return m_app.isPaired();
}

QList<ConnectorRing::PairedRing> RingModelConnectorRing::pairedRings() const
{
    QList<PairedRing> rings;
    const DeviceManager *registry = m_app.deviceManager();
    if (!registry)
        return rings;
    for (int position = 0; position < registry->deviceCount(); ++position) {
        if (vaxon::Ring *ring = registry->deviceAt(position))
            rings.append(PairedRing{ring, ring->deviceIndex(), ring->bondAddress()});
    }
    return rings;
}

void RingModelConnectorRing::giveToBattery(QObject *ring, const Advertisement &advertisement)
{
    if (auto *target = qobject_cast<vaxon::Ring *>(ring))
        target->battery()->advertisementReceived(advertisement);
}
