// The HID request source between a virtual HID device and the FIDO proxy:
// permission, host sessions, requests and answers through the CTAPHID
// sequencer, and the APDU checks of MSG requests.

#include "desktop/hidsource.h"
#include "../fido/testlog.h"

#include <QSignalSpy>
#include <QTimer>
#include <QTest>

namespace {

// A virtual HID device that records the input reports it is asked to send.
class RecordingHid : public AbstractHid
{
public:
    // The answer that the deferred permission callback gives.
    bool grant = true;
    int opened = 0;
    int closed = 0;
    QByteArray descriptor;
    QList<QByteArray> reports;
    // A zero-delay timer defers the answer to the event loop, so callers see the callback only
    // after requestPermission returns. Because the timer is bound to this, the callback is dropped
    // if the device is destroyed first.
    void requestPermission(PermissionCallback callback) override
    {
        QTimer::singleShot(0, this, [this, callback] { callback(grant); });
    }
    // Counts the open and keeps the descriptor. The observer is ignored, because the tests call
    // HidSource's observer methods directly.
    void openDevice(const QByteArray &reportDescriptor, std::weak_ptr<AbstractHidObserver>) override
    {
        ++opened;
        descriptor = reportDescriptor;
    }
    void closeDevice() override { ++closed; }
    // Always succeeds and keeps every report for comparison.
    bool writeReport(const quint8 *data, int size) override
    {
        reports << QByteArray(reinterpret_cast<const char *>(data), size);
        return true;
    }
};

// Builds an initial CTAPHID frame: the 4-byte CID in host order, the command, the big-endian BCNT,
// then at most 57 data bytes (64 − 7). Longer data is cut off, but BCNT still states the full
// length. For example, cid 7 with one byte gives 07 00 00 00, cmd, 00 01, byte.
U2FHID_FRAME request(std::uint32_t cid, quint8 cmd, const QByteArray &data)
{
    U2FHID_FRAME frame {};
    std::memcpy(frame.bytes, &cid, 4); // little-endian host
    frame.bytes[4] = cmd;
    frame.bytes[5] = quint8(data.size() >> 8);
    frame.bytes[6] = quint8(data.size() & 0xFF);
    std::memcpy(frame.bytes + 7, data.constData(), size_t(std::min<qsizetype>(data.size(), 57)));
    return frame;
}

// True when any captured log line contains the text.
bool logged(LogCapture &capture, const std::string &text)
{
    for (const auto &line : capture.texts())
        if (line.find(text) != std::string::npos)
            return true;
    return false;
}

} // namespace

class TestHidSource : public QObject
{
    Q_OBJECT

    RecordingHid *hid = nullptr;
    std::shared_ptr<HidSource> source;

    // start asks for permission. The grant arrives on the event loop and only then opens the
    // device, so QTRY waits for it. The test then acts as the host connecting.
    void openSession()
    {
        source->start();
        QTRY_COMPARE(hid->opened, 1);
        source->hidClientOpen();
        QVERIFY(source->hasSession());
    }

private slots:
    // A new device and source for each test, so the counters and the reports start empty.
    void init()
    {
        hid = new RecordingHid;
        source = std::make_shared<HidSource>(hid);
    }
    void cleanup() { source.reset(); }

    void dummyRefusesOneTurnLater()
    {
        auto log = captureDefaultLogger();
        auto dummy = std::make_shared<HidSource>(new DummyHid);
        dummy->start();
        // stop in the same turn leaves the permission answer pending; it still arrives later and
        // is logged as refused.
        dummy->stop(); // same turn: permission still pending
        QVERIFY(logged(*log, "Called when requesting permission for HID"));
        QVERIFY(!logged(*log, "HID not permitted by user"));
        QTRY_VERIFY(logged(*log, "HID not permitted by user"));
    }

    void openWithTheFidoDescriptor()
    {
        openSession();
        QCOMPARE(hid->descriptor, AbstractHid::fidoReportDescriptor());
        // A second open while a session exists changes nothing.
        auto log = captureDefaultLogger();
        source->hidClientOpen();
        QVERIFY(logged(*log, "HID open received while another command"));
    }

    void cborRequestAndAnswer()
    {
        openSession();
        QSignalSpy requests(source.get(), &FidoControllerSource::requestReceived);
        // A CBOR command (0x90) on channel 7 with a one-byte payload.
        const U2FHID_FRAME frame = request(7, 0x90, QByteArray::fromHex("04"));
        QVERIFY(source->hidFrameReceived(frame));
        QCOMPARE(requests.size(), 1);
        // Argument 2 of requestReceived is the command id that the reply must carry.
        const auto id = requests.at(0).at(2).value<FidoCommandId>();
        QCOMPARE(requests.at(0).at(1).toByteArray(), QByteArray::fromHex("04"));
        source->replyToRequest(QByteArray::fromHex("00a0"), id);
        QCOMPARE(hid->reports.size(), 1);
        // The answer goes out on channel 7 (little-endian) with the same command, BCNT 2 and the
        // payload 00a0.
        QCOMPARE(hid->reports.at(0).left(9), QByteArray::fromHex("07000000 900002 00a0"));
        // Replying clears the pending command.
        QVERIFY(!source->pendingCommand().isValid());
    }

