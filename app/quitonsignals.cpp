#include "quitonsignals.h"

#include "logging.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <chrono>
#include <iterator>

namespace {

#ifdef Q_OS_UNIX
constexpr int QuitSignals[] = {SIGTERM, SIGHUP, SIGINT};

// The socket end the handler writes to; -1 while no handler is installed.
volatile sig_atomic_t signalSocket = -1;

void onQuitSignal(int signal)
{
    // Only what is safe in a signal handler: one write, errno kept.
    const int savedErrno = errno;
    const int socket = signalSocket;
    if (socket >= 0) {
        const unsigned char number = static_cast<unsigned char>(signal);
        [[maybe_unused]] const ssize_t written = ::write(socket, &number, 1);
    }
    errno = savedErrno;
}
#endif

} // namespace

QuitOnSignals::QuitOnSignals()
{
    using namespace std::chrono_literals;
    m_askAgain.setInterval(100ms);
    connect(&m_askAgain, &QTimer::timeout, this, &QuitOnSignals::quitApplication);
    if (QCoreApplication *application = QCoreApplication::instance())
        connect(application, &QCoreApplication::aboutToQuit, &m_askAgain, &QTimer::stop);
#ifdef Q_OS_UNIX
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, m_sockets) != 0) {
        SPDLOG_ERROR("No socket for the end signals ({}): they end the program without its clean-up", errno);
        m_sockets[0] = m_sockets[1] = -1;
        return;
    }
    // The handler never blocks on a full socket.
    ::fcntl(m_sockets[0], F_SETFL, ::fcntl(m_sockets[0], F_GETFL) | O_NONBLOCK);
    m_notifier = std::make_unique<QSocketNotifier>(m_sockets[1], QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &QuitOnSignals::signalReceived);
    signalSocket = m_sockets[0];
    static_assert(std::size(QuitSignals) == SignalCount);
    for (std::size_t i = 0; i < std::size(QuitSignals); ++i) {
        struct sigaction &before = m_before[i];
        // A signal the program was started with ignored (nohup ignores
        // SIGHUP, a shell without job control SIGINT for a background job)
        // stays ignored, as it would without this handler.
        if (::sigaction(QuitSignals[i], nullptr, &before) != 0 || before.sa_handler == SIG_IGN)
            continue;
        struct sigaction action = {};
        action.sa_handler = onQuitSignal;
        sigemptyset(&action.sa_mask);
        // Interrupted system calls go on; a second signal takes its
        // default action.
        action.sa_flags = SA_RESTART | SA_RESETHAND;
        m_installed[i] = ::sigaction(QuitSignals[i], &action, nullptr) == 0;
    }
#endif
}

QuitOnSignals::~QuitOnSignals()
{
#ifdef Q_OS_UNIX
    if (m_sockets[0] < 0)
        return;
    for (std::size_t i = 0; i < std::size(QuitSignals); ++i) {
        if (m_installed[i])
            ::sigaction(QuitSignals[i], &m_before[i], nullptr);
    }
    signalSocket = -1;
    m_notifier.reset();
    ::close(m_sockets[0]);
    ::close(m_sockets[1]);
#endif
}

void QuitOnSignals::signalReceived()
{
#ifdef Q_OS_UNIX
    unsigned char number = 0;
    if (::read(m_sockets[1], &number, 1) != 1)
        return;
    SPDLOG_INFO("Signal {} received: quitting", int(number));
#endif
    quitApplication();
    m_askAgain.start();
}

void QuitOnSignals::quitApplication()
{
    QCoreApplication::quit();
}
