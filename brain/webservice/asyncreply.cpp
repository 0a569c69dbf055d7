/*
 * Wraps each GET in an AsyncReply handle. issueGet sends the request through the calling thread's
 * shared manager and enforces its answer limit. AsyncReplyImpl then follows the QNetworkReply for
 * progress and time-out, streams the body to an optional sink, and hands the finished reply to the
 * handler once. While requests are blocked, a DeferredAsyncReply stands in and makes the real
 * reply later, carrying over a time-out set meanwhile. Methods that end an operation clear the
 * handler, sink and timer before calling out, and several lock a shared reference to themselves so
 * a callback dropping the caller's last reference does not destroy the object mid-call.
 */
#include "webservice/asyncreply.h"

#include "logging.h"
#include "webservice/answerlimit.h"
#include "webservice/dashboardpropertyprovider.h"
#include "webservice/onlinegate.h"
#include "webservice/sharednetworkcookiejar.h"
#include "webservice/webrequest.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QCoreApplication>
#include <QThread>
#include <QTimer>
#include <QTimerEvent>

#include <chrono>

std::optional<float> transferFraction(qint64 done, qint64 total)
{
    // Zero or negative counters (no known size, nothing moved yet) give no value, so progress
    // stays as it was.
    if (total <= 0 || done <= 0)
        return std::nullopt;
    // Example: done 30 of total 200 gives steps ⌊20000/30⌋ = 666 and fraction 100/666 ≈ 0.15.
    const qint64 steps = 100 * total / done;
    // Zero when done exceeds 100 times total, e.g. 250 of 2, which would divide by zero below.
    if (steps <= 0)
        return std::nullopt;
    return static_cast<float>(100.0 / static_cast<double>(steps));
}

