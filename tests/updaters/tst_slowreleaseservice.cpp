// A release service that trickles its answers, a byte at a time, never
// silent for long: the update check still ends, as a network error, once its
// look-ups pass their deadline, instead of checking for as long as the
// service keeps sending.

#include "bundleworld.h"

#include "../firmware/firmwaretest.h"

using namespace updatertest;
using Service = vaxon::sim::ReleaseService;

class TestSlowReleaseService : public QObject
{
    Q_OBJECT
private slots:
    void cleanup() { ReleaseRequestersImpl::setLookupDeadline(ReleaseRequestersImpl::DefaultLookupDeadlineMs); }

    void tricklingBundleLookupEndsTheCheckAsANetworkError()
    {
        BundleWorld w;
        QVERIFY(w.startService());
        // The bundle release, a byte every 500 ms: minutes for the whole
        // answer, while the no-data limit never runs out.
        w.releases.service->setTricklePace(1, 500);
        w.releases.service->injectFault(QStringLiteral("/api/v2/channels/Stable+6/release"), Service::Fault::Trickle);
        ReleaseRequestersImpl::setLookupDeadline(2000);
        w.makeController();
        BundleUpdateController &c = *w.controller;
        c.enterFirmwareUpdateCheck();
        // A far limit: the deadline ends each look-up after 2 s.
        QVERIFY2(w.checkEnds(60000), qPrintable(w.releases.log().join('\n')));
        QCOMPARE(c.flowState(), Flow::NetworkError);
        QCOMPARE(c.lastError().errorCode(), VaxonErrorCodes::VaxonError::NetworkError);
        QVERIFY(!w.releases.requestsTo(QStringLiteral("/api/v2/channels/Stable+6/release")).isEmpty());
        QCOMPARE(w.saver.lockCount(), 0);
    }
};

VAXON_ISOLATED_TEST_MAIN(TestSlowReleaseService, QApplication, "VaxonTest")
#include "tst_slowreleaseservice.moc"
