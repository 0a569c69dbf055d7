#pragma once

#include <QObject>
#include <QTimer>

#include <memory>

class QSocketNotifier;

// While it lives, the signals with which the session ends the program
// (SIGTERM at logout or shutdown, SIGHUP when its terminal goes, SIGINT for
// Ctrl+C) quit the application's event loop as its Quit action does, so
// that the normal clean-up runs and the stores write what they still hold.
// The signal handler only writes a byte to a socket that the event loop
// watches. A second signal of the same kind ends the program at once.
class QuitOnSignals : public QObject
{
public:
    QuitOnSignals();
    ~QuitOnSignals() override;

    QuitOnSignals(const QuitOnSignals &) = delete;
    QuitOnSignals &operator=(const QuitOnSignals &) = delete;

private:
    void signalReceived();
    void quitApplication();

    int m_sockets[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> m_notifier;
    // The application ignores quit() outside its event loop (a signal met
    // while start-up runs): asked again until the loop ends.
    QTimer m_askAgain;
};
