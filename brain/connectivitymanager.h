#pragma once

#include <QNetworkInformation>
#include <QObject>
#include <QPointer>
#include <QProperty>
#include <QtQml/qqmlregistration.h>

#include <atomic>
#include <functional>
#include <memory>

class QJSEngine;
class QQmlEngine;
class ReachabilitySource;

// The platform part of the connectivity manager: online and metered as the
// host's reachability source reports them.
class ConnectivityManagerPrivate : public QObject
{
    Q_OBJECT
public:
    explicit ConnectivityManagerPrivate(QObject *parent);

    QBindable<bool> bindableOnline() { return &m_online; }
    QBindable<bool> bindableMetered() { return &m_metered; }

    // Follows the given source from now on (owned); applies its current state.
    // Without network information the state stays online and unmetered.
    void attachSource(std::unique_ptr<ReachabilitySource> source);

    void updateReachability(QNetworkInformation::Reachability reachability);
    void updateMetered(bool metered);

private:
    QProperty<bool> m_online{true};
    QProperty<bool> m_metered{false};
    QPointer<ReachabilitySource> m_source;
};

// The process-wide source of network state: available, metered, offline mode.
// Web clients ask deferUntilOnline() before sending; while the application is
// blocked the request is reported to the UI and re-run once the network is
// back. Other threads read the cached copies, which property notifiers keep
// equal to the bindable properties.
class ConnectivityManager : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool networkAvailable READ networkAvailable NOTIFY networkAvailableChanged BINDABLE bindableNetworkAvailable)
    Q_PROPERTY(bool offlineMode READ offlineMode NOTIFY offlineModeChanged BINDABLE bindableOfflineMode)
    Q_PROPERTY(bool networkMetered READ networkMetered BINDABLE bindableNetworkMetered)
public:
    // Blocked requests are reported to the UI at most this often.
    static constexpr qint64 BlockedReportIntervalMs = 1500;

    ~ConnectivityManager() override;

    // The process-wide manager, made on the first call with the application
    // object as parent; null once the application object has destroyed it.
    static ConnectivityManager *instance();
    // The QML singleton factory: the same instance, never owned by QML.
    static ConnectivityManager *create(QQmlEngine *qmlEngine, QJSEngine *jsEngine);

    bool networkAvailable() const { return m_networkAvailable.value(); }
    QBindable<bool> bindableNetworkAvailable() { return &m_networkAvailable; }
    bool offlineMode() const { return m_offlineMode.value(); }
    QBindable<bool> bindableOfflineMode() { return &m_offlineMode; }
    bool networkMetered() const { return m_networkMetered.value(); }
    QBindable<bool> bindableNetworkMetered() { return &m_networkMetered; }

    // Plain reads for code off the GUI thread; may be one change behind.
    bool cachedNetworkAvailable() const { return m_cachedNetworkAvailable.load(); }
    bool cachedNetworkMetered() const { return m_cachedNetworkMetered.load(); }
    bool cachedOfflineMode() const { return m_cachedOfflineMode.load(); }

    // True when the request was deferred: callback runs once, on context's
    // thread, as soon as the application is no longer blocked (never when
    // context is gone by then). False when the caller should send now; the
    // callback is then dropped. Defers only on the manager's thread.
    bool deferUntilOnline(QObject *context, std::function<void()> callback);

    // Replaces where reachability and metering come from (tests, try-it mode).
    void setReachabilitySource(std::unique_ptr<ReachabilitySource> source);
    // Replaces the clock of the blocked-request rate limit (milliseconds since
    // the epoch).
    void setClock(std::function<qint64()> nowMs);

public slots:
    // Emits networkRequestBlockedByOfflineMode while blocked, at most once per
    // BlockedReportIntervalMs. Callable from any thread.
    void reportBlockedRequest();

signals:
    void networkAvailableChanged(bool newNetworkAvailable);
    void offlineModeChanged(bool newOfflineMode);
    void networkRequestBlockedByOfflineMode();

private:
    explicit ConnectivityManager(QObject *parent);

    bool isBlocked() const { return m_offlineMode.value() || !m_networkAvailable.value(); }
    void initPlatform();
    void destroyPlatform();

    ConnectivityManagerPrivate *d = nullptr;
    Q_OBJECT_BINDABLE_PROPERTY_WITH_ARGS(ConnectivityManager, bool, m_networkAvailable, true,
                                         &ConnectivityManager::networkAvailableChanged)
    Q_OBJECT_BINDABLE_PROPERTY_WITH_ARGS(ConnectivityManager, bool, m_offlineMode, false,
                                         &ConnectivityManager::offlineModeChanged)
    Q_OBJECT_BINDABLE_PROPERTY_WITH_ARGS(ConnectivityManager, bool, m_networkMetered, false)
    std::atomic<bool> m_cachedNetworkAvailable{true};
    QPropertyNotifier m_networkAvailableNotifier;
    std::atomic<bool> m_cachedNetworkMetered{false};
    QPropertyNotifier m_networkMeteredNotifier;
    std::atomic<bool> m_cachedOfflineMode{false};
    QPropertyNotifier m_offlineModeNotifier;
    qint64 m_lastBlockedReportMs = 0;
    std::function<qint64()> m_nowMs;
};
