#pragma once

#include "enablescreensaverdisabler.h"
#include "advertisement.h"
#include "bootloaderupdatedata.h"
#include "firmwareupdaterinterface.h"
#include "semanticversion.h"
#include "protocol/responsehandlers.h"
#include "webservice/firmwaremeta.h"

#include <QBluetoothDeviceInfo>
#include <QBluetoothUuid>
#include <QByteArray>
#include <QElapsedTimer>
#include <QLowEnergyController>
#include <QLowEnergyService>
#include <QPointer>
#include <QSet>

#include "bluetooth/platform/gattcentral.h"

#include <memory>
#include <optional>

class AsyncCommandDispatcher;
class ProtectedOperationsController;
class QTimer;
class StateQueryConnector;

namespace vaxon {
class Ring;
namespace platform {
class DeviceDiscoveryAgent;
}
} // namespace vaxon

// Uploads a bootloader or a firmware image into a ring through the ring's
// update bootloader: has a ring that runs its firmware restart into the
// bootloader over the ring protocol, finds it again by scanning, erases on a
// first link, writes the image on a second link (plain chunks paced by time,
// or acknowledged windows paced by the ring's confirmations), sends the final
// command and finds the ring once more running the new software.
class FirmwareUpdaterSTM32 : public FirmwareUpdaterInterface,
                             public EnableScreenSaverDisabler<FirmwareUpdaterSTM32>,
                             public dravik::protocol::UpdateResponseHandler::CallbackExecutor
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("")

public:
    // The waits of a session. The defaults are the product's; tests shorten
    // them to check order, never elapsed time.
    struct Delays
    {
        int retryIntervalMs = 30000;
        int connectionErrorRetryMs = 5000;
        int rebootQueueMs = 5000;
        int rebootSearchMs = 5000;
        int expectedDisconnectMs = 6000;
        int rescanMs = 7000;
        int rebootConfirmMs = 12000;
        // Bounds where the ring could otherwise keep the session waiting for ever.
        int confirmationBoundMs = 20000;
        int eraseDropBoundMs = 60000;
        int ringSearchBoundMs = 180000;
    };

    static const QBluetoothUuid UpdateServiceUuid;
    static const QBluetoothUuid ControlCharacteristicUuid;
    static const QBluetoothUuid ConfirmationCharacteristicUuid;
    static const QBluetoothUuid DataCharacteristicUuid;
    static const QBluetoothUuid RingServiceUuid;
    static constexpr quint32 BaseAddress = 0x019000;
    static constexpr int PlainPacingMs = 10;
    static constexpr int WindowPacingMs = 1;

    FirmwareUpdaterSTM32();
    ~FirmwareUpdaterSTM32() override;

    void construct() override;
    RingConnector *connector() const override { return nullptr; }
    void startUpdate(const vaxon::Address &address, const FirmwareImage &image, const FirmwareMeta &meta) override;
    void resetUpdate() override;

    void setTargetRing(vaxon::Ring *ring);
    vaxon::Ring *targetRing() const;
    // The user's other paired rings, for a session that looks for its ring in
    // recovery: the update-mode loader at one of their bond addresses is the
    // user's as well, and the session goes on with that ring as its target.
    void setOtherOwnRings(const QList<vaxon::Ring *> &rings);
    void setDeviceRebootedInOta(bool rebooted) { m_deviceRebootedInOta = rebooted; }
    bool deviceRebootedInOta() const { return m_deviceRebootedInOta; }
    void setBootloaderUpdate(bool bootloader);
    bool isBootloaderUpdate() const { return m_bootloaderUpdate; }
    void setContinueWithFirmwareAfterBootloader(bool continueWithFirmware);
    void setFirmwareImage(const FirmwareImage &image, const FirmwareMeta &meta);
    qint64 storedFirmwareImageSize() const { return m_firmwareImage.size(); }
    void startUpdateFromKnownSetupAdvertisement(
        const Advertisement &advertisement, const FirmwareImage &image, const FirmwareMeta &meta);

    void setDelays(const Delays &delays);
    const Delays &delays() const { return m_delays; }
    // The connector that restarts the ring (for tests and the pairing flow).
    StateQueryConnector *stateQueryConnector() const { return m_connector.get(); }
    // The bytes of the session, and where the updater expects a local test image.
    const QByteArray &sessionBytes() const { return m_otaFile; }
    bool isUpdating() const { return m_isUpdating; }
    int retryCount() const { return m_retryCount; }

    // --- UpdateResponseHandler::CallbackExecutor ---
    void executeRebootInOtaMode() override;

private slots:
    void deviceDiscovered(const QBluetoothDeviceInfo &info);
    void deviceScanFinished();
    void serviceScanFinished();
    void controllerStateChanged(QLowEnergyController::ControllerState state);
    void serviceStateChanged(QLowEnergyService::ServiceState state);
    void characteristicChanged(const vaxon::platform::GattCharacteristic &characteristic, const QByteArray &value);

    void _p_ringConnected(const Advertisement &advertisement);
    void _p_ringDisconnected();
    void _p_ringError(const Error &error);
    void _p_retryTimeout();

