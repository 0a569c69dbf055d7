#pragma once

// The update bootloader of a virtual ring, and the restart into it from the
// ring's normal firmware. It plays the device side of the update service
// (FE20): the base-address command erases the application region and drops
// the link; image chunks are written plain (paced by the host, at least
// 10 ms apart) or acknowledged (CRC-8 and index checked, confirmed per chunk
// or per window); the final command verifies, installs, confirms, drops the
// link and restarts. The application starts only from a verified region; any
// other start runs the update bootloader.

#include "devices/virtualflash.h"
#include "devices/virtualgattserver.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>

namespace vaxon::sim {

class RingProtocolResponder;
class VirtualDevice;

class VirtualUpdateBootloader : public QObject, public VirtualGattServer::UpdateServiceSide
{
    Q_OBJECT
public:
    enum class Confirmations { Notify, Indicate, Both };
    enum class AckStyle { PerChunk, PerWindow };

    // Faults on demand; chunk numbers count the data writes of one transfer
    // from 0. Each chunk fault happens once.
    struct Faults
    {
        bool noRestart = false; // the firmware answers the restart request but keeps running
        int nackAtChunk = -1; // the chunk is refused once with a negative confirmation
        int crcErrorAtChunk = -1; // the chunk arrives with a flipped bit
        int dropAtChunk = -1; // the link drops after that chunk
        int powerLossAtChunk = -1; // the ring loses power after that chunk
        bool noDropAfterBaseAddress = false;
        bool silentConfirmations = false;
        bool rebootIntoOldFirmware = false; // the install boots the second bank
        bool refuseImage = false; // the final check refuses every image
        // Power fails while a staged bootloader is copied over the running
        // one: the bootloader region no longer verifies (once).
        bool powerLossDuringSwap = false;
    };

    struct DataWrite
    {
        QByteArray value;
        qint64 atNs = 0; // on the bootloader's clock
        bool lost = false; // a plain chunk that came too soon
    };

    // Gives the ring (with its protocol attached) an update bootloader and
    // the flash it starts from; the ring boots from that flash at once.
    static VirtualUpdateBootloader *attachTo(VirtualDevice &device, RingProtocolResponder &responder,
        const VirtualFlash &flash);

    VirtualFlash &flash() { return m_flash; }
    Faults &faults() { return m_faults; }
    Confirmations confirmations = Confirmations::Notify;
    AckStyle ackStyle = AckStyle::PerChunk;
    // Programming time before a window's last confirmation goes out.
    int programmingMsPerWindow = 0;
    // Time from a restart until the ring advertises again.
    int restartMs = 1000;
    // Time the erase takes before the ring drops the link.
    int eraseMs = 20;
    // The ATT MTU the bootloader agrees to (245-byte writes need 248).
    int updateMtu = 251;

    bool inUpdateMode() const { return m_updateMode; }
    // The ring's recovery loader runs (its bootloader did not verify): it
    // advertises the recovery name without company data, the recovery
    // service beside the update service, until a firmware is installed.
    bool inRecovery() const { return m_recovery; }
    // The bootloader version as its advertisement carries it, e.g. "220".
    QString bootloaderDigits() const;

    // --- record ---
    QList<QByteArray> controlWrites() const { return m_controlWrites; }
    QList<DataWrite> dataWrites() const { return m_dataWrites; }
    QList<QByteArray> confirmationsSent() const { return m_confirmationsSent; }
    int lostPlainWrites() const;
    int erases() const { return m_erases; }
    int installs() const { return m_installs; }
    int refusedImages() const { return m_refusedImages; }
    int restarts() const { return m_restarts; }
    // When the last final command arrived, on the clock of dataWrites().
    qint64 finalCommandAtNs() const { return m_finalCommandAtNs; }
    void clearRecord();

    // From the ring's protocol side: the update request was answered.
    void restartRequested();
    // The ring restarts now (power cycle or reset): drops the link, stays
    // silent for restartMs, then boots.
    void restart(bool intoBootloader = false);
    // The ring restarts into its recovery loader, as after a firmware that
    // no longer starts: it stays there until a firmware is installed.
    void restartIntoRecovery();

    // --- UpdateServiceSide ---
    QLowEnergyCharacteristic::PropertyTypes confirmationProperties() const override;
    void updateServiceWritten(const QBluetoothUuid &characteristicUuid, const QByteArray &value) override;

    static quint8 crc8(const QByteArray &bytes);

signals:
    void booted(bool updateMode);

private:
    VirtualUpdateBootloader(VirtualDevice &device, VirtualGattServer &server, RingProtocolResponder &responder,
        const VirtualFlash &flash);
    void boot();
    void bootAfterRestart(bool powerReturns);
    void restartTimerFired();
    void enterUpdateMode();
    void enterApplication(const fixtures::ImageInfo &application);
    void baseAddress(const QByteArray &value);
    void data(const QByteArray &value);
    void acknowledgedChunk(const QByteArray &value, int chunkNumber);
    void finalCommand();
    void confirm(const QByteArray &value, bool endsWindow);
    void loseTransfer();
    qint64 expectedImageSize() const;

    QPointer<VirtualDevice> m_device;
    QPointer<VirtualGattServer> m_server;
    RingProtocolResponder &m_responder;
    VirtualFlash m_flash;
    Faults m_faults;
    QElapsedTimer m_clock;
    // The one pending boot of a restart: a newer restart replaces it, so a
    // boot an earlier restart scheduled never lands in a later session.
    QTimer m_restartTimer;
    bool m_powerReturnsAtBoot = false;

    bool m_updateMode = false;
    bool m_stayInBootloader = false;
    bool m_recovery = false;
    int m_normalMtu = 247;
    // Transfer state, in RAM: lost with power.
    bool m_armed = false;
    bool m_acknowledged = false;
    qint64 m_plainPosition = 0;
    quint16 m_expectedIndex = 0;
    bool m_discarding = false;
    int m_chunkNumber = 0;
    int m_sinceConfirmation = 0;
    qint64 m_lastDataWriteNs = -1;

    QList<QByteArray> m_controlWrites;
    QList<DataWrite> m_dataWrites;
    QList<QByteArray> m_confirmationsSent;
    int m_erases = 0;
    int m_installs = 0;
    int m_refusedImages = 0;
    int m_restarts = 0;
    qint64 m_finalCommandAtNs = -1;
};

} // namespace vaxon::sim
