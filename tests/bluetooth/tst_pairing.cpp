#include "bluetooth/pairing.h"
#include "scannertestobserver.h"

#include <QtConcurrent/QtConcurrentRun>
#include <QtTest>

#include <memory>

using vaxon::platform::DevicePairingKinds;
using vaxon::platform::DevicePairingResultStatus;
using vaxon::sim::VirtualDevice;
using vaxon::sim::VirtualRing;

namespace {

constexpr quint64 kRing = 0xC0FE00000001ull;

// Runs a blocking pairing function on the pool, as the scanners do, while
// the GUI thread keeps serving the PIN prompt.
template<typename Function>
DevicePairingResultStatus runOnPool(Function function)
{
    QFuture<DevicePairingResultStatus> future = QtConcurrent::run(function);
    while (!future.isFinished())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return future.result();
}

} // namespace

class TestPairing : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void pinPairingByKind_data();
    void pinPairingByKind();
    void unknownAddressFailsWithoutPrompt();
    void adapterMissingIsFailed();
    void defaultPairingById_data();
    void defaultPairingById();

private:
    std::unique_ptr<SimulatedWorld> m_world;
    VirtualRing *m_ring = nullptr;
    int m_prompts = 0;
    std::optional<QString> m_answer;
};

void TestPairing::init()
{
    m_world = std::make_unique<SimulatedWorld>();
    m_world->radio.setAdvertisingInterval(0);
    m_ring = m_world->radio.addDevice<VirtualRing>(QStringLiteral("XJ3-0001"), kRing);
    m_prompts = 0;
    m_answer.reset();
    winrt_ble::setPinPrompt([this]() -> std::optional<QString> {
        // The prompt runs on the GUI thread, while the pairing thread waits.
        if (QThread::currentThread() != QCoreApplication::instance()->thread())
            qFatal("PIN prompt off the GUI thread");
        ++m_prompts;
        return m_answer;
    });
}

void TestPairing::cleanup()
{
    winrt_ble::setPinPrompt({});
    m_world.reset();
}

void TestPairing::pinPairingByKind_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("answer"); // "right", "wrong", "cancel"
    QTest::addColumn<int>("prompts");
    QTest::addColumn<int>("status");
    QTest::newRow("PIN, right") << int(DevicePairingKinds::ProvidePin) << "right" << 1 << int(DevicePairingResultStatus::Paired);
    QTest::newRow("PIN, wrong") << int(DevicePairingKinds::ProvidePin) << "wrong" << 1 << int(DevicePairingResultStatus::AuthenticationFailure);
    QTest::newRow("PIN, canceled") << int(DevicePairingKinds::ProvidePin) << "cancel" << 1 << int(DevicePairingResultStatus::PairingCanceled);
    QTest::newRow("confirm only: no dialog") << int(DevicePairingKinds::ConfirmOnly) << "cancel" << 0 << int(DevicePairingResultStatus::Paired);
    QTest::newRow("confirm PIN match: no dialog") << int(DevicePairingKinds::ConfirmPinMatch) << "cancel" << 0 << int(DevicePairingResultStatus::Paired);
}

void TestPairing::pinPairingByKind()
{
    QFETCH(int, kind);
    QFETCH(QString, answer);
    m_ring->setPairingKind(static_cast<DevicePairingKinds>(kind));
    if (answer == QLatin1String("right"))
        m_answer = m_ring->pin();
    else if (answer == QLatin1String("wrong"))
        m_answer = QStringLiteral("99999a");
    const auto status = runOnPool([] { return winrt_ble::pairBleMacWithUiAsync(kRing); });
    QTEST(m_prompts, "prompts");
    QTEST(int(status), "status");
    QCOMPARE(m_ring->isBonded(), status == DevicePairingResultStatus::Paired);
}

void TestPairing::unknownAddressFailsWithoutPrompt()
{
    const auto status = runOnPool([] { return winrt_ble::pairBleMacWithUiAsync(0x112233445566ull); });
    QCOMPARE(status, DevicePairingResultStatus::Failed);
    QCOMPARE(m_prompts, 0);
}

void TestPairing::adapterMissingIsFailed()
{
    // The platform throws; the pairing function logs and answers Failed.
    m_world->radio.setAdapterPresent(false);
    QCOMPARE(runOnPool([] { return winrt_ble::pairBleMacWithUiAsync(kRing); }), DevicePairingResultStatus::Failed);
    QCOMPARE(runOnPool([] { return winrt_ble::pairBleDeviceAsync(L"BluetoothLE#BluetoothLE:C0FE00000001-C0FE00000001"); }),
             DevicePairingResultStatus::Failed);
}

void TestPairing::defaultPairingById_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<bool>("bonded");
    QTest::addColumn<int>("status");
    const QString id = QStringLiteral("BluetoothLE#BluetoothLE:C0FE00000001-C0FE00000001");
    QTest::newRow("pairs") << id << false << int(DevicePairingResultStatus::Paired);
    QTest::newRow("already paired") << id << true << int(DevicePairingResultStatus::AlreadyPaired);
    QTest::newRow("unknown device") << QStringLiteral("BluetoothLE#BluetoothLE:112233445566-112233445566") << false
                                    << int(DevicePairingResultStatus::Failed);
    QTest::newRow("malformed id") << QStringLiteral("not an id") << false << int(DevicePairingResultStatus::Failed);
}

void TestPairing::defaultPairingById()
{
    QFETCH(QString, id);
    QFETCH(bool, bonded);
    m_ring->setBonded(bonded);
    const std::wstring wide = id.toStdWString();
    QTEST(int(runOnPool([wide] { return winrt_ble::pairBleDeviceAsync(wide); })), "status");
    QCOMPARE(m_prompts, 0);
}

QTEST_MAIN(TestPairing)
#include "tst_pairing.moc"
