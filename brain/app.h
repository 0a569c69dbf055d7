#pragma once

#include "host/screensaver.h"

#include <QObject>
#include <QProperty>

#include <memory>
#include <mutex>

class DashboardPropertyProviderInterface;
class DeviceManager;
class PairedDevicesModel;

// The application-wide state the pages bind to as "app": whether a device is
// paired, the acceptance of the terms of service and of the licence
// agreement (both persisted), the installation's id and the application's
// active state. It also hands out the host's keep-awake lock.
class App : public QObject
{
    Q_OBJECT
    Q_MOC_INCLUDE("devicemanager.h")
    Q_MOC_INCLUDE("models/paireddevicesmodel.h")
    Q_PROPERTY(App::PairState pairState READ pairState NOTIFY pairStateChanged)
    Q_PROPERTY(QString uniqueId READ uniqueId CONSTANT)
    Q_PROPERTY(bool isPaired READ isPaired NOTIFY pairStateChanged)
    Q_PROPERTY(bool isUiActive READ isUiActive NOTIFY applicationStateChanged)
    Q_PROPERTY(bool tosAccepted READ tosAccepted WRITE setTosAccepted BINDABLE bindableTosAccepted)
    Q_PROPERTY(bool eulaAccepted READ eulaAccepted WRITE setEulaAccepted BINDABLE bindableEulaAccepted)
    Q_PROPERTY(bool useSplashAnimation READ useSplashAnimation CONSTANT)
    Q_PROPERTY(int androidVersion READ androidVersion CONSTANT)
    Q_PROPERTY(int pairedDeviceCount READ pairedDeviceCount NOTIFY pairStateChanged)
    Q_PROPERTY(bool hasMultipleDevices READ hasMultipleDevices NOTIFY pairStateChanged)
    Q_PROPERTY(bool canAddDevice READ canAddDevice NOTIFY pairStateChanged)
    Q_PROPERTY(PairedDevicesModel *pairedDevicesModel READ pairedDevicesModel NOTIFY pairStateChanged)
    Q_PROPERTY(DeviceManager *deviceManager READ deviceManager CONSTANT)
public:
    enum PairState { Unpaired = 0, Paired = 1 };
    Q_ENUM(PairState)

    using ScreenSaverLock = std::unique_lock<ScreenSaver>;

    explicit App(ScreenSaver &screenSaver);
    ~App() override;

    // The process-wide instance; null before construction and after destruction.
    static App *instance();

    PairState pairState() const { return m_pairState; }
    void setPairState(PairState state);
    QString uniqueId() const;
    bool isPaired() const { return m_pairState == Paired; }
    bool isUiActive() const { return true; }
    bool tosAccepted() const { return m_tosAccepted.value(); }
    void setTosAccepted(bool accepted) { m_tosAccepted = accepted; }
    QBindable<bool> bindableTosAccepted() { return &m_tosAccepted; }
    bool eulaAccepted() const { return m_eulaAccepted.value(); }
    void setEulaAccepted(bool accepted) { m_eulaAccepted = accepted; }
    QBindable<bool> bindableEulaAccepted() { return &m_eulaAccepted; }
    bool useSplashAnimation() const { return true; }
    int androidVersion() const { return -1; }
    int pairedDeviceCount() const;
    bool hasMultipleDevices() const;
    bool canAddDevice() const;
    PairedDevicesModel *pairedDevicesModel() const;
    DeviceManager *deviceManager() const { return m_deviceManager; }

    // Attaches the device registry (once, at start-up, before the pages
    // load). From then on the device counts are the registry's, and any
    // change of its count or active device re-announces the pair state so
    // that every property above is read again.
    void setDeviceManager(DeviceManager *deviceManager);

    // Keeps the host awake until the returned lock is destroyed (counted:
    // the host may sleep again once every holder has let go).
    ScreenSaverLock lockScreenSaver();

public slots:
    void hideSystemSplash();
    void onApplicationStateChanged(Qt::ApplicationState state);

signals:
    void pairStateChanged(App::PairState pairState);
    void applicationStateChanged(Qt::ApplicationState state);
    void objectModelConstructed();
    void homeScreenEntered();
    void homeScreenExited();

private:
    PairState m_pairState = Unpaired;
    ScreenSaver &m_screenSaver;
    std::shared_ptr<DashboardPropertyProviderInterface> m_accountStore;
    QProperty<bool> m_tosAccepted{false};
    QPropertyNotifier m_tosAcceptedNotifier;
    QProperty<bool> m_eulaAccepted{false};
    QPropertyNotifier m_eulaAcceptedNotifier;
    DeviceManager *m_deviceManager = nullptr;
};
