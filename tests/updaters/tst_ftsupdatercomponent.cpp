// The download-and-update component: how the downloader's and the updater's
// reports become its one state and its two signals.

#include "components/firmwaredownloadercomponent.h"
#include "components/ftsupdatercomponent.h"

#include "isolatedtestmain.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

// Updater double that records what the component asks of it and lets each test push the reports
// the component listens to; it never touches a ring.
class FakeUpdater : public FirmwareUpdaterInterface
{
public:
    RingConnector *connector() const override { return nullptr; }
    // Keeps the address and the image bytes so a test can check that the component started the
    // update for the right ring with the downloaded image.
    void startUpdate(const vaxon::Address &address, const FirmwareImage &image, const FirmwareMeta &) override
    {
        started << address;
        startedImage = image.data;
    }
    // Goes back to Nothing through the same path as any other report, so the component sees it as
    // a normal state change.
    void resetUpdate() override { report(Nothing); }
    void report(UpdateState state) { setUpdateState(state); }
    // A report of the state it already has still reaches the component.
    void reportAgain() { emit updateStateChanged(); }
    void fail(const Error &error) { emit errorOccured(error); }

    QList<vaxon::Address> started;
    QByteArray startedImage;
};

// Built anew on each call; the tests compare addresses made by separate calls, so equal name and
// Bluetooth address must compare equal.
vaxon::Address ring()
{
    return vaxon::Address(QStringLiteral("XJ3-0001"),
        QBluetoothDeviceInfo(QBluetoothAddress(quint64(0xC0FE00000001)), QStringLiteral("XJ3-0001"), 0));
}

using U = FirmwareUpdaterInterface::UpdateState;
using C = FtsUpdaterComponent::UpdateState;

} // namespace

class TestFtsUpdaterComponent : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Downloads go to a closed local port: they fail, and never leave the machine.
        qputenv("VAXON_RELEASE_SERVICE_URL", "http://127.0.0.1:9");
    }
    void mapping_data();
    void mapping();
    void downloadOutcomes();
    void updaterErrorThenFailureReport();
};

// Each row feeds updater states in order, with -1 standing for a repeat of the current state; the
// expected list holds the component's state at each of its updateStateChanged signals, and the
// last column counts updateProcessSuccess signals.
void TestFtsUpdaterComponent::mapping_data()
{
    QTest::addColumn<QList<int>>("reports");
    QTest::addColumn<QList<int>>("states"); // the component's state at each updateStateChanged
    QTest::addColumn<int>("successes");

    QTest::newRow("whole session") << QList<int>{U::WaitingForRing, U::Connecting, U::Uploading, U::Confirming, U::Success}
                                   << QList<int>{C::WaitingForRing, C::Connecting, C::Uploading, C::Confirming, C::Success}
                                   << 1;
    // A Nothing report brings no state change, so only Uploading is seen.
    QTest::newRow("nothing is ignored") << QList<int>{U::Uploading, U::Nothing} << QList<int>{C::Uploading} << 0;
    // The second Failure report adds no second state change.
    QTest::newRow("failure once") << QList<int>{U::Uploading, U::Failure, U::Failure}
                                  << QList<int>{C::Uploading, C::Failure} << 0;
    // A repeated report of Uploading still reaches the component, which passes it on, so Uploading
    // is seen twice.
    QTest::newRow("same state again") << QList<int>{U::Uploading, -1} << QList<int>{C::Uploading, C::Uploading} << 0;
}

