#pragma once

#include <QNetworkRequest>
#include <QObject>
#include <QPointer>
#include <QProperty>

#include <functional>
#include <memory>

class QNetworkAccessManager;
class QNetworkReply;

// The handle of one asynchronous web operation: progress from 0 to 1, a
// time-out in whole seconds with its own callback, and cancellation. The
// result travels through the caller's own callback, never through the handle.
// Always owned by a shared pointer: callers keep it for as long as they want
// the result; dropping the last reference ends the operation silently.
class AsyncReply : public QObject, public std::enable_shared_from_this<AsyncReply>
{
    Q_OBJECT
    Q_PROPERTY(float progress READ progress NOTIFY progressUpdated BINDABLE bindableProgress)
public:
    using QObject::QObject;

    virtual float progress() const { return m_progress.value(); }
    virtual QBindable<float> bindableProgress() { return &m_progress; }
    // Arms a time-out of that many seconds (replacing an armed one); when it
    // fires the operation is abandoned and onTimeout is called instead of the
    // result callback. Zero or less arms nothing.
    virtual void setTimeout(int seconds, std::function<void()> onTimeout) = 0;

public slots:
    // Ends the operation; nothing is called back.
    virtual void cancel() = 0;

signals:
    void progressUpdated(float progress);

protected:
    // Removes a binding, stores and notifies when the value changed.
    void setProgress(float value) { m_progress.setValue(value); }

private:
    Q_OBJECT_BINDABLE_PROPERTY_WITH_ARGS(AsyncReply, float, m_progress, 0.0f, &AsyncReply::progressUpdated)
};

// The fraction done/total as the web clients compute it: 100 / ⌊100·total/done⌋
// (integer inner quotient); nullopt when either counter is not positive.
std::optional<float> transferFraction(qint64 done, qint64 total);

namespace detail {

// The reply of one live QNetworkReply.
class AsyncReplyImpl : public AsyncReply
{
    Q_OBJECT
public:
    using Handler = std::function<void(QNetworkReply *)>;
    // Takes the body piece by piece as it arrives; false ends the request
    // (the handler then sees the reply aborted).
    using Sink = std::function<bool(QNetworkReply *, const QByteArray &)>;

    AsyncReplyImpl(QNetworkReply *reply, Handler handler, qint64 expectedSize, Sink sink = {});
    ~AsyncReplyImpl() override;

    // Follows the reply: its end, and its upload (upload true) or download progress.
    void construct(bool upload);

    void setTimeout(int seconds, std::function<void()> onTimeout) override;
    void cancel() override;

    // Id of the armed time-out timer, 0 when none.
    int timeoutTimerId() const { return m_timerId; }

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    void complete();
    void drain();
    void updateProgress(qint64 done, qint64 total, bool download);
    void abortTimer();
    void abortNetwork();

    QPointer<QNetworkReply> m_reply;
    Handler m_handler;
    Sink m_sink;
    std::function<void()> m_onTimeout;
    qint64 m_expectedSize = 0;
    int m_timerId = 0;
};

// Stands for a GET that waits for the network; the real reply is made when
// the network is back.
class DeferredAsyncReply : public AsyncReply
{
    Q_OBJECT
public:
    using Starter = std::function<std::shared_ptr<AsyncReply>()>;

    explicit DeferredAsyncReply(Starter starter);

    // Hands the start to the connectivity service, or starts at once.
    void begin();
    void start();

    void setTimeout(int seconds, std::function<void()> onTimeout) override;
    void cancel() override;

    bool started() const { return m_started; }

private:
    std::shared_ptr<AsyncReply> m_inner;
    Starter m_starter;
    std::function<void()> m_onTimeout;
    int m_timeoutSeconds = 0;
    bool m_started = false;
    bool m_cancelled = false;
};

} // namespace detail

class AsyncReplyFactory
{
public:
    // GET through the calling thread's manager; while requests are blocked
    // (only on the connectivity service's thread) the GET waits for the
    // network. The handler gets the finished reply whatever its error or
    // status; expectedSize (0: none) stands for a missing content length.
    // Requests go out as vaxon::web::applyRequestPolicy makes them, with the
    // look-up limits (a streamed GET: the transfer limits) unless the request
    // carries its own; a reply past its deadline reaches the handler aborted.
    static std::shared_ptr<AsyncReply> get(const QNetworkRequest &request, std::function<void(QNetworkReply *)> handler,
                                           qint64 expectedSize = 0);
    // GET whose body goes to the sink as it arrives, through a bounded read
    // buffer (StreamBufferSize), never as a whole; the handler then gets the
    // finished reply with nothing left to read.
    static constexpr qint64 StreamBufferSize = 256 * 1024;
    static std::shared_ptr<AsyncReply> getStreamed(const QNetworkRequest &request, detail::AsyncReplyImpl::Sink sink,
                                                   std::function<void(QNetworkReply *)> handler,
                                                   qint64 expectedSize = 0);
    // Runs the call once, on a later pass of the calling thread's event loop.
    static std::shared_ptr<AsyncReply> asyncCall(std::function<void()> call);
};

// The calling thread's network access manager (made on first use, released as
// the thread finishes, the main thread's at the application's end). All of
// them share the account's cookie store.
std::shared_ptr<QNetworkAccessManager> createNetworkAccessManager();