    void failedRequestIsErrorOne()
    {
        auto log = captureDefaultLogger();
        openSession();
        QSignalSpy requests(source.get(), &FidoControllerSource::requestReceived);
        QVERIFY(source->hidFrameReceived(request(7, 0x90, QByteArray::fromHex("01"))));
        // A failed request is answered as an ERROR frame (0xBF) with BCNT 1 and code 01 on the
        // request's channel.
        source->requestFailed(QStringLiteral("Could not find ring"), requests.at(0).at(2).value<FidoCommandId>());
        QCOMPARE(hid->reports.size(), 1);
        QCOMPARE(hid->reports.at(0).left(8), QByteArray::fromHex("07000000bf000101"));
        QVERIFY(logged(*log, "MSG response not needed"));
    }

    void closedHostAbortsTheRequest()
    {
        auto log = captureDefaultLogger();
        openSession();
        QSignalSpy requests(source.get(), &FidoControllerSource::requestReceived);
        QSignalSpy aborted(source.get(), &FidoControllerSource::requestAborted);
        QVERIFY(source->hidFrameReceived(request(7, 0x90, QByteArray::fromHex("01"))));
        const auto id = requests.at(0).at(2).value<FidoCommandId>();
        // A host close aborts the pending request under its id. A late reply for that id is
        // refused with a log line and writes nothing, and with the session gone new frames are
        // refused.
        source->hidClientClosed();
        QCOMPARE(aborted.size(), 1);
        QCOMPARE(aborted.at(0).at(0).value<FidoCommandId>(), id);
        source->replyToRequest(QByteArray::fromHex("00"), id);
        QVERIFY(logged(*log, "Passed invalid request ID"));
        QVERIFY(hid->reports.isEmpty());
        QVERIFY(!source->hidFrameReceived(request(7, 0x90, QByteArray::fromHex("01"))));
    }

    // Boundary rows: INS 0x01, 0x40 and 0xBF are accepted, while 0x04, 0x3F and 0xC0 get 6d00. A
    // non-zero CLA gets 6e00, and an APDU of three bytes is too short and gets 6f00.
    void msgChecks_data()
    {
        QTest::addColumn<QByteArray>("apdu");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QByteArray>("statusWord");

        QTest::newRow("extended, no data") << QByteArray::fromHex("00010300000000") << true << QByteArray();
        QTest::newRow("CLA 0x80") << QByteArray::fromHex("80010300000000") << false << QByteArray::fromHex("6e00");
        QTest::newRow("INS 0x04") << QByteArray::fromHex("00040300000000") << false << QByteArray::fromHex("6d00");
        QTest::newRow("3 bytes") << QByteArray::fromHex("000103") << false << QByteArray::fromHex("6f00");
        QTest::newRow("INS 0x40") << QByteArray::fromHex("00400300000000") << true << QByteArray();
        QTest::newRow("INS 0xBF") << QByteArray::fromHex("00bf0300000000") << true << QByteArray();
        QTest::newRow("INS 0x3F") << QByteArray::fromHex("003f0300000000") << false << QByteArray::fromHex("6d00");
        QTest::newRow("INS 0xC0") << QByteArray::fromHex("00c00300000000") << false << QByteArray::fromHex("6d00");
    }

    void msgChecks()
    {
        QFETCH(QByteArray, apdu);
        QFETCH(bool, accepted);
        QFETCH(QByteArray, statusWord);
        openSession();
        source->setAdvertiseAPDU(true);
        QSignalSpy apdus(source.get(), &FidoControllerSource::apduReceived);
        // A MSG (0x83) on channel 9; an accepted APDU is emitted and left pending, with nothing
        // written to the host.
        source->hidFrameReceived(request(9, 0x83, apdu));
        QCOMPARE(apdus.size(), accepted ? 1 : 0);
        QCOMPARE(source->pendingCommand().isValid(), accepted);
        if (accepted) {
            QVERIFY(hid->reports.isEmpty());
        } else {
            QCOMPARE(hid->reports.size(), 1);
            // A refusal is answered at once on channel 9 with the MSG command, BCNT 2 and the
            // two-byte status word.
            QCOMPARE(hid->reports.at(0).left(9), QByteArray::fromHex("09000000 830002") + statusWord);
        }
    }
};

QTEST_MAIN(TestHidSource)
#include "tst_hidsource.moc"
