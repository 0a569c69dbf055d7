// The GATT link against a virtual ring: opening, Device Information and the
// protocol-version check, pairing, framing and chunking, reassembly, failures
// and teardown.

#include "bluetooth/bluetoothchannel.h"
#include "channelrecorder.h"
#include "controllers/failurereportcontroller.h"
#include "devices/simulatedgattcentral.h"
#include "devices/virtualgattserver.h"

#include <QTest>
#include <QTimer>

#include <memory>

using vaxon::VaxonServiceClass;
using vaxon::sim::VirtualGattServer;

namespace {
// Address the virtual ring is created with in init; the first test expects the failure report's
// BleDeviceAddress to equal its string form.
const QBluetoothAddress kRingAddress(QStringLiteral("C0:FE:00:00:00:01"));
// Longer QTRY limit for cases that run through several connection attempts or push a 65535-byte
// request in chunks, where Qt's default five-second wait can run out.
constexpr int kLongWaitMs = 15000;
} // namespace

// Each slot runs against a fresh ring, channel, recorder and report controller built in init and
// released in cleanup, so no link state carries over between cases.
class TestBluetoothChannel : public QObject
{
    Q_OBJECT

    std::unique_ptr<VirtualGattServer> ring;
    // Channel under test; the QTimer objects that timer() finds by object name are its children.
    std::unique_ptr<BluetoothChannel> channel;
    // Records each report of the channel as a kind string such as "opened", "closed", "error",
    // "data", "software", "firmware", "serial" or "pair"; with holdPairing set it keeps the
    // pairing callback in heldPairing instead of answering at once.
    std::unique_ptr<ChannelRecorder> recorder;
    // init begins an issue on this controller, so FailureReportController::currentIssue() is there
    // for the checks on keyValues.
    std::unique_ptr<FailureReportController> reports;

    // Both open() and the pairedAddress check use the ring's name, so the address is always built
    // from the live ring.
    vaxon::Address ringAddress() const { return vaxon::Address(ring->name(), ring->deviceInfo()); }

    // Opens the link and waits for the end of the attempt.
    void openAndWait(VaxonServiceClass serviceClass = VaxonServiceClass::Vaxon, int timeoutMs = 5000)
    {
        // Waits for opened, closed or error so that a failed attempt also returns here; the caller
        // decides which outcome was expected, and a timeout fails the test.
        channel->open(ringAddress(), serviceClass);
        QTRY_VERIFY_WITH_TIMEOUT(
            recorder->has("opened") || recorder->has("closed") || recorder->has("error"), timeoutMs);
    }

    void expectOpened()
    {
        // Takes the latest "opened" report, which carries the attempt's error if there was one.
        const ChannelRecorder::Report *opened = recorder->last("opened");
        QVERIFY(opened);
        // On failure the message is the error's what(), so the reason for the failed open appears
        // in the test log.
        QVERIFY2(!opened->error, opened->error ? opened->error->what() : "");
    }

    void expectOpenFailed(VaxonError code, const QString &text, const QString &detail = QString())
    {
        const ChannelRecorder::Report *opened = recorder->last("opened");
        // When no "opened" report exists, the failure message lists every recorded kind, which
        // shows what the attempt ended with instead.
        QVERIFY2(opened, qPrintable(recorder->kinds().join(',')));
        QVERIFY(opened->error);
        QCOMPARE(opened->error->errorCode(), code);
        QCOMPARE(opened->error->text(), text);
        QCOMPARE(opened->error->detail(), detail);
    }

    // Returns null when the channel has no QTimer child with that name, which is why one case
    // checks the pointer before using it.
    QTimer *timer(const char *name) const { return channel->findChild<QTimer *>(QString::fromLatin1(name)); }

private slots:
    // Installs the simulated GATT central once for the whole run; cleanupTestCase clears the
    // factory again with an empty one.
    void initTestCase() { vaxon::sim::SimulatedGattCentral::install(); }
    void cleanupTestCase() { vaxon::platform::GattCentral::setFactory({}); }

    // The ring exists before the channel opens, and the recorder observes the channel through a
    // raw pointer to it.
    void init()
    {
        ring = std::make_unique<VirtualGattServer>(kRingAddress, QStringLiteral("XJ3-0001"));
        channel = std::make_unique<BluetoothChannel>();
        recorder = std::make_unique<ChannelRecorder>(channel.get());
        reports = std::make_unique<FailureReportController>(nullptr);
        reports->beginIssue(QStringLiteral("link test"));
    }

