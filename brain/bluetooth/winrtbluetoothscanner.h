/*
 * Declares the scanner back end on the system advertisement watcher: the public overrides come
 * from BaseBluetoothScannerImpl, the two statics are pairing helpers usable without an instance,
 * and the private members hold the watcher, its handler tokens and the scan state.
 */
#pragma once

#include "bluetooth/advertisementrepeats.h"
#include "bluetooth/basebluetoothscannerimpl.h"
#include "bluetooth/platform/advertisementwatcher.h"

#include <QTimer>

#include <memory>
#include <string>

// Scanner back end on the system's advertisement watcher. Events arrive on a
// worker thread; everything that touches state or the observer is posted to
// the scanner's thread first.
class WinRtBluetoothScanner : public BaseBluetoothScannerImpl
{
    Q_OBJECT

public:
    explicit WinRtBluetoothScanner(Scanner *owner);
    ~WinRtBluetoothScanner() override;

    bool isBluetoothAuthorized() override { return true; }
    void ensure() override;
    void discover(std::optional<vaxon::Address> address) override;
    void discoverCancel() override;
    void requestBluetoothPairing(const QBluetoothAddress &address, PairingDone done) override;
    void removeBluetoothPairing(const QBluetoothAddress &address, UnpairingDone done) override;

    static std::wstring convertAddressToWinRtId(const QBluetoothAddress &address);
    static bool shouldUseWinRtPairing();

    // Length of one watch; the scan timer stops the scan when it first fires.
    static constexpr int kScanTimeoutMs = 30000;
    static constexpr int kEnsureDelayMs = 100;

private slots:
    void onScanTimeout();

private:
    void initializeWinRT();
    void startWinRTScan();
    void stopWinRTScan();
    void onAdvertisementReceived(const vaxon::platform::ReceivedAdvertisement &event);
    void onAdvertisementWatcherStopped();
    void onEnsureTimer();

    std::unique_ptr<vaxon::platform::AdvertisementWatcher> m_watcher;
    // Tokens from adding the handlers, needed to take them off again in the destructor.
    vaxon::platform::AdvertisementWatcher::Token m_receivedToken = 0;
    vaxon::platform::AdvertisementWatcher::Token m_stoppedToken = 0;
    // m_initialized is set once the watcher exists; m_scanning tracks a watch in progress.
    bool m_initialized = false;
    bool m_scanning = false;
    QTimer m_scanTimer;
    QTimer m_ensureTimer;
    AdvertisementRepeats m_repeats;
};
