#pragma once

#include "devices/virtualdevice.h"

#include <QBluetoothLocalDevice>
#include <QObject>
#include <QThread>
#include <QTimer>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>

namespace vaxon::sim {

class SimulatedAdvertisementWatcher;

// The air between the application and the virtual devices, and the host's
// Bluetooth adapter. It owns the devices, carries their advertisements to the
// simulated watchers on an "air" thread of its own (as the system delivers
// watcher events on worker threads), and keeps the adapter's state and its
// operating-system side (bonds are kept by each device).
//
// The radio must outlive every simulated watcher, adapter and pairing call
// made on it; its destructor releases pairings that are held on purpose.
class VirtualRadio : public QObject
{
    Q_OBJECT

public:
    explicit VirtualRadio(QObject *parent = nullptr);
    ~VirtualRadio() override;

    // Devices (owned by the radio)
    template<typename Device, typename... Args>
    Device *addDevice(Args &&...args)
    {
        auto *device = new Device(std::forward<Args>(args)...);
        adoptDevice(device);
        return device;
    }
    void adoptDevice(VirtualDevice *device);
    QList<VirtualDevice *> devices() const;
    VirtualDevice *deviceAt(quint64 address) const;
    VirtualDevice *deviceNamed(const QString &name) const;

    // Advertising: every advertising device is put on the air once per
    // interval while a watcher runs (0: only on advertiseOnce()).
    void setAdvertisingInterval(int milliseconds);
    int advertisingInterval() const;
    // One round now, delivered on the air thread.
    void advertiseOnce();
    // Waits until everything queued on the air thread has been delivered.
    void flushAir();

    // The adapter
    QBluetoothLocalDevice::HostMode hostMode() const;
    void setHostMode(QBluetoothLocalDevice::HostMode mode); // off stops running watchers
    bool isPoweredOn() const { return hostMode() != QBluetoothLocalDevice::HostPoweredOff; }
    bool adapterPresent() const;
    void setAdapterPresent(bool present);
    void setPowerOnRefused(bool refused);
    bool powerOnRefused() const;

    // Watcher faults: the next start()/stop() fails with this system message.
    void setWatcherStartFailure(std::optional<QString> message);
    void setWatcherStopFailure(std::optional<QString> message);
    // The system ends every running watch by itself (Stopped unasked).
    void stopWatchersUnasked();

    // What the user types into the system's own pairing dialog (default and
    // Qt pairing); empty: the PIN the device shows.
    void setSystemDialogPin(std::optional<QString> pin);
    std::optional<QString> systemDialogPin() const;
    // Delay of the adapter's answers to Qt pairing requests.
    void setPairingAnswerDelay(int milliseconds);
    int pairingAnswerDelay() const;

    // Ends every pairing held by a device with PairingBehaviour::Hang.
    void releaseHeldPairings();
    // Blocks the calling (pairing) thread until released, until the radio
    // goes away, or until `giveUp` says so (checked again on every
    // wakeHeldPairings()).
    void waitWhileHeld(const std::function<bool()> &giveUp = {});
    // Has every held pairing check its `giveUp` again.
    void wakeHeldPairings();
    // How many pairings wait in waitWhileHeld() now.
    int heldPairings() const;

    // For the simulated platform classes.
    void registerWatcher(SimulatedAdvertisementWatcher *watcher);
    void unregisterWatcher(SimulatedAdvertisementWatcher *watcher);
    QObject *airContext() const { return m_airContext; }
    std::optional<QString> takeWatcherStartFailure();
    std::optional<QString> takeWatcherStopFailure();
    // A pairing state change, heard by every local adapter of the host.
    void announcePairing(const QBluetoothAddress &address, QBluetoothLocalDevice::Pairing pairing);

signals:
    void hostModeChanged(QBluetoothLocalDevice::HostMode mode);
    void pairingChanged(const QBluetoothAddress &address, QBluetoothLocalDevice::Pairing pairing);

private:
    void advertiseRound();
    void restartAdvertisingTimer();

    mutable std::mutex m_mutex;
    QList<VirtualDevice *> m_devices;
    QList<SimulatedAdvertisementWatcher *> m_watchers;
    QBluetoothLocalDevice::HostMode m_hostMode = QBluetoothLocalDevice::HostConnectable;
    bool m_adapterPresent = true;
    bool m_powerOnRefused = false;
    std::optional<QString> m_startFailure;
    std::optional<QString> m_stopFailure;
    std::optional<QString> m_systemDialogPin;
    int m_pairingAnswerDelay = 10;
    int m_advertisingInterval = 100;

    std::condition_variable m_heldCondition;
    quint64 m_releaseGeneration = 0;
    int m_heldPairings = 0;
    bool m_closing = false;

    // Taken by the air thread at the end of a blocking call from another
    // thread and by that thread afterwards, so that ThreadSanitizer sees the
    // air thread's earlier work ordered before the caller's next steps.
    std::mutex m_airHandOff;
    QThread m_air;
    QObject *m_airContext = nullptr;
    QTimer *m_advertisingTimer = nullptr; // lives on the air thread
};

} // namespace vaxon::sim
