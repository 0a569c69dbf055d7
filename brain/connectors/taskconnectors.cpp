/*
 * Implements the single-task connectors. Most choose their search by whether the app is paired:
 * connectToDevice with a filter over advertisement types, sometimes addresses, or
 * connectToUnpairedDevice with a static verdict function for the discovery dialog.
 * StateQueryConnector always filters by a given address. Hint functions and bindings turn the last
 * advertisement into user text while searching, and the reset and FIDO connectors drop any current
 * connection before a new search.
 */
#include "connectors/taskconnectors.h"

#include "connectors/ringfilterbuilders.h"

#include <QCoreApplication>

namespace {

using Type = Advertisement::Type;
using Reason = RingDiscoveryModel::ConnectabilityReason;

// Translates under the context passed in, so each connector's texts keep their own context.
QString text(const char *context, const char *source)
{
    return QCoreApplication::translate(context, source);
}

} // namespace

// --- reset ----------------------------------------------------------------------

ResetConnector::ResetConnector(App &app, vaxon::Ring &ring)
    : ResetConnector(ConnectorRing::of(ring, app))
{
}

ResetConnector::ResetConnector(std::shared_ptr<ConnectorRing> ring)
    : RingConnectorWithAccessRequest(std::move(ring))
{
    // A static function serves as provider because the hint depends only on the advertisement.
    setHintProvider(&ResetConnector::hintFor);
    bindableExtraHint().setBinding([this] { return extraHintFor(bindableLastAdvertisement().value().type()); });
}

QString ResetConnector::hintFor(const Advertisement &advertisement)
{
    switch (advertisement.type()) {
    case Type::RegisteredShore:
    case Type::Error:
    case Type::SecureElementUpdate:
        return QString();
    default:
        break;
    }
    // Names starting with K in either case get the USB-port wording; e.g. an advertised name "k2"
    // shows the usb-port text, and any other name the charge-cable text.
    if (advertisement.getAddress().name().startsWith(QLatin1Char('K'), Qt::CaseInsensitive))
        return text("ResetConnector", "<b>Please connect device<br/>to a usb port</b>");
    return text("ResetConnector", "<b>Please connect device<br/>to a charge cable</b>");
}

QString ResetConnector::extraHintFor(Advertisement::Type type)
{
    // Same three types that hintFor leaves empty: a ring in RegisteredShore, error or update state
    // gets no extra line.
    if (type == Type::RegisteredShore || type == Type::Error || type == Type::SecureElementUpdate)
        return QString();
    return text("ResetConnector", "If already on charger, please disconnect and reconnect it");
}

// Only a RegisteredShore advertisement from the bonded address qualifies.
bool ResetConnector::acceptsForReset(const Advertisement &advertisement, const vaxon::Address &bondAddress)
{
    if (advertisement.type() != Type::RegisteredShore)
        return false;
    // With no bond address stored, every advertisement is refused and each one logs a warning.
    if (bondAddress.isEmpty()) {
        SPDLOG_WARN("Factory reset target filter: target bond address is empty");
        return false;
    }
    return advertisement.getAddress().isSameAddress(bondAddress);
}

// Dialog verdicts mirror acceptsForReset without the address check: only RegisteredShore is
// connectable, and each other listed state gets a reason shown to the user.
RingDiscoveryModel::ConnectabilityReason ResetConnector::connectability(const Advertisement &advertisement)
{
    switch (advertisement.type()) {
    case Type::RegisteredAndAuthenticated:
    case Type::RegisteredBattery:
        return Reason::notConnectable(text("ResetConnector", "Device must be connected to charger before continuing"));
    case Type::Pairing:
        return Reason::notConnectable(
            text("ResetConnector", "You can\u2019t select this device. Device in pairing mode"));
    case Type::FirstTimeSetup:
    case Type::UnregisteredBattery:
    case Type::UnregisteredShore:
        return Reason::notConnectable(text("ResetConnector", "Device already reset"));
    case Type::RegisteredShore:
        return Reason::connectable();
    default:
        return Reason::notVisible();
    }
}

void ResetConnector::connectForFactoryReset(ResetAccess access)
{
    // Stored before searching, so access() reports the mode of the search in progress.
    m_access = access;
    // Any current connection is dropped first, so the new search starts from a disconnected
    // connector.
    if (!isDisconnected())
        disconnectFromDevice();
    if (access == PairedRing || access == PairedRingAgain) {
        // The bond address is copied into the filter now; a later change to it does not affect
        // this search.
        const vaxon::Address target = ring().bondAddress();
        SPDLOG_INFO("Factory reset target filter: access={}, targetAddress={}", int(access), target);
        connectToDevice([target](const Advertisement &advertisement) { return acceptsForReset(advertisement, target); });
        return;
    }
    // AnyRing ends up here, and so does any value other than the two paired accesses.
    connectToUnpairedDevice(&ResetConnector::connectability);
}

// --- power-off --------------------------------------------------------------------

PowerOffConnector::PowerOffConnector(App &app, vaxon::Ring &ring)
    : PowerOffConnector(ConnectorRing::of(ring, app))
{
}

PowerOffConnector::PowerOffConnector(std::shared_ptr<ConnectorRing> ring)
    : RingConnectorWithAccessRequest(std::move(ring))
{
    // Here the binding drives the main connector hint rather than the extra hint, and no hint
    // provider is installed.
    bindableConnectorHint().setBinding([this] { return hintFor(bindableLastAdvertisement().value().type()); });
}

