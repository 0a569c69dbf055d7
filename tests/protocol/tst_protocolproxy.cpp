// The RTC-sync and system proxies as executors of their handlers.

#include <QtTest>

#include "protocol/responsehandlers.h"
#include "protocol_proxy/protocol_proxy.h"
#include "protocoltestutil.h"

using namespace protocoltest;

namespace {

// Checks the RTC-sync and system proxies as executors of the protocol handlers: each test encodes
// an answer, passes it to a handler built around a proxy, and checks which stored callable ran.
// systemAnswer and rtcAnswer build zeroed responses with only the fields the handlers read filled
// in. thrownBy turns an escaping std::exception into its message, so tests compare text. A
// callable left unset makes the handler throw a named error, and the callable of the other kind
// must stay uncalled.
std::vector<uint8_t> systemAnswer(bool ack)
{
    auto r = zeroResponse(commonDataTypes_PackageId_SYSTEM, unifiedProtocol_Response_system_tag);
    r.member.system.acknowledged = ack;
    return encodeResponse(r);
}

std::vector<uint8_t> rtcAnswer(uint32_t procId, uint64_t value)
{
    auto r = zeroResponse(commonDataTypes_PackageId_RTC_SYNC, unifiedProtocol_Response_rtcSync_tag);
    r.member.rtcSync.procId = procId;
    // procId 0 selects the time result carrying value; any other procId selects a sync result, so
    // rtcAnswer(1, 7) carries sync result 7.
    if (procId == 0) {
        r.member.rtcSync.which_result = rtc_sync_Response_time_tag;
        r.member.rtcSync.result.time = value;
    } else {
        r.member.rtcSync.which_result = rtc_sync_Response_syncResult_tag;
        r.member.rtcSync.result.syncResult = static_cast<rtc_sync_SyncResult>(value);
    }
    return encodeResponse(r);
}

// Returns an empty string when nothing is thrown, so a test that expects a message fails on an
// empty actual value; only std::exception types are caught.
QString thrownBy(const std::function<void()> &f)
{
    try {
        f();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
    return {};
}

} // namespace

class TestProtocolProxy : public QObject
{
    Q_OBJECT

private slots:
    void packageIds();
    void systemAnswersReachTheirCallables();
    void rtcAnswersReachTheirCallables();
    void unsetCallableRaises_data();
    void unsetCallableRaises();
};

void TestProtocolProxy::packageIds()
{
    // Each proxy must report the package id of the answers it handles: 24 for RTC sync and 19 for
    // system.
    QCOMPARE(ProtocolProxy::RtcSyncResponseHandler().packageId(), 24);
    QCOMPARE(ProtocolProxy::SystemResponseHandler().packageId(), 19);
}

void TestProtocolProxy::systemAnswersReachTheirCallables()
{
    auto proxy = std::make_shared<ProtocolProxy::SystemResponseHandler>();
    QStringList calls;
    proxy->ackCallback = [&] { calls << "ack"; };
    proxy->nackCallback = [&] { calls << "nack"; };
    dravik::protocol::SystemResponseHandler(proxy).handle(systemAnswer(true));
    dravik::protocol::SystemResponseHandler(proxy).handle(systemAnswer(false));
    // An acknowledged answer reaches ackCallback and an unacknowledged one reaches nackCallback,
    // in the order they were handled.
    QCOMPARE(calls, (QStringList{"ack", "nack"}));

    // An exception of a stored callable passes through unchanged.
    proxy->ackCallback = [] { throw std::logic_error("from the controller"); };
    // The handler must not catch or wrap the callable's exception.
    QCOMPARE(thrownBy([&] { dravik::protocol::SystemResponseHandler(proxy).handle(systemAnswer(true)); }),
             QStringLiteral("from the controller"));
}

void TestProtocolProxy::rtcAnswersReachTheirCallables()
{
    auto proxy = std::make_shared<ProtocolProxy::RtcSyncResponseHandler>();
    std::optional<uint64_t> time;
    std::optional<int> result;
    proxy->getUtcTimeCallback = [&](uint64_t t) { time = t; };
    proxy->setUtcTimeCallback = [&](rtc_sync_SyncResult r) { result = int(r); };
    dravik::protocol::RtcSyncResponseHandler(proxy).handle(rtcAnswer(1, 7));
    QCOMPARE(result, std::optional<int>(7));
    // A sync result reaches only setUtcTimeCallback, so time stays unset.
    QVERIFY(!time);
    dravik::protocol::RtcSyncResponseHandler(proxy).handle(rtcAnswer(0, 1700000000ull));
    QCOMPARE(time, std::optional<uint64_t>(1700000000ull));
}

void TestProtocolProxy::unsetCallableRaises_data()
{
    QTest::addColumn<int>("which");
    QTest::addColumn<QString>("expected");
    QTest::newRow("ack") << 0 << "Invalid method call of executeAckCallback";
    QTest::newRow("nack") << 1 << "Invalid method call of executeNackCallback";
    QTest::newRow("get time") << 2 << "Invalid method call of executeGetUtcTime";
    QTest::newRow("set time") << 3 << "Invalid method call of executeSetUtcTime";
}

void TestProtocolProxy::unsetCallableRaises()
{
    QFETCH(int, which);
    QFETCH(QString, expected);
    auto system = std::make_shared<ProtocolProxy::SystemResponseHandler>();
    auto rtc = std::make_shared<ProtocolProxy::RtcSyncResponseHandler>();
    bool otherCalled = false;
    // Only the callable of the other kind is set: it must not be called.
    system->nackCallback = system->ackCallback = nullptr;
    if (which == 0)
        system->nackCallback = [&] { otherCalled = true; };
    if (which == 1)
        system->ackCallback = [&] { otherCalled = true; };
    if (which == 2)
        rtc->setUtcTimeCallback = [&](rtc_sync_SyncResult) { otherCalled = true; };
    if (which == 3)
        rtc->getUtcTimeCallback = [&](uint64_t) { otherCalled = true; };

    const QString thrown = thrownBy([&] {
        switch (which) {
        case 0: dravik::protocol::SystemResponseHandler(system).handle(systemAnswer(true)); break;
        case 1: dravik::protocol::SystemResponseHandler(system).handle(systemAnswer(false)); break;
        // A procId 0 answer needs getUtcTimeCallback, which case 2 leaves unset; case 3 sends a
        // sync result and needs the unset setUtcTimeCallback.
        case 2: dravik::protocol::RtcSyncResponseHandler(rtc).handle(rtcAnswer(0, 5)); break;
        case 3: dravik::protocol::RtcSyncResponseHandler(rtc).handle(rtcAnswer(1, 0)); break;
        }
    });
    QCOMPARE(thrown, expected);
    // Throwing on the unset callable must not fall back to the other one.
    QVERIFY(!otherCalled);
}

QTEST_GUILESS_MAIN(TestProtocolProxy)
#include "tst_protocolproxy.moc"
