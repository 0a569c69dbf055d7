/*
 * Registers a callback with the Bluetooth settings opener that counts each open request, emits
 * opened and answers with the current availability. The destructor installs an empty callback so
 * that none is left pointing at this object.
 */
#include "devices/recordingsettingsopener.h"

#include "bluetooth/platform/bluetoothsettingsopener.h"
#include "logging.h"

namespace vaxon::sim {

RecordingSettingsOpener::RecordingSettingsOpener(QObject *parent)
    : QObject(parent)
{
    platform::BluetoothSettingsOpener::install([this] {
        ++m_openCount;
        SPDLOG_INFO("Simulated desktop: Bluetooth settings opened ({} times)", m_openCount);
        emit opened();
        return m_available;
    });
}

RecordingSettingsOpener::~RecordingSettingsOpener()
{
    platform::BluetoothSettingsOpener::install({});
}

} // namespace vaxon::sim
