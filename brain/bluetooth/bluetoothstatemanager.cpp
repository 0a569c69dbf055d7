/*
 * Keeps one process-wide BluetoothState that joins the permission answer and the radio's power
 * into one value, starting at NotDetermined. A granted permission, found at construction or
 * through requestBluetoothPermission, leads to bluetoothAllowed, which builds the monitor and
 * local adapter once and picks PoweredOn or PoweredOff. After that, the monitor's and the
 * adapter's signals move the state between the off states and PoweredOn. m_permissionCheckBusy
 * lets only one permission request be open at a time, and recheckBtState, run whenever the
 * application becomes active, asks asynchronously whether access has appeared before taking the
 * request path.
 */
#include "bluetooth/bluetoothstatemanager.h"

#include "bluetooth/bluetoothstatemonitor.h"
#include "bluetooth/platform/bluetoothpermission.h"
#include "bluetooth/platform/bluetoothplatform.h"
#include "bluetooth/platform/bluetoothsettingsopener.h"
#include "bluetooth/platform/localadapter.h"
#include "logging.h"
#include "tracecontext.h"

#include <QFuture>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

namespace {
// Owned here: init creates it, finish deletes it, and instance() returns null before init and
// after finish.
BluetoothStateManager *g_instance = nullptr;
}

// Starts as an already finished future so that recheckBtState's isRunning test is false until the
// first real asynchronous query.
BluetoothStateManager::BluetoothStateManager(QObject *parent)
    : QObject(parent)
    , m_authorizationResult(QtFuture::makeReadyFuture(false))
{
    VAXON_TRACE_SCOPE();
    SPDLOG_INFO("Create BluetoothStateManager");
    attachMonitor<BluetoothState>(this, "bluetoothState", spdlog::level::info, VAXON_SOURCE_LOC);
    if (vaxon::platform::BluetoothPermission::instance().isAuthorized()) {
        SPDLOG_INFO("BT authorized. Defer init");
        // Queued through the event loop, so bluetoothAllowed and its object creation run after the
        // constructor has returned, not inside it.
        QTimer::singleShot(0, this, [this] { bluetoothAllowed(); });
    } else {
        SPDLOG_WARN("Bluetooth authorization denied or not determined");
    }
    if (qGuiApp) {
        // On each return to the active state, recheckBtState can notice access granted while the
        // application was inactive.
        connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive)
                recheckBtState();
        });
    }
}

BluetoothStateManager::~BluetoothStateManager() = default;

void BluetoothStateManager::init()
{
    // A second call keeps the existing instance.
    if (!g_instance)
        g_instance = new BluetoothStateManager();
}

void BluetoothStateManager::finish()
{
    delete g_instance;
    g_instance = nullptr;
}

BluetoothStateManager *BluetoothStateManager::instance()
{
    return g_instance;
}

void BluetoothStateManager::setBluetoothState(BluetoothState state)
{
    m_bluetoothState = state; // notifies bindings and emits the change signal only on a change
}

void BluetoothStateManager::bluetoothAllowed()
{
    VAXON_TRACE_SCOPE();
    SPDLOG_INFO("Bluetooth allowed. Query state");
    SPDLOG_INFO("Bluetooth state is {}", bluetoothState());
    // Only the first grant acts: once the state has left NotDetermined, for example to PoweredOn
    // or Denied, later calls return here without touching the objects or the state.
    if (bluetoothState() != NotDetermined)
        return;
    SPDLOG_INFO("Bluetooth authorized");
    createObjects();
    // createObjects has made sure m_pMonitor exists, and its startMonitoring has already read the
    // current host mode.
    if (m_pMonitor->isBluetoothOn()) {
        SPDLOG_INFO("Bluetooth is on after allowed");
        setBluetoothState(PoweredOn);
    } else {
        SPDLOG_INFO("Bluetooth is off after allowed");
        setBluetoothState(PoweredOff);
    }
    SPDLOG_INFO("Finish BT allowed");
}

