// What each connector accepts, lists and tells the user, per advertisement.

#include <QtTest>

#include "connectorworld.h"
#include "../devices/devicestest.h"
#include "connectors/ringfilterbuilders.h"
#include "connectors/ringpairingconnector.h"
#include "connectors/taskconnectors.h"
#include "devices/virtualdevice.h"

using AdType = Advertisement::Type;
using Reason = RingDiscoveryModel::ConnectabilityReason;
using C = RingDiscoveryModel::Connectability;

namespace {

// Each test advertisement comes from this bonded address or from a second ring's address.
constexpr quint64 kBonded = 0xC0FE00000001ull;
constexpr quint64 kOther = 0xC0FE00000002ull;

// The device info carries the given address and name, with a class of 0.
vaxon::Address addressOf(const QString &name, quint64 address)
{
    return vaxon::Address(name, QBluetoothDeviceInfo(QBluetoothAddress(address), name, 0));
}

// An advertisement as the ring's firmware builds it from its state.
Advertisement advertisement(AdType type, int battery = 85, const QString &name = QStringLiteral("XJ3-0001"),
                            quint64 address = kBonded)
{
    // A virtual ring is built only to produce manufacturer data that matches the requested battery
    // level and advertised type.
    vaxon::sim::VirtualRing ring(name, address);
    ring.setBatteryLevel(battery);
    ring.setAdvertisedTypeOverride(type);
    return Advertisement(type, addressOf(name, address), ring.manufacturerData());
}

// All eleven advertisement types, None included, so a data table built from this list covers every
// type.
const QList<AdType> kAllTypes = {AdType::RegisteredAndAuthenticated, AdType::FirstTimeSetup, AdType::Pairing,
                                 AdType::RegisteredBattery, AdType::RegisteredShore, AdType::UnregisteredBattery,
                                 AdType::UnregisteredShore, AdType::Error, AdType::SecureElementUpdate,
                                 AdType::RecoveryMode, AdType::None};

} // namespace

class TestConnectorFilters : public QObject
{
    Q_OBJECT

private slots:
    void pairedFilters_data();
    void pairedFilters();
    void resetFilterWantsTheBondedRing();
    void dialogVerdicts_data();
    void dialogVerdicts();
    void newRingAndPairingVerdicts_data();
    void newRingAndPairingVerdicts();
    void hints();
    void pairingHints_data();
    void pairingHints();
    void deviceKinds_data();
    void deviceKinds();
    void discoveryList();
};

// Which advertisement types each connector's filter for the paired ring takes
// (reset: from the bonded ring).
void TestConnectorFilters::pairedFilters_data()
{
    // Expected letters appear in the fixed order R P L S s F, matching the checks below. For
    // example, "RLS" means reset, logging and the paired state query accept the type.
    QTest::addColumn<AdType>("type");
    QTest::addColumn<QString>("accepted"); // R reset, P power-off, L logging, S/s state query paired/unpaired, F FIDO
    const QHash<AdType, QString> accepted = {
        {AdType::RegisteredAndAuthenticated, "PF"}, {AdType::FirstTimeSetup, ""}, {AdType::Pairing, "P"},
        {AdType::RegisteredBattery, "PS"}, {AdType::RegisteredShore, "RLS"}, {AdType::UnregisteredBattery, ""},
        {AdType::UnregisteredShore, "s"}, {AdType::Error, "P"}, {AdType::SecureElementUpdate, "P"},
        {AdType::RecoveryMode, "S"}, {AdType::None, ""},
    };
    // Each row is named by the type's key in the meta-enum, and a type missing from the table
    // expects nothing.
    for (AdType type : kAllTypes)
        QTest::newRow(QMetaEnum::fromType<AdType>().valueToKey(int(type))) << type << accepted.value(type);
}

