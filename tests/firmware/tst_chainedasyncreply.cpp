// The chain's reply: progress restarts per step, time-outs reach every step,
// cancellation reaches the current one.
#include "firmwaretest.h"

#include "webservice/chainedasyncreply.h"

#include <QSignalSpy>

namespace {

// A step of a chain: records what the chain asks of it.
class RecordingStep : public AsyncReply
{
public:
    // The property's notifier emits progressUpdated.
    void report(float value) { setProgress(value); }
    // Appends each seconds value in call order but keeps only the latest handler, so a test can
    // call the handler to act as this step timing out and check that it reaches the chain's own
    // handler.
    void setTimeout(int seconds, std::function<void()> handler) override
    {
        timeouts.append(seconds);
        this->handler = std::move(handler);
    }
    // Only counts calls and does not finish the step, so a test can check how many times the chain
    // cancelled it.
    void cancel() override { ++cancels; }

    // Empty when the chain never set a time-out on this step.
    QList<int> timeouts;
    std::function<void()> handler;
    int cancels = 0;
};

} // namespace

class TestChainedAsyncReply : public QObject
{
    Q_OBJECT

private slots:
    void progressFollowsTheCurrentStep();
    void timeoutReachesEveryStep_data();
    void timeoutReachesEveryStep();
    void cancelReachesTheCurrentStepOnce();
    void followingNothingReleasesTheStep();
    void finishReportsOneEvenWhenAlreadyOne();
};

// Expected emissions: follow(first) emits 0.0, then 0.5 and 1.0 are passed on, follow(second)
// emits 0.0 again even though the chain stood at 1.0, the first step's 0.7 is dropped, and 0.25 is
// passed on, five in all.
void TestChainedAsyncReply::progressFollowsTheCurrentStep()
{
    auto chain = std::make_shared<ChainedAsyncReply>();
    // The spy exists before the first follow so that the 0.0 emitted on following is recorded.
    QSignalSpy spy(chain.get(), &AsyncReply::progressUpdated);
    auto first = std::make_shared<RecordingStep>();
    chain->follow(first);
    first->report(0.5f);
    first->report(1.0f);
    auto second = std::make_shared<RecordingStep>();
    chain->follow(second);
    QCOMPARE(chain->progress(), 0.0f);
    first->report(0.7f); // no longer followed
    second->report(0.25f);
    QList<float> seen;
    for (const auto &arguments : spy)
        seen << arguments.at(0).toFloat();
    QCOMPARE(seen, (QList<float>{0.0f, 0.5f, 1.0f, 0.0f, 0.25f}));
}

void TestChainedAsyncReply::timeoutReachesEveryStep_data()
{
    QTest::addColumn<QList<int>>("before");   // setTimeout calls before the first step
    QTest::addColumn<QList<int>>("between");  // calls between the first and the second step
    QTest::addColumn<QList<int>>("first");    // what the first step received
    QTest::addColumn<QList<int>>("second");
    // A time-out given before any step is stored and handed to each step followed later.
    QTest::newRow("30 s before the first") << QList<int>{30} << QList<int>{} << QList<int>{30} << QList<int>{30};
    // Zero seconds is stored but passed to no step, so neither step sees a setTimeout call.
    QTest::newRow("0 s stored, applied to none") << QList<int>{0} << QList<int>{} << QList<int>{} << QList<int>{};
    // The later zero replaces the stored 30 after the first step already received it, so the
    // second step gets nothing.
    QTest::newRow("0 after 30 stops later steps") << QList<int>{30} << QList<int>{0} << QList<int>{30} << QList<int>{};
    // With no earlier calls, the only time-out a step receives is the final setTimeout(12) given
    // to the running second step.
    QTest::newRow("set while a step runs") << QList<int>{} << QList<int>{} << QList<int>{} << QList<int>{};
}