// Creates the monitor and the local adapter at most once each; later calls only log, but still set
// m_accessGranted. The monitor keeps its own adapter, while m_pLocalDevice serves powerOn and
// host-mode signals here; both are children of this object.
void BluetoothStateManager::createObjects()
{
    VAXON_TRACE_SCOPE();
    m_accessGranted = true;
    if (m_pMonitor) {
        SPDLOG_INFO("m_pMonitor already exists: {}", fmt::ptr(m_pMonitor));
    } else {
        SPDLOG_INFO("Create Bluetooth State Monitor");
        m_pMonitor = BluetoothStateMonitor::create(this);
        SPDLOG_INFO("m_pMonitor pointer after creation: {}", fmt::ptr(m_pMonitor));
        connect(m_pMonitor, &BluetoothStateMonitor::bluetoothOnStateChanged, this,
            &BluetoothStateManager::bluetoothOnStateChanged);
        SPDLOG_INFO("Start monitoring BLE");
        // Connected before starting, so no change after the first reading is missed;
        // startMonitoring itself takes the baseline without emitting.
        m_pMonitor->startMonitoring();
    }
    if (m_pLocalDevice) {
        SPDLOG_INFO("m_pLocalDevice already exists: {}", fmt::ptr(m_pLocalDevice));
        SPDLOG_INFO("Current host mode: {}", m_pLocalDevice->hostMode());
    } else {
        SPDLOG_INFO("Create Local Device");
        m_pLocalDevice = vaxon::platform::BluetoothPlatform::instance().createLocalAdapter(this);
        SPDLOG_INFO("m_pLocalDevice pointer after creation: {}", fmt::ptr(m_pLocalDevice));
        SPDLOG_INFO("Initial host mode: {}", m_pLocalDevice->hostMode());
        connect(m_pLocalDevice, &vaxon::platform::LocalAdapter::hostModeStateChanged, this,
            &BluetoothStateManager::hostModeStateChanged);
        SPDLOG_INFO("Local device created");
    }
}

void BluetoothStateManager::requestBluetoothPermission()
{
    VAXON_TRACE_SCOPE();
    SPDLOG_INFO("Request BLE permission in state {}", bluetoothState());
    // Returns while a request is open, or when the state is PoweredOff, PowerOnDenied or
    // PoweredOn, since access was already granted then.
    if (m_permissionCheckBusy || (bluetoothState() != NotDetermined && bluetoothState() != Denied))
        return;
    // A request stays open until its answer arrives; a second one waits.
    m_permissionCheckBusy = true;
    // The permission answer may arrive after this manager is destroyed; the QPointer then reads
    // null and the callback does nothing.
    QPointer<BluetoothStateManager> self(this);
    vaxon::platform::BluetoothPermission::instance().request([self](bool success) {
        if (!self) {
            SPDLOG_ERROR("Self pointer expired");
            return;
        }
        SPDLOG_INFO("Self pointer is valid, success = {}", success);
        // On success, busy is cleared at once and bluetoothAllowed is queued to this object's
        // thread. On refusal, busy stays set until the Denied state is applied, directly if the
        // answer comes on this object's thread and queued otherwise.
        if (success) {
            SPDLOG_INFO("Bluetooth allowed by user");
            self->m_permissionCheckBusy = false;
            self->m_accessGranted = true;
            QMetaObject::invokeMethod(
                self.data(),
                [self] {
                    if (self)
                        self->bluetoothAllowed();
                },
                Qt::QueuedConnection);
        } else {
            SPDLOG_ERROR("Bluetooth access denied");
            QMetaObject::invokeMethod(
                self.data(),
                [self] {
                    if (!self)
                        return;
                    self->setBluetoothState(Denied);
                    self->m_permissionCheckBusy = false;
                },
                Qt::AutoConnection);
        }
    });
}

void BluetoothStateManager::requestPowerOn()
{
    VAXON_TRACE_SCOPE();
    SPDLOG_INFO("Request BT power on");
    createObjects();
    SPDLOG_INFO("Bluetooth state is {}", bluetoothState());
    SPDLOG_INFO("m_pMonitor pointer: {}", fmt::ptr(m_pMonitor));
    if (m_pMonitor)
        SPDLOG_INFO("m_pMonitor->isBluetoothOn(): {}", m_pMonitor->isBluetoothOn());
    SPDLOG_INFO("m_pLocalDevice pointer: {}", fmt::ptr(m_pLocalDevice));
    if (m_pLocalDevice)
        SPDLOG_INFO("m_pLocalDevice->hostMode(): {}", m_pLocalDevice->hostMode());
    // Goes on only when the state is PoweredOff or PowerOnDenied and the radio still reads off.
    // For example, PoweredOn returns here, while PoweredOff with the radio off goes on to ask for
    // power.
    if ((bluetoothState() != PoweredOff && bluetoothState() != PowerOnDenied) || m_pMonitor->isBluetoothOn())
        return;
    SPDLOG_INFO("BT was not powered on by user");
    // Set before asking, and kept until a monitor or host-mode signal reports the radio on and
    // moves the state to PoweredOn.
    setBluetoothState(PowerOnDenied);
    SPDLOG_INFO("Request power on from local device");
    if (m_pLocalDevice) {
        SPDLOG_INFO("Calling m_pLocalDevice->powerOn()");
        m_pLocalDevice->powerOn();
        SPDLOG_INFO("After powerOn(), host mode: {}", m_pLocalDevice->hostMode());
    } else {
        SPDLOG_WARN("m_pLocalDevice is null, cannot power on");
    }
}

