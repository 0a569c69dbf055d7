// The update preference probe against the local release service: one look-up
// per burst of refresh requests, what it offers, and exit while it works.
#include "releaseworld.h"
#include "ringworld.h"

#include "controllers/updatepreferenceprobe.h"
#include "webservice/fotametaloader.h"
#include "webservice/releaseimageloader.h"

#include <QTimer>

using vaxon::sim::ReleaseService;

namespace {

// The channel piece keeps a literal '+', which the release service accepts.
const QString BundlePath = QStringLiteral("/api/v2/channels/Stable+6/release");
const QString ImagePath = QString::fromLatin1(ReleaseService::FirmwareImagePath);

// Fires the probe's defer timer now, as if its 100 ms had passed.
void fireDeferTimer(UpdatePreferenceProbe &probe)
{
    // The timer is found by object name and checked to be armed, single-shot and set to 100 ms. It
    // is stopped first so it cannot fire again later. Then its timeout signal is emitted
    // synchronously through DirectConnection.
    auto *timer = probe.findChild<QTimer *>(QStringLiteral("BundleUpdateRefreshDefer"));
    QVERIFY(timer);
    QVERIFY(timer->isActive());
    QVERIFY(timer->isSingleShot());
    QCOMPARE(timer->interval(), 100);
    timer->stop();
    QMetaObject::invokeMethod(timer, "timeout", Qt::DirectConnection);
}

} // namespace

class TestUpdatePreferenceProbe : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void burstOfRequestsMakesOneLookup();
    void installedReleaseIsNotOffered();
    void protocolDecidesTheOffer_data();
    void protocolDecidesTheOffer();
    void exitDuringTheImageDownloadClearsAll();

private:
    std::unique_ptr<UpdatePreferenceProbe> makeProbe(const QString &channel, bool bundleLookup)
    {
        // The ring accessor reads m_ring at call time, so it always sees the RingWorld created by
        // the current init(). The channel and lookup flag are captured by value.
        return std::make_unique<UpdatePreferenceProbe>([this]() -> vaxon::Ring & { return m_ring->ring; },
                                                       [channel] { return channel; },
                                                       [bundleLookup] { return bundleLookup; }, [] { return false; });
    }
    // Waits until the refresh under way has ended.
    static bool settled(UpdatePreferenceProbe &probe)
    {
        // True once no refresh is pending, or false after 30 s.
        return QTest::qWaitFor([&] { return !probe.channelRefreshPending(); }, 30000);
    }

    // Shared by all test functions; the releases published in initTestCase stay for the whole run.
    // m_ring is replaced for each test.
    ReleaseWorld m_world;
    std::unique_ptr<RingWorld> m_ring;
};

void TestUpdatePreferenceProbe::initTestCase()
{
    QVERIFY(m_world.start());
    // Firmware releases of model "2" whose protocol decides the offer.
    int id = 700;
    // Publishes releases 700, 701 and 702 for P620, P610 and P70. All are version 6.6.0 and differ
    // only in protocol and channel, each with a small image of file type 17.
    for (const auto &[channel, protocol] : {std::pair{"P620", "6.2.0"}, {"P610", "6.1.0"}, {"P70", "7.0"}}) {
        m_world.service->publish({id, QStringLiteral("6.6.0"), QStringLiteral("2"), QString(), QString::fromLatin1(protocol),
                                  3, QString::fromLatin1(channel), 17});
        m_world.service->addReleaseImage(id, 17, QByteArray("image ") + channel);
        ++id;
    }
}

void TestUpdatePreferenceProbe::init()
{
    // Clears server faults so that the delay set in one test cannot reach the next.
    m_world.server->clearFaults();
    m_ring = std::make_unique<RingWorld>();
    m_ring->setInstalled("6.4.0");
}

