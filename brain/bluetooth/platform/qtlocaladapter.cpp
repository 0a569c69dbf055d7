/*
 * Relays the three signals of the wrapped QBluetoothLocalDevice straight to the matching
 * LocalAdapter signals through signal-to-signal connections.
 */
#include "bluetooth/platform/qtlocaladapter.h"

namespace vaxon::platform {

QtLocalAdapter::QtLocalAdapter(QObject *parent) : LocalAdapter(parent)
{
    connect(&m_device, &QBluetoothLocalDevice::hostModeStateChanged, this, &LocalAdapter::hostModeStateChanged);
    connect(&m_device, &QBluetoothLocalDevice::pairingFinished, this, &LocalAdapter::pairingFinished);
    connect(&m_device, &QBluetoothLocalDevice::errorOccurred, this, &LocalAdapter::errorOccurred);
}

} // namespace vaxon::platform
