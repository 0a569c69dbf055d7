#pragma once

#include <QJSValue>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <deque>
#include <functional>

// Runs queued calls one after another on this object's thread, each after its
// own delay counted from the moment the previous call ran (the first from the
// moment it was queued into an idle dispatcher). Calls never overlap and run
// in the order they were queued.
class AsyncCommandDispatcher : public QObject
{
    Q_OBJECT
    QML_ELEMENT

public:
    explicit AsyncCommandDispatcher(QObject *parent = nullptr);
    ~AsyncCommandDispatcher() override;

    void call(std::function<void()> function, int delayMs);

    // Number of calls waiting to run.
    std::size_t pendingCount() const { return m_queue.size(); }
    // The delay of the call that runs next, or -1 when none is queued.
    int frontDelayMs() const { return m_queue.empty() ? -1 : m_queue.front().delayMs; }
    // Runs the next call at once instead of after its delay (tests use it to
    // skip long waits without changing the order of calls).
    void runFrontNow();

public slots:
    // For QML: calls `value` (with no arguments) after `afterMsec`.
    void callAfter(const QJSValue &value, int afterMsec);
    // Drops every queued call without running it.
    void cancelAll();

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    struct Entry
    {
        std::function<void()> function;
        int delayMs;
    };

    void startTimerForFront();
    void runNext();

    std::deque<Entry> m_queue;
    int m_timerId = 0;
};
