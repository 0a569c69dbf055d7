/*
 * Tests the pairing functions of winrt_ble directly: pairBleMacWithUiAsync by 48-bit address and
 * pairBleDeviceAsync by device id, in a SimulatedWorld holding one ring. Each call runs on the
 * thread pool through runOnPool while the GUI thread keeps handling events, because the PIN prompt
 * must run on the GUI thread. The tests check the status for each pairing kind and PIN answer, and
 * that only ProvidePin asks for a PIN. They also check the dialog's title, label and empty initial
 * text for a ring and for a stick, and that withdrawing one device's prompt leaves another's open.
 * Unknown addresses or ids, a missing adapter and a malformed id fail without any prompt.
 */
#include "bluetooth/pairing.h"
#include "scannertestobserver.h"

#include <QApplication>
#include <QInputDialog>
#include <QtConcurrent/QtConcurrentRun>
#include <QtTest>

#include <memory>

using vaxon::platform::DevicePairingKinds;
using vaxon::platform::DevicePairingResultStatus;
using vaxon::sim::VirtualDevice;
using vaxon::sim::VirtualRing;
using vaxon::sim::VirtualStick;

namespace {

constexpr quint64 kRing = 0xC0FE00000001ull;
constexpr quint64 kStick = 0xC0FE00000002ull;

// Runs a blocking pairing function on the pool, as the scanners do, while
// the GUI thread keeps serving the PIN prompt.
template<typename Function>
DevicePairingResultStatus runOnPool(Function function)
{
    // QtConcurrent::run places the blocking function on the global thread pool.
    QFuture<DevicePairingResultStatus> future = QtConcurrent::run(function);
    // The pairing waits for a prompt that runs on this thread, so blocking on result() here would
    // never return; each spin handles events for up to 10 ms.
    while (!future.isFinished())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return future.result();
}

// The PIN dialog on screen, if any.
QInputDialog *openPinDialog()
{
    // Scans the top-level widgets and returns the first visible QInputDialog, or nullptr when none
    // is open.
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *dialog = qobject_cast<QInputDialog *>(widget); dialog && dialog->isVisible())
            return dialog;
    }
    return nullptr;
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
    void pinDialogNamesTheDeviceAndEnds_data();
    void pinDialogNamesTheDeviceAndEnds();
    void unknownAddressFailsWithoutPrompt();
    void adapterMissingIsFailed();
    void defaultPairingById_data();
    void defaultPairingById();

private:
    std::unique_ptr<SimulatedWorld> m_world;
    // Points into m_world, which owns the ring.
    VirtualRing *m_ring = nullptr;
    int m_prompts = 0;
    // What the prompt returns; nullopt stands for cancelling.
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
    // Confirm kinds pair without any prompt, so the "cancel" answer is never used.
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
    // The ring is bonded exactly when the status is Paired.
    QCOMPARE(m_ring->isBonded(), status == DevicePairingResultStatus::Paired);
}

void TestPairing::pinDialogNamesTheDeviceAndEnds_data()
{
    QTest::addColumn<bool>("stick");
    QTest::addColumn<QString>("ending"); // "typed": the user types the PIN; "withdrawn": the flow ended
    QTest::addColumn<QString>("label");
    QTest::addColumn<int>("status");
    const QString ring = QStringLiteral("Please enter the 6-digit PIN displayed on your Ring");
    const QString stick = QStringLiteral("Please enter the 6-digit PIN displayed on your Orvalet");
    QTest::newRow("ring, PIN typed") << false << "typed" << ring << int(DevicePairingResultStatus::Paired);
    QTest::newRow("stick, PIN typed") << true << "typed" << stick << int(DevicePairingResultStatus::Paired);
    QTest::newRow("ring, withdrawn") << false << "withdrawn" << ring << int(DevicePairingResultStatus::PairingCanceled);
    QTest::newRow("stick, withdrawn") << true << "withdrawn" << stick << int(DevicePairingResultStatus::PairingCanceled);
}

// The system's own dialog, not a test prompt: it names the device being
// paired, and a flow that ends withdraws it without touching another
// device's prompt. The dialog runs its own event loop, so the test acts on it
// from a timer inside that loop.
void TestPairing::pinDialogNamesTheDeviceAndEnds()
{
    QFETCH(bool, stick);
    QFETCH(QString, ending);
    // Removes the test prompt so the system's own dialog is shown.
    winrt_ble::setPinPrompt({});
    VirtualDevice *device = m_ring;
    if (stick)
        device = m_world->radio.addDevice<VirtualStick>(QStringLiteral("QLN-0001"), kStick);
    const quint64 address = stick ? kStick : kRing;
    device->setPairingKind(DevicePairingKinds::ProvidePin);

    QString title;
    QString label;
    QString initialText;
    bool otherDevicesFlowClosedIt = false;
    bool stayedOpen = false;
    // Plays the user: every 10 ms it looks for the dialog and stops once one is found, so it acts
    // only once.
    QTimer user;
    user.setInterval(10);
    connect(&user, &QTimer::timeout, this, [&] {
        QInputDialog *dialog = openPinDialog();
        if (!dialog)
            return;
        user.stop();
        title = dialog->windowTitle();
        label = dialog->labelText();
        initialText = dialog->textValue();
        // A withdrawn dialog hides at once.
        winrt_ble::withdrawPinPrompt(stick ? kRing : kStick);
        otherDevicesFlowClosedIt = !dialog->isVisible();
        if (ending == QLatin1String("typed")) {
            dialog->setTextValue(device->pin());
            dialog->accept();
        } else {
            // Withdrawing this device's prompt must hide the dialog; if it stays open, it is
            // rejected so the pairing ends and the test can report.
            winrt_ble::withdrawPinPrompt(address);
            stayedOpen = dialog->isVisible();
            if (stayedOpen)
                dialog->reject(); // lets the pairing end, so the test can report
        }
    });
    user.start();
    const auto status = runOnPool([address] { return winrt_ble::pairBleMacWithUiAsync(address); });

    QCOMPARE(title, QStringLiteral("Enter PIN"));
    QTEST(label, "label");
    QCOMPARE(initialText, QString());
    QVERIFY2(!otherDevicesFlowClosedIt, "another device's flow closed this prompt");
    QVERIFY2(!stayedOpen, "the withdrawn prompt stayed open");
    // Whichever way the flow ended, no PIN dialog is left on screen.
    QVERIFY(!openPinDialog());
    QTEST(int(status), "status");
    QCOMPARE(device->isBonded(), ending == QLatin1String("typed"));
}

void TestPairing::unknownAddressFailsWithoutPrompt()
{
    // An address absent from the world fails without asking for a PIN.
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
    // The id carries the ring's address in hex, matching kRing.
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
    // The function takes a std::wstring, so the id is converted once and the lambda captures that
    // copy.
    const std::wstring wide = id.toStdWString();
    QTEST(int(runOnPool([wide] { return winrt_ble::pairBleDeviceAsync(wide); })), "status");
    // Pairing by id never prompts, whether it succeeds, finds the ring already paired or fails.
    QCOMPARE(m_prompts, 0);
}

QTEST_MAIN(TestPairing)
#include "tst_pairing.moc"
