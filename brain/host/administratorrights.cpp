#include "host/administratorrights.h"

#include <atomic>

namespace {
std::atomic<AdministratorRights *> installed{nullptr};
}

AdministratorRights *AdministratorRights::instance()
{
    static PlatformAdministratorRights platform;
    AdministratorRights *rights = installed.load();
    return rights ? rights : &platform;
}

void AdministratorRights::install(AdministratorRights *rights)
{
    installed.store(rights);
}

// The Bluetooth FIDO service is open to the user who runs the program.
bool PlatformAdministratorRights::isRunningAsAdministrator()
{
    return true;
}

// Never restarts the GUI as root.
AdministratorRights::ElevationResult PlatformAdministratorRights::restartElevated(const QString &)
{
    return {Elevation::Failed, ErrorNotSupported};
}
