/*
 * Implements the background task handle. isActive turns true when taskStarted is emitted and false
 * when the private side emits its completion signal. setTaskCompleted triggers that signal with
 * the task's identifier. Both connections use the private object as their context, so they end
 * when it does.
 */
#include "task/bgtask.h"

#include "logging.h"

BgTaskPrivate::BgTaskPrivate(BgTask &task)
    : task(task)
{
}

BgTask::BgTask(QObject *parent)
    : QObject(parent)
    , d(std::make_unique<BgTaskPrivate>(*this))
{
    SPDLOG_INFO("Initialize bg task {}", vaxon::qptr(this));
    // Connected first, so the flag moves before any owner's slot runs.
    connect(this, &BgTask::taskStarted, d.get(), [this] { d->isActive = true; });
    connect(d.get(), &BgTaskPrivate::_p_completion, d.get(), [this] { d->isActive = false; });
}

BgTask::~BgTask()
{
    SPDLOG_INFO("Destroying bg task {}", vaxon::qptr(this));
}

QString BgTask::identifier() const
{
    return d->identifier;
}

bool BgTask::isActive() const
{
    return d->isActive.value();
}

QBindable<bool> BgTask::bindableIsActive()
{
    return QBindable<bool>(&d->isActive);
}

void BgTask::setTaskCompleted(bool success)
{
    emit d->_p_completion(d->identifier, success);
}