void TestFtsUpdaterComponent::mapping()
{
    QFETCH(QList<int>, reports);
    QFETCH(QList<int>, states);
    QFETCH(int, successes);

    auto downloader = std::make_shared<FirmwareDownloaderComponent>();
    auto updater = std::make_shared<FakeUpdater>();
    FtsUpdaterComponent component(downloader, updater);
    // Starting puts the component in Downloading and takes the shown version from the meta it was
    // given.
    component.start(ring(), FirmwareMeta(7, vaxon::SemanticVersion(QByteArray("6.5.0"))));
    QCOMPARE(component.updateState(), C::Downloading);
    QCOMPARE(component.firmwareVersion(), QStringLiteral("6.5.0"));

    // While downloading, the updater's reports change nothing and its progress does not show.
    updater->setUpdateProgress(0.5f);
    updater->report(U::Uploading);
    QCOMPARE(component.updateState(), C::Downloading);
    QCOMPARE(component.updateProgress(), 0.0f);
    updater->report(U::Nothing);

    // The download's end is emitted by hand: the component then starts the updater with the image,
    // moves to Connecting and shows no download progress.
    emit downloader->downloadFinished(FirmwareMeta(7, vaxon::SemanticVersion(QByteArray("6.5.0"))),
        FirmwareImage(QByteArray("image")));
    QCOMPARE(component.updateState(), C::Connecting);
    QCOMPARE(updater->started, QList<vaxon::Address>{ring()});
    QCOMPARE(updater->startedImage, QByteArray("image"));
    QCOMPARE(component.downloadProgress(), 0.0f);

    // seen holds the component's state at each signal; order shows whether the success signal came
    // before or after the state change.
    QList<int> seen;
    QList<QString> order;
    connect(&component, &FtsUpdaterComponent::updateStateChanged, this, [&] {
        seen << component.updateState();
        order << QStringLiteral("state");
    });
    QList<vaxon::Address> continued;
    connect(&component, &FtsUpdaterComponent::updateProcessSuccess, this, [&](const vaxon::Address &address) {
        continued << address;
        order << QStringLiteral("success");
    });
    for (int report : reports) {
        if (report < 0)
            updater->reportAgain();
        else
            updater->report(U(report));
    }
    QCOMPARE(seen, states);
    QCOMPARE(continued.size(), successes);
    // On success the ring's address is passed on, and the 0.5 progress set on the fake during the
    // download now shows, since the updater phase has begun.
    if (successes) {
        QCOMPARE(continued.first(), ring());
        QCOMPARE(order.last(), QStringLiteral("success")); // after its state change
        QCOMPARE(component.updateProgress(), 0.5f);
    }
}

void TestFtsUpdaterComponent::downloadOutcomes()
{
    auto downloader = std::make_shared<FirmwareDownloaderComponent>();
    auto updater = std::make_shared<FakeUpdater>();
    FtsUpdaterComponent component(downloader, updater);
    QSignalSpy failed(&component, &FtsUpdaterComponent::updateProcessFailed);
    component.start(ring(), FirmwareMeta(7, vaxon::SemanticVersion(QByteArray("6.5.0"))));
    // The release service cannot be reached: the real downloader fails.
    QTRY_COMPARE(failed.size(), 1);
    QCOMPARE(component.updateState(), C::Failure);
    QCOMPARE(failed.first().first().value<Error>().errorCode(), VaxonErrorCodes::VaxonError::NetworkError);
    QVERIFY(updater->started.isEmpty());
}

void TestFtsUpdaterComponent::updaterErrorThenFailureReport()
{
    auto downloader = std::make_shared<FirmwareDownloaderComponent>();
    auto updater = std::make_shared<FakeUpdater>();
    FtsUpdaterComponent component(downloader, updater);
    component.start(ring(), FirmwareMeta(7, vaxon::SemanticVersion(QByteArray("6.5.0"))));
    // Ends the download phase so the updater's error and reports below reach the component.
    emit downloader->downloadFinished(FirmwareMeta(), FirmwareImage(QByteArray("x")));
    QSignalSpy changed(&component, &FtsUpdaterComponent::updateStateChanged);
    QSignalSpy failed(&component, &FtsUpdaterComponent::updateProcessFailed);
    // An error signal followed by a Failure report: the component changes state once and emits one
    // failure, not one for each.
    updater->fail(Error(VaxonErrorCodes::VaxonError::BluetoothConnectionError, QStringLiteral("Ring disconnected"), QString()));
    updater->report(U::Failure);
    QCOMPARE(component.updateState(), C::Failure);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(failed.size(), 1);
}

VAXON_ISOLATED_TEST_MAIN(TestFtsUpdaterComponent, QCoreApplication, "VaxonTest")

#include "tst_ftsupdatercomponent.moc"