namespace detail {

AsyncReplyImpl::AsyncReplyImpl(QNetworkReply *reply, Handler handler, qint64 expectedSize, Sink sink)
    : m_reply(reply)
    , m_handler(std::move(handler))
    , m_sink(std::move(sink))
    , m_expectedSize(expectedSize)
{
}

AsyncReplyImpl::~AsyncReplyImpl()
{
    // Destruction ends a live reply without calling the handler and kills the timer while the
    // object can still do so.
    abortNetwork();
    abortTimer();
}

void AsyncReplyImpl::construct(bool upload)
{
    if (!m_reply)
        return;
    connect(m_reply, &QNetworkReply::finished, this, &AsyncReplyImpl::complete);
    if (m_sink) {
        // Replaces the larger buffer enforceAnswerLimit gave the reply in issueGet, so the body
        // arrives in bounded pieces that drain takes on each readyRead.
        m_reply->setReadBufferSize(AsyncReplyFactory::StreamBufferSize);
        connect(m_reply, &QNetworkReply::readyRead, this, &AsyncReplyImpl::drain);
    }
    if (upload) {
        connect(m_reply, &QNetworkReply::uploadProgress, this,
                [this](qint64 done, qint64 total) { updateProgress(done, total, false); });
    } else {
        connect(m_reply, &QNetworkReply::downloadProgress, this,
                [this](qint64 done, qint64 total) { updateProgress(done, total, true); });
    }
}

void AsyncReplyImpl::drain()
{
    // The sink may abort the reply, which finishes it at once.
    const auto self = weak_from_this().lock();
    // Loops because one readyRead may leave more than one piece; m_reply is checked each pass
    // because the sink or an abort may have cleared it.
    while (m_reply && m_sink && m_reply->bytesAvailable() > 0) {
        // readAnswer records what was read, so streamed bytes still count toward the answer limit.
        const QByteArray chunk = vaxon::web::readAnswer(m_reply, AsyncReplyFactory::StreamBufferSize);
        if (chunk.isEmpty())
            break;
        // The sink is dropped before the abort, so the finished signal the abort raises does not
        // drain into it again; the handler still gets the aborted reply.
        if (!m_sink(m_reply, chunk)) {
            m_sink = nullptr;
            if (m_reply)
                m_reply->abort();
            return;
        }
    }
}

void AsyncReplyImpl::complete()
{
    // Hands the sink what is left in the buffer before the handler sees the reply.
    if (m_sink)
        drain();
    QNetworkReply *reply = m_reply;
    if (!reply)
        return;
    m_sink = nullptr;
    // The handler may drop the caller's last reference.
    const auto self = weak_from_this().lock();
    // State is cleared before the handler runs, so a cancel or destruction from inside it finds
    // nothing to abort and the handler cannot be called twice.
    disconnect(reply, nullptr, this, nullptr);
    Handler handler = std::move(m_handler);
    m_handler = nullptr;
    m_reply = nullptr;
    abortTimer();
    // Progress ends at 1 whatever the outcome, including a reply aborted by its sink or its limit.
    setProgress(1.0f);
    if (handler)
        handler(reply);
    // Deferred deletion: the finished signal that called this is still being emitted.
    reply->deleteLater();
}

void AsyncReplyImpl::updateProgress(qint64 done, qint64 total, bool download)
{
    // Qt reports -1 for an unknown length; expectedSize stands in, and when it is 0 no progress is
    // shown.
    if (download && total <= 0)
        total = m_expectedSize;
    if (const auto fraction = transferFraction(done, total))
        setProgress(*fraction);
}

void AsyncReplyImpl::setTimeout(int seconds, std::function<void()> onTimeout)
{
    // A previous time-out and its callback go first, so zero or less simply disarms.
    abortTimer();
    if (seconds <= 0)
        return;
    m_onTimeout = std::move(onTimeout);
    m_timerId = startTimer(std::chrono::seconds(seconds), Qt::CoarseTimer);
}

void AsyncReplyImpl::timerEvent(QTimerEvent *event)
{
    // Timers other than the armed time-out go to the base class.
    if (m_timerId == 0 || event->timerId() != m_timerId) {
        AsyncReply::timerEvent(event);
        return;
    }
    SPDLOG_WARN("Network request timed out");
    const auto self = weak_from_this().lock();
    // The callback is copied before abortTimer clears it, and the network is aborted before it
    // runs, so the handler is never called after a time-out.
    auto onTimeout = m_onTimeout;
    abortTimer();
    abortNetwork();
    if (onTimeout)
        onTimeout();
}

void AsyncReplyImpl::cancel()
{
    const auto self = weak_from_this().lock();
    abortNetwork();
    abortTimer();
}

void AsyncReplyImpl::abortTimer()
{
    if (m_timerId != 0) {
        SPDLOG_INFO("Cancelling pending timeout");
        killTimer(m_timerId);
        m_timerId = 0;
    }
    m_onTimeout = nullptr;
}

void AsyncReplyImpl::abortNetwork()
{
    // The reply is disconnected and forgotten before abort, because abort finishes it at once and
    // would otherwise run complete and the handler.
    if (QNetworkReply *reply = m_reply) {
        SPDLOG_INFO("Cancelling pending request");
        disconnect(reply, nullptr, this, nullptr);
        m_reply = nullptr;
        reply->abort();
        reply->deleteLater();
    }
    m_handler = nullptr;
    m_sink = nullptr;
}

DeferredAsyncReply::DeferredAsyncReply(Starter starter)
    : m_starter(std::move(starter))
{
}

void DeferredAsyncReply::begin()
{
    auto self = std::static_pointer_cast<DeferredAsyncReply>(shared_from_this());
    // The queued start holds a shared reference, keeping this handle alive while it waits; when
    // nothing is deferred it starts at once.
    if (vaxon::web::deferUntilOnline(this, [self] { self->start(); }))
        return;
    start();
}

void DeferredAsyncReply::start()
{
    // Runs at most once, and not after cancel, since a queued start may still fire then.
    if (m_started || m_cancelled || !m_starter)
        return;
    m_started = true;
    Starter starter = std::move(m_starter);
    m_starter = nullptr;
    m_inner = starter();
    // A starter that yields nothing ends the handle at full progress.
    if (!m_inner) {
        setProgress(1.0f);
        return;
    }
    // A time-out set while waiting moves to the inner reply, and its countdown starts only now.
    if (m_timeoutSeconds > 0 && m_onTimeout)
        m_inner->setTimeout(m_timeoutSeconds, std::move(m_onTimeout));
    m_timeoutSeconds = 0;
    m_onTimeout = nullptr;
    connect(m_inner.get(), &AsyncReply::progressUpdated, this, [this](float value) { setProgress(value); });
}

void DeferredAsyncReply::setTimeout(int seconds, std::function<void()> onTimeout)
{
    if (m_started && m_inner) {
        m_inner->setTimeout(seconds, std::move(onTimeout));
        return;
    }
    m_timeoutSeconds = seconds;
    m_onTimeout = std::move(onTimeout);
}

void DeferredAsyncReply::cancel()
{
    m_cancelled = true;
    // Cuts every connection from this handle, so progress watchers hear nothing after a cancel.
    disconnect(this, nullptr, nullptr, nullptr);
    if (m_inner) {
        disconnect(m_inner.get(), nullptr, this, nullptr);
        m_inner->cancel();
        m_inner.reset();
    }
    m_starter = nullptr;
}

} // namespace detail

