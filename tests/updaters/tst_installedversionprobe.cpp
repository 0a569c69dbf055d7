// The installed-version probe on the bundle update's connector and the
// virtual ring: where the ring can be asked, and every fallback.

#include "ringlinkworld.h"

#include "isolatedtestmain.h"

using namespace updatertest;

// Drives the probe from six starting states of the connector and the ring, plus two cases where it
// answers from the cached record without waiting for the ring.
class TestInstalledVersionProbe : public QObject
{
    Q_OBJECT

private slots:
    void probe_data();
    void probe();
    void cachedFidoRevisionIsShortened();
    void requestThatCannotBeSentFallsBackAtOnce();
};

namespace {
// Each value prepares the world differently before the probe starts. Connected and OtherRing bring
// the link up first. Busy leaves a connection attempt running. NoBondAddress blanks the record's
// address. Silence mutes the DEVICE_INFO answer. Disconnected changes nothing.
enum class Start { Connected, OtherRing, Disconnected, Busy, NoBondAddress, Silence };
}
// Needed so that QTest::addColumn<Start> and QFETCH can carry the enum through the data table.
Q_DECLARE_METATYPE(Start)

void TestInstalledVersionProbe::probe_data()
{
    QTest::addColumn<Start>("start");
    QTest::addColumn<bool>("fromGetInfo");
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("connectedAfter");
    QTest::addColumn<int>("getInfoRequests");

    // Only the right ring keeps its link afterwards. Busy and no bond address send no GetInfo at
    // all (0 requests). Silence still sends its one request and then falls back on the time-out.
    QTest::newRow("right ring") << Start::Connected << true << "Installed versions read successfully" << true << 1;
    QTest::newRow("other ring") << Start::OtherRing << true << "Installed versions read successfully" << false << 1;
    QTest::newRow("disconnected") << Start::Disconnected << true << "Installed versions read successfully" << false << 1;
    QTest::newRow("busy") << Start::Busy << false << "Connector busy during GetInfo request" << false << 0;
    QTest::newRow("no bond address") << Start::NoBondAddress << false << "Active device has no bond address" << false << 0;
    QTest::newRow("silence") << Start::Silence << false << "GetInfo request timed out" << false << 1;
}

void TestInstalledVersionProbe::probe()
{
    QFETCH(Start, start);
    QFETCH(bool, fromGetInfo);
    QFETCH(QString, status);
    QFETCH(bool, connectedAfter);
    QFETCH(int, getInfoRequests);

    RingLinkWorld w;
    // What the ring's record keeps: the fallback.
    w.model->setFirmwareRevision("6.1.0");
    w.model->setBootloaderVersion(QStringLiteral("2.1.0"));

    int connections = 0;
    QObject::connect(w.connector.get(), &RingConnector::deviceConnected, w.connector.get(), [&] { ++connections; });
    // Both link-up cases wait up to 20 s for the connector to reach Authorized or Connected before
    // the probe is started.
    if (start == Start::Connected || start == Start::OtherRing) {
        w.connector->requestStateQuery(w.ringAddress());
        QTRY_VERIFY_WITH_TIMEOUT(w.connector->connectorState() == RingConnector::Authorized
                || w.connector->connectorState() == RingConnector::Connected,
            20000);
        if (start == Start::OtherRing) {
            // The connector keeps its link, but its last advertisement is swapped for one carrying
            // a different address. The probe must then treat the link as another ring's and open
            // its own, which the check on connections expects to be one more.
            const Advertisement attached = w.connector->lastAdvertisement();
            QBluetoothDeviceInfo info(QBluetoothAddress(quint64(0xC0FE000000FF)), QStringLiteral("XJ3-00FF"), 0);
            w.connector->setLastAdvertisement(Advertisement(
                attached.type(), vaxon::Address(QStringLiteral("XJ3-00FF"), info), attached.manufacturerData()));
        }
    } else if (start == Start::Busy) {
        // The filter accepts no advertisement, so the connector stays in a connecting state. The
        // probe finds it not disconnected and gives up without a request.
        w.connector->connectToDevice([](const Advertisement &) { return false; });
        QVERIFY(!w.connector->isDisconnected());
    } else if (start == Start::NoBondAddress) {
        w.model->setBondAddress(vaxon::Address());
    } else if (start == Start::Silence) {
        w.responder.injectFault(vaxon::sim::RingProtocolResponder::Fault::Silence, -1, commonDataTypes_PackageId_DEVICE_INFO);
        // The default time-out is a single 15 s shot. Cutting it to 1.5 s lets the fallback arrive
        // well inside the 30 s wait below.
        QCOMPARE(w.probe.timer()->interval(), 15000);
        QVERIFY(w.probe.timer()->isSingleShot());
        w.probe.timer()->setInterval(1500);
    }
    // Both the connection count and the responder's record are reset here. That way the later
    // checks count only what the probe itself opens and sends, not the link-up done above.
    const int connectionsBefore = connections;
    w.responder.clearRecord();

    QList<InstalledComponentVersions> results;
    w.probe.begin(w.connector, *w.model, [&](const InstalledComponentVersions &v) { results << v; }, true);
    // Right after begin, the probe is either loading or already done. Busy and no bond address
    // fall back synchronously, inside begin.
    QVERIFY(w.probe.loading() || !w.probe.isActive());
    QTRY_VERIFY_WITH_TIMEOUT(!w.probe.isActive(), 30000);
    // Whatever the path, the callback must fire exactly once.
    QCOMPARE(results.size(), 1);
    const InstalledComponentVersions &result = results.first();
    QCOMPARE(result.fromGetInfo, fromGetInfo);
    QCOMPARE(w.probe.fromGetInfo(), fromGetInfo);
    QCOMPARE(w.probe.statusText(), status);
    QCOMPARE(w.probe.sourceLabel(), fromGetInfo ? QStringLiteral("Live device") : QStringLiteral("Cached ring state"));
    QVERIFY(!w.probe.loading());
    QVERIFY(w.probe.hasSnapshot());
    QCOMPARE(w.responder.requestCount(commonDataTypes_PackageId_DEVICE_INFO), getInfoRequests);
    if (fromGetInfo) {
        // The ring's flash and secure element answer.
        QCOMPARE(result.firmwareVersion, QStringLiteral("6.4.0"));
        QCOMPARE(result.bootloaderVersion, QStringLiteral("2.2.0"));
        QCOMPARE(result.fidoAppletVersion, QStringLiteral("2.8"));
        // The applet version read from the ring also appears in the component map under the "3:1"
        // key.
        QCOMPARE(result.componentVersions.value(QStringLiteral("3:1")), QStringLiteral("2.8"));
    } else {
        QCOMPARE(result.firmwareVersion, QStringLiteral("6.1.0"));
        QCOMPARE(result.bootloaderVersion, QStringLiteral("2.1.0"));
    }
    if (start == Start::Connected)
        QCOMPARE(connections, connectionsBefore); // asked on the link that was there
    if (start == Start::OtherRing || start == Start::Disconnected)
        QCOMPARE(connections, connectionsBefore + 1);
    if (connectedAfter) {
        QVERIFY(!w.connector->isDisconnected());
    } else if (start != Start::Busy) {
        // QTRY is used because the probe's link is closed asynchronously. Busy is excluded because
        // the test's own connection attempt is still running.
        QTRY_VERIFY(w.connector->isDisconnected()); // the probe's own link is closed again
    }
    // A late answer is not the probe's.
    deviceInfo_ResponseData late = deviceInfo_ResponseData_init_zero;
    // The zero-initialised response is fed in after the probe has finished, and
    // handleGetInfoResponse must return false.
    QVERIFY(!w.probe.handleGetInfoResponse(late));
}

