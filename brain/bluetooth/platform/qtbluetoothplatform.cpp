/*
 * Factory for the Qt-backed pieces: the local adapter is owned by the given Qt parent, while the
 * advertisement watcher is handed to the caller as a unique pointer.
 */
#include "bluetooth/platform/qtbluetoothplatform.h"

#include "bluetooth/platform/qtadvertisementwatcher.h"
#include "bluetooth/platform/qtlocaladapter.h"

namespace vaxon::platform {

LocalAdapter *QtBluetoothPlatform::createLocalAdapter(QObject *parent)
{
    return new QtLocalAdapter(parent);
}

std::unique_ptr<AdvertisementWatcher> QtBluetoothPlatform::createAdvertisementWatcher()
{
    return std::make_unique<QtAdvertisementWatcher>();
}

} // namespace vaxon::platform