void TestUpdatePreferenceProbe::burstOfRequestsMakesOneLookup()
{
    auto probe = makeProbe(QStringLiteral("Stable"), true);
    QSignalSpy changed(probe.get(), &UpdatePreferenceProbe::stateChanged);
    // A baseline is taken because m_world keeps its request log across tests.
    const int lookups = int(m_world.requestsTo(BundlePath).size());
    probe->requestRefresh();
    probe->requestRefresh();
    probe->requestRefresh();
    // Three calls before the timer fires give one pending state and, further down, exactly one
    // bundle request.
    QCOMPARE(changed.count(), 1); // pending; nothing else had a value to clear
    QVERIFY(probe->channelRefreshPending());
    fireDeferTimer(*probe);
    QVERIFY(settled(*probe));
    QCOMPARE(int(m_world.requestsTo(BundlePath).size()), lookups + 1);
    QCOMPARE(probe->channelVersionString(), QStringLiteral("6.5.0"));
    QVERIFY(probe->selectedChannelUpdateAllowed());
    QVERIFY(!probe->mfgImageAvailable());
    // The image asked for is the bundle release's application image.
    QCOMPARE(probe->imageLoader()->standardImage()->size(),
             QFileInfo(QDir(ReleaseService::fixtureFolder()).filePath("firmware-6.5.0.vxi")).size());
    // The metadata loader reads xjVersion from the ring each time, so changing the ring changes
    // the value it reports.
    QCOMPARE(probe->metadataLoader()->xjVersion(), 3);
    m_ring->ring.setXjVersion(2); // the loader follows the ring
    QCOMPARE(probe->metadataLoader()->xjVersion(), 2);

    // The next refresh first clears the results.
    changed.clear();
    probe->requestRefresh();
    // Three emissions here against one on the first burst, since this time there are earlier
    // results to clear.
    QCOMPARE(changed.count(), 3);
    QVERIFY(!probe->selectedChannelUpdateAllowed());
    QCOMPARE(probe->channelVersionString(), QString());
}

void TestUpdatePreferenceProbe::installedReleaseIsNotOffered()
{
    // The installed version now equals the 6.5.0 the Stable bundle offers.
    m_ring->setInstalled("6.5.0");
    auto probe = makeProbe(QStringLiteral("Stable"), true);
    const int images = int(m_world.requestsTo(ImagePath).size());
    probe->requestRefresh();
    fireDeferTimer(*probe);
    QVERIFY(settled(*probe));
    QVERIFY(!probe->selectedChannelUpdateAllowed());
    QCOMPARE(probe->channelVersionString(), QString());
    // The image request count stays the same: nothing is offered, so no image is fetched.
    QCOMPARE(int(m_world.requestsTo(ImagePath).size()), images);
}

void TestUpdatePreferenceProbe::protocolDecidesTheOffer_data()
{
    QTest::addColumn<QString>("channel");
    QTest::addColumn<bool>("offered");
    QTest::newRow("6.2.0 needs a newer app") << "P620" << false;
    QTest::newRow("6.1.0") << "P610" << true;
    // "7.0" has only one dot, and it is still offered.
    QTest::newRow("7.0 (one dot)") << "P70" << true;
    QTest::newRow("no such channel") << "Missing" << false;
}

void TestUpdatePreferenceProbe::protocolDecidesTheOffer()
{
    QFETCH(QString, channel);
    QFETCH(bool, offered);
    // Bundle lookup is off, so these channels are the releases published in initTestCase.
    auto probe = makeProbe(channel, false);
    probe->requestRefresh();
    fireDeferTimer(*probe);
    QVERIFY(settled(*probe));
    QCOMPARE(probe->selectedChannelUpdateAllowed(), offered);
    QCOMPARE(probe->channelVersionString(), offered ? QStringLiteral("6.6.0") : QString());
    QVERIFY(!probe->mfgImageAvailable());
}

void TestUpdatePreferenceProbe::exitDuringTheImageDownloadClearsAll()
{
    // Delays the image response by 400 ms so exit() is called while the download is still in
    // progress.
    m_world.server->injectFault(delayedOnce(ImagePath, 400));
    auto probe = makeProbe(QStringLiteral("P610"), false);
    QSignalSpy changed(probe.get(), &UpdatePreferenceProbe::stateChanged);
    probe->requestRefresh();
    fireDeferTimer(*probe);
    // A version string appearing while the refresh is still pending shows that metadata has
    // arrived and the image has not.
    QVERIFY(QTest::qWaitFor([&] { return !probe->channelVersionString().isEmpty(); }, 30000));
    QVERIFY(probe->channelRefreshPending());
    QVERIFY(probe->imageLoader()->loadInProgress());
    probe->exit();
    QVERIFY(!probe->channelRefreshPending());
    QVERIFY(!probe->selectedChannelUpdateAllowed());
    QCOMPARE(probe->channelVersionString(), QString());
    // exit() drops the image loader altogether instead of just stopping it.
    QVERIFY(!probe->imageLoader());
    const int signalsAfterExit = int(changed.count());
    // Waits longer than the 400 ms delay, so a late image response would have arrived by now. It
    // must cause no further state change.
    QTest::qWait(600);
    QCOMPARE(int(changed.count()), signalsAfterExit);
    QVERIFY(!probe->selectedChannelUpdateAllowed());
}

VAXON_FIRMWARE_TEST_MAIN(TestUpdatePreferenceProbe)
#include "tst_updatepreferenceprobe.moc"
