#pragma once

#include "advertisement.h"

#include <QBluetoothUuid>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

#include "app.h"

Q_MOC_INCLUDE("ring.h")

class BackgroundBluetoothScan;
class BgTask;
class BluetoothStateMonitor;
class ImmediateBgTask;
class PlatformBatteryManager;
namespace SysNotify {
class NotificationObject;
}
namespace vaxon {
class Ring;
}

// Keeps the paired ring's battery state fresh without a connection: while the
// home screen is shown (and the host allows it) a background advertisement
// scan feeds the ring's battery, and the event bits the ring advertises become
// one system notification. A background task lets the scan run for a while
// when the window is in the background.
class BatteryStateRefresh : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(vaxon::Ring *ringDevice READ ringDevice WRITE setRingDevice NOTIFY ringChanged)

public:
    // The low three bits of byte 0 of the ring's manufacturer data.
    enum EventCode {
        NothingGoingOn = 0,
        ShuttingDown = 1,
        BatteryLow = 2,
        ShuttingDownDueToLowBattery = 3,
        BadChargingCurrent = 4,
        ShuttingDownDueToBadChargingCurrent = 5,
        BatteryLowAndChargingCurrentBad = 6,
        ShuttingDownAndBatteryLowAndChargingCurrentBad = 7,
        _Event_Mask = 7,
    };
    Q_ENUM(EventCode)

    static constexpr int kDeferredStopMs = 10000;
    static constexpr int kBackgroundScanMs = 30000;

    explicit BatteryStateRefresh(QObject *parent = nullptr);
    ~BatteryStateRefresh() override;

    vaxon::Ring *ringDevice() const { return m_ringDevice.data(); }
    void setRingDevice(vaxon::Ring *ring);

    bool isScanning() const { return m_scanning; }
    // The one notification all instances share.
    static SysNotify::NotificationObject *notification();
    static QBluetoothUuid ringServiceUuid();

public slots:
    void homeScreenEntered();
    void homeScreenExited();
    void bluetoothOnStateChanged();
    void appStateChanged(Qt::ApplicationState state);
    void pairStateChanged(App::PairState state);
    void evaluateScanCondition();

signals:
    void ringChanged();

private slots:
    void advetisementReceived(Advertisement advertisement);
    void bgScanStarted();
    void bgScanExpired();
    void bgScanTimedOut();

private:
    bool askPermission();
    void do_startScan();
    void do_stopScan();
    void reportTaskCompleted();

    std::optional<bool> m_permission;
    BackgroundBluetoothScan *m_scanner = nullptr;
    BluetoothStateMonitor *m_powerMonitor = nullptr;
    ImmediateBgTask *m_immediateTask = nullptr;
    bool m_scanning = false;
    bool m_appInForeground = false;
    bool m_appSuspended = false;
    bool m_homeActive = false;
    bool m_bgTaskActive = false;
    bool m_bgTaskSubmitted = false;
    std::shared_ptr<PlatformBatteryManager> m_hostBattery;
    QPointer<vaxon::Ring> m_ringDevice;
    QTimer m_deferredTimer;
    Advertisement m_lastAdvertisement;
    quint8 m_lastEventByte = 0;
    BgTask *m_bgTask = nullptr;
    QTimer m_bgScanTimer;
};