namespace {
// Empty until setPermissionMessageHook is called; the dialog calls it only when set.
std::function<void(QMessageBox &)> g_permissionMessageShown;
}

void BluetoothStateManager::setPermissionMessageHook(std::function<void(QMessageBox &)> hook)
{
    g_permissionMessageShown = std::move(hook);
}

void BluetoothStateManager::openBluetoothPermissionDialog()
{
    QMessageBox box(QMessageBox::Information, tr("Vaxon"),
        tr("Please enable Bluetooth permission in system control panel"), QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    if (g_permissionMessageShown)
        QTimer::singleShot(0, &box, [&box] { g_permissionMessageShown(box); });
    box.exec();
}

void BluetoothStateManager::openBluetoothSettingsDialog()
{
    openSettings();
}

// Has no effect.
void BluetoothStateManager::requestPermissionAfterSettingsDialog()
{
}

void BluetoothStateManager::openPairingSettingsDialog()
{
    openSettings();
}

void BluetoothStateManager::openSettings()
{
    VAXON_TRACE_SCOPE();
    // Started detached: the GUI thread does not wait for the settings program.
    vaxon::platform::BluetoothSettingsOpener::openSystemSettings();
}

// Reads the monitor's current value rather than trusting the signal alone. Only the powered states
// move here; NotDetermined and Denied are left to the permission path.
void BluetoothStateManager::bluetoothOnStateChanged()
{
    VAXON_TRACE_SCOPE();
    SPDLOG_INFO("Bluetooth state changed in {}", bluetoothState());
    SPDLOG_INFO("m_pMonitor pointer: {}", fmt::ptr(m_pMonitor));
    if (m_pMonitor)
        SPDLOG_INFO("m_pMonitor->isBluetoothOn(): {}", m_pMonitor->isBluetoothOn());
    SPDLOG_INFO("m_pLocalDevice pointer: {}", fmt::ptr(m_pLocalDevice));
    if (m_pLocalDevice)
        SPDLOG_INFO("m_pLocalDevice->hostMode(): {}", m_pLocalDevice->hostMode());
    switch (bluetoothState()) {
    case PoweredOff:
    case PowerOnDenied:
        SPDLOG_INFO("Check if we need to switch bluetooth on");
        if (m_pMonitor->isBluetoothOn()) {
            SPDLOG_INFO("Bluetooth powered on");
            setBluetoothState(PoweredOn);
        } else {
            SPDLOG_INFO("Bluetooth is still off");
        }
        break;
    case PoweredOn:
        SPDLOG_INFO("Check if we need to switch bluetooth off");
        if (m_pMonitor->isBluetoothOn()) {
            SPDLOG_INFO("Bluetooth is still on");
        } else {
            SPDLOG_INFO("Bluetooth powered off");
            setBluetoothState(PoweredOff);
        }
        break;
    case NotDetermined:
    case Denied:
        break;
    }
}

// Handles only the off-to-on direction: any mode other than HostPoweredOff, such as connectable or
// discoverable, counts as on. Switching off is left to the monitor's signal.
void BluetoothStateManager::hostModeStateChanged(QBluetoothLocalDevice::HostMode mode)
{
    VAXON_TRACE_SCOPE();
    SPDLOG_INFO("Host mode changed to {} in BT state {} ", mode, bluetoothState());
    SPDLOG_INFO("m_pLocalDevice pointer: {}", fmt::ptr(m_pLocalDevice));
    if (m_pLocalDevice)
        SPDLOG_INFO("Current host mode: {}", m_pLocalDevice->hostMode());
    if ((bluetoothState() == PoweredOff || bluetoothState() == PowerOnDenied)
        && mode != QBluetoothLocalDevice::HostPoweredOff)
        setBluetoothState(PoweredOn);
}

void BluetoothStateManager::recheckBtState()
{
    VAXON_TRACE_SCOPE();
    // Skips while a permission request or an earlier query is open, and for good once access has
    // been granted.
    if (m_permissionCheckBusy || m_authorizationResult.isRunning() || m_accessGranted)
        return;
    // wasBusy is always false here because of the guard above. Busy is held only for the length of
    // the isAuthorizedAsync call, so a re-entry during it stops at the guard.
    const bool wasBusy = m_permissionCheckBusy;
    m_permissionCheckBusy = true;
    m_authorizationResult = vaxon::platform::BluetoothPermission::instance().isAuthorizedAsync();
    m_permissionCheckBusy = wasBusy;
    // With this object as context, the continuation runs on its thread and is cancelled if it has
    // been destroyed. requestBluetoothPermission then acts only from NotDetermined or Denied.
    m_authorizationResult.then(this, [this](bool authorized) {
        SPDLOG_INFO("Async authorization is {}", authorized);
        if (authorized)
            requestBluetoothPermission();
    });
}