void TestConnectorFilters::pairedFilters()
{
    QFETCH(AdType, type);
    QFETCH(QString, accepted);
    // Every advertisement here comes from the bonded ring, so the reset check depends on the type
    // alone.
    const Advertisement ad = advertisement(type);
    const vaxon::Address bond = addressOf(QStringLiteral("XJ3-0001"), kBonded);
    QString actual;
    if (ResetConnector::acceptsForReset(ad, bond))
        actual += 'R';
    if (PowerOffConnector::acceptsPaired(ad))
        actual += 'P';
    // Logging and FIDO have no static filter of their own here. Each is checked with a filter that
    // takes exactly one advertised type.
    if (RingFilterBuilders::makeFilter(RingFilterBuilders::Advertises<int(AdType::RegisteredShore)>{})(ad))
        actual += 'L';
    // The first argument picks the paired or the unpaired query, giving S and s from one method.
    if (StateQueryConnector::acceptsType(true, type))
        actual += 'S';
    if (StateQueryConnector::acceptsType(false, type))
        actual += 's';
    if (RingFilterBuilders::makeFilter(RingFilterBuilders::Advertises<int(AdType::RegisteredAndAuthenticated)>{})(ad))
        actual += 'F';
    QCOMPARE(actual, accepted);
}

void TestConnectorFilters::resetFilterWantsTheBondedRing()
{
    const vaxon::Address bond = addressOf(QStringLiteral("XJ3-0001"), kBonded);
    QVERIFY(ResetConnector::acceptsForReset(advertisement(AdType::RegisteredShore), bond));
    // Same type from another address: the reset filter wants the bonded ring only.
    QVERIFY(!ResetConnector::acceptsForReset(
        advertisement(AdType::RegisteredShore, 85, QStringLiteral("XJ3-0002"), kOther), bond));
    // Without a bond address no ring is ever the one to reset.
    QVERIFY(!ResetConnector::acceptsForReset(advertisement(AdType::RegisteredShore), vaxon::Address()));
}

// The discovery dialog of the task connectors.
void TestConnectorFilters::dialogVerdicts_data()
{
    // The connector column selects which static connectability function judges the advertisement.
    QTest::addColumn<QString>("connector");
    QTest::addColumn<AdType>("type");
    QTest::addColumn<int>("connectability");
    QTest::addColumn<QString>("text");
    const QString charger = QStringLiteral("Device must be connected to charger before continuing");
    const QString reset = QStringLiteral("Device already reset");
    const QString offCharger =
        QStringLiteral("Please disconnect ring from charger and activate Bluetooth before continuing");
    // For reset, only a ring on the charger can be picked. Authenticated and battery rings need
    // the charger, and a pairing ring is refused with its own text.
    QTest::newRow("reset: authenticated") << "reset" << AdType::RegisteredAndAuthenticated << int(C::NotConnectable) << charger;
    QTest::newRow("reset: battery") << "reset" << AdType::RegisteredBattery << int(C::NotConnectable) << charger;
    QTest::newRow("reset: pairing") << "reset" << AdType::Pairing << int(C::NotConnectable)
                                    << QStringLiteral("You can\u2019t select this device. Device in pairing mode");
    QTest::newRow("reset: first setup") << "reset" << AdType::FirstTimeSetup << int(C::NotConnectable) << reset;
    QTest::newRow("reset: unregistered shore") << "reset" << AdType::UnregisteredShore << int(C::NotConnectable) << reset;
    QTest::newRow("reset: on charger") << "reset" << AdType::RegisteredShore << int(C::Connectable) << "";
    // NotVisible rows have no text, since such a ring is not listed at all.
    QTest::newRow("reset: error") << "reset" << AdType::Error << int(C::NotVisible) << "";
    // Power-off lists a ring on the charger as potentially connectable and asks for it to be taken
    // off the charger.
    QTest::newRow("power-off: on charger") << "power-off" << AdType::RegisteredShore << int(C::PotentiallyConnectable) << offCharger;
    QTest::newRow("power-off: unregistered shore") << "power-off" << AdType::UnregisteredShore << int(C::PotentiallyConnectable) << offCharger;
    QTest::newRow("power-off: first setup") << "power-off" << AdType::FirstTimeSetup << int(C::Connectable) << "";
    QTest::newRow("power-off: se update") << "power-off" << AdType::SecureElementUpdate << int(C::Connectable) << "";
    QTest::newRow("power-off: recovery") << "power-off" << AdType::RecoveryMode << int(C::NotVisible) << "";
    QTest::newRow("logging: unregistered shore") << "logging" << AdType::UnregisteredShore << int(C::Connectable) << "";
    QTest::newRow("logging: error") << "logging" << AdType::Error << int(C::NotVisible) << "";
}

