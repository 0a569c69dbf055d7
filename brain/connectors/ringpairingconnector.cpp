/*
 * Drives pairing and new-ring setup for one ring. Each public connect call clears the
 * authorization flag, records whether this is a new-ring setup, and starts one of two searches: a
 * filtered search, optionally bound to a chosen address, or the discovery dialog with one of the
 * two connectability verdicts. The hint provider and the extra-hint binding, both installed in the
 * constructor, turn the latest advertisement into user text; hintFor reads m_newRingSetup, so the
 * wording depends on which connect call ran last. Once authorized, the package-query answer is
 * re-emitted as a signal, while the list and access-request callbacks end the connection with a
 * protocol error.
 */
#include "connectors/ringpairingconnector.h"

#include <QCoreApplication>

namespace {

using Type = Advertisement::Type;
using Reason = RingDiscoveryModel::ConnectabilityReason;

// Translates under the class's own name as context, so every text in this file shares one
// translation context.
QString pairingText(const char *text)
{
    return QCoreApplication::translate("DiduRovuvuvOverazozi", text);
}

QString differentModelText()
{
    return pairingText("You can't select this device. Different model of the device");
}

} // namespace

// Wraps the ring and the application into a shared ConnectorRing and delegates to the other
// constructor, so both ways of building end with the same hint setup.
DiduRovuvuvOverazozi::DiduRovuvuvOverazozi(App &app, vaxon::Ring &ring)
    : DiduRovuvuvOverazozi(std::make_shared<RingModelConnectorRing>(ring, app))
{
}

DiduRovuvuvOverazozi::DiduRovuvuvOverazozi(std::shared_ptr<ConnectorRing> ring)
    : RingConnectorWithAccessRequest(std::move(ring))
{
    // The provider captures this, so hints read m_newRingSetup when an advertisement arrives
    // rather than when the connector was built.
    setHintProvider([this](const Advertisement &advertisement) { return hintFor(advertisement); });
    // Re-evaluated whenever the last advertisement changes; e.g. a ring advertising
    // RegisteredShore shows ON_CHARGER, and a FirstTimeSetup or Pairing ring falls to NONE.
    bindableExtraHint().setBinding([this] { return extraHintFor(bindableLastAdvertisement().value().type()); });
}

// Returns a fixed key, not translated text: the two shore types give ON_CHARGER; the
// authenticated, registered-battery, unregistered-battery, error, update and None types give
// NEED_TAP; anything else gives NONE.
QString DiduRovuvuvOverazozi::extraHintFor(Advertisement::Type type)
{
    switch (type) {
    case Type::RegisteredShore:
    case Type::UnregisteredShore:
        return QStringLiteral("ON_CHARGER");
    case Type::RegisteredAndAuthenticated:
    case Type::RegisteredBattery:
    case Type::UnregisteredBattery:
    case Type::Error:
    case Type::SecureElementUpdate:
    case Type::None:
        return QStringLiteral("NEED_TAP");
    default:
        return QStringLiteral("NONE");
    }
}

QString DiduRovuvuvOverazozi::hintFor(const Advertisement &advertisement) const
{
    // Built on every call and returned for the authenticated case, and for registered or None
    // rings outside new-ring setup; the %1 takes the HintColour constant.
    const QString tapText =
        pairingText("<font color=\"%1\">While your device is pulsing Blue, <b>tap the</b> fingerprint sensor "
                    "<b>twice</b> to connect</font>")
            .arg(QLatin1String(HintColour));
    switch (advertisement.type()) {
    case Type::RegisteredAndAuthenticated:
        return tapText;
    case Type::RegisteredBattery:
    case Type::RegisteredShore:
        // During new-ring setup a registered ring keeps whatever connector hint is already set;
        // when pairing, the user gets the double-tap text.
        return m_newRingSetup ? connectorHint() : tapText;
    case Type::UnregisteredBattery:
        // The unregistered cases mirror the registered ones: new-ring setup gets a tap
        // instruction, and pairing keeps the current connector hint.
        return m_newRingSetup ? pairingText("Please tap the fingerprint sensor") : connectorHint();
    case Type::UnregisteredShore:
        return m_newRingSetup ? pairingText("Double tap the fingerprint sensor") : connectorHint();
    case Type::None:
        return m_newRingSetup ? pairingText("<b>Please tap the fingerprint sensor twice to connect</b>") : tapText;
    default:
        // Any other type, including the wanted Pairing and FirstTimeSetup types, yields an empty
        // hint.
        return QString();
    }
}

