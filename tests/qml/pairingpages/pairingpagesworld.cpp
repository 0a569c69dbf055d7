/*
 * Builds the simulated Bluetooth world for the pairing pages' Quick Tests and publishes it on the
 * root context of each engine whose test path matches. The constructor installs the simulated
 * platform, permission and GATT central, and puts a ring, a stick and a silent second ring on the
 * virtual radio. It then builds the app core objects in dependency order, ending in the pairing
 * controller; the destructor tears them down in reverse and uninstalls the process-wide hooks.
 * Invokable methods act on a device by kind, and they either let the controller's dispatcher run
 * on its timers or hold it and run its queue on demand.
 */
#include "pairingpagesworld.h"

#include "advertisementcache.h"
#include "bluetooth/pairing.h"
#include "bluetooth/bluetoothstatemanager.h"
#include "controllers/ringdiscoverymodel.h"
#include "ringconnector.h"
#include "bluetooth/platform/bluetoothpermission.h"
#include "bluetooth/platform/bluetoothplatform.h"
#include "devices/ringprotocollink.h"
#include "devices/simulatedgattcentral.h"
#include "devices/virtualdevice.h"
#include "devices/virtualgattserver.h"
#include "dialogmanager.h"
#include "qmltestsetup.h"
#include "../shared/pagetranslations.h"
#include "settings.h"
#include "transitionidinternal.h"

#include <QCoreApplication>
#include <QQmlContext>
#include <QQmlEngine>
#include <QtQml/qqml.h>

#include <nlohmann/json.hpp>

#include <algorithm>

namespace {
// Each device needs its own address, because deviceId and listsDevice identify a device by its
// address string.
constexpr quint64 RingAddress = 0xC0FFEE000001;
constexpr quint64 StickAddress = 0xC0FFEE000002;
constexpr quint64 OtherRingAddress = 0xC0FFEE000003;
} // namespace

PairingPagesWorld::PairingPagesWorld(QObject *parent)
    : QObject(parent)
{
    // Installed before the state manager, scanner and channel below are created, so they find the
    // simulated platform; the destructor installs nullptr only after all of them are gone.
    vaxon::platform::BluetoothPlatform::install(&m_platform);
    vaxon::platform::BluetoothPermission::install(&m_permission);
    vaxon::sim::SimulatedGattCentral::install();
    connect(&m_settingsOpener, &vaxon::sim::RecordingSettingsOpener::opened, this,
            &PairingPagesWorld::settingsOpened);
    AdvertisementCache::createInstance();
    Settings::instance()->setKeepAliveInterval(0);
    m_radio.setAdvertisingInterval(20);
    // The adapter starts powered and connectable; setAdapterOn switches between this mode and
    // powered off.
    m_radio.setHostMode(QBluetoothLocalDevice::HostConnectable);
    auto *ring = m_radio.addDevice<vaxon::sim::VirtualRing>(QStringLiteral("XJ3-0001"), RingAddress);
    vaxon::sim::attachRingProtocol(*ring, m_ringResponder);
    auto *stick = m_radio.addDevice<vaxon::sim::VirtualStick>(QStringLiteral("QLN-0001"), StickAddress);
    vaxon::sim::attachRingProtocol(*stick, m_stickResponder);
    m_virtualRing = ring;
    m_virtualStick = stick;
    // No responder is attached to this ring, so it has nothing answering its protocol; it starts
    // neither set up nor advertising.
    m_otherRing = m_radio.addDevice<vaxon::sim::VirtualRing>(QStringLiteral("XJ3-0002"), OtherRingAddress);
    m_otherRing->setSetUp(false);
    m_otherRing->setAdvertising(false);
    // The user types the PIN the device being paired shows; the ring and the
    // stick show the same one, as the prompt does not say which device asks.
    stick->setPin(ring->pin());
    // The lambda captures this, so the destructor clears the prompt before anything else is torn
    // down.
    winrt_ble::setPinPrompt([this] { return std::optional<QString>(m_virtualRing->pin()); });

    // Each object below takes references to the ones built before it, so this order is required
    // and the destructor reverses it.
    BluetoothStateManager::init();
    m_app = std::make_unique<App>(m_screenSaver);
    m_scanner = std::make_unique<BluetoothScanner>();
    m_channel = std::make_unique<BluetoothChannel>();
    m_deviceManager = std::make_unique<DeviceManager>(*m_app, *m_scanner, *m_channel);
    // Loads whatever registry is persisted before the app is handed the manager.
    m_deviceManager->initializeFromStorage();
    // App keeps only a pointer; the destructor clears it before resetting the manager, so App is
    // never left pointing at a freed manager.
    m_app->setDeviceManager(m_deviceManager.get());
    m_status = std::make_unique<Status>();
    m_ring = std::make_unique<vaxon::Ring>(*m_app, *m_scanner, *m_channel, 0);
    m_watchdog = std::make_unique<vaxon::Watchdog>();
    m_brain = std::make_unique<Brain>(*m_status, *m_ring, *m_app, *m_watchdog);
    m_controller = std::make_shared<RingPairController>(*m_status, *m_ring, *m_app, *m_brain);
}

