#pragma once

#include "firmwareupdaterinterface.h"

#include <QPointer>

#include <memory>

namespace vaxon {
class Ring;
}

// The firmware and bootloader uploader of the ring and the stick. It is made
// without arguments, then construct(); bound to a ring before an update.
// The upload itself arrives with the device updaters: until then it stays in
// Nothing and refuses to start.
class FirmwareUpdaterSTM32 : public FirmwareUpdaterInterface,
                             public std::enable_shared_from_this<FirmwareUpdaterSTM32>
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("")

public:
    FirmwareUpdaterSTM32();
    ~FirmwareUpdaterSTM32() override;

    // Second-stage set-up, once a shared pointer owns the updater.
    void construct();

    // Binds the updater to a ring; refused (false) while an update runs.
    bool setTargetRing(vaxon::Ring *ring);
    vaxon::Ring *targetRing() const;
    // The device already rebooted into its update mode.
    void setDeviceRebootedInOta(bool rebooted) { m_deviceRebootedInOta = rebooted; }
    bool deviceRebootedInOta() const { return m_deviceRebootedInOta; }
    // Aborts and returns to Nothing with progress 0.
    void resetUpdate();

    void startUpdate(const vaxon::Address &address, const QByteArray &image, const FirmwareMeta &meta) override;

private:
    bool isRunning() const;

    QPointer<QObject> m_targetRing;
    bool m_deviceRebootedInOta = false;
};
