/*
 * Tracks whether the host is online and metered, and holds back web requests while the application
 * is blocked, meaning offline mode is on or the network is unavailable. A private child follows a
 * ReachabilitySource; the manager's properties are bound to the child's, so each change reaches
 * the manager's signal and a notifier that copies it into an atomic for other threads. Deferral
 * and blocked reports share one blocked test, and reports are rate-limited by a replaceable clock.
 */
#include "connectivitymanager.h"

#include "host/reachabilitysource.h"
#include "logging.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QQmlEngine>
#include <QThread>

#include <mutex>

ConnectivityManagerPrivate::ConnectivityManagerPrivate(QObject *parent)
    : QObject(parent)
{
}

void ConnectivityManagerPrivate::attachSource(std::unique_ptr<ReachabilitySource> source)
{
    // Deleting the old source first also cuts its signal connections, so only the new source
    // drives the properties; on the first call the pointer is null and the delete does nothing.
    delete m_source.data();
    m_source = source.release();
    m_source->setParent(this);
    // Without a backend no signals are connected and the state is forced online and unmetered, so
    // being blocked then depends on offline mode alone.
    if (!m_source->isAvailable()) {
        SPDLOG_WARN("QNetworkInformation backend unavailable. Falling back to always-online state.");
        m_online = true;
        m_metered = false;
        return;
    }
    updateReachability(m_source->reachability());
    updateMetered(m_source->isMetered());
    connect(m_source, &ReachabilitySource::reachabilityChanged, this,
            &ConnectivityManagerPrivate::updateReachability);
    connect(m_source, &ReachabilitySource::isMeteredChanged, this, &ConnectivityManagerPrivate::updateMetered);
}

void ConnectivityManagerPrivate::updateReachability(QNetworkInformation::Reachability reachability)
{
    // Only a disconnected host is offline; local or site reachability may
    // still reach our services (proxies, intranets).
    const bool online = reachability != QNetworkInformation::Reachability::Disconnected;
    SPDLOG_INFO("Generic reachability changed to {}, online={}", reachability, online);
    m_online = online;
}

void ConnectivityManagerPrivate::updateMetered(bool metered)
{
    SPDLOG_INFO("Generic metered changed to {}", metered);
    m_metered = metered;
}

ConnectivityManager *ConnectivityManager::instance()
{
    static QPointer<ConnectivityManager> manager;
    static std::once_flag made;
    // std::call_once runs the construction exactly once, even when first calls race.
    std::call_once(made, [] { manager = new ConnectivityManager(QCoreApplication::instance()); });
    return manager.data();
}

ConnectivityManager *ConnectivityManager::create(QQmlEngine *, QJSEngine *)
{
    ConnectivityManager *manager = instance();
    QQmlEngine::setObjectOwnership(manager, QQmlEngine::CppOwnership);
    return manager;
}

ConnectivityManager::ConnectivityManager(QObject *parent)
    : QObject(parent)
    , m_nowMs([] { return QDateTime::currentMSecsSinceEpoch(); })
{
    initPlatform();
    m_networkAvailableNotifier =
        m_networkAvailable.addNotifier([this] { m_cachedNetworkAvailable = m_networkAvailable.value(); });
    m_networkMeteredNotifier =
        m_networkMetered.addNotifier([this] { m_cachedNetworkMetered = m_networkMetered.value(); });
    m_offlineModeNotifier = m_offlineMode.addNotifier([this] { m_cachedOfflineMode = m_offlineMode.value(); });
    // Notifiers fire only on later changes, so the values already bound in initPlatform are copied
    // once here; offline mode starts false on both sides.
    m_cachedNetworkAvailable = m_networkAvailable.value();
    m_cachedNetworkMetered = m_networkMetered.value();
}

ConnectivityManager::~ConnectivityManager()
{
    destroyPlatform();
}

void ConnectivityManager::initPlatform()
{
    d = new ConnectivityManagerPrivate(this);
    d->attachSource(std::make_unique<QtReachabilitySource>());
    m_networkAvailable.setBinding([this] { return d->bindableOnline().value(); });
    m_networkMetered.setBinding([this] { return d->bindableMetered().value(); });
}

void ConnectivityManager::destroyPlatform()
{
    // The platform part is a child object and goes with the manager.
}

void ConnectivityManager::setReachabilitySource(std::unique_ptr<ReachabilitySource> source)
{
    d->attachSource(std::move(source));
}

void ConnectivityManager::setClock(std::function<qint64()> nowMs)
{
    m_nowMs = std::move(nowMs);
}

bool ConnectivityManager::deferUntilOnline(QObject *context, std::function<void()> callback)
{
    if (QThread::currentThread() != thread())
        return false;
    if (!isBlocked())
        return false;
    reportBlockedRequest();

    // The callback and both handles live in shared storage: the handler is copied into two
    // connections, must cut both, and the handles exist only after connect returns.
    auto pending = std::make_shared<std::function<void()>>(std::move(callback));
    auto offlineConnection = std::make_shared<QMetaObject::Connection>();
    auto availableConnection = std::make_shared<QMetaObject::Connection>();
    const QPointer<QObject> guardedContext(context);
    // Context is the receiver, so the handler runs on its thread and Qt drops both connections
    // when it is destroyed; the QPointer check catches a call queued just before.
    auto handler = [this, pending, offlineConnection, availableConnection, guardedContext] {
        if (isBlocked())
            return;
        QObject::disconnect(*offlineConnection);
        QObject::disconnect(*availableConnection);
        if (!guardedContext || !*pending)
            return;
        // Moving the callback out and clearing the slot keeps it to one run, even if the other
        // signal's call is already queued.
        const std::function<void()> run = std::move(*pending);
        *pending = nullptr;
        run();
    };
    *offlineConnection = connect(this, &ConnectivityManager::offlineModeChanged, context, handler);
    *availableConnection = connect(this, &ConnectivityManager::networkAvailableChanged, context, handler);
    return true;
}

void ConnectivityManager::reportBlockedRequest()
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, &ConnectivityManager::reportBlockedRequest, Qt::QueuedConnection);
        return;
    }
    if (!isBlocked())
        return;
    const qint64 now = m_nowMs();
    // With the 1500 ms interval: last report at 10000, a call at 11000 is dropped (1000 < 1500),
    // one at 11500 emits and becomes the last; the initial 0 lets the first report through.
    if (now - m_lastBlockedReportMs < BlockedReportIntervalMs)
        return;
    m_lastBlockedReportMs = now;
    emit networkRequestBlockedByOfflineMode();
}
