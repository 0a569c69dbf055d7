/*
 * Keeps the process-wide battery manager in a shared pointer, with a weak reference that the QML
 * factory locks. After destroy(), the factory returns null unless another shared pointer still
 * holds the object.
 */
#include "task/platformbatterymanager.h"

#include <QQmlEngine>

namespace {
std::shared_ptr<PlatformBatteryManager> processInstance;
std::weak_ptr<PlatformBatteryManager> processInstanceRef;
} // namespace

PlatformBatteryManager::PlatformBatteryManager() = default;
PlatformBatteryManager::~PlatformBatteryManager() = default;

void PlatformBatteryManager::init()
{
    processInstance = std::make_shared<PlatformBatteryManagerGeneric>();
    processInstanceRef = processInstance;
}

void PlatformBatteryManager::destroy()
{
    processInstance.reset();
}

std::shared_ptr<PlatformBatteryManager> PlatformBatteryManager::instance()
{
    return processInstance;
}

PlatformBatteryManager *PlatformBatteryManager::create(QQmlEngine *, QJSEngine *)
{
    const auto manager = processInstanceRef.lock();
    // C++ ownership keeps the QML engine from deleting an object that the shared pointer owns.
    if (manager)
        QQmlEngine::setObjectOwnership(manager.get(), QQmlEngine::CppOwnership);
    return manager.get();
}

PlatformBatteryManagerGeneric::PlatformBatteryManagerGeneric()
{
    bindableCharging().setValue(true);
}
