/*
 * Schedules each registered task with its descriptor's single-shot timer. submit starts the timer
 * after the initial delay. A firing checks power and network through the platform helpers, then
 * either emits the task's taskStarted or restarts the timer for a retry. The task's completion
 * signal reaches onCompletion, which restarts the timer one interval later while the task stays
 * submitted. The submitted flag is the shared state: cancelTask and stopAllWork clear it, and a
 * firing or completion that finds it clear schedules nothing. The manager owns every descriptor
 * and the platform helpers.
 */
#include "task/bgtaskmanagergeneric.h"

#include "logging.h"
#include "loggerinitializer.h"
#include "task/bgtask.h"
#include "task/bgtaskmanagerplatformhelpers.h"
#include "task/bgtaskrequest.h"

#include <QCoreApplication>
#include <QPointer>

#include <algorithm>
#include <chrono>

#include <fmt/chrono.h>
#include <mutex>

BgTaskManagerGeneric::BgTaskManagerGeneric(QObject *parent)
    : BgTaskManager(parent)
{
    SPDLOG_INFO("Initialize task manager {}", vaxon::qptr(this));
    // The aboutToQuit connection is made only when an application object exists; it stops all
    // scheduling when the application quits.
    if (QCoreApplication::instance())
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, &BgTaskManagerGeneric::stopAllWork);
}

BgTaskManagerGeneric::~BgTaskManagerGeneric()
{
    SPDLOG_INFO("Destroy task manager {}", vaxon::qptr(this));
    // Deleting a descriptor also destroys its timer and, with it, the timeout connection made in
    // registerTask.
    for (auto &[identifier, descriptor] : m_tasks)
        delete descriptor;
    delete m_platform;
}

BgTaskManagerGeneric *BgTaskManagerGeneric::instance()
{
    static QPointer<BgTaskManagerGeneric> manager;
    static std::once_flag made;
    // call_once makes the manager at most once, parented to the application object; if that object
    // deletes it, the QPointer turns null and later calls return null.
    std::call_once(made, [] { manager = new BgTaskManagerGeneric(QCoreApplication::instance()); });
    return manager.data();
}

void BgTaskManagerGeneric::registerTask(const BgTaskRequest &request, BgTask *task)
{
    auto *descriptor = new TaskDescriptor;
    descriptor->timer.setSingleShot(true);
    descriptor->timer.setTimerType(Qt::VeryCoarseTimer);
    descriptor->timer.setObjectName(QStringLiteral("TaskDescriptorTimer"));
    descriptor->task = task;
    descriptor->interval = request.interval();
    descriptor->initialDelay = request.initialDelay();
    descriptor->requiresExternalPower = request.requiresExternalPower();
    descriptor->requiresNetwork = request.requiresNetwork();

    // The task takes the request's identifier, so submit, unregisterTask and onTimer can find this
    // descriptor through task->identifier().
    task->d_func()->identifier = request.identifier();
    // The timer is the connection's context, so the connection ends when the descriptor is deleted
    // and the lambda never runs on a freed descriptor.
    connect(&descriptor->timer, &QTimer::timeout, &descriptor->timer, [this, descriptor] { onTimer(descriptor); });
    connect(task->d_func(), &BgTaskPrivate::_p_completion, this, &BgTaskManagerGeneric::onCompletion);

    // Registering an identifier again deletes the old descriptor, which stops its timer, and puts
    // in the new unsubmitted one, so the task must be submitted again; a different task that held
    // the identifier is first disconnected from onCompletion.
    auto existing = m_tasks.find(request.identifier());
    if (existing != m_tasks.end()) {
        if (existing->second->task != task)
            disconnect(existing->second->task->d_func(), nullptr, this, nullptr);
        delete existing->second;
        existing->second = descriptor;
    } else {
        m_tasks.emplace(request.identifier(), descriptor);
    }
}

void BgTaskManagerGeneric::unregisterTask(BgTask *task)
{
    auto found = m_tasks.find(task->identifier());
    if (found == m_tasks.end())
        return;
    SPDLOG_INFO("Unregister task {}", task->identifier());
    TaskDescriptor *descriptor = found->second;
    // The entry is erased before the descriptor is deleted, so the map never points at freed
    // memory.
    m_tasks.erase(found);
    descriptor->timer.stop();
    disconnect(task->d_func(), nullptr, this, nullptr);
    delete descriptor;
}