void TestChainedAsyncReply::timeoutReachesEveryStep()
{
    QFETCH(QList<int>, before);
    QFETCH(QList<int>, between);
    // Declared before chain so it is destroyed after it and outlives the lambdas the chain keeps.
    int fired = 0;
    auto chain = std::make_shared<ChainedAsyncReply>();
    for (int seconds : before)
        chain->setTimeout(seconds, [&fired] { ++fired; });
    auto first = std::make_shared<RecordingStep>();
    chain->follow(first);
    for (int seconds : between)
        chain->setTimeout(seconds, [&fired] { ++fired; });
    auto second = std::make_shared<RecordingStep>();
    chain->follow(second);
    QTEST(first->timeouts, "first");
    QTEST(second->timeouts, "second");
    // A handler exists only in rows where the second step received a time-out; calling it must
    // reach the chain's handler exactly once.
    if (second->handler) {
        second->handler();
        QCOMPARE(fired, 1);
    }
    // Given while the second step runs: that step gets it at once.
    chain->setTimeout(12, [] {});
    // last() needs a non-empty list, and the immediate hand-over gives one even in rows where the
    // step received nothing before.
    QCOMPARE(second->timeouts.last(), 12);
}

void TestChainedAsyncReply::cancelReachesTheCurrentStepOnce()
{
    auto idle = std::make_shared<ChainedAsyncReply>();
    // With no step to pass it to, cancelling twice is accepted and only marks the chain cancelled.
    idle->cancel();
    idle->cancel();
    QVERIFY(idle->isCancelled());

    auto chain = std::make_shared<ChainedAsyncReply>();
    chain->setTimeout(30, [] {});
    auto step = std::make_shared<RecordingStep>();
    chain->follow(step);
    step->report(0.4f);
    // Created after the 0.4 report, so it counts only emissions caused by cancelling and by the
    // later report.
    QSignalSpy spy(chain.get(), &AsyncReply::progressUpdated);
    chain->cancel();
    chain->cancel();
    // The second cancel does not reach the step again, and cancelling detaches it, so its later
    // 0.9 neither emits nor moves the chain off 0.4.
    QCOMPARE(step->cancels, 1);
    QVERIFY(!chain->currentStep());
    step->report(0.9f);
    QCOMPARE(spy.count(), 0);
    QCOMPARE(chain->progress(), 0.4f);
    // A later step gets no time-out: the cancel cleared it.
    auto late = std::make_shared<RecordingStep>();
    // The 30-second time-out set before cancelling is not handed on.
    chain->follow(late);
    QVERIFY(late->timeouts.isEmpty());
}

void TestChainedAsyncReply::followingNothingReleasesTheStep()
{
    auto chain = std::make_shared<ChainedAsyncReply>();
    auto step = std::make_shared<RecordingStep>();
    // The chain shares ownership: after the test's own pointer is reset, only the chain keeps the
    // step alive.
    std::weak_ptr<RecordingStep> watch = step;
    chain->follow(step);
    step.reset();
    QVERIFY(!watch.expired());
    QSignalSpy spy(chain.get(), &AsyncReply::progressUpdated);
    // Following nothing drops that ownership and, unlike following a real step, emits no 0.0.
    chain->follow(nullptr);
    QVERIFY(watch.expired());
    QCOMPARE(spy.count(), 0);
}

void TestChainedAsyncReply::finishReportsOneEvenWhenAlreadyOne()
{
    auto chain = std::make_shared<ChainedAsyncReply>();
    auto step = std::make_shared<RecordingStep>();
    chain->follow(step);
    step->report(1.0f);
    // The step already reported 1.0 before the spy exists, so the single entry recorded comes from
    // finish.
    QSignalSpy spy(chain.get(), &AsyncReply::progressUpdated);
    // finish emits 1.0 even though progress already equals 1.0, and detaches the step.
    chain->finish();
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.first().at(0).toFloat(), 1.0f);
    QCOMPARE(chain->progress(), 1.0f);
    QVERIFY(!chain->currentStep());
}

VAXON_FIRMWARE_TEST_MAIN(TestChainedAsyncReply)
#include "tst_chainedasyncreply.moc"
