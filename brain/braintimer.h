#pragma once

#include <QProperty>
#include <QTimer>

// A QTimer whose running state is a bindable property: setting `running` to
// true starts the timer (if it is not active), false stops it. The property
// does not follow the timer: a single-shot BrainTimer that has fired stays
// `running` until somebody sets it false.
class BrainTimer : public QTimer
{
    Q_OBJECT
    Q_PROPERTY(bool running READ running WRITE setRunning NOTIFY runningChanged BINDABLE bindableRunning)

public:
    explicit BrainTimer(QObject *parent = nullptr);

    bool running() const { return m_running; }
    void setRunning(bool running) { m_running = running; }
    QBindable<bool> bindableRunning() { return &m_running; }

signals:
    void runningChanged(bool newRunning);

private:
    void followRunning();

    Q_OBJECT_BINDABLE_PROPERTY_WITH_ARGS(BrainTimer, bool, m_running, false, &BrainTimer::runningChanged)
    QPropertyNotifier m_runningNotifier;
};
