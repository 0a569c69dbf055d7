// The virtual HID back ends: the UHID one against a socket pair on which the
// test plays the kernel with struct uhid_event, the Unix-socket one with a
// host that connects to it, and DummyHid. Each carries reports between the
// host and a CTAPHID sequencer.

#include "desktop/FidoPacketSequencer.h"
#include "desktop/abstracthid.h"
#include "desktop/uhidevent.h"
#include "desktop/uhidhid.h"
#include "devices/sockethid.h"

#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <linux/uhid.h>

#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Stands in for the request source: a sequencer per host session.
struct SequencerObserver : AbstractHidObserver
{
    // The back end that the sequencer's send_frame writes answers to. The test sets it before the
    // device opens, because the lambda built in hidClientOpen dereferences it on every outgoing
    // report.
    AbstractHid *hid = nullptr;
    std::unique_ptr<FidoPacketSequencer> sequencer;
    // Every callback in arrival order, such as "open", "frame", "closed" or "error: …". The tests
    // compare whole lists, so an extra or missing callback fails them.
    QStringList events;
    // Builds a fresh sequencer for each host session and routes its outgoing reports straight back
    // through hid->writeReport. The CBOR, MSG and APDU receivers refuse everything, and the tests
    // send only INIT, which the sequencer answers on its own.
    void hidClientOpen() override
    {
        events << "open";
        sequencer = std::make_unique<FidoPacketSequencer>();
        sequencer->send_frame = [this](const QByteArray &report) {
            return hid->writeReport(reinterpret_cast<const quint8 *>(report.constData()), report.size());
        };
        sequencer->cbor_receiver = [](const QByteArray &) { return false; };
        sequencer->msg_receiver = [](std::uint32_t, const QByteArray &) { return false; };
        sequencer->apdu_query = [] { return false; };
    }
    // Dropping the sequencer ends the session, so a frame that arrives after a close finds no
    // sequencer and hidFrameReceived returns false.
    void hidClientClosed() override
    {
        events << "closed";
        sequencer.reset();
    }
    void hidError(const QString &text) override { events << "error: " + text; }
    // A frame is recorded even without a session, and the observer reports it as unhandled when no
    // sequencer exists.
    bool hidFrameReceived(const U2FHID_FRAME &frame) override
    {
        events << "frame";
        return sequencer && sequencer->processPacket(&frame);
    }
};

// A 64-byte INIT on the broadcast channel, zero-padded after its 15-byte head; its nonce 01..08 is
// the one that initAnswerHead expects to see echoed back.
QByteArray initRequest()
{
    QByteArray report(64, '\0');
    const QByteArray head = QByteArray::fromHex("ffffffff8600080102030405060708");
    report.replace(0, head.size(), head);
    return report;
}

QByteArray initAnswerHead()
{
    // Broadcast CID, INIT, BCNT 17, the nonce, channel 1, protocol 2,
    // versions 0, capabilities WINK|CBOR|NMSG.
    return QByteArray::fromHex("ffffffff860011010203040506070801000000020000000d");
}

// A full-size, zeroed uhid_event of the given type, with the payload copied into the union u. The
// payload must not exceed sizeof(event.u); an empty payload copies nothing and leaves the union
// all zero.
QByteArray kernelEvent(std::uint32_t type, const QByteArray &payload = {})
{
    uhid_event event;
    std::memset(&event, 0, sizeof(event));
    event.type = type;
    std::memcpy(&event.u, payload.constData(), size_t(payload.size()));
    return QByteArray(reinterpret_cast<const char *>(&event), sizeof(event));
}

// What a host write looks like on the kernel side: a UHID_OUTPUT event carrying the report bytes,
// their size and UHID_OUTPUT_REPORT. The report must fit in UHID_DATA_MAX bytes.
QByteArray outputEvent(const QByteArray &report)
{
    uhid_event event;
    std::memset(&event, 0, sizeof(event));
    event.type = UHID_OUTPUT;
    std::memcpy(event.u.output.data, report.constData(), size_t(report.size()));
    event.u.output.size = std::uint16_t(report.size());
    event.u.output.rtype = UHID_OUTPUT_REPORT;
    return QByteArray(reinterpret_cast<const char *>(&event), sizeof(event));
}

} // namespace

class TestHidBackends : public QObject
{
    Q_OBJECT

    int kernel = -1; // the test's end of the pair
    // The device end of the pair. The opener lambdas hand it over once through std::exchange and
    // leave -1 behind, and tests that never hand it over close it themselves, because cleanup
    // closes only the kernel end.
    int device = -1;

    // Waits up to 5 s while running the event loop, until a peek without blocking finds at least
    // one byte, and then reads one event. With SOCK_SEQPACKET one read returns exactly one packet
    // the device wrote. It returns nullopt on timeout or on a failed read.
    std::optional<uhid_event> readFromDevice()
    {
        uhid_event event;
        std::memset(&event, 0, sizeof(event));
        if (!QTest::qWaitFor([this] {
                char probe;
                return ::recv(kernel, &probe, 1, MSG_PEEK | MSG_DONTWAIT) > 0;
            }, 5000))
            return std::nullopt;
        if (::read(kernel, &event, sizeof(event)) <= 0)
            return std::nullopt;
        return event;
    }