void TestConnectorFilters::dialogVerdicts()
{
    QFETCH(QString, connector);
    QFETCH(AdType, type);
    QFETCH(int, connectability);
    QFETCH(QString, text);
    const Advertisement ad = advertisement(type);
    // Any connector name other than "reset" or "power-off" selects the logging connector.
    const Reason reason = connector == "reset"       ? ResetConnector::connectability(ad)
                        : connector == "power-off" ? PowerOffConnector::connectability(ad)
                                                   : LoggingConnector::connectability(ad);
    QCOMPARE(int(reason.connectability), connectability);
    QCOMPARE(reason.text, text);
    // None of these three connectors fills in the detail text.
    QCOMPARE(reason.detail, QString());
}

void TestConnectorFilters::newRingAndPairingVerdicts_data()
{
    QTest::addColumn<bool>("newRing");
    // `requiredXj` is passed to the device-type match. In the deviceKinds rows, 4 takes stick
    // names, 3 anything but a stick, and 2 the generation-2 names.
    QTest::addColumn<int>("requiredXj");
    QTest::addColumn<QString>("name");
    QTest::addColumn<AdType>("type");
    QTest::addColumn<int>("battery");
    QTest::addColumn<int>("connectability");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("detail");
    const QString ring = QStringLiteral("XJ3-0001");
    const QString differentModel = QStringLiteral("You can't select this device. Different model of the device");
    // The new-ring battery check: 49% is refused with a text and a detail, while 50% is accepted.
    QTest::newRow("new: 49%") << true << 3 << ring << AdType::FirstTimeSetup << 49 << int(C::NotConnectable)
                              << "The minimum required battery level is 50%."
                              << "Please connect the device to the charger and allow it to charge to 50% battery.";
    QTest::newRow("new: 50%") << true << 3 << ring << AdType::FirstTimeSetup << 50 << int(C::Connectable) << "" << "";
    QTest::newRow("new: other model") << true << 2 << ring << AdType::FirstTimeSetup << 80 << int(C::NotConnectable)
                                      << differentModel << "";
    QTest::newRow("new: configured") << true << 3 << ring << AdType::RegisteredShore << 80 << int(C::NotConnectable)
                                     << "You can't select this device. Device has already been configured"
                                     << "Please hit Cancel and set up your device as a device with already saved fingerprints.";
    QTest::newRow("new: unregistered battery") << true << 3 << ring << AdType::UnregisteredBattery << 80
                                               << int(C::PotentiallyConnectable) << "Enter pairing mode before continuing" << "";
    // A ring already in pairing mode is hidden from the new-ring flow.
    QTest::newRow("new: pairing") << true << 3 << ring << AdType::Pairing << 80 << int(C::NotVisible) << "" << "";
    // The pairing flow checks the model first: with 4 required, a ring name is refused as a
    // different model, and a QLN name is accepted.
    QTest::newRow("pair: stick wanted, ring seen") << false << 4 << ring << AdType::Pairing << 80
                                                   << int(C::NotConnectable) << differentModel << "";
    QTest::newRow("pair: stick wanted, stick seen") << false << 4 << "QLN-0001" << AdType::Pairing << 80
                                                    << int(C::Connectable) << "" << "";
    QTest::newRow("pair: any but stick, stick seen") << false << 3 << "QLN-0001" << AdType::Pairing << 80
                                                     << int(C::NotConnectable) << differentModel << "";
    QTest::newRow("pair: battery") << false << 3 << ring << AdType::RegisteredBattery << 80
                                   << int(C::PotentiallyConnectable) << "Enter pairing mode before continuing" << "";
    QTest::newRow("pair: not configured") << false << 3 << ring << AdType::UnregisteredShore << 80 << int(C::NotConnectable)
                                          << "You can't select this device. Device has not been configured."
                                          << "Please hit Cancel and set up your device as a New Device.";
    QTest::newRow("pair: authenticated") << false << 3 << ring << AdType::RegisteredAndAuthenticated << 80
                                         << int(C::PotentiallyConnectable) << "" << "";
    QTest::newRow("pair: first setup") << false << 3 << ring << AdType::FirstTimeSetup << 80 << int(C::NotVisible) << "" << "";
    // This row's advertisement carries no battery data, so no warning appears even though 0 is
    // below 20.
    QTest::newRow("pair: 0%") << false << 3 << ring << AdType::Pairing << 0 << int(C::Connectable) << "" << "";
    // Below 20% the ring stays selectable but gets a warning; at 20% the warning is gone.
    QTest::newRow("pair: 19%") << false << 3 << ring << AdType::Pairing << 19 << int(C::Connectable)
                               << "It's advised battery reaches min. 20% of charge." << "";
    QTest::newRow("pair: 20%") << false << 3 << ring << AdType::Pairing << 20 << int(C::Connectable) << "" << "";
}

