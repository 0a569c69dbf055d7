#pragma once

// The pairing pages' world for the "pairingpages" Quick Test area: the virtual
// radio with a virtual ring and stick, the simulated Bluetooth platform,
// access answer and settings panel, and the app core's real objects up to the
// pairing controller, as the try-it mode builds them. Published on the root
// context under the names the pages read; "pairingWorld" lets a test act as
// the user outside the app (adapter switch, access answer). Both areas of
// the pages (pairingpages, pairingpages-views, pairingpages-gallery) run on it.

#include "app.h"
#include "bluetooth/bluetoothchannel.h"
#include "bluetooth/bluetoothscanner.h"
#include "brain.h"
#include "controllers/ringpaircontroller.h"
#include "devicemanager.h"
#include "devices/recordingsettingsopener.h"
#include "devices/ringprotocolresponder.h"
#include "devices/simulatedbluetoothpermission.h"
#include "devices/simulatedbluetoothplatform.h"
#include "devices/virtualradio.h"
#include "host/appscreensaver.h"
#include "host/recordingkeepawake.h"
#include "ring.h"
#include "status.h"
#include "sysnotify/notificationmanager.h"
#include "watchdog.h"

#include <QObject>

#include <memory>

class PairingPagesWorld : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int settingsOpenCount READ settingsOpenCount NOTIFY settingsOpened)
    // The virtual ring and stick on the air, for a test that acts as the
    // user holding them (tap, double tap, charger, battery).
    Q_PROPERTY(QObject *virtualRing READ virtualRing CONSTANT)
    Q_PROPERTY(QObject *virtualStick READ virtualStick CONSTANT)
    // A second ring, silent until a test lets it advertise; it is only
    // listed, never connected.
    Q_PROPERTY(QObject *otherRing READ otherRing CONSTANT)

public:
    explicit PairingPagesWorld(QObject *parent = nullptr);
    ~PairingPagesWorld() override;

    RingPairController *controller() const { return m_controller.get(); }
    App *app() const { return m_app.get(); }
    vaxon::Ring *ring() const { return m_ring.get(); }
    int settingsOpenCount() const { return m_settingsOpener.openCount(); }
    QObject *virtualRing() const { return m_virtualRing; }
    QObject *virtualStick() const { return m_virtualStick; }
    QObject *otherRing() const { return m_otherRing; }

    // The devices idle as they leave the box: battery 85 %, off the charger,
    // in no mode, the ring set up or not, the stick and the other ring not;
    // the other ring silent.
    Q_INVOKABLE void resetDevices(bool ringSetUp);
    // A device in the registry as a finished pairing leaves it; returns its
    // slot. removePairedDevices empties the registry again.
    Q_INVOKABLE int addPairedDevice(const QString &name, const QString &serial, int xjVersion);
    Q_INVOKABLE void removePairedDevices();

    // The host's adapter, as the user switches it in the desktop's settings.
    Q_INVOKABLE void setAdapterOn(bool on);
    Q_INVOKABLE bool adapterOn() const;
    // The adapter refuses the app's power-on request.
    Q_INVOKABLE void setPowerOnRefused(bool refused);
    // "granted", "denied" or "undecided"; the answer when asked.
    Q_INVOKABLE void setAccess(const QString &access, bool grantWhenAsked = true);
    Q_INVOKABLE int accessRequests() const { return m_permission.requestCount(); }
    // A fresh Bluetooth state manager, as at start-up with that access
    // answer, published in place of the old one.
    // The build's "EXTERNAL_RELEASE" flag as the pages read it.
    Q_INVOKABLE void setExternalRelease(bool external);
    Q_INVOKABLE void restartBluetoothState(const QString &access, bool grantWhenAsked = true);

    // The user's side of a set-up, per device ("ring" or "stick"): a device
    // straight from the box, its identifier in the device list, a tap that
    // makes it show up there, a touch of its sensor, and the answers its
    // firmware gives on demand (rejected images, a refused commit).
    Q_INVOKABLE void prepareNewDevice(const QString &kind);
    Q_INVOKABLE QString deviceId(const QString &kind) const;
    // The flow's device list offers the device with that identifier.
    Q_INVOKABLE bool listsDevice(const QString &id) const;
    Q_INVOKABLE void tapDevice(const QString &kind);
    Q_INVOKABLE bool waitsForSensorTouch(const QString &kind) const;
    Q_INVOKABLE void touchSensor(const QString &kind);
    Q_INVOKABLE void rejectNextImages(const QString &kind, int count);
    Q_INVOKABLE void refuseCommit(const QString &kind, const QString &reason);
    Q_INVOKABLE int imageRequests(const QString &kind) const;
    // The controller's delayed steps (the pairing 5 s after the commit) now.
    Q_INVOKABLE void runDelayedSteps();
    // While held, the delayed steps wait for runDelayedSteps, however long a
    // starved test takes to get there; delayedSteps counts those waiting.
    Q_INVOKABLE void holdDelayedSteps(bool hold);
    Q_INVOKABLE int delayedSteps() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    void settingsOpened();

private:
    vaxon::sim::VirtualDevice *device(const QString &kind) const;
    vaxon::sim::RingProtocolResponder &responder(const QString &kind);
    const vaxon::sim::RingProtocolResponder &responder(const QString &kind) const;

    vaxon::sim::VirtualRadio m_radio;
    vaxon::sim::SimulatedBluetoothPlatform m_platform{m_radio};
    vaxon::sim::SimulatedBluetoothPermission m_permission;
    vaxon::sim::RecordingSettingsOpener m_settingsOpener;
    vaxon::sim::RingProtocolResponder m_ringResponder;
    vaxon::sim::RingProtocolResponder m_stickResponder;
    AppScreenSaver m_screenSaver{std::make_unique<RecordingKeepAwake>()};
    std::unique_ptr<App> m_app;
    std::unique_ptr<BluetoothScanner> m_scanner;
    std::unique_ptr<BluetoothChannel> m_channel;
    std::unique_ptr<DeviceManager> m_deviceManager;
    std::unique_ptr<Status> m_status;
    std::unique_ptr<vaxon::Ring> m_ring;
    std::unique_ptr<vaxon::Watchdog> m_watchdog;
    std::unique_ptr<Brain> m_brain;
    std::shared_ptr<RingPairController> m_controller;
    vaxon::sim::VirtualDevice *m_virtualRing = nullptr;
    vaxon::sim::VirtualDevice *m_virtualStick = nullptr;
    vaxon::sim::VirtualDevice *m_otherRing = nullptr;
    bool m_holdDelayedSteps = false;
};
