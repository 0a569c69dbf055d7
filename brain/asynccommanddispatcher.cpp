/*
 * Queues calls with delays and runs them strictly one at a time on one Qt timer, which is started
 * only for the front of the queue. The timer is killed before each call runs, and the next one is
 * started only after that call returns. So each delay counts from the previous call, and calls
 * queued, cancelled or run early from inside a running call keep the order.
 */
#include "asynccommanddispatcher.h"

#include "logging.h"

#include <QTimerEvent>

AsyncCommandDispatcher::AsyncCommandDispatcher(QObject *parent)
    : QObject(parent)
{
    setObjectName(QStringLiteral("AsyncCommandDispatcher"));
}

AsyncCommandDispatcher::~AsyncCommandDispatcher() = default;

void AsyncCommandDispatcher::call(std::function<void()> function, int delayMs)
{
    if (!function) {
        // Running an empty function would throw out of the event loop.
        SPDLOG_ERROR("Ignoring an empty function queued for {} ms", delayMs);
        return;
    }
    const bool wasEmpty = m_queue.empty();
    m_queue.push_back(Entry{std::move(function), delayMs});
    // A non-empty queue already has a timer running, or the running call's runNext will start one
    // for the new front.
    if (wasEmpty && m_timerId == 0)
        startTimerForFront();
}

void AsyncCommandDispatcher::callAfter(const QJSValue &value, int afterMsec)
{
    call([value]() mutable {
        if (value.isCallable())
            value.call();
        else
            SPDLOG_ERROR("Passed value is not callable ?");
    }, afterMsec);
}

void AsyncCommandDispatcher::cancelAll()
{
    m_queue.clear();
    if (m_timerId != 0) {
        killTimer(m_timerId);
        m_timerId = 0;
    }
}

void AsyncCommandDispatcher::runFrontNow()
{
    if (m_timerId != 0) {
        killTimer(m_timerId);
        m_timerId = 0;
    }
    runNext();
}

void AsyncCommandDispatcher::timerEvent(QTimerEvent *event)
{
    // Timer events that are not this dispatcher's current timer go to the base class.
    if (event->timerId() != m_timerId || m_timerId == 0) {
        QObject::timerEvent(event);
        return;
    }
    // startTimer repeats, so it is killed here and m_timerId cleared; runNext then arms a fresh
    // timer for the next entry.
    killTimer(m_timerId);
    m_timerId = 0;
    runNext();
}

void AsyncCommandDispatcher::startTimerForFront()
{
    // A negative delay is treated as 0, so it runs on the next event loop pass.
    m_timerId = startTimer(std::max(0, m_queue.front().delayMs), Qt::PreciseTimer);
}

void AsyncCommandDispatcher::runNext()
{
    if (m_queue.empty())
        return;
    // The entry is taken off the queue before it runs. A call that queues another finds the queue
    // empty and starts the timer itself, and the m_timerId check below then keeps a second timer
    // from starting.
    std::function<void()> function = std::move(m_queue.front().function);
    m_queue.pop_front();
    function();
    if (!m_queue.empty() && m_timerId == 0)
        startTimerForFront();
}