namespace {

std::shared_ptr<AsyncReply> issueGet(const QNetworkRequest &request, std::function<void(QNetworkReply *)> handler,
                                     qint64 expectedSize, detail::AsyncReplyImpl::Sink sink = {})
{
    // A streamed body is a download the user waits for; anything else is a
    // look-up. Limits the request already carries win.
    const vaxon::web::RequestLimits &limits = sink ? vaxon::web::TransferLimits : vaxon::web::LookupLimits;
    QNetworkReply *reply = vaxon::web::get(*createNetworkAccessManager(), request, limits);
    // Enforced before the reply reaches the event loop, since Qt's HTTP thread reads a GET from
    // within get() on.
    vaxon::web::enforceAnswerLimit(reply);
    auto async = std::make_shared<detail::AsyncReplyImpl>(reply, std::move(handler), expectedSize, std::move(sink));
    async->construct(false);
    return async;
}

// The reply of a deferred plain call.
class CallReply : public AsyncReply
{
public:
    explicit CallReply(std::function<void()> call)
        : m_call(std::move(call))
    {
        m_timer.setSingleShot(true);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] {
            // The self-reference is moved into a local, so the reply lives through the call and is
            // released after it.
            const auto self = std::move(m_self);
            m_self.reset();
            setProgress(1.0f);
            auto call = std::move(m_call);
            m_call = nullptr;
            if (call)
                call();
        });
    }

    void arm(std::shared_ptr<AsyncReply> self)
    {
        m_self = std::move(self);
        // The call waits for a later pass of the event loop and never runs inside asyncCall.
        m_timer.start(1);
        // The reply keeps itself until its call has run. A program that ends
        // first (a look-up made just before quitting) lets it go with the
        // application instead of leaking it.
        if (QCoreApplication *application = QCoreApplication::instance())
            QObject::connect(application, &QObject::destroyed, this, [this] { cancel(); });
    }

    // A deferred call has no time-out; onTimeout is never called.
    void setTimeout(int, std::function<void()>) override {}

    void cancel() override
    {
        // Clearing the timer's link and the call leaves nothing to run; the local self-reference
        // may destroy this object as cancel returns.
        const auto self = std::move(m_self);
        m_self.reset();
        m_timer.disconnect(this);
        m_timer.stop();
        m_call = nullptr;
    }

private:
    std::function<void()> m_call;
    QTimer m_timer;
    std::shared_ptr<AsyncReply> m_self;
};

} // namespace

std::shared_ptr<AsyncReply> AsyncReplyFactory::get(const QNetworkRequest &request,
                                                   std::function<void(QNetworkReply *)> handler, qint64 expectedSize)
{
    if (!vaxon::web::networkBlocked())
        return issueGet(request, std::move(handler), expectedSize);
    // The starter keeps copies of the request and handler and issues the GET only when the network
    // returns.
    auto deferred = std::make_shared<detail::DeferredAsyncReply>(
        [request, handler = std::move(handler), expectedSize] { return issueGet(request, handler, expectedSize); });
    deferred->begin();
    return deferred;
}

std::shared_ptr<AsyncReply> AsyncReplyFactory::getStreamed(const QNetworkRequest &request,
                                                           detail::AsyncReplyImpl::Sink sink,
                                                           std::function<void(QNetworkReply *)> handler,
                                                           qint64 expectedSize)
{
    if (!vaxon::web::networkBlocked())
        return issueGet(request, std::move(handler), expectedSize, std::move(sink));
    auto deferred = std::make_shared<detail::DeferredAsyncReply>(
        [request, handler = std::move(handler), expectedSize, sink = std::move(sink)] {
            return issueGet(request, handler, expectedSize, sink);
        });
    deferred->begin();
    return deferred;
}

std::shared_ptr<AsyncReply> AsyncReplyFactory::asyncCall(std::function<void()> call)
{
    auto reply = std::make_shared<CallReply>(std::move(call));
    reply->arm(reply);
    return reply;
}

namespace {
// Releases the thread's manager when the thread ends, if nothing did earlier.
struct ThreadManager
{
    std::shared_ptr<QNetworkAccessManager> manager;
};
// thread_local: each thread gets its own manager, since a QNetworkAccessManager serves only the
// thread it lives in.
thread_local ThreadManager threadManager;

void releaseThreadManager()
{
    threadManager.manager.reset();
}
} // namespace

std::shared_ptr<QNetworkAccessManager> createNetworkAccessManager()
{
    if (!threadManager.manager) {
        auto manager = std::make_shared<QNetworkAccessManager>();
        // Every thread's manager reads and writes the account's one cookie store.
        manager->setCookieJar(new SharedNetworkCookieJar(DashboardPropertyProvider::instance()));
        threadManager.manager = std::move(manager);
        QThread *thread = QThread::currentThread();
        if (const QCoreApplication *application = QCoreApplication::instance();
            application && application->thread() == thread) {
            // The main thread's manager goes while the application object
            // still exists: a request still in flight at exit (a download
            // started just before quitting) is torn down with its worker
            // thread instead of being left half alive.
            qAddPostRoutine(releaseThreadManager);
        } else {
            // A worker thread's manager goes as the thread finishes, on that
            // thread, before QThread::wait() returns: whoever waits for the
            // thread (a quit) finds its requests and their own thread torn
            // down, not still running while the program exits.
            QObject::connect(thread, &QThread::finished, thread, releaseThreadManager,
                             Qt::ConnectionType(Qt::DirectConnection | Qt::SingleShotConnection));
        }
    }
    // A holder of the returned pointer keeps the manager alive after releaseThreadManager drops
    // the thread's own reference.
    return threadManager.manager;
}