PairingPagesWorld::~PairingPagesWorld()
{
    winrt_ble::setPinPrompt({});
    m_controller.reset();
    m_brain.reset();
    m_watchdog.reset();
    m_ring.reset();
    m_status.reset();
    m_app->setDeviceManager(nullptr);
    m_deviceManager.reset();
    // Runs pending deleteLater deletions now, while the channel, scanner and app still exist,
    // instead of in a later event loop after they are freed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_channel.reset();
    m_scanner.reset();
    m_app.reset();
    BluetoothStateManager::finish();
    AdvertisementCache::destroyInstance();
    vaxon::platform::BluetoothPermission::install(nullptr);
    vaxon::platform::BluetoothPlatform::install(nullptr);
}

// Advertising of the ring and stick is left as it is; only the other ring is silenced again, since
// a test may have let it advertise. For example, resetDevices(true) leaves only m_virtualRing set
// up.
void PairingPagesWorld::resetDevices(bool ringSetUp)
{
    for (vaxon::sim::VirtualDevice *device : {m_virtualRing, m_virtualStick, m_otherRing}) {
        device->setBatteryLevel(85);
        device->setOnCharger(false);
        device->setFingerOnSensor(false);
        device->setAuthenticated(false);
        device->setPairingMode(false);
        device->setSetupMode(false);
        device->setBonded(false);
        device->setSetUp(device == m_virtualRing && ringSetUp);
    }
    m_otherRing->setAdvertising(false);
}

// Returns -1 if the manager refuses to add a device; otherwise it returns the slot that
// indexOfDevice reports for the serial.
int PairingPagesWorld::addPairedDevice(const QString &name, const QString &serial, int xjVersion)
{
    vaxon::Ring *device = m_deviceManager->addDevice();
    if (!device)
        return -1;
    nlohmann::json record;
    // Serialises the new device, overwrites only the name and serial, and reads the record back,
    // so every other field keeps the value addDevice gave it.
    device->do_to_json(record);
    record["m_name"] = name.toStdString();
    record["m_serialNumber"] = serial.toStdString();
    device->do_from_json(record);
    device->setXjVersion(xjVersion);
    // The address is offset by the registry's current count, so successive calls give successive
    // bond addresses.
    const quint64 address = 0xC0FE00000100ull + quint64(m_deviceManager->deviceCount());
    device->setBondAddress(vaxon::Address(name, QBluetoothDeviceInfo(QBluetoothAddress(address), name, 0)));
    device->savePairedState();
    return m_deviceManager->indexOfDevice(serial);
}