    // The recorder holds channel.get(), so it is released before the channel it watches.
    void cleanup()
    {
        recorder.reset();
        channel.reset();
        ring.reset();
        reports.reset();
    }

    void opensAfterDeviceInformationAndOnePairing()
    {
        // Five bytes with two trailing zero bytes; the expected value "ABC" shows that the zeros
        // are cut from the reported and stored serial.
        ring->serialNumber = QByteArray("ABC\0\0", 5);
        openAndWait();
        expectOpened();
        // Pairing comes before the final "opened", and nothing is reported after it.
        QCOMPARE(recorder->kinds().last(), QStringLiteral("opened"));
        // Three reports in the order the reads complete, then one pairing request.
        QCOMPARE(recorder->kinds().mid(0, 3).count(), 3);
        // Each Device Information value is reported exactly once, in whichever order the reads
        // finish.
        for (const char *kind : { "software", "firmware", "serial" })
            QCOMPARE(recorder->count(kind), 1);
        // Index 3 puts the single pairing request right after the three Device Information
        // reports.
        QCOMPARE(recorder->kinds().indexOf("pair"), 3);
        QCOMPARE(recorder->count("pair"), 1);
        // Pairing is asked for the ring's name as given in the address passed to open().
        QCOMPARE(recorder->pairedAddress.name(), ring->name());

        QCOMPARE(recorder->last("serial")->data, QByteArray("ABC"));
        QCOMPARE(channel->serialNumber(), QByteArray("ABC"));
        QCOMPARE(channel->softwareRevision(), QByteArray("6.1.0"));
        QCOMPARE(channel->firmwareRevision(), QByteArray("1.2.3"));
        QCOMPARE(channel->serviceClass(), VaxonServiceClass::Vaxon);
        // MTU 247 less the 3 bytes of the ATT write header.
        QCOMPARE(channel->mtu(), 244);
        // This link never fills in a MAC address.
        QVERIFY(channel->macAddress().isEmpty());
        QVERIFY(ring->notificationsEnabled());

        // A successful open writes the MTU, addresses, device name, RSSI, UUID and both revisions
        // into the current failure report issue.
        const auto issue = FailureReportController::currentIssue();
        QCOMPARE(issue->keyValues.value("MTU"), QStringLiteral("244"));
        QCOMPARE(issue->keyValues.value("RingAddress"), ring->name());
        QCOMPARE(issue->keyValues.value("BleDeviceAddress"), kRingAddress.toString());
        QCOMPARE(issue->keyValues.value("BleDeviceName"), ring->deviceInfo().name());
        QCOMPARE(issue->keyValues.value("BleDeviceRssi"), QString::number(ring->deviceInfo().rssi()));
        QCOMPARE(issue->keyValues.value("BleDeviceUuid"), ring->deviceInfo().deviceUuid().toString());
        QCOMPARE(issue->keyValues.value("SoftwareRevisionString"), QStringLiteral("6.1.0"));
        QCOMPARE(issue->keyValues.value("FirmwareRevisionString"), QStringLiteral("1.2.3"));
    }

    void noMtuFromThePlatformMeans200()
    {
        // -1 is how the virtual ring gives no MTU; the channel then uses its 200-byte default.
        ring->mtu = -1;
        openAndWait();
        expectOpened();
        QCOMPARE(channel->mtu(), 200);
    }