// Builds the search filter for connectTo; both variants require the advertisement to match
// requiredXj.
DiduRovuvuvOverazozi::Filter DiduRovuvuvOverazozi::addressFilter(std::optional<vaxon::Address> address,
                                                                 Advertisement::Type wanted)
{
    // Without an address the filter accepts the first matching ring of the wanted type and leaves
    // the hint and the last advertisement untouched.
    if (!address) {
        return [this, wanted](const Advertisement &advertisement) {
            return advertisement.type() == wanted && advertisement.matchesDeviceType(requiredXj());
        };
    }
    return [this, wanted, address = *address](const Advertisement &advertisement) {
        if (!advertisement.matchesDeviceType(requiredXj()) || !advertisement.getAddress().isSameAddress(address))
            return false;
        if (advertisement.type() == wanted)
            return true;
        // A ring at the chosen address in another state is not accepted; its hint and last
        // advertisement are updated instead, so the pages show how to bring it into the wanted
        // state. For example, a RegisteredShore ring during pairing shows the double-tap text and
        // ON_CHARGER.
        setConnectorHint(hintFor(advertisement));
        setLastAdvertisement(advertisement);
        return false;
    };
}

void DiduRovuvuvOverazozi::connectTo(std::optional<vaxon::Address> address, Advertisement::Type wanted)
{
    // An address comes from the user's pick in an earlier search of this
    // flow: the ring being set up, whichever ring the connector is bound to.
    if (address)
        connectToChosenDevice(*address, addressFilter(address, wanted));
    else
        connectToDevice(addressFilter(address, wanted));
}

// Only logs, and pairing continues either way. The text's {} receives the device index, and the
// warning fires only when the app is paired and that index is zero or negative.
void DiduRovuvuvOverazozi::warnIfAlreadyPaired(const char *text)
{
    const int index = ring().deviceIndex();
    if (ring().isAppPaired() && index <= 0)
        SPDLOG_WARN(fmt::runtime(text), index);
}

void DiduRovuvuvOverazozi::connectForNewRingSetup(std::optional<vaxon::Address> address)
{
    if (address)
        SPDLOG_INFO("Connect for new device setup to {}", *address);
    else
        SPDLOG_INFO("Connect for new device setup");
    // Each connect call starts unauthorized; the flag turns true only in
    // setAuthorizationFinishedAndNotify.
    m_authorizationFinished = false;
    // Set before connectTo, so the hint provider already reads the new mode for the first
    // advertisement.
    m_newRingSetup = true;
    connectTo(address, Type::FirstTimeSetup);
}

void DiduRovuvuvOverazozi::connectForRingPairing(std::optional<vaxon::Address> address)
{
    if (address)
        SPDLOG_INFO("Connect for device pairing to {}", *address);
    else
        SPDLOG_INFO("Connect for device pairing");
    warnIfAlreadyPaired("connectForRingPairing called while app is already paired and ring().deviceIndex() == {} – "
                        "proceeding anyway");
    m_authorizationFinished = false;
    m_newRingSetup = false;
    connectTo(address, Type::Pairing);
}

void DiduRovuvuvOverazozi::connectForNewRingSetupWithDialog()
{
    SPDLOG_INFO("Connect to new device with dialog");
    m_authorizationFinished = false;
    m_newRingSetup = true;
    // The dialog takes a verdict function instead of a filter, and no address is involved.
    connectToUnpairedDevice([this](const Advertisement &advertisement) { return newRingConnectability(advertisement); });
}

void DiduRovuvuvOverazozi::connectForRingPairingWithDialog()
{
    SPDLOG_INFO("Connect for device pairing with dialog");
    warnIfAlreadyPaired("connectForRingPairingWithDialog called while app is already paired and "
                        "ring().deviceIndex() == {} – proceeding anyway");
    m_authorizationFinished = false;
    m_newRingSetup = false;
    connectToUnpairedDevice([this](const Advertisement &advertisement) { return pairingConnectability(advertisement); });
}

RingDiscoveryModel::ConnectabilityReason
DiduRovuvuvOverazozi::newRingConnectability(const Advertisement &advertisement) const
{
    // Battery is checked before model and type, so a ring below 50% is refused with the charging
    // advice whatever it advertises.
    if (advertisement.batteryLevel() < MinimumSetupBattery)
        return Reason::notConnectable(
            pairingText("The minimum required battery level is %1%.").arg(MinimumSetupBattery),
            pairingText("Please connect the device to the charger and allow it to charge to %1% battery.")
                .arg(MinimumSetupBattery));
    if (!advertisement.matchesDeviceType(requiredXj()))
        return Reason::notConnectable(differentModelText());
    // Only a ring already advertising FirstTimeSetup is connectable. An unregistered ring is
    // offered as potentially connectable with the instruction to enter pairing mode, and
    // registered, error and update states are refused.
    switch (advertisement.type()) {
    case Type::RegisteredAndAuthenticated:
    case Type::RegisteredBattery:
    case Type::RegisteredShore:
    case Type::Error:
    case Type::SecureElementUpdate:
        return Reason::notConnectable(
            pairingText("You can't select this device. Device has already been configured"),
            pairingText("Please hit Cancel and set up your device as a device with already saved fingerprints."));
    case Type::UnregisteredBattery:
    case Type::UnregisteredShore:
        return Reason::potentiallyConnectable(pairingText("Enter pairing mode before continuing"));
    case Type::FirstTimeSetup:
        return Reason::connectable();
    default:
        return Reason::notVisible();
    }
}

