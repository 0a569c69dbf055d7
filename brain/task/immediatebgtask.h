#pragma once

#include <QObject>

// Marks work under way that should keep the application running in the
// background until it ends.
class ImmediateBgTask : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool running READ running NOTIFY runningChanged)
public:
    explicit ImmediateBgTask(QObject *parent = nullptr);

    bool running() const { return m_running; }

public slots:
    void beginTask();
    void endTask();

signals:
    void runningChanged();
    // The host is about to end the background time; the owner should wind up.
    void aboutToExpire();

private:
    bool m_running = false;
};