private:
    void setupRingConnector();
    void aimAt(vaxon::Ring *ring);
    // The other own ring whose bond address is the one given, while the
    // session has not found its ring yet; null otherwise.
    vaxon::Ring *otherOwnRingAt(const QBluetoothAddress &address) const;
    bool prepareUpdateSession(const vaxon::Address &address, const FirmwareImage &image, const FirmwareMeta &meta,
        bool byRetry);
    void startSession(const vaxon::Address &address, const FirmwareImage &image, const FirmwareMeta &meta,
        bool byRetry);
    void recreateDiscoveryAgent(bool start);
    void startDiscoveryIfAllowed();
    void scheduleDeferredDiscoveryStart(int delayMs);
    void connectToUpdateService(const QBluetoothDeviceInfo &info);
    void linkConnected();
    void linkDisconnected();
    void chooseTransferMode();
    std::optional<BootloaderVersion> currentBootloaderVersion();
    void finishAfterFirmwareReturn(const QBluetoothDeviceInfo &info);
    // The Bluetooth address of the ring this session updates, null where
    // none is known.
    QBluetoothAddress knownRingAddress() const;
    bool searching() const { return m_isUpdating || m_awaitingFirmwareReturn; }
    void startSearchBound();

    // Transfer.
    void setBaseAddress();
    void writeChunkWindow();
    void writeFirmwareChunk(int position, quint16 index);
    // Plain mode: the write at position has just been sent; sets when the
    // next is due.
    void notePlainWriteSent(int position);
    int msUntilNextPlainWrite() const;
    void advanceUpload();
    void paceNextWrite();
    void processUploadConfirmation(bool positive, quint16 index);
    void confirmUploadAndReboot();
    void onBootloaderUploadComplete();
    // Ends the session with the error. While the ring is expected to drop a
    // link the error is held back, unless it is one of the bounds on that wait.
    void terminateWithError(const Error &error, bool evenWhileDropExpected = false);
    void writeControl(const QByteArray &command);

    QPointer<QObject> m_ring;
    QList<QPointer<vaxon::Ring>> m_otherOwnRings;
    // Devices (address and name) passed over since the last reset: heard
    // again at every advertisement, they are logged once, then at debug level.
    QSet<QString> m_passedOver;
    std::shared_ptr<StateQueryConnector> m_connector;
    std::unique_ptr<ProtectedOperationsController> m_protectedOperations;
    vaxon::platform::DeviceDiscoveryAgent *m_discoveryAgent = nullptr;
    vaxon::platform::GattCentral *m_linkController = nullptr;
    bool m_linkControllerEverMade = false;
    vaxon::platform::GattService *m_updateService = nullptr;
    vaxon::platform::GattCharacteristic m_controlCharacteristic;
    vaxon::platform::GattCharacteristic m_confirmationCharacteristic;
    vaxon::platform::GattCharacteristic m_dataCharacteristic;
    QBluetoothDeviceInfo m_matchedDevice;
    // The ring this session first matched; kept when the matched device is
    // cleared for the ring's return, and for the firmware after a bootloader.
    QBluetoothDeviceInfo m_sessionDevice;
    QByteArray m_manufacturerData;

    bool m_deviceRebootedInOta = false;
    bool m_bootloaderUpdate = false;
    bool m_continueWithFirmware = true;
    bool m_rebootRequested = false;
    bool m_isUpdating = false;
    bool m_baseAddressSent = false;
    bool m_awaitingReboot = false;
    // The final command of a firmware session went out and the link dropped:
    // the ring must come back running the new firmware.
    bool m_awaitingFirmwareReturn = false;
    // Our own disconnect after the ring acknowledged the restart.
    bool m_expectingRestartDisconnect = false;
    int m_retryCount = 0;

    const int m_plainChunkSize = 182;
    const int m_acknowledgedChunkSize = 242;
    const int m_windowLimit = 10;
    const int m_windowSize = 20;

    bool m_acknowledgedMode = false;
    qint32 m_offset = 0;
    qint32 m_chunkSize = 182;
    quint8 m_windowsSinceLastAck = 0;
    quint8 m_outstandingConfirmations = 0;
    quint16 m_windowEndIndex = 0;
    quint16 m_nextIndex = 0;

    Delays m_delays;
    QTimer *m_retryTimer;
    QTimer *m_deferredScanTimer;
    QTimer *m_rebootSearchTimer;
    QTimer *m_expectedDisconnectTimer;
    QTimer *m_pacingTimer;
    QTimer *m_rebootConfirmTimer;
    QTimer *m_confirmationTimer;
    QTimer *m_eraseDropTimer;
    QTimer *m_ringSearchTimer;
    bool m_expectedDisconnectContinues = false;
    QElapsedTimer m_elapsed;
    // The plain transfer's clock from its first write, and when the next
    // write is due on it.
    QElapsedTimer m_uploadClock;
    qint64 m_nextPlainWriteNs = 0;
    AsyncCommandDispatcher *m_dispatcher;

    QByteArray m_otaFile;
    FirmwareImage m_bootloaderImage;
    FirmwareImage m_firmwareImage;
    FirmwareMeta m_firmwareMeta;
    FirmwareMeta m_sessionMeta;
};