// Slot 0 is removed each time, whatever the remaining indices shift to; the loop ends only because
// each removal lowers deviceCount.
void PairingPagesWorld::removePairedDevices()
{
    while (m_deviceManager->deviceCount() > 0)
        m_deviceManager->removeDevice(0);
}

void PairingPagesWorld::setAdapterOn(bool on)
{
    m_radio.setHostMode(on ? QBluetoothLocalDevice::HostConnectable : QBluetoothLocalDevice::HostPoweredOff);
}

bool PairingPagesWorld::adapterOn() const
{
    return m_radio.isPoweredOn();
}

void PairingPagesWorld::setPowerOnRefused(bool refused)
{
    m_radio.setPowerOnRefused(refused);
}

// Any string other than "granted" or "denied", including "undecided" or a misspelling, maps to
// NotDetermined.
void PairingPagesWorld::setAccess(const QString &access, bool grantWhenAsked)
{
    using Access = vaxon::sim::SimulatedBluetoothPermission::Access;
    m_permission.setAccess(access == QLatin1String("granted") ? Access::Granted
                           : access == QLatin1String("denied") ? Access::Denied
                                                               : Access::NotDetermined);
    m_permission.setAnswerWhenAsked(grantWhenAsked);
}

// finish then init yields a fresh manager instance. The context property still points at the old
// one, so it is published again, but only when the world's parent is a QQmlEngine, as it is when
// providePairingPagesWorld creates it.
void PairingPagesWorld::restartBluetoothState(const QString &access, bool grantWhenAsked)
{
    setAccess(access, grantWhenAsked);
    BluetoothStateManager::finish();
    BluetoothStateManager::init();
    if (auto *engine = qobject_cast<QQmlEngine *>(parent()))
        engine->rootContext()->setContextProperty(QStringLiteral("bluetoothStateManager"),
                                                  BluetoothStateManager::instance());
}

void PairingPagesWorld::setExternalRelease(bool external)
{
    if (auto *engine = qobject_cast<QQmlEngine *>(parent()))
        engine->rootContext()->setContextProperty(QStringLiteral("EXTERNAL_RELEASE"), external);
}

// Any kind other than "stick" selects the ring; the other ring cannot be reached through kind.
vaxon::sim::VirtualDevice *PairingPagesWorld::device(const QString &kind) const
{
    return kind == QLatin1String("stick") ? m_virtualStick : m_virtualRing;
}

vaxon::sim::RingProtocolResponder &PairingPagesWorld::responder(const QString &kind)
{
    return kind == QLatin1String("stick") ? m_stickResponder : m_ringResponder;
}

const vaxon::sim::RingProtocolResponder &PairingPagesWorld::responder(const QString &kind) const
{
    return kind == QLatin1String("stick") ? m_stickResponder : m_ringResponder;
}

// Also clears the answers that rejectNextImages and refuseCommit set, so a device reused by a
// later test answers normally.
void PairingPagesWorld::prepareNewDevice(const QString &kind)
{
    device(kind)->setSetUp(false);
    device(kind)->setBatteryLevel(80);
    responder(kind).clearFaults();
    responder(kind).state().rejectImages = 0;
    responder(kind).state().commitFailure.reset();
}

QString PairingPagesWorld::deviceId(const QString &kind) const
{
    return device(kind)->bluetoothAddress().toString();
}

// False while the controller has no pairing connector or the connector has no discovery model.
bool PairingPagesWorld::listsDevice(const QString &id) const
{
    RingConnector *connector = m_controller->pairingConnector();
    return connector && connector->discoveryModel() && connector->discoveryModel()->containsSelectableName(id);
}

void PairingPagesWorld::tapDevice(const QString &kind)
{
    device(kind)->tap();
}

bool PairingPagesWorld::waitsForSensorTouch(const QString &kind) const
{
    return responder(kind).holdsRequest();
}