// With no bond address the probe falls back at once, so result is filled inside begin. The cached
// revision "2.1.3" comes back as "2.1", both as the applet version and under the "fido" key.
// clear() then drops the snapshot and blanks the status.
void TestInstalledVersionProbe::cachedFidoRevisionIsShortened()
{
    RingLinkWorld w;
    w.model->setBondAddress(vaxon::Address());
    w.model->bindableFidoRevision().setValue(QStringLiteral("2.1.3"));
    InstalledComponentVersions result;
    w.probe.begin(w.connector, *w.model, [&](const InstalledComponentVersions &v) { result = v; }, false);
    QCOMPARE(result.fidoAppletVersion, QStringLiteral("2.1"));
    QCOMPARE(result.componentVersions.value(QStringLiteral("fido")), QStringLiteral("2.1"));
    w.probe.clear();
    QVERIFY(!w.probe.hasSnapshot());
    QCOMPARE(w.probe.statusText(), QString());
}

// The connector still holds the link but its ring object is gone (the ring
// left the registry): the GetInfo request cannot be sent, and the probe falls
// back to the cached versions at once instead of waiting out its time-out.
void TestInstalledVersionProbe::requestThatCannotBeSentFallsBackAtOnce()
{
    RingLinkWorld w;
    w.connector->requestStateQuery(w.ringAddress());
    QTRY_VERIFY_WITH_TIMEOUT(w.connector->connectorState() == RingConnector::Authorized
            || w.connector->connectorState() == RingConnector::Connected,
        20000);
    // The record the probe reads stays; the connector's ring model goes.
    vaxon::Ring record(w.app, *w.scanner, *w.channel, 1);
    record.setBondAddress(w.ringAddress());
    record.setFirmwareRevision("6.1.0");
    // From here the model is gone, and the probe reads only the local record.
    w.model.reset();
    w.responder.clearRecord();

    QList<InstalledComponentVersions> results;
    w.probe.begin(w.connector, record, [&](const InstalledComponentVersions &v) { results << v; }, false);
    // The failure is reported synchronously. The probe is inactive, its timer was never started,
    // and the connector's refusal text appears in the status.
    QVERIFY(!w.probe.isActive());
    QVERIFY(!w.probe.timer()->isActive());
    QCOMPARE(results.size(), 1);
    QVERIFY(!results.first().fromGetInfo);
    QCOMPARE(results.first().firmwareVersion, QStringLiteral("6.1.0"));
    QCOMPARE(w.probe.statusText(), QStringLiteral("GetInfo request not sent: Device is not connected"));
    QCOMPARE(w.responder.requestCount(commonDataTypes_PackageId_DEVICE_INFO), 0);
}

VAXON_ISOLATED_TEST_MAIN(TestInstalledVersionProbe, QApplication, "VaxonTest")

#include "tst_installedversionprobe.moc"
