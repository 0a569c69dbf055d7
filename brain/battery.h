#pragma once

#include "advertisement.h"
#include "propertymonitor.h"

#include <QDateTime>
#include <QObject>
#include <QProperty>
#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

namespace vaxon {

// The battery and link state of one ring as its advertisements and its
// connection report them. The state is computed from the last advertisement
// and the clock on every read; a timer lets it decay to unknown when the ring
// goes quiet, and a second one turns bursts of changes into one save request
// (syncState) per second.
class Battery : public QObject, public PropertyMonitor
{
    Q_OBJECT
    QML_NAMED_ELEMENT(Battery)
    QML_UNCREATABLE("")
    Q_PROPERTY(int level READ level BINDABLE bindableLevel)
    Q_PROPERTY(QString lastSync READ lastSync BINDABLE bindableLastSync)
    Q_PROPERTY(QString currentState READ _p_currentState BINDABLE bindableCurrentState)
    Q_PROPERTY(bool connected READ connected BINDABLE bindableConnected)
    Q_PROPERTY(bool expired READ expired BINDABLE bindableExpired)
    Q_PROPERTY(bool connectionActive READ connectionActive WRITE setConnectionActive NOTIFY connectionActiveChanged)

public:
    // Object names of the two timers.
    static const QString LastChargingUpdateTimerName;
    static const QString BatterySyncTimerName;

    explicit Battery(QObject *parent = nullptr);

    // An advertisement of this ring was seen: taken unless it is a recovery,
    // synthetic or out-of-order one; asks for a save when type or level moved.
    void advertisementReceived(const Advertisement &advertisement);
    // Takes the advertisement unconditionally.
    void forceUpdate(const Advertisement &advertisement);
    void forceSetupUpdate(const Advertisement &advertisement);

    bool connectionActive() const { return m_connectionActive; }
    void setConnectionActive(bool active);

    // Arms (or stops) the decay timer for the type of the last advertisement.
    void updateStateTimer();
    // Asks for one save within a second, unless one is already pending.
    void issueSync();
    // Back to the initial advertisement; nothing is announced.
    void unpair();

    int level() const { return m_level.value(); }
    QBindable<int> bindableLevel() { return &m_level; }
    QString lastSync() const { return m_lastSync.value(); }
    QBindable<QString> bindableLastSync() { return &m_lastSync; }
    QString _p_currentState() const { return m_currentState.value(); }
    QBindable<QString> bindableCurrentState() { return &m_currentState; }
    bool connected() const { return m_connected.value(); }
    QBindable<bool> bindableConnected() { return &m_connected; }
    bool expired() const { return m_expired.value(); }
    QBindable<bool> bindableExpired() { return &m_expired; }

    const Advertisement &lastAdvertisement() const { return m_lastAdvertisement; }
    // Restores the stored advertisement; no signal, timer or state change.
    void setLastAdvertisement(const Advertisement &advertisement) { m_lastAdvertisement = advertisement; }
    QDateTime lastSyncRequest() const { return m_lastSyncRequest; }

signals:
    // A changed battery state should be saved.
    void syncState();
    void connectionActiveChanged();

private:
    // Seconds from the advertisement's time stamp to now; 0 for a null one.
    qint64 age() const;
    int computeLevel() const;
    QString computeLastSync() const;
    QString computeCurrentState() const;
    bool computeConnected() const;
    bool computeExpired() const;
    void onLastChargingUpdate();
    void onConnectionActiveChanged();
    void applyVersionTexts(const Advertisement &advertisement);

    Advertisement m_lastAdvertisement;
    QDateTime m_lastSyncRequest;
    bool m_connectionActive = false;
    QTimer m_lastChargingUpdateTimer;
    QTimer m_batterySyncTimer;

    Q_OBJECT_COMPUTED_PROPERTY(Battery, int, m_level, &Battery::computeLevel)
    Q_OBJECT_COMPUTED_PROPERTY(Battery, QString, m_lastSync, &Battery::computeLastSync)
    Q_OBJECT_COMPUTED_PROPERTY(Battery, QString, m_currentState, &Battery::computeCurrentState)
    Q_OBJECT_COMPUTED_PROPERTY(Battery, bool, m_connected, &Battery::computeConnected)
    Q_OBJECT_COMPUTED_PROPERTY(Battery, bool, m_expired, &Battery::computeExpired)
};

} // namespace vaxon