void BgTaskManagerGeneric::submit(BgTask *task)
{
    auto found = m_tasks.find(task->identifier());
    if (found == m_tasks.end()) {
        SPDLOG_WARN("submit: Task {} is not registered", task->identifier());
        return;
    }
    TaskDescriptor *descriptor = found->second;
    // A second submit is ignored, so a pending timer is not restarted.
    if (descriptor->submitted) {
        SPDLOG_WARN("submit: Task {} already submitted", task->identifier());
        return;
    }
    descriptor->submitted = true;
    // For example, an initial delay of 60 makes the first firing 60 s after submit.
    descriptor->timer.start(std::chrono::seconds(descriptor->initialDelay));
}

void BgTaskManagerGeneric::setPlatformHelpers(BgTaskManagerPlatformHelpers *helpers)
{
    // Passing the installed helpers again would otherwise delete them and then keep the freed
    // pointer.
    if (helpers == m_platform)
        return;
    delete m_platform;
    m_platform = helpers;
}

void BgTaskManagerGeneric::cancelTask(const QString &identifier)
{
    auto found = m_tasks.find(identifier);
    if (found == m_tasks.end())
        return;
    TaskDescriptor *descriptor = found->second;
    if (!descriptor->submitted) {
        SPDLOG_INFO("cancelTask: Task {} not started", identifier);
        return;
    }
    // A run under way still finishes; onCompletion then finds the flag clear and does not
    // reschedule.
    descriptor->submitted = false;
    descriptor->timer.stop();
}

const QTimer *BgTaskManagerGeneric::timerOf(const QString &identifier) const
{
    auto found = m_tasks.find(identifier);
    return found == m_tasks.end() ? nullptr : &found->second->timer;
}

void BgTaskManagerGeneric::stopAllWork()
{
    for (auto &[identifier, descriptor] : m_tasks) {
        if (!descriptor->submitted)
            continue;
        SPDLOG_INFO("Cancelling remaining task {}", identifier);
        descriptor->submitted = false;
        descriptor->timer.stop();
    }
}

void BgTaskManagerGeneric::onTimer(TaskDescriptor *descriptor)
{
    LogRecursionGuard guard;
    const QString identifier = descriptor->task->identifier();
    // A firing for a task that is no longer submitted schedules nothing.
    if (!descriptor->submitted) {
        SPDLOG_WARN("Task {} not started anymore", identifier);
        return;
    }
    // Without platform helpers no condition is checked and the task always runs.
    if (m_platform) {
        bool conditionsHold = true;
        if (descriptor->requiresExternalPower && !m_platform->externalPower()) {
            SPDLOG_WARN("Task {} requires external power, but we're not charging", identifier);
            conditionsHold = false;
        }
        if (descriptor->requiresNetwork && !m_platform->unmeteredNetwork()) {
            SPDLOG_WARN("Task {} requires network, but we're not online", identifier);
            conditionsHold = false;
        }
        if (!conditionsHold) {
            // The retry waits for the interval clamped to 900..3600 s: an interval of 300 retries
            // after 900 s, 1800 after 1800 s, and 7200 after 3600 s.
            const std::chrono::seconds delay(std::clamp(descriptor->interval, MinRetrySeconds, MaxRetrySeconds));
            SPDLOG_INFO("Retry after {}", delay);
            descriptor->timer.start(delay);
            return;
        }
    }
    SPDLOG_INFO("Start execution of {}", identifier);
    emit taskExecutionStarted(identifier);
    // The task does its work and reports back through its private _p_completion signal, which
    // reaches onCompletion.
    emit descriptor->task->taskStarted();
}

void BgTaskManagerGeneric::onCompletion(const QString &identifier, bool success)
{
    LogRecursionGuard guard;
    // The finished signal goes out even when the identifier is no longer registered.
    emit taskExecutionFinished(identifier, success);
    auto found = m_tasks.find(identifier);
    if (found == m_tasks.end())
        return;
    TaskDescriptor *descriptor = found->second;
    if (descriptor->submitted) {
        SPDLOG_INFO("Task {} will be executed in the future again", identifier);
        // The next run is counted from this completion, not from the previous start; an interval
        // of 3600 runs again an hour after finishing.
        descriptor->timer.start(std::chrono::seconds(descriptor->interval));
    } else {
        SPDLOG_INFO("Task {} finished completely", identifier);
    }
}
