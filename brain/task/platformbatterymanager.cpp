#include "task/platformbatterymanager.h"

namespace {
std::shared_ptr<PlatformBatteryManager> processInstance;
} // namespace

PlatformBatteryManager::PlatformBatteryManager() = default;
PlatformBatteryManager::~PlatformBatteryManager() = default;

void PlatformBatteryManager::init()
{
    processInstance = std::make_shared<PlatformBatteryManagerGeneric>();
}

void PlatformBatteryManager::destroy()
{
    processInstance.reset();
}

std::shared_ptr<PlatformBatteryManager> PlatformBatteryManager::instance()
{
    return processInstance;
}
