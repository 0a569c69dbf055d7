/*
 * Opens the desktop's Bluetooth settings by searching a list of known programs and starting the
 * first one found, detached. An installed handler takes over the whole request instead.
 */
#include "bluetooth/platform/bluetoothsettingsopener.h"

#include <QProcess>
#include <QStandardPaths>

#include "logging.h"

namespace vaxon::platform {

namespace {
BluetoothSettingsOpener::Handler &installedHandler()
{
    static BluetoothSettingsOpener::Handler handler;
    return handler;
}
} // namespace

bool BluetoothSettingsOpener::openSystemSettings()
{
    if (const Handler &handler = installedHandler())
        return handler();
    return BluetoothSettingsOpener().open();
}

void BluetoothSettingsOpener::install(Handler handler)
{
    installedHandler() = std::move(handler);
}

BluetoothSettingsOpener::BluetoothSettingsOpener(Finder finder, Launcher launcher)
    : m_finder(std::move(finder))
    , m_launcher(std::move(launcher))
{
    // Empty arguments fall back to the real search path and launcher, so a test can replace either
    // one alone.
    if (!m_finder)
        m_finder = [](const QString &program) { return QStandardPaths::findExecutable(program); };
    if (!m_launcher) {
        m_launcher = [](const QString &program, const QStringList &arguments) {
            return QProcess::startDetached(program, arguments);
        };
    }
}

QList<BluetoothSettingsOpener::Command> BluetoothSettingsOpener::knownCommands()
{
    return {
        { QStringLiteral("gnome-control-center"), { QStringLiteral("bluetooth") } },
        { QStringLiteral("systemsettings"), { QStringLiteral("kcm_bluetooth") } },
        { QStringLiteral("blueman-manager"), {} },
        { QStringLiteral("blueberry"), {} },
    };
}

bool BluetoothSettingsOpener::open() const
{
    for (const Command &command : knownCommands()) {
        const QString path = m_finder(command.program);
        if (path.isEmpty())
            continue;
        // Only the first program found is tried: if it fails to start, open returns false without
        // trying later entries. Example: without gnome-control-center but with systemsettings
        // installed, systemsettings is started with kcm_bluetooth.
        if (m_launcher(path, command.arguments)) {
            SPDLOG_INFO("Opened Bluetooth settings with {}", path.toStdString());
            return true;
        }
        SPDLOG_ERROR("Could not start {}", path.toStdString());
        return false;
    }
    SPDLOG_WARN("No Bluetooth settings program available");
    return false;
}

} // namespace vaxon::platform
