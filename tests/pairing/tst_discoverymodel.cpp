// The list of nearby devices, fed with the advertisements that the real
// scanner decodes from the virtual radio, checked throughout by Qt's model
// tester: which devices are listed, in which order, with which texts, and
// the exact signals of inserts, moves, refreshes and removals.

#include "advertisementcache.h"
#include "bluetooth/bluetoothscanner.h"
#include "bluetooth/platform/bluetoothplatform.h"
#include "bluetooth/scanner.h"
#include "controllers/ringdiscoverymodel.h"
#include "devices/simulatedbluetoothplatform.h"
#include "devices/virtualradio.h"

#include <QAbstractItemModelTester>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>

using Reason = RingDiscoveryModel::ConnectabilityReason;
using AdType = Advertisement::Type;
using Model = RingDiscoveryModel;

namespace {

// Keeps the newest advertisement of every advertiser the scanner reports.
class Collector : public QObject, public IScannerObserver
{
public:
    // Keyed by the advertiser's address name, so each new advertisement overwrites the previous
    // one; received counts every delivery, including the overwritten ones.
    QHash<QString, Advertisement> latest;
    int received = 0;
    // Set by scanner_ensured; the test waits for it before it starts discovery.
    bool ensured = false;

    void scanner_ensured(bool ok) override { ensured = ok; }
    void scanner_discovered(const Advertisement &advertisement) override
    {
        latest.insert(advertisement.getAddress().name(), advertisement);
        ++received;
    }
    void scanner_discoverCanceled() override {}
};

} // namespace

class TestDiscoveryModel : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void listFedByTheVirtualRadio();

private:
    // The next advertisement of `name` that satisfies `wanted`.
    Advertisement next(const QString &name, const std::function<bool(const Advertisement &)> &wanted = {});
    QStringList column(int role) const;

    std::unique_ptr<vaxon::sim::VirtualRadio> m_radio;
    std::unique_ptr<vaxon::sim::SimulatedBluetoothPlatform> m_platform;
    std::unique_ptr<BluetoothScanner> m_scanner;
    Collector m_collector;
    std::unique_ptr<Model> m_model;
};

// The radio comes first because the platform is built on it, and the platform is installed and the
// cache created before the scanner and model are constructed; cleanup undoes these steps in
// reverse.
void TestDiscoveryModel::init()
{
    m_radio = std::make_unique<vaxon::sim::VirtualRadio>();
    m_platform = std::make_unique<vaxon::sim::SimulatedBluetoothPlatform>(*m_radio);
    vaxon::platform::BluetoothPlatform::install(m_platform.get());
    AdvertisementCache::createInstance();
    m_radio->setAdvertisingInterval(20);
    m_scanner = std::make_unique<BluetoothScanner>();
    m_scanner->setScannerObserver(&m_collector);
    m_model = std::make_unique<Model>();
}

// The model and scanner go before the cache and the platform they were built against, and the
// platform is uninstalled before it and then the radio it references are destroyed.
void TestDiscoveryModel::cleanup()
{
    m_model.reset();
    m_scanner.reset();
    AdvertisementCache::destroyInstance();
    vaxon::platform::BluetoothPlatform::install(nullptr);
    m_platform.reset();
    m_radio.reset();
}

// The stale entry is removed first, so only an advertisement that arrives after the call can
// satisfy the wait; qWaitFor processes events and polls for up to 5000 ms, and an empty predicate
// accepts any advertisement.
Advertisement TestDiscoveryModel::next(const QString &name, const std::function<bool(const Advertisement &)> &wanted)
{
    m_collector.latest.remove(name);
    const bool seen = QTest::qWaitFor([&] {
        const auto it = m_collector.latest.constFind(name);
        return it != m_collector.latest.constEnd() && (!wanted || wanted(*it));
    }, 5000);
    // After a timeout it only logs and returns whatever is stored, a default Advertisement if
    // nothing arrived, and the comparisons that follow then fail.
    if (!seen)
        qWarning() << "no advertisement of" << name << m_collector.latest.keys() << int(m_collector.latest.value(name).type());
    return m_collector.latest.value(name);
}

// Each row's role value is read as a string, so boolean roles compare as "true" or "false".
QStringList TestDiscoveryModel::column(int role) const
{
    QStringList values;
    for (int row = 0; row < m_model->rowCount(); ++row)
        values << m_model->data(m_model->index(row), role).toString();
    return values;
}

