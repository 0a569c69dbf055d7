#pragma once

#include "bluetooth/platform/ospairing.h"
#include "bluetooth/scanner.h"

#include <QFuture>
#include <QList>
#include <QTimer>

#include <atomic>
#include <memory>
#include <mutex>

class WinRtBluetoothScanner;
namespace winrt_ble {
class PinHandOff;
}

// The one scanner of the application. Discovery and unpairing go to the back
// end made on the first ensure(); operating-system pairing with a PIN prompt
// runs here, one pairing at a time. Requests for the device being paired wait
// for that pairing's result; requests for another device wait their turn.
class BluetoothScanner : public Scanner
{
    Q_OBJECT

public:
    BluetoothScanner();
    ~BluetoothScanner() override;

    bool isBluetoothAuthorized() override { return true; }
    QFuture<bool> isBluetoothAuthorizedAsync();
    void ensure() override;
    void discover(std::optional<vaxon::Address> address) override;
    void discoverCancel() override;
    void requestBluetoothPairing(const QBluetoothAddress &address, PairingDone done) override;
    void removeBluetoothPairing(const QBluetoothAddress &address, UnpairingDone done) override;

    void shutdown();

    // A pairing whose result has not come within this time ends with an error
    // for everyone waiting on it (the user may take a while to type the PIN).
    static constexpr int kPairingTimeoutMs = 120000;
    // A request that waits for another device's pairing (or for a timed-out
    // pairing that never returns) ends with an error after this time.
    static constexpr int kPairingWaitTimeoutMs = kPairingTimeoutMs;

private:
    struct PendingPairing
    {
        QBluetoothAddress address;
        PairingDone done;
        quint64 id = 0;
        // Runs while the request waits for another device's pairing; owned
        // by the scanner, deleted once the request starts or ends.
        QTimer *waitTimer = nullptr;
    };

    void startPairing(const QBluetoothAddress &address);
    void onPairingFinished(quint64 job, vaxon::platform::DevicePairingResultStatus status);
    void onPairingTimeout();
    void finishPairing(const std::optional<Error> &result);
    void deliverPairingResult(QList<PairingDone> callbacks, const std::optional<Error> &result);
    void startNextQueuedPairing();
    // Ends the running job's wait for the user's PIN (see PinHandOff).
    void withdrawPinHandOff();
    QTimer *makeWaitTimer(quint64 request);
    void onWaitTimeout(quint64 request);

    WinRtBluetoothScanner *m_impl = nullptr;

    std::mutex m_pairingMutex;
    QList<PendingPairing> m_pendingPairings; // guarded by m_pairingMutex
    bool m_pairingInProgress = false;
    // A pairing job abandoned at its time-out may still run (with its PIN
    // prompt open): the next pairing waits until it has returned.
    bool m_abandonedJobRunning = false; // guarded by m_pairingMutex
    QBluetoothAddress m_pairingAddress;
    quint64 m_pairingJob = 0;
    // The PIN hand-off of the running (or last abandoned) job.
    std::shared_ptr<winrt_ble::PinHandOff> m_pinHandOff;
    quint64 m_lastRequestId = 0;
    QTimer m_pairingTimeout;
    std::atomic<bool> m_shuttingDown{false};
};