void TestConnectorFilters::newRingAndPairingVerdicts()
{
    QFETCH(bool, newRing);
    QFETCH(int, requiredXj);
    QFETCH(QString, name);
    QFETCH(AdType, type);
    QFETCH(int, battery);
    QFETCH(int, connectability);
    QFETCH(QString, text);
    QFETCH(QString, detail);
    // The ring model is gone, but the verdicts read only the connector's own settings and the
    // advertisement.
    connectortest::RingLeftBehind gone;
    auto connector = gone.make<DiduRovuvuvOverazozi>();
    connector->setRequiredXj(requiredXj);
    Advertisement ad = advertisement(type, battery, name);
    // Replacing the manufacturer data with an empty array drops the advertised battery.
    if (battery == 0)
        ad = Advertisement(type, ad.getAddress(), QByteArray()); // no battery advertised
    // Both verdicts come from the same connector; the row picks the new-ring or the pairing one.
    const Reason reason = newRing ? connector->newRingConnectability(ad) : connector->pairingConnectability(ad);
    QCOMPARE(int(reason.connectability), connectability);
    QCOMPARE(reason.text, text);
    QCOMPARE(reason.detail, detail);
}

void TestConnectorFilters::hints()
{
    // Hint texts are compared whole, markup included.
    const QString usb = QStringLiteral("<b>Please connect device<br/>to a usb port</b>");
    const QString cable = QStringLiteral("<b>Please connect device<br/>to a charge cable</b>");
    // Names "key-01" and "K1" get the USB hint. The default ring name gets the charge-cable hint,
    // and a ring already on the charger gets none.
    QCOMPARE(ResetConnector::hintFor(advertisement(AdType::RegisteredBattery, 80, QStringLiteral("key-01"))), usb);
    QCOMPARE(ResetConnector::hintFor(advertisement(AdType::RegisteredBattery, 80, QStringLiteral("K1"))), usb);
    QCOMPARE(ResetConnector::hintFor(advertisement(AdType::RegisteredBattery)), cable);
    QCOMPARE(ResetConnector::hintFor(advertisement(AdType::RegisteredShore)), QString());
    QCOMPARE(ResetConnector::extraHintFor(AdType::Error), QString());
    QCOMPARE(PowerOffConnector::hintFor(AdType::UnregisteredShore), QStringLiteral("Please disconnect ring from charger"));
    QCOMPARE(PowerOffConnector::hintFor(AdType::None), QStringLiteral("Please activate the ring's Bluetooth"));
    QCOMPARE(PowerOffConnector::hintFor(AdType::Pairing), QString());

    // The power-off connector's hint follows the advertisement shown.
    connectortest::RingLeftBehind gone;
    auto powerOff = gone.make<PowerOffConnector>();
    // Before any advertisement is seen, the hint is the same as for type None.
    QCOMPARE(powerOff->connectorHint(), QStringLiteral("Please activate the ring's Bluetooth"));
    powerOff->setLastAdvertisement(advertisement(AdType::RegisteredShore));
    // After an on-charger advertisement, the hint switches to the disconnect text.
    QCOMPARE(powerOff->connectorHint(), QStringLiteral("Please disconnect ring from charger"));
}

