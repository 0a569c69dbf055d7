#include "fatalsignalnote.h"

#include <QFile>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <memory>
#include <mutex>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

struct ArmedNote
{
    QByteArray path; // in the file system's encoding, ends in NUL
    QByteArray text;
};

constexpr int FatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

std::atomic<const ArmedNote *> g_armedNote{nullptr};
struct sigaction g_previousActions[NSIG];

// Every note stays allocated for the rest of the process: a crash on another
// thread may be reading the one that arm() or disarm() just replaced.
void keepArmedNote(std::unique_ptr<const ArmedNote> note)
{
    static auto *notes = new std::vector<std::unique_ptr<const ArmedNote>>;
    notes->push_back(std::move(note));
}

// Only async-signal-safe calls from here on.
void writeArmedNote()
{
    const ArmedNote *note = g_armedNote.load();
    if (!note)
        return;
    const int file = ::open(note->path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (file < 0)
        return;
    const char *at = note->text.constData();
    qsizetype left = note->text.size();
    while (left > 0) {
        const ssize_t written = ::write(file, at, size_t(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            break;
        at += written;
        left -= written;
    }
    ::close(file);
}

void onFatalSignal(int signal, siginfo_t *info, void *context)
{
    const int savedErrno = errno;
    writeArmedNote();
    errno = savedErrno;
    // On to what was there before, as if this handler had not been: a
    // sanitizer's report, or the default action that ends the process.
    const struct sigaction &previous = g_previousActions[signal];
    if ((previous.sa_flags & SA_SIGINFO) && previous.sa_sigaction) {
        previous.sa_sigaction(signal, info, context);
        return;
    }
    if (!(previous.sa_flags & SA_SIGINFO) && previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN) {
        previous.sa_handler(signal);
        return;
    }
    ::sigaction(signal, &previous, nullptr);
    // A fault happens again when the handler returns; a signal that was sent
    // (abort(), kill) is sent once more, and arrives once the handler returns.
    if (info->si_code <= 0 || signal == SIGABRT)
        ::raise(signal);
}

void installFatalSignalHandlers()
{
    for (const int signal : FatalSignals) {
        struct sigaction action = {};
        action.sa_sigaction = onFatalSignal;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        ::sigaction(signal, &action, &g_previousActions[signal]);
    }
}

void replaceArmedNote(std::unique_ptr<const ArmedNote> note)
{
    g_armedNote.store(note.get());
    if (note)
        keepArmedNote(std::move(note));
}

} // namespace

namespace FatalSignalNote {

void arm(const QString &path, const QByteArray &text)
{
    static std::once_flag installed;
    std::call_once(installed, installFatalSignalHandlers);
    replaceArmedNote(std::make_unique<const ArmedNote>(ArmedNote{QFile::encodeName(path), text}));
}

void disarm()
{
    replaceArmedNote(nullptr);
}

} // namespace FatalSignalNote