void TestDiscoveryModel::listFedByTheVirtualRadio()
{
    using namespace vaxon::sim;
    auto *ring = m_radio->addDevice<VirtualRing>(QStringLiteral("XJ3-0001"), 0xC0FE00000001ull);
    auto *stick = m_radio->addDevice<VirtualStick>(QStringLiteral("QLN-0001"), 0xC0FE00000002ull);
    auto *lower = m_radio->addDevice<VirtualRing>(QStringLiteral("xj3-0003"), 0xC0FE00000003ull);
    auto *spaced = m_radio->addDevice<VirtualRing>(QStringLiteral(" orvalet-x "), 0xC0FE00000004ull);
    auto *recovering = m_radio->addDevice<VirtualRing>(QStringLiteral("XJ3-0005"), 0xC0FE00000005ull);
    // The recovering ring advertises data while in recovery mode, so it does reach the collector
    // and can be offered to the model.
    recovering->setRecoveryAdvertisesData(true);
    recovering->setRecoveryMode(true);
    auto *silentType = m_radio->addDevice<VirtualRing>(QStringLiteral("XJ3-0006"), 0xC0FE00000006ull);
    silentType->setAdvertisedTypeOverride(AdType::None);
    m_radio->addDevice<VirtualRing>(QStringLiteral("Vaxon-0007"), 0xC0FE00000007ull);
    ring->setSetUp(false);
    ring->tap(); // set-up mode
    stick->setSetUp(true);
    lower->setSetUp(true);
    spaced->setSetUp(true);
    spaced->setPairingMode(true);
    // Discovery starts only after the scanner reports it is ensured.
    m_scanner->ensure();
    QTRY_VERIFY(m_collector.ensured);
    m_scanner->discover(std::nullopt);

    // The verdict a flow's filter gives: by type, unless a test hides a device.
    QSet<QString> hidden;
    // hidden is captured by reference, so adding a name later turns that device's next
    // advertisement into a notVisible verdict without installing a new filter.
    m_model->setConnectabilityFilter([&hidden](const Advertisement &ad) {
        if (hidden.contains(ad.getAddress().name()))
            return Reason::notVisible();
        switch (ad.type()) {
        case AdType::FirstTimeSetup: return Reason::connectable();
        case AdType::UnregisteredBattery: return Reason::potentiallyConnectable(QStringLiteral("Tap twice"));
        case AdType::RegisteredBattery: return Reason::potentiallyConnectable();
        // Any other type, such as the pairing-mode ring's, is listed as not connectable, with a
        // primary and a secondary reason text.
        default: return Reason::notConnectable(QStringLiteral("Not now"), QStringLiteral("Take it off its charger"));
        }
    });

    // From here on the tester checks every model signal and row for consistency and reports any
    // breach as a QtTest failure.
    QAbstractItemModelTester tester(m_model.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy counts(m_model.get(), &Model::ringCountChanged);
    QSignalSpy firsts(m_model.get(), &Model::firstElementAdded);
    QSignalSpy changed(m_model.get(), &QAbstractItemModel::dataChanged);
    QSignalSpy inserted(m_model.get(), &QAbstractItemModel::rowsInserted);

    // The ring's first-time-setup advertisement is captured once and reused below, so its type is
    // certain when it is added.
    const Advertisement ringFirst = next(ring->name(), [](const Advertisement &a) { return a.type() == AdType::FirstTimeSetup; });
    // Every recovery-mode advertisement collected is offered to the model; the count staying at 0
    // shows that recovery mode is never listed.
    QTRY_VERIFY(std::any_of(m_collector.latest.cbegin(), m_collector.latest.cend(),
                            [](const Advertisement &a) { return a.isRecoveryMode(); }));
    for (const Advertisement &ad : std::as_const(m_collector.latest)) {
        if (ad.isRecoveryMode())
            m_model->addAdvertisement(ad);
    }
    QCOMPARE(m_model->ringCount(), 0);
    for (const QString &name : {ring->name(), stick->name(), lower->name(), spaced->name(), silentType->name(),
                                QStringLiteral("Vaxon-0007")})
        m_model->addAdvertisement(name == ring->name() ? ringFirst : next(name));

    // Recovery mode, type None and another generation stay out.
    QCOMPARE(m_model->ringCount(), 4);
    // Rows are grouped by section: the connectable verdict ("Connectable now") first, then
    // potentially connectable ("Connectable"), then not connectable; the two registered-battery
    // devices keep their insertion order.
    QCOMPARE(column(Model::RingNameRole),
             (QStringList{"XJ3-0001", "QLN-0001", "xj3-0003", " orvalet-x "}));
    QCOMPARE(column(Model::RingSectionRole),
             (QStringList{"Connectable now", "Connectable", "Connectable", "Not connectable"}));
    // A name with an upper-case prefix shows only the part after its dash, while the lower-case
    // and blank-padded names appear whole, blanks included.
    QCOMPARE(column(Model::RingDisplayNameRole),
             (QStringList{"Vaxon Ring Gen3, 0001", "Vaxon Orvalet, 0001", "Vaxon Ring Gen3, xj3-0003",
                          "Vaxon Ring Gen3,  orvalet-x "}));
    QCOMPARE(column(Model::RingDisplayModelRole),
             (QStringList{"Vaxon Ring", "Vaxon Orvalet", "Vaxon Ring", "Vaxon Ring"}));
    QCOMPARE(column(Model::RingStateRole),
             (QStringList{"First time setup", "On battery (registered)", "On battery (registered)", "Pairing mode"}));
    QCOMPARE(column(Model::RingNoConnectReasonRole), (QStringList{"", "", "", "Not now"}));
    QCOMPARE(column(Model::RingNoConnectReasonSecondaryRole), (QStringList{"", "", "", "Take it off its charger"}));
    // Only the not-connectable row is clickable false.
    QCOMPARE(column(Model::RingClickableRole), (QStringList{"true", "true", "true", "false"}));
    QCOMPARE(column(Model::RingSelectableIdRole).first(), QBluetoothAddress(0xC0FE00000001ull).toString());
    QCOMPARE(m_model->data(m_model->index(0), Qt::DisplayRole).toString(), QStringLiteral("XJ3-0001"));
    QCOMPARE(m_model->data(m_model->index(0), Model::RingModelIdRole).toInt(), 3);
    QCOMPARE(m_model->data(m_model->index(0), Model::RingBatteryLevelRole).toInt(), ringFirst.batteryLevel());
    QCOMPARE(m_model->data(m_model->index(0), Model::DeviceInfoRole).value<QBluetoothDeviceInfo>().address(),
             QBluetoothAddress(0xC0FE00000001ull));
    // A role the model does not define returns an invalid QVariant.
    QVERIFY(!m_model->data(m_model->index(0), Qt::UserRole + 40).isValid());
    // The debug text has the form "<seconds>s ago, MFG <hex>", and the captured hex must equal the
    // ring's manufacturer data in lower-case hex.
    const QRegularExpression debug(QStringLiteral("^\\d+s ago, MFG ([0-9a-f]*)$"));
    const auto match = debug.match(m_model->data(m_model->index(0), Model::RingDebugStringRole).toString());
    QVERIFY(match.hasMatch());
    QCOMPARE(match.captured(1).toLatin1(), ring->manufacturerData().toHex());
    // Four inserts give four ringCountChanged signals, but firstElementAdded fires only for the
    // first.
    QCOMPARE(firsts.size(), 1);
    QCOMPARE(counts.size(), 4);
    QCOMPARE(m_model->roleNames().value(Model::RingDebugStringRole), QByteArray("ringDebugString"));
    // The role numbers are pinned, so reordering the role enum fails here; 258 is Qt::UserRole
    // (256) plus 2.
    QCOMPARE(Model::RingNameRole, 258);
    QCOMPARE(Model::DeviceInfoRole, 271);

    // A new verdict moves the row; the count and its signal stay.
    counts.clear();
    // UnregisteredBattery maps to potentially connectable with "Tap twice", so the ring leaves the
    // top section and moves from row 0 to row 1.
    ring->setAdvertisedTypeOverride(AdType::UnregisteredBattery);
    m_model->addAdvertisement(next(ring->name(), [](const Advertisement &a) { return a.type() == AdType::UnregisteredBattery; }));
    QCOMPARE(column(Model::RingNameRole), (QStringList{"QLN-0001", "XJ3-0001", "xj3-0003", " orvalet-x "}));
    QCOMPARE(column(Model::RingNoConnectReasonRole), (QStringList{"", "Tap twice", "", "Not now"}));
    ring->setAdvertisedTypeOverride(std::nullopt);
    // Without the override and off set-up mode on the charger, the ring advertises
    // UnregisteredShore, falls into the not-connectable default, and moves to the last row.
    ring->setSetupMode(false);
    ring->setOnCharger(true);
    m_model->addAdvertisement(next(ring->name(), [](const Advertisement &a) { return a.type() == AdType::UnregisteredShore; }));
    QCOMPARE(column(Model::RingNameRole), (QStringList{"QLN-0001", "xj3-0003", " orvalet-x ", "XJ3-0001"}));
    QCOMPARE(column(Model::RingStateRole).last(), QStringLiteral("On shore power (unregistered)"));
    // Moves never change the count, so ringCountChanged stayed silent throughout.
    QCOMPARE(counts.size(), 0);

    // The same verdict and name: the row is overwritten in place.
    changed.clear();
    inserted.clear();
    stick->setBatteryLevel(42);
    m_model->addAdvertisement(next(stick->name(), [](const Advertisement &a) { return a.batteryLevel() == 42; }));
    // (The age refresh may tick meanwhile; its signals carry the age role only.)
    QList<QList<QVariant>> refreshes;
    // dataChanged carries topLeft, bottomRight and roles; emissions whose roles are only the debug
    // role come from the age timer and are dropped here.
    for (const QList<QVariant> &signal : std::as_const(changed)) {
        if (signal.at(2).value<QList<int>>() != QList<int>{Model::RingDebugStringRole})
            refreshes << signal;
    }
    QCOMPARE(refreshes.size(), 1);
    QCOMPARE(refreshes.first().at(0).value<QModelIndex>().row(), 0);
    QCOMPARE(refreshes.first().at(1).value<QModelIndex>().row(), 0);
    // A single emission for row 0 with an empty role list, meaning every role changed, and no
    // insert: the row was overwritten in place.
    QVERIFY(refreshes.first().at(2).value<QList<int>>().isEmpty());
    QCOMPARE(inserted.size(), 0);
    QCOMPARE(m_model->data(m_model->index(0), Model::RingBatteryLevelRole).toInt(), 42);

    // The age refresh touches only the age text, on every row.
    changed.clear();
    // The timer runs while rows are listed, at 1000 ms.
    QVERIFY(m_model->ageRefreshTimer().isActive());
    QCOMPARE(m_model->ageRefreshTimer().interval(), 1000);
    // start(0) makes the refresh fire on the next event-loop pass instead of after a second; its
    // one emission spans rows 0 to 3.
    m_model->ageRefreshTimer().start(0);
    QVERIFY(changed.wait());
    QCOMPARE(changed.first().at(0).value<QModelIndex>().row(), 0);
    QCOMPARE(changed.first().at(1).value<QModelIndex>().row(), 3);
    QCOMPARE(changed.first().at(2).value<QList<int>>(), QList<int>{Model::RingDebugStringRole});
    // The regular interval is restored so the timer state later in the test reflects the model,
    // not this shortcut.
    m_model->ageRefreshTimer().start(Model::AgeRefreshIntervalMs);

    // A verdict of not visible removes a listed device.
    hidden.insert(stick->name());
    // The notVisible verdict removes the stick's row and emits ringCountChanged once, with the new
    // count 3.
    m_model->addAdvertisement(next(stick->name()));
    QCOMPARE(column(Model::RingNameRole), (QStringList{"xj3-0003", " orvalet-x ", "XJ3-0001"}));
    QCOMPARE(counts.size(), 1);
    QCOMPARE(counts.last().first().toInt(), 3);

    // Only sticks for type 4: by name, blanks and letter case ignored.
    QSignalSpy resets(m_model.get(), &QAbstractItemModel::modelReset);
    // A new required version resets the model, emptying it and stopping the age timer; a second
    // call with the same value causes no further reset.
    m_model->setRequiredXjVersion(4);
    QCOMPARE(resets.size(), 1);
    QCOMPARE(m_model->ringCount(), 0);
    QVERIFY(!m_model->ageRefreshTimer().isActive());
    m_model->setRequiredXjVersion(4);
    QCOMPARE(resets.size(), 1);
    // Only the blank-padded ring's name passes the version 4 check; since the reset emptied the
    // list, its insert fires firstElementAdded again, bringing the total to 2.
    for (const QString &name : {ring->name(), lower->name(), spaced->name()})
        m_model->addAdvertisement(next(name));
    QCOMPARE(column(Model::RingNameRole), QStringList{" orvalet-x "});
    QCOMPARE(firsts.size(), 2);

    // Emptied by a removal, the list announces its next first device again.
    const QModelIndex stale = m_model->index(0);
    hidden.insert(spaced->name());
    m_model->addAdvertisement(next(spaced->name()));
    QCOMPARE(m_model->ringCount(), 0);
    QCOMPARE(m_model->data(stale, Model::RingNameRole), QVariant(-1));
    // Unlike the reset, emptying the list by a removal leaves the age timer running.
    QVERIFY(m_model->ageRefreshTimer().isActive());
    hidden.remove(stick->name());
    // With the stick visible again it becomes the only row and fires firstElementAdded a third
    // time.
    m_model->addAdvertisement(next(stick->name()));
    QCOMPARE(column(Model::RingNameRole), QStringList{"QLN-0001"});
    QCOMPARE(firsts.size(), 3);
    // Discovery is cancelled so the scanner stops before cleanup tears down the platform.
    m_scanner->discoverCancel();
}

QTEST_MAIN(TestDiscoveryModel)
#include "tst_discoverymodel.moc"
