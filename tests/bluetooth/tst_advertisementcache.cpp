/*
 * Checks AdvertisementCache, which keeps one advertisement of the paired ring and hands it out
 * once through takeCachedAdvertisement. The tests cover how long a type-0
 * (RegisteredAndAuthenticated) advertisement is kept, which later offers drop it, what an empty
 * paired name does, and the process-wide instance. Time comes from an injected clock that reads
 * m_now, so tests age entries by adding seconds to it instead of waiting. Each test first offers
 * an advertisement through advertisementUpdated and then takes from the cache.
 */
#include "advertisementcache.h"

#include <QtTest>

namespace {

const QString kPaired = QStringLiteral("XJ3-0001");

// Builds an advertisement whose Address carries the given name, with the same payload in every
// test; withAddress false gives a default device info, as the background scan reports.
Advertisement advertisement(const QString &name, Advertisement::Type type, bool withAddress = true)
{
    // The background scan reports type 0 with a device info without address.
    QBluetoothDeviceInfo info = withAddress ? QBluetoothDeviceInfo(QBluetoothAddress(QStringLiteral("C0:FE:00:00:00:01")), name, 0)
                                            : QBluetoothDeviceInfo();
    return Advertisement(type, vaxon::Address(name, info), QByteArray::fromHex("00005512312329"));
}

} // namespace

// QTest runs every slot on this one object, so m_cache lives across all tests; init resets only
// its clock and paired name, not any stored entry.
class TestAdvertisementCache : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void keepsTypeZeroForThirtySeconds_data();
    void keepsTypeZeroForThirtySeconds();
    void offers_data();
    void offers();
    void takingTwice();
    void emptyNameSwitchesOff();
    void processWideInstance();

private:
    AdvertisementCache m_cache;
    // Fake clock in seconds, read by the cache through the lambda set in init; the row "30 s" adds
    // 30 to it.
    qint64 m_now = 1'700'000'000;
};

void TestAdvertisementCache::init()
{
    m_now = 1'700'000'000;
    // The lambda captures this and reads m_now at each call, so later changes to m_now are seen by
    // the cache.
    m_cache.setClock([this] { return m_now; });
    m_cache.setPairedDeviceName(kPaired);
}

void TestAdvertisementCache::keepsTypeZeroForThirtySeconds_data()
{
    QTest::addColumn<int>("age");
    QTest::addColumn<bool>("returned");
    QTest::newRow("fresh") << 0 << true;
    QTest::newRow("30 s") << 30 << true;
    // The boundary is inclusive: stored at 1'700'000'000, taken at 1'700'000'030 it is returned,
    // at 1'700'000'031 it is not.
    QTest::newRow("31 s") << 31 << false;
}

void TestAdvertisementCache::keepsTypeZeroForThirtySeconds()
{
    QFETCH(int, age);
    QFETCH(bool, returned);
    m_cache.advertisementUpdated(advertisement(kPaired, Advertisement::Type::RegisteredAndAuthenticated));
    // The advance comes after the offer, so the stored entry is exactly age seconds old when it is
    // taken.
    m_now += age;
    const auto taken = m_cache.takeCachedAdvertisement();
    QCOMPARE(taken.has_value(), returned);
    if (returned) {
        QCOMPARE(taken->getAddress().name(), kPaired);
    } else {
        // The stale entry is never handed out; a new type-0 offer replaces it.
        QVERIFY(!m_cache.takeCachedAdvertisement().has_value());
        m_cache.advertisementUpdated(advertisement(kPaired, Advertisement::Type::RegisteredAndAuthenticated));
        QVERIFY(m_cache.takeCachedAdvertisement().has_value());
    }
}

void TestAdvertisementCache::offers_data()
{
    // A first offer stores a type-0 advertisement of the paired ring; the
    // second offer decides whether it is still there.
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("kept");
    // A different ring name leaves the paired ring's entry in place.
    QTest::newRow("another ring, type 2") << "XJ3-0002" << 2 << true;
    // The name match is case-sensitive: the lower-case name counts as another device and keeps the
    // entry.
    QTest::newRow("paired name in other letter case") << "xj3-0001" << 2 << true;
    // Type 254 from the paired ring does not drop the stored entry.
    QTest::newRow("recovery mode of the paired ring") << kPaired << 254 << true;
    // Types 2 and 3 from the paired ring itself drop the stored type-0 entry.
    QTest::newRow("pairing state of the paired ring") << kPaired << 2 << false;
    QTest::newRow("battery state of the paired ring") << kPaired << 3 << false;
    QTest::newRow("type 0 again replaces it") << kPaired << 0 << true;
}

void TestAdvertisementCache::offers()
{
    QFETCH(QString, name);
    QFETCH(int, type);
    QFETCH(bool, kept);
    m_cache.advertisementUpdated(advertisement(kPaired, Advertisement::Type::RegisteredAndAuthenticated));
    m_cache.advertisementUpdated(advertisement(name, static_cast<Advertisement::Type>(type)));
    QCOMPARE(m_cache.takeCachedAdvertisement().has_value(), kept);
}

void TestAdvertisementCache::takingTwice()
{
    // A type-0 advertisement without an address is still cached and handed out.
    m_cache.advertisementUpdated(advertisement(kPaired, Advertisement::Type::RegisteredAndAuthenticated, false));
    QVERIFY(m_cache.takeCachedAdvertisement().has_value());
    // Taking removes the entry, so a second take finds nothing.
    QVERIFY(!m_cache.takeCachedAdvertisement().has_value());
}

void TestAdvertisementCache::emptyNameSwitchesOff()
{
    m_cache.advertisementUpdated(advertisement(kPaired, Advertisement::Type::RegisteredAndAuthenticated));
    // Clearing the paired name after storing stops the stored entry from being handed out, and an
    // advertisement with an empty name is not stored either.
    m_cache.setPairedDeviceName(QString());
    QVERIFY(!m_cache.takeCachedAdvertisement().has_value());
    m_cache.advertisementUpdated(advertisement(QString(), Advertisement::Type::RegisteredAndAuthenticated));
    QVERIFY(!m_cache.takeCachedAdvertisement().has_value());
}

void TestAdvertisementCache::processWideInstance()
{
    // Expects no instance beforehand, so no other test in this file may create one.
    QVERIFY(!AdvertisementCache::instance());
    AdvertisementCache::createInstance();
    QVERIFY(AdvertisementCache::instance());
    AdvertisementCache::destroyInstance();
    QVERIFY(!AdvertisementCache::instance());
}

QTEST_GUILESS_MAIN(TestAdvertisementCache)
#include "tst_advertisementcache.moc"
