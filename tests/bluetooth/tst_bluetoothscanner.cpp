/*
 * Drives BluetoothScanner::requestBluetoothPairing against a SimulatedWorld with two virtual
 * rings, with the PIN prompt replaced by a lambda via winrt_ble::setPinPrompt. Each completion is
 * recorded with a tag into m_outcomes in call order, and the tests check that order, the errors
 * and the rings' bond state and pairing attempts. Requests for one address join a running pairing,
 * and a request for another device waits until the running pairing has ended. Tests shorten the
 * scanner's PairingTimeoutTimer and PairingWaitTimer, found by object name, to reach time-outs
 * quickly, and use the Hang behaviour with releaseHeldPairings to hold a pairing open. The pairing
 * work runs on the global thread pool, so cleanup lets held pairings finish and waits for the pool
 * before the world is deleted.
 */
#include "bluetooth/bluetoothscanner.h"
#include "bluetooth/pairing.h"
#include "scannertestobserver.h"

#include <QtTest>

#include <memory>

using vaxon::sim::VirtualDevice;
using vaxon::sim::VirtualRing;

namespace {

// 48-bit addresses given to addDevice; the rings report them back through bluetoothAddress().
constexpr quint64 kRingA = 0xC0FE0000000Aull;
constexpr quint64 kRingB = 0xC0FE0000000Bull;

// One completion call: the tag handed to record and the error passed in, empty on success.
struct Outcome
{
    QString tag;
    std::optional<Error> error;
};

} // namespace

class TestBluetoothScanner : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void pinPairing_data();
    void pinPairing();
    void requestsForTwoDevicesPairBoth();
    void requestAfterResultStartsNewPairing();
    void completionMayStartNewPairing();
    void throwingCompletionDoesNotRecallEarlierOnes();
    void pairingThatNeverEndsTimesOut();
    void requestWaitingForAStuckPairingTimesOut();
    void refusedAfterShutdownBegan();
    void destroyedDuringPairingCallsNobody();
    void goneWhileThePinIsAsked_data();
    void goneWhileThePinIsAsked();

private:
    // Returns a completion that appends its tag and error, so m_outcomes shows the order in which
    // completions ran.
    Scanner::PairingDone record(const QString &tag);

    // m_world owns the rings; m_ringA and m_ringB only point into it and are invalid once it is
    // reset.
    std::unique_ptr<SimulatedWorld> m_world;
    VirtualRing *m_ringA = nullptr;
    VirtualRing *m_ringB = nullptr;
    QList<Outcome> m_outcomes;
    // m_prompts counts prompt calls; m_answer is what the prompt returns, and nullopt stands for
    // the user cancelling.
    int m_prompts = 0;
    std::optional<QString> m_answer;
};

void TestBluetoothScanner::init()
{
    m_world = std::make_unique<SimulatedWorld>();
    m_world->radio.setAdvertisingInterval(0);
    m_ringA = m_world->radio.addDevice<VirtualRing>(QStringLiteral("XJ3-000A"), kRingA);
    m_ringB = m_world->radio.addDevice<VirtualRing>(QStringLiteral("XJ3-000B"), kRingB);
    m_outcomes.clear();
    m_prompts = 0;
    m_answer.reset();
    // The user reads the PIN off the ring being paired.
    winrt_ble::setPinPrompt([this]() -> std::optional<QString> {
        ++m_prompts;
        return m_answer;
    });
}

void TestBluetoothScanner::cleanup()
{
    // Order matters: drop the prompt, let pairings held by Hang finish, wait for the pool threads,
    // and only then destroy the world, so no pool thread still runs against it.
    winrt_ble::setPinPrompt({});
    // m_world may already be null, as goneWhileThePinIsAsked resets it in one row.
    if (m_world)
        m_world->radio.releaseHeldPairings();
    QThreadPool::globalInstance()->waitForDone();
    m_world.reset();
}

Scanner::PairingDone TestBluetoothScanner::record(const QString &tag)
{
    // tag is captured by value and this by pointer, so the completion must not run after the
    // fixture is gone.
    return [this, tag](const std::optional<Error> &error) { m_outcomes.append({tag, error}); };
}