void TestConnectorFilters::pairingHints_data()
{
    QTest::addColumn<bool>("newRing");
    QTest::addColumn<AdType>("type");
    // The extra hint is a bare key such as NEED_TAP or ON_CHARGER, compared as text.
    QTest::addColumn<QString>("hint"); // "tap": the tap text, "=": the current hint
    QTest::addColumn<QString>("extraHint");
    QTest::newRow("new: authenticated") << true << AdType::RegisteredAndAuthenticated << "tap" << "NEED_TAP";
    QTest::newRow("new: on charger") << true << AdType::RegisteredShore << "=" << "ON_CHARGER";
    QTest::newRow("new: unregistered battery") << true << AdType::UnregisteredBattery
                                               << "Please tap the fingerprint sensor" << "NEED_TAP";
    QTest::newRow("new: unregistered shore") << true << AdType::UnregisteredShore
                                             << "Double tap the fingerprint sensor" << "ON_CHARGER";
    QTest::newRow("new: none") << true << AdType::None
                               << "<b>Please tap the fingerprint sensor twice to connect</b>" << "NEED_TAP";
    QTest::newRow("new: pairing") << true << AdType::Pairing << "" << "NONE";
    QTest::newRow("pair: on charger") << false << AdType::RegisteredShore << "tap" << "ON_CHARGER";
    QTest::newRow("pair: unregistered shore") << false << AdType::UnregisteredShore << "=" << "ON_CHARGER";
    QTest::newRow("pair: none") << false << AdType::None << "tap" << "NEED_TAP";
    QTest::newRow("pair: recovery") << false << AdType::RecoveryMode << "" << "NONE";
}

void TestConnectorFilters::pairingHints()
{
    QFETCH(bool, newRing);
    QFETCH(AdType, type);
    QFETCH(QString, hint);
    QFETCH(QString, extraHint);
    connectortest::RingLeftBehind gone;
    auto connector = gone.make<DiduRovuvuvOverazozi>();
    // With no ring object the flow ends at once; the kind of flow stays chosen.
    if (newRing)
        connector->connectForNewRingSetup(std::nullopt);
    else
        connector->connectForRingPairing(std::nullopt);
    // A known current hint lets the "=" rows check that `hintFor` keeps it unchanged.
    connector->setConnectorHint(QStringLiteral("current"));
    const QString tap = QStringLiteral("<font color=\"#D9D9D9D9\">While your device is pulsing Blue, <b>tap the</b> "
                                       "fingerprint sensor <b>twice</b> to connect</font>");
    // "tap" and "=" are shorthands in the table; any other value is the literal expected hint.
    const QString expected = hint == "tap" ? tap : hint == "=" ? QStringLiteral("current") : hint;
    const Advertisement ad = advertisement(type);
    QCOMPARE(connector->hintFor(ad), expected);
    // The extra hint is read from the last advertisement, so the advertisement must be set before
    // asking.
    connector->setLastAdvertisement(ad);
    QCOMPARE(connector->extraHint(), extraHint);
}

