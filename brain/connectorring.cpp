/*
 * Picks and implements the ring side a connector reads. of() gives the Brain's own ring an
 * ActivePairedConnectorRing and every other ring a RingModelConnectorRing. The latter forwards
 * each read and write to its one ring model, with neutral values once the ring is gone, and reads
 * the application directly. The former settles the registry's active paired ring, or the primary,
 * at each flow start and routes ring reads there. Its application-level reads go through an inner
 * RingModelConnectorRing built on the primary.
 */
#include "connectorring.h"

#include "advertisement.h"
#include "app.h"
#include "battery.h"
#include "brain.h"
#include "devicemanager.h"
#include "logging.h"
#include "ring.h"

#include <QCoreApplication>

ConnectorRing::~ConnectorRing() = default;

std::shared_ptr<ConnectorRing> ConnectorRing::of(vaxon::Ring &ring, App &app)
{
    const Brain *brain = Brain::instance();
    // Identity decides: only the very ring object the Brain holds gets the active-ring behaviour,
    // and with no Brain every ring gets the plain wrapper.
    if (brain && &brain->ring() == &ring)
        return std::make_shared<ActivePairedConnectorRing>(ring, app);
    return std::make_shared<RingModelConnectorRing>(ring, app);
}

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

bool RingModelConnectorRing::isRingPaired() const
{
    return m_ring && m_ring->isPaired();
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
    // A gone ring leaves a source that always reads 0, so a binding on the result keeps working.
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
    // Walks the registry by position and keeps every non-null ring with its index and bond
    // address; no registry yields an empty list.
    for (int position = 0; position < registry->deviceCount(); ++position) {
        if (vaxon::Ring *ring = registry->deviceAt(position))
            rings.append(PairedRing{ring, ring->deviceIndex(), ring->bondAddress()});
    }
    return rings;
}

void RingModelConnectorRing::giveToBattery(QObject *ring, const Advertisement &advertisement)
{
    // A null pointer or an object that is not a ring is ignored.
    if (auto *target = qobject_cast<vaxon::Ring *>(ring))
        target->battery()->advertisementReceived(advertisement);
}

// --- the user's own ring ----------------------------------------------------------

ActivePairedConnectorRing::ActivePairedConnectorRing(vaxon::Ring &primary, App &app)
    : m_primary(&primary)
    , m_app(app)
    , m_appSide(primary, app)
{
    // Pinning the ring resolved now gives m_xjVersion a binding before any flow starts; other
    // reads keep resolving afresh until the first flow.
    setTarget(resolve());
}

ActivePairedConnectorRing::~ActivePairedConnectorRing() = default;

vaxon::Ring *ActivePairedConnectorRing::resolve() const
{
    if (const DeviceManager *registry = m_app.deviceManager()) {
        vaxon::Ring *active = registry->activeDevice();
        // An active device that is not paired is passed over for the primary ring, which may
        // itself be null once destroyed.
        if (active && active->isPaired())
            return active;
    }
    return m_primary.data();
}

vaxon::Ring *ActivePairedConnectorRing::target() const
{
    // After the first flow start the pinned ring is used even if it has become null, so a registry
    // switch mid-flow does not move the flow.
    return m_flowStarted ? m_flowRing.data() : resolve();
}

void ActivePairedConnectorRing::setTarget(vaxon::Ring *ring)
{
    m_flowRing = ring;
    const QPointer<vaxon::Ring> guarded(ring);
    // Capturing a QPointer makes the version read 0 once the ring is destroyed; reading the ring's
    // bindable inside the binding tracks its later changes.
    m_xjVersion.setBinding([guarded] { return guarded ? guarded->bindableXjVersion().value() : 0; });
}

std::optional<Error> ActivePairedConnectorRing::chooseFlowTarget()
{
    vaxon::Ring *ring = resolve();
    setTarget(ring);
    // The flow counts as started even when refused below, so target() then reads the pinned ring,
    // possibly null.
    m_flowStarted = true;
    if (!ring)
        return Error(VaxonError::NoRingFound,
                     QCoreApplication::translate("RingConnector", "No paired device"), QString());
    // Only a paired application needs the bond address; an unpaired one proceeds with an empty
    // one.
    if (m_app.isPaired() && ring->bondAddress().isEmpty()) {
        SPDLOG_WARN("The application is paired but no paired device with a known address is held; flow refused");
        return Error(VaxonError::NoRingFound,
                     QCoreApplication::translate("RingConnector", "No paired device"), QString());
    }
    SPDLOG_INFO("Flow acts on the device at index {}", ring->deviceIndex());
    return std::nullopt;
}

vaxon::Device *ActivePairedConnectorRing::device() const
{
    return target();
}

bool ActivePairedConnectorRing::isRingPaired() const
{
    const vaxon::Ring *ring = target();
    return ring && ring->isPaired();
}

int ActivePairedConnectorRing::deviceIndex() const
{
    const vaxon::Ring *ring = target();
    return ring ? ring->deviceIndex() : 0;
}

vaxon::Address ActivePairedConnectorRing::bondAddress() const
{
    const vaxon::Ring *ring = target();
    return ring ? ring->bondAddress() : vaxon::Address();
}

void ActivePairedConnectorRing::setBondAddress(const vaxon::Address &address)
{
    if (vaxon::Ring *ring = target())
        ring->setBondAddress(address);
}

void ActivePairedConnectorRing::saveState()
{
    if (vaxon::Ring *ring = target())
        ring->saveState();
}

QBindable<int> ActivePairedConnectorRing::bindableXjVersion()
{
    return QBindable<int>(&m_xjVersion);
}

vaxon::SemanticVersion ActivePairedConnectorRing::apiVersion() const
{
    const vaxon::Ring *ring = target();
    return ring ? ring->apiVersion() : vaxon::SemanticVersion();
}

QString ActivePairedConnectorRing::serialNumber() const
{
    const vaxon::Ring *ring = target();
    return ring ? ring->serialNumber() : QString();
}

QByteArray ActivePairedConnectorRing::firmwareRevision() const
{
    const vaxon::Ring *ring = target();
    return ring ? ring->firmwareRevision() : QByteArray();
}

void ActivePairedConnectorRing::setPairingTs(const QString &pairingTs)
{
    if (vaxon::Ring *ring = target())
        ring->setPairingTs(pairingTs);
}

bool ActivePairedConnectorRing::isAppPaired() const
{
    // Application-level reads ignore the flow ring: the inner wrapper built on the primary ring
    // answers them.
    return m_appSide.isAppPaired();
}

QList<ConnectorRing::PairedRing> ActivePairedConnectorRing::pairedRings() const
{
    return m_appSide.pairedRings();
}

void ActivePairedConnectorRing::giveToBattery(QObject *ring, const Advertisement &advertisement)
{
    m_appSide.giveToBattery(ring, advertisement);
}