void TestBluetoothScanner::pinPairing_data()
{
    // "cancel" leaves m_answer as nullopt, and "empty" sets an empty string.
    QTest::addColumn<QString>("answer"); // "right", "wrong", "cancel", "empty"
    QTest::addColumn<bool>("wasBonded");
    QTest::addColumn<bool>("paired");
    QTest::newRow("right PIN") << "right" << false << true;
    QTest::newRow("wrong PIN") << "wrong" << false << false;
    QTest::newRow("cancel at the prompt") << "cancel" << false << false;
    QTest::newRow("empty PIN counts as cancel") << "empty" << false << false;
    // A bonded ring is paired again: the prompt is still asked once, and with a cancel the old
    // bond is already gone, so the ring ends unbonded.
    QTest::newRow("already paired: paired again") << "right" << true << true;
    QTest::newRow("already paired, cancel: bond removed before the prompt") << "cancel" << true << false;
}

void TestBluetoothScanner::pinPairing()
{
    QFETCH(QString, answer);
    QFETCH(bool, wasBonded);
    QFETCH(bool, paired);
    m_ringA->setBonded(wasBonded);
    if (answer == QLatin1String("right"))
        m_answer = m_ringA->pin();
    else if (answer == QLatin1String("wrong"))
        m_answer = QStringLiteral("12345"); // typed as is, no check of six digits
    else if (answer == QLatin1String("empty"))
        m_answer = QString();

    BluetoothScanner scanner;
    scanner.requestBluetoothPairing(m_ringA->bluetoothAddress(), record(QStringLiteral("A")));
    // The completion arrives asynchronously, so QTRY keeps running the event loop until it has
    // been called.
    QTRY_COMPARE(m_outcomes.size(), 1);
    QCOMPARE(m_prompts, 1);
    QCOMPARE(!m_outcomes.first().error.has_value(), paired);
    if (!paired) {
        QCOMPARE(m_outcomes.first().error->errorCode(), VaxonError::PairingError);
        QCOMPARE(m_outcomes.first().error->text(), QStringLiteral("Could not pair with ring"));
    }
    QCOMPARE(m_ringA->isBonded(), paired);
    const auto pins = m_ringA->received(QStringLiteral("pin"));
    // A PIN reaches the ring only when the answer is non-empty: "wrong" delivers "12345", while
    // cancel and empty deliver nothing.
    QCOMPARE(pins.size(), m_answer && !m_answer->isEmpty() ? 1 : 0);
    if (!pins.isEmpty())
        QCOMPARE(QString::fromUtf8(pins.first().bytes), *m_answer);
}

