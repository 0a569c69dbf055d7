#pragma once

// Opens the desktop's Bluetooth settings without waiting for them: the
// program is started detached, so the GUI thread never blocks on it.

#include <QString>
#include <QStringList>

#include <functional>

namespace vaxon::platform {

class BluetoothSettingsOpener
{
public:
    struct Command
    {
        QString program;
        QStringList arguments;
    };
    // Finds a program on the search path; an empty text when absent.
    using Finder = std::function<QString(const QString &program)>;
    // Starts a program detached; false when it could not be started.
    using Launcher = std::function<bool(const QString &program, const QStringList &arguments)>;

    // Defaults: the executable search path and QProcess::startDetached.
    BluetoothSettingsOpener(Finder finder = {}, Launcher launcher = {});

    // The known Bluetooth settings programs, most specific first.
    static QList<Command> knownCommands();

    // Starts the first known program that is installed; false (and a log
    // line) when none is available or it could not be started.
    bool open() const;

    // Where the application's requests to open the settings go: the
    // desktop's program unless a stand-in is installed (the simulated world
    // records the request instead). Returns what open() returns.
    using Handler = std::function<bool()>;
    static bool openSystemSettings();
    // Installs a stand-in; an empty handler returns to the desktop's program.
    static void install(Handler handler);

private:
    Finder m_finder;
    Launcher m_launcher;
};

} // namespace vaxon::platform