    // The platform reports MTU changes on its own: while the open is pending
    // they are ignored (the MTU is taken once notifications are on), later
    // ones resize the chunks.
    void mtuChanges_data()
    {
        QTest::addColumn<int>("laterMtu");
        QTest::addColumn<int>("chunkSize");
        QTest::newRow("smaller MTU") << 185 << 182;
        QTest::newRow("platform gives none") << -1 << 200;
    }
    // The open is held at pairing so that an MTU change arrives while it is pending; 100 must
    // leave the default of 200 in place, and 244 is taken only once the open completes.
    void mtuChanges()
    {
        QFETCH(int, laterMtu);
        QFETCH(int, chunkSize);
        // Keeps the open pending at the pairing step until heldPairing is called.
        recorder->holdPairing = true;
        channel->open(ringAddress(), VaxonServiceClass::Vaxon);
        QTRY_VERIFY(recorder->has("pair"));
        // The platform central is a child of the channel; emitting its signal directly acts like
        // an MTU change reported by the platform.
        auto *central = channel->findChild<vaxon::platform::GattCentral *>();
        QVERIFY(central);
        emit central->mtuChanged(100);
        QCOMPARE(channel->mtu(), 200);
        // std::nullopt is the answer without an error, which lets the open go on.
        recorder->heldPairing(std::nullopt);
        QTRY_VERIFY(recorder->has("opened"));
        expectOpened();
        QCOMPARE(channel->mtu(), 244);

        // Rows: 185 gives 182 (less the 3-byte header), and -1 falls back to 200.
        emit central->mtuChanged(laterMtu);
        QCOMPARE(channel->mtu(), chunkSize);
        // A later MTU change also updates the MTU entry of the current report issue.
        QCOMPARE(FailureReportController::currentIssue()->keyValues.value("MTU"), QString::number(chunkSize));

        // Drops the writes made during the open, so writes().first() is the first chunk of the
        // request.
        ring->clearRecord();
        channel->write(QByteArray(300, 'm'));
        QTRY_VERIFY(recorder->has("data"));
        // A 300-byte request is longer than either chunk size, so its first write has exactly the
        // chunk size.
        QCOMPARE(ring->writes().first().size(), chunkSize);
        QVERIFY(ring->rejectedWrites().isEmpty());
    }

    // Only a newer major version than the app supports is refused: 7.0.0 fails while 6.9.0, 5.0.0
    // and 1.9.9 open, and a two-part string such as "6.1" parses as 0.0.0 and is accepted.
    void protocolVersionCheck_data()
    {
        QTest::addColumn<QByteArray>("version");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("newer major") << QByteArray("7.0.0") << false;
        QTest::newRow("newer minor") << QByteArray("6.9.0") << true;
        QTest::newRow("older major") << QByteArray("5.0.0") << true;
        QTest::newRow("old ring") << QByteArray("1.9.9") << true;
        QTest::newRow("two parts parse as 0.0.0") << QByteArray("6.1") << true;
    }
    void protocolVersionCheck()
    {
        QFETCH(QByteArray, version);
        QFETCH(bool, accepted);
        ring->softwareRevision = version;
        openAndWait();
        if (accepted) {
            expectOpened();
            QCOMPARE(channel->softwareRevision(), version);
            return;
        }
        // The detail repeats the ring's version string, so a row "7.0.0" gives "Ring protocol too
        // new (7.0.0)".
        expectOpenFailed(VaxonError::ProtocolError,
            QStringLiteral("Please update the Vaxon app to the latest version"),
            QStringLiteral("Ring protocol too new (%1)").arg(QString::fromLatin1(version)));
        // A refused version is not reported as the software revision, and pairing is never asked.
        QCOMPARE(recorder->count("software"), 0);
        QCOMPARE(recorder->count("pair"), 0);
        // The refused link is torn down.
        QTRY_VERIFY(!ring->isConnected());
    }

    void requestGoesOutInChunksAndResponseComesBack()
    {
        // 203 less the 3-byte header gives 200 bytes of payload per write.
        ring->mtu = 203; // chunk size 200
        openAndWait();
        expectOpened();
        QCOMPARE(channel->mtu(), 200);
        ring->clearRecord();

        const QByteArray payload(300, 'p');
        channel->write(payload);
        QTRY_VERIFY(recorder->has("data"));
        // The 300-byte payload plus a 4-byte prefix is 304 bytes, split as 200 and 104.
        QCOMPARE(ring->writes().size(), 2);
        QCOMPARE(ring->writes().at(0).size(), 200);
        QCOMPARE(ring->writes().at(1).size(), 104);
        // The prefix holds 0x12c, which is 300, the length of the payload that follows.
        QCOMPARE(ring->writes().at(0).left(4), QByteArray::fromHex("0000012c"));
        // The ring rebuilds exactly one frame equal to the payload, so chunking and prefix agree.
        QCOMPARE(ring->frames(), QList<QByteArray> { payload });
        QVERIFY(ring->rejectedWrites().isEmpty());
        // The reply comes back as a single data report equal to the ring's canned response.
        QCOMPARE(recorder->last("data")->data, ring->cannedResponse);
    }

