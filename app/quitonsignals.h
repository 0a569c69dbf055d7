#pragma once

#include <QObject>
#include <QTimer>

#include <memory>

#ifdef Q_OS_UNIX
#include <csignal>
#endif

class QSocketNotifier;

// While it lives, the signals with which the session ends the program
// (SIGTERM at logout or shutdown, SIGHUP when its terminal goes, SIGINT for
// Ctrl+C) quit the application's event loop as its Quit action does, so
// that the normal clean-up runs and the stores write what they still hold.
// The signal handler only writes a byte to a socket that the event loop
// watches. A second signal of the same kind ends the program at once. A
// signal the program was started with ignored stays ignored.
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
#ifdef Q_OS_UNIX
    // Per end signal: whether the handler is installed, and the action it
    // replaced, which the destructor puts back.
    static constexpr int SignalCount = 3;
    bool m_installed[SignalCount] = {};
    struct sigaction m_before[SignalCount] = {};
#endif
    // The application ignores quit() outside its event loop (a signal met
    // while start-up runs): asked again until the loop ends.
    QTimer m_askAgain;
};
