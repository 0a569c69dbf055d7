#pragma once

#include <QObject>
#include <QProperty>

#include <atomic>

// The host's network state. Other threads read the plain mirrors, which
// property observers keep equal to the bindable properties.
class ConnectivityManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool networkAvailable READ networkAvailable NOTIFY networkAvailableChanged BINDABLE bindableNetworkAvailable)
    Q_PROPERTY(bool networkMetered READ networkMetered NOTIFY networkMeteredChanged BINDABLE bindableNetworkMetered)
public:
    // The process-wide manager, made on the first call (on the GUI thread) with
    // the application object as parent; null once it has been destroyed.
    static ConnectivityManager *instance();

    bool networkAvailable() const { return m_networkAvailable.value(); }
    QBindable<bool> bindableNetworkAvailable() { return &m_networkAvailable; }
    bool networkMetered() const { return m_networkMetered.value(); }
    QBindable<bool> bindableNetworkMetered() { return &m_networkMetered; }

    // Safe to read from any thread.
    bool networkAvailableMirror() const { return m_networkAvailableMirror.load(); }
    bool networkMeteredMirror() const { return m_networkMeteredMirror.load(); }

signals:
    void networkAvailableChanged();
    void networkMeteredChanged();

private:
    explicit ConnectivityManager(QObject *parent);

    Q_OBJECT_BINDABLE_PROPERTY_WITH_ARGS(ConnectivityManager, bool, m_networkAvailable, true,
                                         &ConnectivityManager::networkAvailableChanged)
    Q_OBJECT_BINDABLE_PROPERTY_WITH_ARGS(ConnectivityManager, bool, m_networkMetered, false,
                                         &ConnectivityManager::networkMeteredChanged)
    std::atomic<bool> m_networkAvailableMirror{true};
    std::atomic<bool> m_networkMeteredMirror{false};
    QPropertyNotifier m_availableObserver;
    QPropertyNotifier m_meteredObserver;
};
