/*
 * Keeps one outward reply over a series of step replies. follow swaps in each step, wiring its
 * progress into this reply and reapplying the stored time-out. finish and cancel end the chain. At
 * most one progress connection is live, and it is always to the current step.
 */
#include "webservice/chainedasyncreply.h"

ChainedAsyncReply::~ChainedAsyncReply() = default;

void ChainedAsyncReply::takeProgress(float value)
{
    // The property's notifier is progressUpdated: a change emits it once.
    // Also when unchanged the caller hears of it: a new step restarts what
    // the caller shows.
    const bool changes = progress() != value;
    setProgress(value);
    if (!changes)
        emit progressUpdated(value);
}

void ChainedAsyncReply::follow(std::shared_ptr<AsyncReply> reply)
{
    // Disconnecting first keeps a late progress signal from the previous step from overwriting the
    // new step's progress.
    if (progressConnection) {
        disconnect(progressConnection);
        progressConnection = {};
    }
    current = std::move(reply);
    if (!current)
        return;
    // Takes the step's present progress at once, so the caller is not left showing the previous
    // step's value until the new step first reports.
    takeProgress(current->progress());
    progressConnection =
        connect(current.get(), &AsyncReply::progressUpdated, this, [this](float value) { takeProgress(value); });
    if (timeoutSeconds > 0 && timeoutHandler)
        current->setTimeout(timeoutSeconds, timeoutHandler);
}

void ChainedAsyncReply::finish()
{
    if (progressConnection) {
        disconnect(progressConnection);
        progressConnection = {};
    }
    current.reset();
    takeProgress(1.0f);
}

void ChainedAsyncReply::setTimeout(int seconds, std::function<void()> handler)
{
    timeoutSeconds = seconds;
    timeoutHandler = std::move(handler);
    if (current && timeoutSeconds > 0 && timeoutHandler)
        current->setTimeout(timeoutSeconds, timeoutHandler);
}

void ChainedAsyncReply::cancel()
{
    cancelled = true;
    if (progressConnection) {
        disconnect(progressConnection);
        progressConnection = {};
    }
    if (current) {
        // The step is moved out before it is cancelled, so any re-entry from its cancel finds no
        // current step.
        const auto step = std::move(current);
        current.reset();
        step->cancel();
    }
    timeoutHandler = nullptr;
    timeoutSeconds = 0;
}