RingDiscoveryModel::ConnectabilityReason
DiduRovuvuvOverazozi::pairingConnectability(const Advertisement &advertisement) const
{
    const bool matches = advertisement.matchesDeviceType(requiredXj());
    // Logs each advertisement the dialog judges, including the name check, before deciding.
    SPDLOG_INFO("Pairing model filter: device={}, requiredXj={}, isOrvalet={}, matches={}",
                advertisement.getAddress().name(), requiredXj(), isOrvaletDeviceName(advertisement.getAddress().name()),
                matches);
    if (!matches)
        return Reason::notConnectable(differentModelText());
    switch (advertisement.type()) {
    case Type::RegisteredBattery:
    case Type::RegisteredShore:
        return Reason::potentiallyConnectable(pairingText("Enter pairing mode before continuing"));
    case Type::UnregisteredBattery:
    case Type::UnregisteredShore:
        return Reason::notConnectable(pairingText("You can't select this device. Device has not been configured."),
                                      pairingText("Please hit Cancel and set up your device as a New Device."));
    case Type::RegisteredAndAuthenticated:
        return Reason::potentiallyConnectable();
    case Type::Pairing: {
        const int battery = advertisement.batteryLevel();
        // Advice only: the ring stays connectable. A level of 15 adds the advice; 0 and any level
        // of 20 or more do not.
        if (battery >= 1 && battery < AdvisedPairingBattery)
            return Reason::connectable(pairingText("It's advised battery reaches min. 20% of charge."));
        return Reason::connectable();
    }
    default:
        return Reason::notVisible();
    }
}

void DiduRovuvuvOverazozi::executeQueryPackageCallback(const dravik::protocol::PackageInfo &info)
{
    SPDLOG_INFO("Authorized={}", m_authorizationFinished);
    // After authorization the answer goes only to the signal's listeners; before it, the base
    // class handles it.
    if (m_authorizationFinished)
        emit notifyExecuteQueryPackageCallback(info);
    else
        RingConnectorWithAccessRequest::executeQueryPackageCallback(info);
}

void DiduRovuvuvOverazozi::executeListPackagesCallback(const std::vector<commonDataTypes_PackageId> &packages)
{
    SPDLOG_INFO("Authorized={}", m_authorizationFinished);
    // Once authorized, a package listing is not accepted: the connection ends with a protocol
    // error instead of reaching the base class.
    if (m_authorizationFinished)
        _notifyErrorAndDisconnect(Error(VaxonError::ProtocolError,
                                        pairingText("executeListPackagesCallback not permitted in setup requests"),
                                        QString()));
    else
        RingConnectorWithAccessRequest::executeListPackagesCallback(packages);
}

void DiduRovuvuvOverazozi::executeAccessRequestCallback(const dravik::protocol::AccessStatus &status)
{
    SPDLOG_INFO("Authorized={}", m_authorizationFinished);
    // Same rule as the listing callback: after authorization an access-request answer ends the
    // connection with a protocol error.
    if (m_authorizationFinished)
        _notifyErrorAndDisconnect(Error(VaxonError::ProtocolError,
                                        pairingText("executeAccessRequestCallback not permitted in setup requests"),
                                        QString()));
    else
        RingConnectorWithAccessRequest::executeAccessRequestCallback(status);
}

void DiduRovuvuvOverazozi::setAuthorizationFinishedAndNotify()
{
    // Set before the base call, so anything reached from that call already sees the connector as
    // authorized.
    m_authorizationFinished = true;
    RingConnectorWithAccessRequest::setAuthorizationFinishedAndNotify();
}

void DiduRovuvuvOverazozi::onDisconnectCleanup()
{
    // Reset so a later connection starts unauthorized, even if its callbacks arrive before any
    // connect call.
    m_authorizationFinished = false;
    RingConnectorWithAccessRequest::onDisconnectCleanup();
}
