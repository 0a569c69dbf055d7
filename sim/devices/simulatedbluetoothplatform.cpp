/*
 * Every adapter and watcher made here is bound to the same radio. The adapter is created with the
 * given parent; the caller owns the watcher.
 */
#include "devices/simulatedbluetoothplatform.h"

#include "devices/simulatedadvertisementwatcher.h"
#include "devices/simulatedlocaladapter.h"

namespace vaxon::sim {

platform::LocalAdapter *SimulatedBluetoothPlatform::createLocalAdapter(QObject *parent)
{
    return new SimulatedLocalAdapter(m_radio, parent);
}

std::unique_ptr<platform::AdvertisementWatcher> SimulatedBluetoothPlatform::createAdvertisementWatcher()
{
    return std::make_unique<SimulatedAdvertisementWatcher>(m_radio);
}

} // namespace vaxon::sim