QString PowerOffConnector::hintFor(Advertisement::Type type)
{
    switch (type) {
    case Type::RegisteredShore:
    case Type::UnregisteredShore:
        return text("PowerOffConnector", "Please disconnect ring from charger");
    case Type::None:
        return text("PowerOffConnector", "Please activate the ring's Bluetooth");
    default:
        return QString();
    }
}

bool PowerOffConnector::acceptsPaired(const Advertisement &advertisement)
{
    switch (advertisement.type()) {
    case Type::RegisteredAndAuthenticated:
    case Type::Pairing:
    case Type::RegisteredBattery:
    case Type::Error:
    case Type::SecureElementUpdate:
        return true;
    default:
        return false;
    }
}

RingDiscoveryModel::ConnectabilityReason PowerOffConnector::connectability(const Advertisement &advertisement)
{
    const Type type = advertisement.type();
    // Relies on the enum order: every type numbered after SecureElementUpdate is hidden from the
    // dialog.
    if (int(type) > int(Type::SecureElementUpdate))
        return Reason::notVisible();
    // A ring on its charger is listed but only potentially connectable, with the request to take
    // it off and turn on Bluetooth.
    if (type == Type::RegisteredShore || type == Type::UnregisteredShore)
        return Reason::potentiallyConnectable(
            text("PowerOffConnector", "Please disconnect ring from charger and activate Bluetooth before continuing"));
    return Reason::connectable();
}

void PowerOffConnector::requestSys()
{
    // A paired app searches directly with acceptsPaired, which never accepts the shore types; an
    // unpaired app goes through the dialog.
    if (ring().isAppPaired())
        connectToDevice(&PowerOffConnector::acceptsPaired);
    else
        connectToUnpairedDevice(&PowerOffConnector::connectability);
}

// --- logging ----------------------------------------------------------------------

RingDiscoveryModel::ConnectabilityReason LoggingConnector::connectability(const Advertisement &advertisement)
{
    // Relies on the enum order: UnregisteredShore and every type numbered before it are
    // connectable, and the rest are hidden.
    if (int(advertisement.type()) <= int(Type::UnregisteredShore))
        return Reason::connectable();
    return Reason::notVisible();
}

void LoggingConnector::requestLoggingWithDialog()
{
    // The paired path accepts any ring advertising RegisteredShore, with no address check.
    if (ring().isAppPaired())
        connectToDevice(RingFilterBuilders::makeFilter(RingFilterBuilders::Advertises<int(Type::RegisteredShore)>{}));
    else
        connectToUnpairedDevice(&LoggingConnector::connectability);
}

// --- state query ------------------------------------------------------------------

StateQueryConnector::StateQueryConnector(App &app, vaxon::Ring &ring)
    : StateQueryConnector(ConnectorRing::of(ring, app))
{
}

StateQueryConnector::StateQueryConnector(std::shared_ptr<ConnectorRing> ring)
    : RingConnectorWithAccessRequest(std::move(ring))
{
    setObjectName(QStringLiteral("StateQueryConnector"));
}

void StateQueryConnector::requestStateQuery(const vaxon::Address &address)
{
    // Read once; the filter keeps this value for the whole search even if pairing changes
    // meanwhile.
    const bool paired = ring().isAppPaired();
    if (paired)
        SPDLOG_INFO("Connect to paired ring");
    else
        SPDLOG_INFO("Connect to unpaired ring {}", address);
    connectToDevice([this, address, paired](const Advertisement &advertisement) {
        if (!advertisement.getAddress().isSameAddress(address))
            return false;
        // Hint and last advertisement follow every advertisement from the target address, accepted
        // or not, so the pages track its current state.
        setHintFor(advertisement);
        setLastAdvertisement(advertisement);
        const Type type = advertisement.type();
        // An unpaired app accepts only UnregisteredShore from the target; e.g. a RegisteredShore
        // ring at that address updates the hint but the search goes on.
        if (!paired)
            return acceptsType(false, type);
        if (acceptsType(true, type)) {
            SPDLOG_INFO("StateQueryConnector: Accepting advertisement type: {}", type);
            // A ring in recovery cannot answer a state query: end the flow
            // here. The connector does not connect a flow that ended while its
            // filter ran.
            if (type == Type::RecoveryMode)
                disconnectFromDevice();
            return true;
        }
        SPDLOG_INFO("StateQueryConnector: Rejecting advertisement type: {}", type);
        return false;
    });
}

bool StateQueryConnector::acceptsType(bool appPaired, Advertisement::Type type)
{
    if (!appPaired)
        return type == Type::UnregisteredShore;
    return type == Type::RegisteredShore || type == Type::RegisteredBattery || type == Type::RecoveryMode;
}

// --- FIDO ---------------------------------------------------------------------------

void FidoConnector::connectToRing()
{
    // Drops any current connection so the new search starts fresh.
    if (!isDisconnected())
        disconnectFromDevice();
    // Accepts the first ring advertising RegisteredAndAuthenticated; no address is compared.
    connectToDevice(RingFilterBuilders::makeFilter(RingFilterBuilders::Advertises<int(Type::RegisteredAndAuthenticated)>{}));
}