    void responseReassembly_data()
    {
        // Rows: a five-byte reply over three notifications, a first notification holding only the
        // header, an empty reply, and a 1000-byte reply longer than one notification.
        QTest::addColumn<int>("pieces");
        QTest::addColumn<QByteArray>("response");
        QTest::newRow("three notifications") << 3 << QByteArray::fromHex("0102030405");
        QTest::newRow("header alone first") << 2 << QByteArray::fromHex("0000");
        QTest::newRow("length zero") << 0 << QByteArray();
        QTest::newRow("longer than one notification") << 0 << QByteArray(1000, 'r');
    }
    void responseReassembly()
    {
        QFETCH(int, pieces);
        QFETCH(QByteArray, response);
        ring->faults().splitResponseInto = pieces;
        ring->cannedResponse = response;
        openAndWait();
        expectOpened();
        channel->write(QByteArray("request"));
        QTRY_VERIFY(recorder->has("data"));
        // Let any stray notification arrive before counting.
        QTest::qWait(20);
        // Exactly one data report per request, even for the empty reply.
        QCOMPARE(recorder->count("data"), 1);
        QCOMPARE(recorder->last("data")->data, response);
        QCOMPARE(recorder->last("data")->data.isEmpty(), response.isEmpty());
    }

    void responseWithTopBitNeverCompletesUntilNextWrite()
    {
        // With this injected failure the reply never completes, so the channel keeps buffering it.
        ring->faults().topBitInFirstByte = true;
        openAndWait();
        expectOpened();
        channel->write(QByteArray("one"));
        // Waiting for the ring's frame confirms that the request went out before the absence of
        // data is checked.
        QTRY_COMPARE(ring->frames().size(), 1);
        QTest::qWait(50);
        QCOMPARE(recorder->count("data"), 0);

        // The next request empties the stuck buffer.
        ring->faults().topBitInFirstByte = false;
        // The flag is cleared first, so the reply to the second request is well formed and ends
        // the buffered one.
        channel->write(QByteArray("two"));
        QTRY_VERIFY(recorder->has("data"));
        QCOMPARE(recorder->last("data")->data, ring->cannedResponse);
    }

    // The 16-bit length field would wrap: the request is refused with an
    // error instead of reaching the ring with a wrong length.
    void oversizedPayloadIsRefusedAndLinkStaysUsable()
    {
        openAndWait();
        expectOpened();
        ring->clearRecord();
        // 65536 is one more than the largest 16-bit value; it is refused before any chunk is
        // written.
        channel->write(QByteArray(65536, 'x'));
        QTRY_VERIFY(recorder->has("error"));
        const Error error = *recorder->last("error")->error;
        QCOMPARE(error.errorCode(), VaxonError::GeneralError);
        QCOMPARE(error.text(), QStringLiteral("Request too large"));
        QVERIFY(ring->writes().isEmpty());

        // 65535, the largest length that fits, goes through whole and gets a reply, so the refusal
        // left the link usable.
        channel->write(QByteArray(65535, 'y'));
        QTRY_VERIFY_WITH_TIMEOUT(recorder->has("data"), kLongWaitMs);
        QCOMPARE(ring->frames(), QList<QByteArray> { QByteArray(65535, 'y') });
        QVERIFY(ring->rejectedWrites().isEmpty());
    }

    // Four controller errors are retried and the fifth attempt opens on a single connection; five
    // errors use up the retries and end with BluetoothConnectionError.
    void controllerErrorsReconnectFourTimes_data()
    {
        QTest::addColumn<int>("errors");
        QTest::addColumn<bool>("opens");
        QTest::newRow("four errors") << 4 << true;
        QTest::newRow("five errors end the attempt") << 5 << false;
    }
    void controllerErrorsReconnectFourTimes()
    {
        QFETCH(int, errors);
        QFETCH(bool, opens);
        ring->faults().connectErrors = errors;
        // The retries all happen within one open, so this waits with the long limit.
        openAndWait(VaxonServiceClass::Vaxon, kLongWaitMs);
        if (opens) {
            expectOpened();
            QCOMPARE(ring->connectionCount(), 1);
        } else {
            const ChannelRecorder::Report *opened = recorder->last("opened");
            QVERIFY(opened && opened->error);
            QCOMPARE(opened->error->errorCode(), VaxonError::BluetoothConnectionError);
            QCOMPARE(opened->error->text(), QStringLiteral("BLE error"));
            QCOMPARE(ring->connectionCount(), 0);
        }
        // Whatever the outcome, the attempt gives exactly one "opened" report.
        QCOMPARE(recorder->count("opened"), 1);
    }

