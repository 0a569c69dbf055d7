#pragma once

#include <QObject>
#include <QTimer>

// Emits timeout() a counted number of times, one interval apart, and then
// timerEnded().
class NShotTimer : public QObject
{
    Q_OBJECT

public:
    NShotTimer();

    // Emits timeout() `shots` times every `intervalMs`, then timerEnded().
    void start(int shots, int intervalMs);
    void stop() { m_timer.stop(); }

    int shots() const { return m_shots; }
    int remaining() const { return m_remaining; }

signals:
    void timeout();
    void timerEnded();

private slots:
    void onTimerTimeout();

private:
    int m_shots = 0;
    int m_remaining = 0;
    QTimer m_timer;
};
