#pragma once

#include <QObject>
#include <QProperty>

// Marks work under way that should keep the application running in the
// background until it ends (a log upload, a recovery transfer, a pairing).
// Setting `active` begins or ends it.
class ImmediateBgTask : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool running READ running NOTIFY runningChanged)
    Q_PROPERTY(bool active READ active WRITE setActive BINDABLE bindableActive)
public:
    explicit ImmediateBgTask(QObject *parent = nullptr);

    bool running() const { return m_running; }
    bool active() const { return m_active.value(); }
    void setActive(bool active) { m_active = active; }
    QBindable<bool> bindableActive() { return &m_active; }

public slots:
    void beginTask();
    void endTask();

signals:
    // The host is about to end the background time; the owner should wind up.
    void aboutToExpire();
    void runningChanged();

private:
    void initCommon();

    bool m_running = false;
    QProperty<bool> m_active{false};
    QPropertyNotifier m_activeObserver;
};