    // The link fails after the services were found: the reconnect must find
    // them anew (the service objects of the lost connection are dead) and the
    // open completes; the pairing answer for the lost connection is not taken
    // for the new one.
    void reconnectAfterServicesWereFound()
    {
        // The discovery limit for this case is set to 3000 ms before the open starts.
        timer("DiscoveryTimer")->setInterval(3000);
        recorder->holdPairing = true;
        channel->open(ringAddress(), VaxonServiceClass::Vaxon);
        QTRY_VERIFY(recorder->has("pair"));
        // Keeps the pairing callback of the first connection so it can be answered after that
        // connection is gone.
        const auto staleAnswer = recorder->heldPairing;
        ring->failLink(QLowEnergyController::UnknownError);
        // After the failure the channel connects again and asks to pair a second time: two
        // connections, two pairing requests.
        QTRY_COMPARE_WITH_TIMEOUT(recorder->count("pair"), 2, kLongWaitMs);
        QCOMPARE(ring->connectionCount(), 2);

        // An answer for the lost connection opens nothing and does not switch on notifications.
        staleAnswer(std::nullopt);
        QTest::qWait(50);
        QVERIFY(!recorder->has("opened"));
        QVERIFY(!ring->notificationsEnabled());

        recorder->heldPairing(std::nullopt);
        QTRY_VERIFY(recorder->has("opened"));
        expectOpened();
        QCOMPARE(recorder->count("opened"), 1);
        // Device Information is read on each connection, so the software revision is reported
        // twice but "opened" only once.
        QCOMPARE(recorder->count("software"), 2);
        QVERIFY(ring->notificationsEnabled());

        channel->write(QByteArray("after reconnect"));
        QTRY_VERIFY(recorder->has("data"));
    }

    void controllerErrorsThatDoNotReconnect_data()
    {
        QTest::addColumn<int>("error");
        QTest::addColumn<VaxonError>("code");
        // Each of these errors ends the attempt after one occurrence, mapped as shown: unknown
        // remote device to StaleBond, network and invalid adapter to GeneralError, connection to
        // BluetoothConnectionError.
        QTest::newRow("unknown remote device")
            << int(QLowEnergyController::UnknownRemoteDeviceError) << VaxonError::StaleBond;
        QTest::newRow("network") << int(QLowEnergyController::NetworkError) << VaxonError::GeneralError;
        QTest::newRow("adapter") << int(QLowEnergyController::InvalidBluetoothAdapterError)
                                 << VaxonError::GeneralError;
        QTest::newRow("connection") << int(QLowEnergyController::ConnectionError)
                                    << VaxonError::BluetoothConnectionError;
    }
    void controllerErrorsThatDoNotReconnect()
    {
        QFETCH(int, error);
        QFETCH(VaxonError, code);
        ring->faults().connectErrors = 1;
        ring->faults().connectError = QLowEnergyController::Error(error);
        openAndWait();
        const ChannelRecorder::Report *opened = recorder->last("opened");
        QVERIFY(opened && opened->error);
        QCOMPARE(opened->error->errorCode(), code);
        QCOMPARE(opened->error->text(), QStringLiteral("BLE error"));
        // The controller error is described in the detail, which must not be empty.
        QVERIFY(!opened->error->detail().isEmpty());
    }

