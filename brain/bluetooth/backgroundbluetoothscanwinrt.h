#pragma once

// The background scan on the system's advertisement watcher (passive
// scanning, signal-strength filter, 30-second expiry). The watcher's events
// arrive on a platform thread: the name filter is read there under a lock and
// the flags it writes are atomic.

#include "bluetooth/advertisementrepeats.h"
#include "bluetooth/backgroundbluetoothscan.h"
#include "bluetooth/platform/advertisementwatcher.h"

#include <QMutex>
#include <QTimer>

#include <atomic>
#include <memory>

class BackgroundBluetoothScanWinRT : public BackgroundBluetoothScan
{
    Q_OBJECT
public:
    static constexpr int kScanExpiryMs = 30000;

    explicit BackgroundBluetoothScanWinRT(QObject *parent);
    ~BackgroundBluetoothScanWinRT() override;

    bool isScanActive() const override { return m_active.load(); }

public slots:
    void startScan(QString deviceName, QBluetoothUuid expectedServiceUUID) override;
    void stopScan(std::function<void()> completion) override;

private slots:
    void onScanTimeout();

private:
    bool initializeWinRT();
    void startWinRTScan();
    void stopWinRTScan();
    void callPendingCompletion();
    void onAdvertisementReceived(const vaxon::platform::ReceivedAdvertisement &received);
    void onAdvertisementWatcherStopped();
    void releaseWatcher();

    std::unique_ptr<vaxon::platform::AdvertisementWatcher> m_watcher;
    vaxon::platform::AdvertisementWatcher::Token m_receivedRegistration = 0;
    vaxon::platform::AdvertisementWatcher::Token m_stoppedRegistration = 0;
    bool m_initialised = false;
    std::atomic<bool> m_scanning { false };
    mutable QMutex m_filterMutex; // guards m_deviceName and m_expectedServiceUuid
    QString m_deviceName;
    QBluetoothUuid m_expectedServiceUuid;
    QTimer *m_timer;
    std::function<void()> m_completion;
    std::atomic<bool> m_active { false };
    AdvertisementRepeats m_repeats;
};