void TestConnectorFilters::deviceKinds_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("required");
    QTest::addColumn<bool>("matches");
    // A stick is matched by the QLN prefix or by the word orvalet in any case and with spaces
    // around it. An empty name matches nothing.
    QTest::newRow("stick by prefix") << "QLN-0001" << 4 << true;
    QTest::newRow("stick by word, any case") << " my oRVALET key " << 4 << true;
    QTest::newRow("ring is no stick") << "XJ3-0001" << 4 << false;
    QTest::newRow("empty name") << "" << 4 << false;
    QTest::newRow("ring as not-a-stick") << "XJ3-0001" << 3 << true;
    QTest::newRow("stick as not-a-stick") << "qln-7" << 3 << false;
    QTest::newRow("generation 3 asked as 2") << "XJ3-0001" << 2 << false;
    QTest::newRow("generation 2") << "Vaxon-0001" << 2 << true;
}

void TestConnectorFilters::deviceKinds()
{
    QFETCH(QString, name);
    QFETCH(int, required);
    QFETCH(bool, matches);
    // Only the name and the required kind decide the match; the type is fixed to Pairing.
    QCOMPARE(advertisement(AdType::Pairing, 80, name).matchesDeviceType(required), matches);
}

void TestConnectorFilters::discoveryList()
{
    RingDiscoveryModel model;
    QSignalSpy counts(&model, &RingDiscoveryModel::ringCountChanged);
    // The reset verdicts decide which rings are listed, their order, and the reason shown for
    // each.
    model.setConnectabilityFilter(&ResetConnector::connectability);
    model.addAdvertisement(advertisement(AdType::RegisteredShore, 85, QStringLiteral("XJ3-0002"), kOther));
    model.addAdvertisement(advertisement(AdType::Pairing));
    // Under the reset verdicts this ring in error is NotVisible.
    model.addAdvertisement(advertisement(AdType::Error, 85, QStringLiteral("XJ3-0003"), 0xC0FE00000003ull));
    QCOMPARE(model.ringCount(), 2); // the ring in error is not shown
    // The ring that can be chosen now comes first.
    QCOMPARE(model.data(model.index(0), RingDiscoveryModel::RingNameRole).toString(), QStringLiteral("XJ3-0002"));
    // An on-charger ring from another address is connectable for reset.
    QVERIFY(model.data(model.index(0), RingDiscoveryModel::RingConnectableRole).toBool());
    QCOMPARE(model.data(model.index(1), RingDiscoveryModel::RingNameRole).toString(), QStringLiteral("XJ3-0001"));
    // The bonded ring in pairing mode is listed but carries the reset refusal text.
    QCOMPARE(model.data(model.index(1), RingDiscoveryModel::RingNoConnectReasonRole).toString(),
             QStringLiteral("You can\u2019t select this device. Device in pairing mode"));

    // A new advertisement of a listed ring refreshes its row.
    const QString first = addressOf(QStringLiteral("XJ3-0001"), kBonded).address();
    // The bonded ring now advertises on charger. Its row is refreshed in place and becomes
    // connectable, and the count stays 2.
    model.addAdvertisement(advertisement(AdType::RegisteredShore));
    QCOMPARE(model.ringCount(), 2);
    QVERIFY(model.isConnectable(*model.findBySelectableName(first)));
    // One that makes it invisible removes it.
    model.addAdvertisement(advertisement(AdType::Error));
    QCOMPARE(model.ringCount(), 1);
    QVERIFY(!model.containsSelectableName(first));

    model.clear();
    QCOMPARE(model.ringCount(), 0);
    // `clear` also emits the count change, and its last value is 0.
    QCOMPARE(counts.last().first().toInt(), 0);
}

VAXON_DEVICES_TEST_MAIN(TestConnectorFilters)
#include "tst_connectorfilters.moc"