    void gattFaultsEndTheAttempt_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<VaxonError>("code");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("detail");
        // Both a missing ring service and missing Device Information end with the same detail,
        // "Could not find Vaxon service".
        QTest::newRow("no ring service")
            << "missingRingService" << VaxonError::ProtocolError << "Connection Error"
            << "Could not find Vaxon service";
        QTest::newRow("no device information")
            << "missingDeviceInformation" << VaxonError::ProtocolError << "Connection Error"
            << "Could not find Vaxon service";
        QTest::newRow("no serial number") << "missingSerialNumber" << VaxonError::GeneralError
                                          << "Required device characteristics not present"
                                          << "";
        QTest::newRow("no ring characteristic") << "missingRingCharacteristic" << VaxonError::GeneralError
                                                << "Required service characteristics not present"
                                                << "";
        QTest::newRow("no notify") << "ringCharacteristicWithoutNotify" << VaxonError::GeneralError
                                   << "Invalid characteristic flags"
                                   << "";
        QTest::newRow("no descriptor")
            << "missingNotificationDescriptor" << VaxonError::GeneralError << "Invalid service descriptor"
            << "";
    }
    void gattFaultsEndTheAttempt()
    {
        QFETCH(QString, fault);
        QFETCH(VaxonError, code);
        QFETCH(QString, text);
        QFETCH(QString, detail);
        // Exactly one injected failure is set per row; every other flag is cleared.
        VirtualGattServer::Faults &faults = ring->faults();
        faults.missingRingService = fault == "missingRingService";
        faults.missingDeviceInformation = fault == "missingDeviceInformation";
        faults.missingSerialNumber = fault == "missingSerialNumber";
        faults.missingRingCharacteristic = fault == "missingRingCharacteristic";
        faults.ringCharacteristicWithoutNotify = fault == "ringCharacteristicWithoutNotify";
        faults.missingNotificationDescriptor = fault == "missingNotificationDescriptor";
        openAndWait();
        expectOpenFailed(code, text, detail);
        QCOMPARE(recorder->count("opened"), 1);
        // After the failed open the channel also drops the connection to the ring.
        QTRY_VERIFY(!ring->isConnected());
    }

    void pairingRefusedEndsTheAttempt()
    {
        // The recorder gives this error as the pairing answer, so the open ends with it.
        recorder->pairingAnswer
            = Error(VaxonError::PairingError, QStringLiteral("Could not pair with ring"), {});
        openAndWait();
        expectOpenFailed(VaxonError::PairingError, QStringLiteral("Could not pair with ring"));
    }

    // Without a time limit after the connection, a ring that never finishes
    // discovery would leave the attempt hanging for ever.
    void stalledDiscoveryEndsWithAnError_data()
    {
        // One row stalls service discovery itself, the other stalls the Device Information details
        // after the services are found.
        QTest::addColumn<bool>("stallServices");
        QTest::newRow("service discovery") << true;
        QTest::newRow("device information details") << false;
    }
    void stalledDiscoveryEndsWithAnError()
    {
        QFETCH(bool, stallServices);
        ring->faults().stallServiceDiscovery = stallServices;
        ring->faults().stallDeviceInformationDetails = !stallServices;
        QVERIFY(timer("DiscoveryTimer"));
        // The discovery limit defaults to 30000 ms; 100 ms keeps the test short.
        QCOMPARE(timer("DiscoveryTimer")->interval(), 30000);
        timer("DiscoveryTimer")->setInterval(100);
        openAndWait();
        expectOpenFailed(
            VaxonError::BluetoothConnectionError, QStringLiteral("BLE service discovery timeout"));
        QTRY_VERIFY(!ring->isConnected());
    }

    // The wait for the user's pairing answer does not count against the
    // discovery limit.
    void slowPairingAnswerIsNotADiscoveryTimeout()
    {
        // Waits 300 ms, three times the discovery limit, while pairing is pending; the open still
        // completes, so the limit does not run during that wait.
        timer("DiscoveryTimer")->setInterval(100);
        recorder->holdPairing = true;
        channel->open(ringAddress(), VaxonServiceClass::Vaxon);
        QTRY_VERIFY(recorder->has("pair"));
        QTest::qWait(300);
        QVERIFY(!recorder->has("opened"));
        recorder->heldPairing(std::nullopt);
        QTRY_VERIFY(recorder->has("opened"));
        expectOpened();
    }

    void unreachableRingTimesOut()
    {
        ring->faults().unreachable = true;
        // The connection limit defaults to 30000 ms; with an unreachable ring it alone ends the
        // attempt.
        QCOMPARE(timer("ConnectionTimer")->interval(), 30000);
        timer("ConnectionTimer")->setInterval(100);
        openAndWait();
        expectOpenFailed(VaxonError::BluetoothConnectionError, QStringLiteral("BLE connection timeout"));
    }

    void closeKeepsTheLastValues()
    {
        openAndWait();
        expectOpened();
        channel->close();
        QTRY_VERIFY(recorder->has("closed"));
        QCOMPARE(recorder->count("closed"), 1);
        QVERIFY(!ring->isConnected());
        QCOMPARE(channel->softwareRevision(), QByteArray("6.1.0"));
        QCOMPARE(channel->firmwareRevision(), QByteArray("1.2.3"));
        // VX0001 is the serial the virtual ring has when the test does not set one.
        QCOMPARE(channel->serialNumber(), QByteArray("VX0001"));
        QCOMPARE(channel->mtu(), 244);
        QCOMPARE(channel->serviceClass(), VaxonServiceClass::Vaxon);

        // A write without a link is dropped without a report.
        ring->clearRecord();
        channel->write(QByteArray("late"));
        QTest::qWait(20);
        QVERIFY(ring->writes().isEmpty());
        // No report follows "closed": the last report is still the "closed" one.
        QCOMPARE(recorder->reports.size(), recorder->kinds().indexOf("closed") + 1);

        // The channel opens again after a close.
        recorder->reports.clear();
        // Clears the reports first, so expectOpened checks the report from this new open.
        openAndWait();
        expectOpened();
    }

    void closeWithoutLinkReportsClosedOnNextTurn()
    {
        channel->close();
        // No report is made during the call; "closed" arrives only once the event loop runs.
        QVERIFY(recorder->reports.isEmpty());
        QTRY_VERIFY(recorder->has("closed"));
    }

    // A close while a reconnect waits must end the link, not let the queued
    // reconnect bring it back.
    void closeWhileReconnectWaits()
    {
        // One controller error makes the channel wait to reconnect.
        ring->faults().connectErrors = 1;
        channel->open(ringAddress(), VaxonServiceClass::Vaxon);
        // The count falls to 0 once that error has been raised, so the reconnect is now waiting.
        QTRY_COMPARE(ring->faults().connectErrors, 0);
        QTest::qWait(50);
        channel->close();
        QTRY_VERIFY(recorder->has("closed"));
        // 1500 ms gives a queued reconnect time to run; no connection and no "opened" follow.
        QTest::qWait(1500);
        QCOMPARE(ring->connectionCount(), 0);
        QCOMPARE(recorder->count("opened"), 0);
    }

    void droppedLinkGivesClosed()
    {
        openAndWait();
        expectOpened();
        ring->dropLink();
        QTRY_VERIFY(recorder->has("closed"));
        // A dropped link after a successful open ends with "closed" and no error.
        QCOMPARE(recorder->count("error"), 0);
        // The link is gone: another open goes ahead.
        recorder->reports.clear();
        openAndWait();
        expectOpened();
    }

    // The ring goes away during the open with an error the link does not map:
    // no error is taken, so the attempt ends with channel_closed.
    void droppedLinkDuringOpenGivesClosed()
    {
        // The open is held at pairing so that the ring drops the link while the attempt is still
        // pending.
        recorder->holdPairing = true;
        channel->open(ringAddress(), VaxonServiceClass::Vaxon);
        QTRY_VERIFY(recorder->has("pair"));
        ring->dropLink();
        QTRY_VERIFY(recorder->has("closed"));
        QTest::qWait(20);
        QCOMPARE(recorder->count("opened"), 0);
        QCOMPARE(recorder->count("error"), 0);
        // The pending attempt ends with one "closed" and no "opened" or "error".
        QCOMPARE(recorder->count("closed"), 1);
    }

    // Once an error has been taken for a controller, further errors of the
    // same controller are only logged.
    void errorWhileOpenIsReportedOnce()
    {
        openAndWait();
        expectOpened();
        // NetworkError is taken and reported as GeneralError; the ConnectionError after it is only
        // logged.
        ring->raiseControllerError(QLowEnergyController::NetworkError);
        ring->raiseControllerError(QLowEnergyController::ConnectionError);
        QCOMPARE(recorder->count("error"), 1);
        const Error error = *recorder->last("error")->error;
        QCOMPARE(error.errorCode(), VaxonError::GeneralError);
        QCOMPARE(error.text(), QStringLiteral("BLE error"));
        // The link goes down with the controller; the stored error ends it.
        channel->close();
        QTRY_VERIFY(recorder->has("closed"));
        // Closing reports "closed" without a second error for the same controller.
        QCOMPARE(recorder->count("error"), 1);
        QCOMPARE(recorder->count("opened"), 1);
    }

    void openWhileLinkExistsIsRefused()
    {
        openAndWait();
        expectOpened();
        // A second open while a link exists is refused at once with an error report.
        channel->open(ringAddress(), VaxonServiceClass::Vaxon);
        const ChannelRecorder::Report *refused = recorder->last("error");
        QVERIFY(refused);
        QCOMPARE(refused->error->text(),
            QStringLiteral("BluetoothChannel::open() called with invalid controller!"));
        // The existing link still carries requests.
        channel->write(QByteArray("still here"));
        QTRY_VERIFY(recorder->has("data"));
        // The refused open leaves the first "opened" as the only one.
        QCOMPARE(recorder->count("opened"), 1);
    }

    void openWithInvalidAddressIsRefused()
    {
        // An empty QBluetoothDeviceInfo is refused at once, before any connection.
        channel->open(
            vaxon::Address(QStringLiteral("XJ3-0001"), QBluetoothDeviceInfo()), VaxonServiceClass::Vaxon);
        const ChannelRecorder::Report *refused = recorder->last("error");
        QVERIFY(refused);
        QCOMPARE(refused->error->text(),
            QStringLiteral("BluetoothChannel::open() called with invalid bluetooth address!"));
        QTest::qWait(20);
        QCOMPARE(recorder->count("opened"), 0);
    }

    // A pairing answer that arrives after the link was cleaned up must not
    // touch the released service objects or reopen anything.
    void latePairingAnswerIsIgnored()
    {
        recorder->holdPairing = true;
        channel->open(ringAddress(), VaxonServiceClass::Vaxon);
        QTRY_VERIFY(recorder->has("pair"));
        channel->close();
        QTRY_VERIFY(recorder->has("closed"));
        // Counts the reports after close so that the late answer can be shown to add none.
        const int reportsBefore = int(recorder->reports.size());
        recorder->heldPairing(std::nullopt);
        QTest::qWait(50);
        QCOMPARE(recorder->reports.size(), reportsBefore);
        QVERIFY(!ring->isConnected());

        // Also after the channel itself is gone.
        recorder->reports.clear();
        channel->open(ringAddress(), VaxonServiceClass::Vaxon);
        QTRY_VERIFY(recorder->has("pair"));
        // A copy of the callback outlives the channel; calling it after the reset must do nothing.
        auto held = recorder->heldPairing;
        channel.reset();
        held(std::nullopt);
    }

    // The recorder goes away while a request is in flight; the reply must be dropped instead of
    // reaching it.
    void destroyedObserverIsNotCalled()
    {
        openAndWait();
        expectOpened();
        channel->write(QByteArray("request"));
        recorder.reset();
        // The response arrives with nobody to take it: it is dropped (a call
        // into the destroyed recorder would be caught by the sanitizer).
        QTRY_COMPARE(ring->frames().size(), 1);
        QTest::qWait(50);
        // The destroyed recorder has been cleared from the channel's observer.
        QVERIFY(!channel->observer);
        // A new observer finds the link as the error left it: reported to
        // nobody, the controller marked, no further report until it closes.
        ChannelRecorder next(channel.get());
        channel->close();
        QTRY_VERIFY(next.has("closed"));
        // A new observer sees only "closed": the error from the dropped reply is not reported
        // again.
        QCOMPARE(next.kinds(), QStringList { "closed" });
    }

    void bootloaderBytesPassUnframed()
    {
        // Recovery mode offers the bootloader service; its reply to the command is set here.
        ring->setMode(VirtualGattServer::Mode::Recovery);
        ring->recoveryReply = QByteArray::fromHex("79");
        openAndWait(VaxonServiceClass::Bootloader);
        expectOpened();
        // The bootloader class skips Device Information and pairing.
        QCOMPARE(recorder->count("software") + recorder->count("firmware") + recorder->count("serial"), 0);
        QCOMPARE(recorder->count("pair"), 0);
        QCOMPARE(channel->serviceClass(), VaxonServiceClass::Bootloader);

        const QByteArray command = QByteArray::fromHex("31ce");
        channel->write(command);
        QTRY_VERIFY(recorder->has("data"));
        // The command reaches the ring exactly as given, with no length prefix and no chunking.
        QCOMPARE(ring->writes(), QList<QByteArray> { command });
        QCOMPARE(recorder->last("data")->data, QByteArray::fromHex("79"));
        // The ring saw no malformed frames, so nothing was framed on this path.
        QVERIFY(ring->malformedFrames().isEmpty());
    }

    void bootloaderWithoutRecoveryService()
    {
        // A ring in its normal mode has no recovery service, so a bootloader open fails.
        openAndWait(VaxonServiceClass::Bootloader);
        expectOpenFailed(VaxonError::ProtocolError, QStringLiteral("Connection Error"),
            QStringLiteral("Recovery service not found"));
    }
};

// Runs on QCoreApplication, since this test needs no widgets.
QTEST_GUILESS_MAIN(TestBluetoothChannel)
#include "tst_bluetoothchannel.moc"
