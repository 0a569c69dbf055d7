#pragma once

#include "webservice/asyncreply.h"

#include <functional>
#include <memory>

// The one reply of a chain of web requests, each started by the handler of the
// one before: forwards progress, time-out and cancellation to the reply of the
// step in flight. It carries no result; the chain's handlers hold it weakly and
// use it only to learn whether the query is still wanted.
class ChainedAsyncReply : public AsyncReply
{
public:
    ChainedAsyncReply() = default;
    ~ChainedAsyncReply() override;

    // Makes the reply the current step (null: only lets the previous one go).
    void follow(std::shared_ptr<AsyncReply> reply);
    // Ends the chain successfully: progress 1.0.
    void finish();

    // Applies to the current step and to every later step afresh.
    void setTimeout(int seconds, std::function<void()> handler) override;
    void cancel() override;

    bool isCancelled() const { return cancelled; }
    const std::shared_ptr<AsyncReply> &currentStep() const { return current; }

private:
    void takeProgress(float value);

    std::shared_ptr<AsyncReply> current;
    QMetaObject::Connection progressConnection;
    std::function<void()> timeoutHandler;
    int timeoutSeconds = 0;
    bool cancelled = false;
};
