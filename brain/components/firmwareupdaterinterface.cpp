/*
 * Gives every firmware updater its shared part. The constructor puts info-level monitors on the
 * hint, status, hardware-version and state properties, all tagged with this constructor's source
 * location, and setConnectedAddress signals only on a real change.
 */
#include "firmwareupdaterinterface.h"

#include "error.h"
#include "formatters.h"
#include "ringconnector.h"

FirmwareUpdaterInterface::FirmwareUpdaterInterface()
{
    const auto here = spdlog::source_loc{__FILE__, __LINE__, SPDLOG_FUNCTION};
    attachMonitor<QString>(this, "userHint", spdlog::level::info, here);
    attachMonitor<QString>(this, "statusString", spdlog::level::info, here);
    attachMonitor<QString>(this, "hwVersion", spdlog::level::info, here);
    attachMonitor<UpdateState>(this, "updateState", spdlog::level::info, here);
}

FirmwareUpdaterInterface::~FirmwareUpdaterInterface() = default;

void FirmwareUpdaterInterface::setConnectedAddress(const vaxon::Address &address)
{
    if (m_connectedAddress == address)
        return;
    m_connectedAddress = address;
    emit connectedAddressChanged();
}