    // Writes one event as one packet. A short write fails the QCOMPARE, but that only returns from
    // this helper, so the caller carries on.
    void sendToDevice(const QByteArray &event) { QCOMPARE(::write(kernel, event.constData(), event.size()), event.size()); }

private slots:
    // Each test gets a fresh pair. SOCK_SEQPACKET keeps packet boundaries, so each uhid_event
    // stays a separate message in both directions.
    void init()
    {
        int pair[2];
        QCOMPARE(::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair), 0);
        kernel = pair[0];
        device = pair[1];
    }
    void cleanup()
    {
        if (kernel >= 0)
            ::close(kernel);
        kernel = -1;
    }

    // Walks the whole UHID life: permission, CREATE2 carrying the descriptor and name, START and
    // OPEN, an output answered as input, a refused GET_REPORT, CLOSE, and then DESTROY.
    void uhidCarriesReportsBothWays()
    {
        UhidHid hid([this] { return std::exchange(device, -1); });
        auto observer = std::make_shared<SequencerObserver>();
        observer->hid = &hid;

        std::optional<bool> granted;
        hid.requestPermission([&](bool allowed) { granted = allowed; });
        QVERIFY(!granted); // answered later, never inside the call
        QTRY_COMPARE(granted, std::optional<bool>(true));

        hid.openDevice(AbstractHid::fidoReportDescriptor(), observer);
        const auto create = readFromDevice();
        QVERIFY(create);
        QCOMPARE(create->type, std::uint32_t(UHID_CREATE2));
        // 34 is the length of fidoReportDescriptor, which the next comparison checks byte for
        // byte.
        QCOMPARE(create->u.create2.rd_size, std::uint16_t(34));
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(create->u.create2.rd_data), 34),
            AbstractHid::fidoReportDescriptor());
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(create->u.create2.name)), QByteArray(UhidHid::kDeviceName));

        sendToDevice(kernelEvent(UHID_START));
        sendToDevice(kernelEvent(UHID_OPEN));
        // QTRY lets the back end read START and OPEN off the socket on the event loop before the
        // session shows up.
        QTRY_COMPARE(observer->events, QStringList { "open" });

        // The INIT passes through SequencerObserver's sequencer, and the answer comes back as a
        // UHID_INPUT2 holding a whole 64-byte report.
        sendToDevice(outputEvent(initRequest()));
        const auto input = readFromDevice();
        QVERIFY(input);
        QCOMPARE(input->type, std::uint32_t(UHID_INPUT2));
        QCOMPARE(input->u.input2.size, std::uint16_t(64));
        const QByteArray answer(reinterpret_cast<const char *>(input->u.input2.data), 64);
        QCOMPARE(answer.left(initAnswerHead().size()), initAnswerHead());
        // Exactly one frame for the one output report.
        QCOMPARE(observer->events, (QStringList { "open", "frame" }));

        // A report with a leading report id 0 is the same report.
        sendToDevice(outputEvent(QByteArray(1, '\0') + initRequest()));
        const auto second = readFromDevice();
        QVERIFY(second);
        // Byte 15 is the first byte of the channel id, after 7 header bytes and 8 nonce bytes. The
        // first INIT got channel 1, as initAnswerHead shows, so 2 here proves that the 65-byte
        // report was read as an INIT once its leading zero was dropped.
        QCOMPARE(second->u.input2.data[15], std::uint8_t(2)); // the next channel

        // Feature-report requests are refused, never left unanswered.
        uhid_get_report_req getReport {};
        // The reply has to carry the same id so that it can be matched to the request.
        getReport.id = 77;
        sendToDevice(kernelEvent(UHID_GET_REPORT, QByteArray(reinterpret_cast<const char *>(&getReport), sizeof getReport)));
        const auto reply = readFromDevice();
        QVERIFY(reply);
        QCOMPARE(reply->type, std::uint32_t(UHID_GET_REPORT_REPLY));
        QCOMPARE(reply->u.get_report_reply.id, std::uint32_t(77));
        QVERIFY(reply->u.get_report_reply.err != 0);

        sendToDevice(kernelEvent(UHID_CLOSE));
        // last() is used because the list now also holds "open" and two "frame" entries.
        QTRY_COMPARE(observer->events.last(), QStringLiteral("closed"));

        // Even after the kernel's CLOSE, closeDevice still sends UHID_DESTROY, and writeReport
        // fails from then on.
        hid.closeDevice();
        const auto destroy = readFromDevice();
        QVERIFY(destroy);
        QCOMPARE(destroy->type, std::uint32_t(UHID_DESTROY));
        QVERIFY(!hid.writeReport(reinterpret_cast<const quint8 *>(initRequest().constData()), 64));
    }

    // The opener yields -1, so permission is answered false; the device end was never handed over,
    // so the test closes it.
    void uhidWithoutDeviceFileIsRefused()
    {
        UhidHid hid([] { return -1; });
        std::optional<bool> granted;
        hid.requestPermission([&](bool allowed) { granted = allowed; });
        QTRY_COMPARE(granted, std::optional<bool>(false));
        ::close(device);
        device = -1;
    }

    // The kernel end going away is a device error, once.
    void uhidLostDevice()
    {
        UhidHid hid([this] { return std::exchange(device, -1); });
        auto observer = std::make_shared<SequencerObserver>();
        observer->hid = &hid;
        hid.openDevice(AbstractHid::fidoReportDescriptor(), observer);
        QVERIFY(readFromDevice());
        ::close(kernel);
        kernel = -1;
        QTRY_COMPARE(observer->events, QStringList { QStringLiteral("error: Virtual HID device lost") });
        QVERIFY(!hid.isDeviceCreated());
    }

    // Events the decoder must refuse or read safely.
    void uhidDecoder_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("decodes");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("dataSize");

        // One full 64-byte output event, reused by the rows that follow.
        const QByteArray output = outputEvent(QByteArray(64, 'x'));
        // Three bytes cannot hold the 32-bit type.
        QTest::newRow("too short for a type") << QByteArray(3, '\0') << false << 0 << 0;
        // OPEN carries no payload, so the four type bytes are enough.
        QTest::newRow("open, type only") << kernelEvent(UHID_OPEN).left(4) << true << int(UhidKernelEvent::Kind::Open) << 0;
        QTest::newRow("output of 64") << output << true << int(UhidKernelEvent::Kind::Output) << 64;
        // 100 bytes hold the type and 96 data bytes; the size field, which sits after
        // UHID_DATA_MAX data bytes, is missing.
        QTest::newRow("output cut before its size") << output.left(100) << false << 0 << 0;
        QByteArray huge = output;
        const std::uint16_t tooLarge = UHID_DATA_MAX + 1;
        // Overwrites the size field at offset 4 + UHID_DATA_MAX with 4097 in host byte order.
        std::memcpy(huge.data() + 4 + UHID_DATA_MAX, &tooLarge, 2);
        QTest::newRow("output claiming more than 4096") << huge << false << 0 << 0;
        // Six bytes are the type plus two bytes, which is shorter than a get-report request.
        QTest::newRow("get report cut") << kernelEvent(UHID_GET_REPORT).left(6) << false << 0 << 0;
        // An unknown type still decodes, as Other with no data, instead of failing.
        QTest::newRow("unknown type") << kernelEvent(999) << true << int(UhidKernelEvent::Kind::Other) << 0;
    }

    void uhidDecoder()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, decodes);
        QFETCH(int, kind);
        QFETCH(int, dataSize);
        const auto event = uhid::decode(bytes.constData(), size_t(bytes.size()));
        QCOMPARE(bool(event), decodes);
        if (event) {
            QCOMPARE(int(event->kind), kind);
            QCOMPARE(event->data.size(), dataSize);
        }
    }

    // SocketHid listens on a path inside a temporary directory. The first host to connect opens
    // the session, and a second host is turned away and counted.
    void socketHidCarriesReports()
    {
        QTemporaryDir dir;
        SocketHid hid(dir.filePath("hid.sock"));
        auto observer = std::make_shared<SequencerObserver>();
        observer->hid = &hid;
        hid.openDevice(AbstractHid::fidoReportDescriptor(), observer);
        QVERIFY(hid.isListening());

        QLocalSocket host;
        host.connectToServer(hid.socketPath());
        QTRY_COMPARE(observer->events, QStringList { "open" });
        QLocalSocket second;
        second.connectToServer(hid.socketPath());
        QTRY_COMPARE(hid.hostsTurnedAway(), 1);

        // One report written in two pieces is still one report.
        const QByteArray request = initRequest();
        host.write(request.left(10));
        host.flush();
        // The 10 ms pause lets the two pieces arrive in separate reads, so the back end has to
        // buffer them until it has 64 bytes.
        QTest::qWait(10);
        host.write(request.mid(10));
        QTRY_VERIFY(host.bytesAvailable() >= 64);
        const QByteArray answer = host.read(64);
        QCOMPARE(answer.left(initAnswerHead().size()), initAnswerHead());
        // The counters show one report each way, even though the host wrote twice.
        QCOMPARE(hid.reportsReceived(), 1);
        QCOMPARE(hid.reportsSent(), 1);

        host.disconnectFromServer();
        QTRY_COMPARE(observer->events.last(), QStringLiteral("closed"));
        // With the host gone, writeReport has no peer and fails.
        QVERIFY(!hid.writeReport(reinterpret_cast<const quint8 *>(request.constData()), 64));
        ::close(device);
        device = -1;
    }

    // DummyHid answers permission false, later and never inside the call, and it refuses to write
    // reports.
    void dummyHidRefusesLater()
    {
        DummyHid hid;
        std::optional<bool> granted;
        hid.requestPermission([&](bool allowed) { granted = allowed; });
        QVERIFY(!granted);
        QTRY_COMPARE(granted, std::optional<bool>(false));
        QVERIFY(!hid.writeReport(reinterpret_cast<const quint8 *>(initRequest().constData()), 64));
        ::close(device);
        device = -1;
    }
};

QTEST_MAIN(TestHidBackends)
#include "tst_hidbackends.moc"
