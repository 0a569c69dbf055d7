#include "firmwareupdaterstm32.h"

#include "logging.h"
#include "ring.h"

FirmwareUpdaterSTM32::FirmwareUpdaterSTM32() = default;

FirmwareUpdaterSTM32::~FirmwareUpdaterSTM32() = default;

void FirmwareUpdaterSTM32::construct()
{
    resetUpdate();
}

bool FirmwareUpdaterSTM32::isRunning() const
{
    switch (updateState()) {
    case WaitingForRing:
    case Connecting:
    case Uploading:
    case Confirming:
        return true;
    default:
        return false;
    }
}

bool FirmwareUpdaterSTM32::setTargetRing(vaxon::Ring *ring)
{
    if (isRunning()) {
        SPDLOG_WARN("Cannot change the target device while an update runs");
        return false;
    }
    m_targetRing = ring;
    return true;
}

vaxon::Ring *FirmwareUpdaterSTM32::targetRing() const
{
    return static_cast<vaxon::Ring *>(m_targetRing.data());
}

void FirmwareUpdaterSTM32::resetUpdate()
{
    m_deviceRebootedInOta = false;
    setUpdateState(Nothing);
    setUpdateProgress(0);
}

void FirmwareUpdaterSTM32::startUpdate(const vaxon::Address &address, const QByteArray &image, const FirmwareMeta &)
{
    SPDLOG_ERROR("Firmware upload to {} ({} bytes) is not available in this build", address, image.size());
}