void PairingPagesWorld::touchSensor(const QString &kind)
{
    device(kind)->touchSensor();
}

void PairingPagesWorld::rejectNextImages(const QString &kind, int count)
{
    responder(kind).state().rejectImages = count;
}

void PairingPagesWorld::refuseCommit(const QString &kind, const QString &reason)
{
    responder(kind).state().commitFailure = reason;
}

int PairingPagesWorld::imageRequests(const QString &kind) const
{
    return responder(kind).requestCount(8);
}

// Runs steps until none are pending, including steps queued by the steps just run.
void PairingPagesWorld::runDelayedSteps()
{
    while (m_controller->dispatcher().pendingCount() > 0)
        m_controller->dispatcher().runFrontNow();
}

void PairingPagesWorld::holdDelayedSteps(bool hold)
{
    // Returning early keeps the filter from being installed twice or removed when it was never
    // installed.
    if (hold == m_holdDelayedSteps)
        return;
    m_holdDelayedSteps = hold;
    // The dispatcher runs a step from its own timer event: held, the world
    // swallows those events, and runFrontNow still runs the step at once.
    if (hold)
        m_controller->dispatcher().installEventFilter(this);
    else
        m_controller->dispatcher().removeEventFilter(this);
}

int PairingPagesWorld::delayedSteps() const
{
    return int(m_controller->dispatcher().pendingCount());
}

bool PairingPagesWorld::eventFilter(QObject *watched, QEvent *event)
{
    // Only timer events on the dispatcher are swallowed, and only while held; every other event
    // passes through.
    if (m_holdDelayedSteps && watched == &m_controller->dispatcher() && event->type() == QEvent::Timer)
        return true;
    return QObject::eventFilter(watched, event);
}

namespace {

void providePairingPagesWorld(QQmlEngine *engine)
{
    // Only the pairing pages' engines get the world: it installs the
    // process-wide Bluetooth platform and state manager. One world per test
    // file, made fresh with its engine.
    const QStringList arguments = QCoreApplication::arguments();
    // Matches any argument containing "/pairingpages", which also covers "/pairingpages-views" and
    // "/pairingpages-gallery".
    if (!std::any_of(arguments.cbegin(), arguments.cend(),
                     [](const QString &argument) { return argument.contains(QLatin1String("/pairingpages")); }))
        return;
    // The static makes the registration run once per process, although this function runs for
    // every engine.
    static const int transitionIdType = qmlRegisterUncreatableMetaObject(
        Constants::TransitionIdInternal::staticMetaObject, "com.pendravale.dravik", 1, 0, "TransitionId",
        QStringLiteral("Don't create a transitionId, use it as an enum!"));
    (void)transitionIdType;

    // Parented to the engine, so the world, and with it the controller and the simulated devices,
    // is destroyed together with that engine.
    auto *world = new PairingPagesWorld(engine);
    QQmlContext *context = engine->rootContext();
    context->setContextProperty(QStringLiteral("pairingWorld"), world);
    context->setContextProperty(QStringLiteral("ringPairController"), world->controller());
    context->setContextProperty(QStringLiteral("bluetoothStateManager"), BluetoothStateManager::instance());
    context->setContextProperty(QStringLiteral("app"), world->app());
    context->setContextProperty(QStringLiteral("ring"), world->ring());
    context->setContextProperty(QStringLiteral("settings"), Settings::instance());
    context->setContextProperty(QStringLiteral("dialogManager"), DialogManager::instance());
    context->setContextProperty(QStringLiteral("sysNotificationManager"), SysNotify::NotificationManager::instance());
    context->setContextProperty(QStringLiteral("EXTERNAL_RELEASE"), false);
    context->setContextProperty(QStringLiteral("pageTranslations"), new PageTranslations(engine));
}

} // namespace

// Registers at static initialisation, so the runner calls the function for each engine it creates.
VAXON_QML_TEST_SETUP(providePairingPagesWorld);