void TestBluetoothScanner::requestsForTwoDevicesPairBoth()
{
    // A, B, A in quick succession: the two A requests share one pairing; B
    // gets a pairing of its own instead of A's result.
    BluetoothScanner scanner;
    QStringList prompted;
    winrt_ble::setPinPrompt([&]() -> std::optional<QString> {
        // The ring whose pairing is running shows its PIN.
        VirtualDevice *ring = m_ringA->pairingAttempts() > prompted.count(QStringLiteral("A")) ? m_ringA : m_ringB;
        prompted << (ring == m_ringA ? QStringLiteral("A") : QStringLiteral("B"));
        return ring->pin();
    });
    scanner.requestBluetoothPairing(m_ringA->bluetoothAddress(), record(QStringLiteral("A1")));
    scanner.requestBluetoothPairing(m_ringB->bluetoothAddress(), record(QStringLiteral("B")));
    scanner.requestBluetoothPairing(m_ringA->bluetoothAddress(), record(QStringLiteral("A2")));
    QTRY_COMPARE(m_outcomes.size(), 3);
    QCOMPARE(m_outcomes[0].tag, QStringLiteral("A1"));
    // A2 joined A's running pairing and was completed with A1, before B's own pairing ended.
    QCOMPARE(m_outcomes[1].tag, QStringLiteral("A2"));
    QCOMPARE(m_outcomes[2].tag, QStringLiteral("B"));
    for (const Outcome &outcome : std::as_const(m_outcomes))
        QVERIFY2(!outcome.error, qPrintable(outcome.tag));
    // One attempt per ring shows that the second A request started no new pairing.
    QCOMPARE(m_ringA->pairingAttempts(), 1);
    QCOMPARE(m_ringB->pairingAttempts(), 1);
    QVERIFY(m_ringA->isBonded());
    QVERIFY(m_ringB->isBonded());
    QCOMPARE(prompted, (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
}

void TestBluetoothScanner::requestAfterResultStartsNewPairing()
{
    BluetoothScanner scanner;
    // A PIN this test expects the ring to reject, so the first request fails.
    m_answer = QStringLiteral("000000");
    scanner.requestBluetoothPairing(m_ringA->bluetoothAddress(), record(QStringLiteral("first")));
    QTRY_COMPARE(m_outcomes.size(), 1);
    QVERIFY(m_outcomes[0].error);
    m_answer = m_ringA->pin();
    scanner.requestBluetoothPairing(m_ringA->bluetoothAddress(), record(QStringLiteral("second")));
    QTRY_COMPARE(m_outcomes.size(), 2);
    QVERIFY(!m_outcomes[1].error);
    // A request made after a result has been delivered gets a fresh attempt instead of reusing
    // that result.
    QCOMPARE(m_ringA->pairingAttempts(), 2);
}

void TestBluetoothScanner::completionMayStartNewPairing()
{
    BluetoothScanner scanner;
    m_answer = QStringLiteral("000000");
    scanner.requestBluetoothPairing(m_ringA->bluetoothAddress(), [&](const std::optional<Error> &error) {
        m_outcomes.append({QStringLiteral("first"), error});
        // Retry at once, from inside the completion.
        m_answer = m_ringA->pin();
        // Re-enters the scanner from inside its own completion; the retry must start its own
        // pairing.
        scanner.requestBluetoothPairing(m_ringA->bluetoothAddress(), record(QStringLiteral("retry")));
    });
    QTRY_COMPARE(m_outcomes.size(), 2);
    QVERIFY(m_outcomes[0].error);
    QCOMPARE(m_outcomes[1].tag, QStringLiteral("retry"));
    QVERIFY(!m_outcomes[1].error);
    QVERIFY(m_ringA->isBonded());
}

void TestBluetoothScanner::throwingCompletionDoesNotRecallEarlierOnes()
{
    BluetoothScanner scanner;
    m_answer = m_ringA->pin();
    scanner.requestBluetoothPairing(m_ringA->bluetoothAddress(), record(QStringLiteral("before")));
    // All three requests are for the same ring, so they share one pairing and their completions
    // run in turn.
    scanner.requestBluetoothPairing(m_ringA->bluetoothAddress(), [&](const std::optional<Error> &error) {
        m_outcomes.append({QStringLiteral("thrower"), error});
        throw std::runtime_error("completion failed");
    });
    scanner.requestBluetoothPairing(m_ringA->bluetoothAddress(), record(QStringLiteral("after")));
    QTRY_COMPARE(m_outcomes.size(), 3);
    // The pause gives any repeated completion time to run; the count stays at 3, so "before" is
    // not called again after the throw.
    QTest::qWait(20);
    QCOMPARE(m_outcomes.size(), 3);
    QCOMPARE(m_outcomes[0].tag, QStringLiteral("before"));
    QVERIFY(!m_outcomes[0].error);
    QCOMPARE(m_outcomes[1].tag, QStringLiteral("thrower"));
    QCOMPARE(m_outcomes[2].tag, QStringLiteral("after"));
    QVERIFY(m_outcomes[2].error);
    // The request after the throwing completion still gets a completion, with this error instead
    // of the pairing's success.
    QCOMPARE(m_outcomes[2].error->text(), QStringLiteral("Pairing failed due to internal error"));
}

void TestBluetoothScanner::pairingThatNeverEndsTimesOut()
{
    m_ringA->setPairingBehaviour(VirtualDevice::PairingBehaviour::Hang);
    BluetoothScanner scanner;
    // The timer is found by object name; its default interval is checked against the constant,
    // then shortened to 100 ms.
    auto *timeout = scanner.findChild<QTimer *>(QStringLiteral("PairingTimeoutTimer"));
    QVERIFY(timeout);
    QCOMPARE(timeout->interval(), BluetoothScanner::kPairingTimeoutMs);
    timeout->setInterval(100);
    scanner.requestBluetoothPairing(m_ringA->bluetoothAddress(), record(QStringLiteral("A")));
    // The joined request fails with the same time-out as the one it joined.
    scanner.requestBluetoothPairing(m_ringA->bluetoothAddress(), record(QStringLiteral("joined")));
    QTRY_COMPARE(m_outcomes.size(), 2);
    QVERIFY(m_outcomes[0].error);
    QVERIFY(m_outcomes[1].error);
    QCOMPARE(m_outcomes[0].error->errorCode(), VaxonError::PairingError);

    // A request while the abandoned job still runs waits for it: one
    // pairing at a time, also after a time-out.
    m_ringB->setPairingBehaviour(VirtualDevice::PairingBehaviour::Normal);
    m_answer = m_ringB->pin();
    scanner.requestBluetoothPairing(m_ringB->bluetoothAddress(), record(QStringLiteral("B")));
    // B waits for the abandoned, still running job, so no pairing time-out has been started for
    // it.
    QVERIFY(!timeout->isActive()); // no job was started
    QTest::qWait(100);
    QCOMPARE(m_ringB->pairingAttempts(), 0);
    QCOMPARE(m_outcomes.size(), 2);

    // The abandoned job's late answer is ignored; then the waiting request runs.
    m_world->radio.releaseHeldPairings();
    QTRY_COMPARE(m_outcomes.size(), 3);
    QCOMPARE(m_ringB->pairingAttempts(), 1);
    QCOMPARE(m_outcomes[2].tag, QStringLiteral("B"));
    QVERIFY(!m_outcomes[2].error);
    // Waits to see that no late completion from the abandoned job arrives.
    QTest::qWait(50);
    QCOMPARE(m_outcomes.size(), 3);
}

// A timed-out pairing whose system job never returns (a stuck system
// pairing): a request behind it fails on its own time-out with a clear error
// instead of waiting for ever.
void TestBluetoothScanner::requestWaitingForAStuckPairingTimesOut()
{
    m_ringA->setPairingBehaviour(VirtualDevice::PairingBehaviour::Hang);
    BluetoothScanner scanner;
    scanner.findChild<QTimer *>(QStringLiteral("PairingTimeoutTimer"))->setInterval(50);
    scanner.requestBluetoothPairing(m_ringA->bluetoothAddress(), record(QStringLiteral("A")));
    QTRY_COMPARE(m_outcomes.size(), 1);

    m_answer = m_ringB->pin();
    scanner.requestBluetoothPairing(m_ringB->bluetoothAddress(), record(QStringLiteral("B")));
    // Exactly one wait timer exists, running with the default constant, and it is shortened to 50
    // ms.
    const auto waits = scanner.findChildren<QTimer *>(QStringLiteral("PairingWaitTimer"));
    QCOMPARE(waits.size(), 1);
    QVERIFY(waits.first()->isActive());
    QCOMPARE(waits.first()->interval(), BluetoothScanner::kPairingWaitTimeoutMs);
    waits.first()->setInterval(50);
    QTRY_COMPARE(m_outcomes.size(), 2);
    QCOMPARE(m_outcomes[1].tag, QStringLiteral("B"));
    QVERIFY(m_outcomes[1].error);
    QCOMPARE(m_outcomes[1].error->errorCode(), VaxonError::PairingError);
    QCOMPARE(m_outcomes[1].error->text(), QStringLiteral("Pairing failed - an earlier pairing has not finished"));
    // The request that gave up never started a pairing on B.
    QCOMPARE(m_ringB->pairingAttempts(), 0);

    // The stuck job returns at last: the given-up request is not called again.
    m_world->radio.releaseHeldPairings();
    QTest::qWait(100);
    QCOMPARE(m_outcomes.size(), 2);
    QCOMPARE(m_ringB->pairingAttempts(), 0);
}

void TestBluetoothScanner::refusedAfterShutdownBegan()
{
    // A request made while the facade is being destroyed (from a completion
    // that runs during shutdown) is refused at once.
    auto scanner = std::make_unique<BluetoothScanner>();
    ScannerTestObserver observer;
    scanner->setScannerObserver(&observer);
    scanner->ensure();
    BluetoothScanner *raw = scanner.get();
    int refused = 0;
    std::optional<Error> error;
    // Shutdown processes pending events; a request queued for then meets the flag.
    QMetaObject::invokeMethod(raw, [&, raw] {
        raw->requestBluetoothPairing(m_ringA->bluetoothAddress(), [&](const std::optional<Error> &e) {
            ++refused;
            error = e;
        });
    }, Qt::QueuedConnection);
    scanner.reset(); // the destructor's shutdown runs the queued request
    // The refused completion was called once, during reset, before reset returned.
    QCOMPARE(refused, 1);
    QVERIFY(error);
    QCOMPARE(error->text(), QStringLiteral("Pairing failed - system shutting down"));
    QCOMPARE(m_ringA->pairingAttempts(), 0);
}

void TestBluetoothScanner::destroyedDuringPairingCallsNobody()
{
    m_ringA->setPairingBehaviour(VirtualDevice::PairingBehaviour::Hang);
    auto scanner = std::make_unique<BluetoothScanner>();
    scanner->requestBluetoothPairing(m_ringA->bluetoothAddress(), record(QStringLiteral("A")));
    // Waits until the pairing has really started on the ring before destroying the scanner.
    QTRY_COMPARE(m_ringA->pairingAttempts(), 1);
    scanner.reset();
    // The held job ends only after the scanner is gone; waiting for the pool and then for events
    // shows that no completion is called.
    m_world->radio.releaseHeldPairings();
    QThreadPool::globalInstance()->waitForDone();
    QTest::qWait(20);
    QVERIFY(m_outcomes.isEmpty());
}


// The scanner, or the whole simulated world with it, goes away while the user
// is asked for the PIN: the pairing thread goes on without a PIN, so the PIN
// typed afterwards reaches no device, and nothing of the world is touched
// once it is gone.
void TestBluetoothScanner::goneWhileThePinIsAsked_data()
{
    QTest::addColumn<bool>("worldToo");
    QTest::newRow("the scanner") << false;
    QTest::newRow("the scanner and the world") << true;
}

void TestBluetoothScanner::goneWhileThePinIsAsked()
{
    QFETCH(bool, worldToo);
    auto scanner = std::make_unique<BluetoothScanner>();
    const QString pin = m_ringA->pin();
    int asked = 0;
    winrt_ble::setPinPrompt([&]() -> std::optional<QString> {
        ++asked;
        // Destroys the scanner from inside the prompt, while the pairing thread waits for the PIN.
        scanner.reset();
        if (worldToo) {
            // Nulls the ring pointers because the world that owns them is deleted here.
            m_ringA = m_ringB = nullptr;
            m_world.reset();
        }
        return pin; // typed once nobody waits for it
    });
    scanner->requestBluetoothPairing(m_ringA->bluetoothAddress(), record(QStringLiteral("A")));
    QTRY_COMPARE(asked, 1);
    // Waits for the pairing thread to finish before checking that nothing was called and that no
    // PIN reached the ring.
    QThreadPool::globalInstance()->waitForDone();
    QVERIFY(m_outcomes.isEmpty());
    if (!worldToo) {
        QVERIFY(m_ringA->received(QStringLiteral("pin")).isEmpty());
        QVERIFY(!m_ringA->isBonded());
    }
}

QTEST_MAIN(TestBluetoothScanner)
#include "tst_bluetoothscanner.moc"
