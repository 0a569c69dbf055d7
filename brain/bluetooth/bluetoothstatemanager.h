#pragma once

// The process-wide Bluetooth state: whether the application may use Bluetooth
// and whether the radio is on, combined into one property, with the user
// actions that change it.

#include "propertymonitor.h"

#include <QBluetoothLocalDevice>
#include <QFuture>
#include <QObject>
#include <QProperty>
#include <QtQml/qqmlregistration.h>

#include <functional>

class BluetoothStateMonitor;
class QMessageBox;

namespace vaxon::platform {
class LocalAdapter;
class BluetoothSettingsOpener;
} // namespace vaxon::platform

class BluetoothStateManager : public QObject, public PropertyMonitor
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Uncreatable object")
    Q_PROPERTY(BluetoothState bluetoothState READ bluetoothState NOTIFY bluetoothStateChanged BINDABLE
            bindableBluetoothState)

public:
    enum BluetoothState : int
    {
        NotDetermined = 0,
        Denied = 1,
        PoweredOff = 2,
        PowerOnDenied = 3,
        PoweredOn = 4,
    };
    Q_ENUM(BluetoothState)

    explicit BluetoothStateManager(QObject *parent = nullptr);
    ~BluetoothStateManager() override;

    static void init();
    static void finish();
    static BluetoothStateManager *instance();

    BluetoothState bluetoothState() const { return m_bluetoothState; }
    QBindable<BluetoothState> bindableBluetoothState() { return &m_bluetoothState; }

    // Runs each time the application becomes active.
    void recheckBtState();

    // Called with the modal permission message once it is on screen (tests
    // close it there); none by default.
    static void setPermissionMessageHook(std::function<void(QMessageBox &)> hook);

public slots:
    Q_INVOKABLE void requestBluetoothPermission();
    Q_INVOKABLE void requestPowerOn();
    Q_INVOKABLE void openBluetoothPermissionDialog();
    Q_INVOKABLE void openBluetoothSettingsDialog();
    Q_INVOKABLE void requestPermissionAfterSettingsDialog();
    Q_INVOKABLE void openPairingSettingsDialog();

signals:
    void bluetoothStateChanged();

private:
    void bluetoothAllowed();
    void createObjects();
    void bluetoothOnStateChanged();
    void hostModeStateChanged(QBluetoothLocalDevice::HostMode mode);
    void setBluetoothState(BluetoothState state);
    void openSettings();

    Q_OBJECT_BINDABLE_PROPERTY_WITH_ARGS(BluetoothStateManager, BluetoothState, m_bluetoothState,
        BluetoothState::NotDetermined, &BluetoothStateManager::bluetoothStateChanged)
    BluetoothStateMonitor *m_pMonitor = nullptr;
    vaxon::platform::LocalAdapter *m_pLocalDevice = nullptr;
    bool m_permissionCheckBusy = false;
    bool m_accessGranted = false;
    QFuture<bool> m_authorizationResult;
};
