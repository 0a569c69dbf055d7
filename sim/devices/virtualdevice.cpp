/*
 * Simulates a ring or stick as a Bluetooth device. All of its state sits under one mutex: most
 * setters go through changeState, and getters read through LOCKED_GET. From that state the device
 * derives its light, its advertised type, its manufacturer data bytes and its service list, and
 * airAdvertisement assembles these into one received advertisement. Taps, double taps and sensor
 * touches change the state, are recorded on the "user" channel and emit userAction. Pairing mode
 * and the green blink each end on a single-shot timer, which is started on the object's own
 * thread.
 */
#include "devices/virtualdevice.h"

#include "devices/virtualradio.h"

#include "constants.h"

#include <QMutexLocker>

namespace vaxon::sim {

namespace {

// Name that setRecoveryMode puts in place of the normal name while the device is in recovery mode.
const QString kRecoveryName = QStringLiteral("xj3-recovery");

} // namespace

// The address is cut to 48 bits. For the PIN, address 0 gives (0*7919+104729)%1000000 = 104729, so
// "104729"; address 1 gives 112648.
VirtualDevice::VirtualDevice(Model model, const QString &name, quint64 address, QObject *parent)
    : QObject(parent), m_model(model), m_address(address & 0xFFFFFFFFFFFFull), m_name(name), m_normalName(name)
{
    // The PIN shown on the device for pairing; fixed per device so that runs
    // are repeatable.
    m_pin = QStringLiteral("%1").arg((m_address * 7919 + 104729) % 1000000, 6, 10, QLatin1Char('0'));
    m_pairingModeTimer.setObjectName(QStringLiteral("pairingModeTimer"));
    m_pairingModeTimer.setSingleShot(true);
    m_pairingModeTimer.setInterval(PairingModeTimeoutMs);
    // The timeout goes through setPairingMode(false), so the state change and stateChanged happen
    // just as they would for a caller.
    connect(&m_pairingModeTimer, &QTimer::timeout, this, [this] { setPairingMode(false); });
    m_greenBlinkTimer.setObjectName(QStringLiteral("greenBlinkTimer"));
    m_greenBlinkTimer.setSingleShot(true);
    // The green blink lasts 1.5 s; after that the flag is cleared through changeState, so
    // observers see the light change back.
    m_greenBlinkTimer.setInterval(1500);
    connect(&m_greenBlinkTimer, &QTimer::timeout, this, [this] { changeState([&] { m_greenBlink = false; }); });
}

VirtualDevice::~VirtualDevice() = default;

VirtualRadio *VirtualDevice::radio() const
{
    // Returns null when the parent is missing or is not a VirtualRadio.
    return qobject_cast<VirtualRadio *>(parent());
}

void VirtualDevice::changeState(const std::function<void()> &change)
{
    {
        // The lock is released before stateChanged is emitted, so connected slots run with the
        // mutex free.
        QMutexLocker lock(&m_mutex);
        change();
    }
    emit stateChanged();
}

// The lock is held until the return, so the expression is evaluated and copied while the mutex is
// locked.
#define LOCKED_GET(expr) \
    QMutexLocker lock(&m_mutex); \
    return expr

QString VirtualDevice::name() const { LOCKED_GET(m_name); }
void VirtualDevice::setName(const QString &name)
{
    // In recovery mode only the normal name is stored; the shown name stays the recovery name
    // until setRecoveryMode(false) restores it.
    changeState([&] {
        m_normalName = name;
        if (!m_recoveryMode)
            m_name = name;
    });
}

int VirtualDevice::batteryLevel() const { LOCKED_GET(m_batteryLevel); }
// The level is clamped to 0..100, so 120 becomes 100.
void VirtualDevice::setBatteryLevel(int percent) { changeState([&] { m_batteryLevel = std::clamp(percent, 0, 100); }); }
bool VirtualDevice::onCharger() const { LOCKED_GET(m_onCharger); }
void VirtualDevice::setOnCharger(bool on) { changeState([&] { m_onCharger = on; }); }
bool VirtualDevice::isSetUp() const { LOCKED_GET(m_setUp); }
void VirtualDevice::setSetUp(bool setUp)
{
    changeState([&] {
        // Only a real change of the set-up flag ends set-up and pairing mode; setting the same
        // value leaves both modes as they are.
        if (m_setUp != setUp) {
            // Set up or reset, the device leaves set-up and pairing mode.
            m_setupMode = false;
            m_pairingMode = false;
        }
        m_setUp = setUp;
        if (!setUp)
            m_authenticated = false;
    });
    // This runs after the change, so the pairing timer stops if pairing mode was just cleared.
    followPairingMode();
}
void VirtualDevice::factoryReset()
{
    changeState([&] {
        m_setUp = false;
        m_setupMode = false;
        m_pairingMode = false;
        m_authenticated = false;
        m_greenBlink = false;
    });
    followPairingMode();
    // Its bonding keys are gone: the host's bond no longer opens a link.
    setBonded(false);
    recordReceived(QStringLiteral("user"), QByteArrayLiteral("factoryReset"));
    emit factoryResetDone();
}

bool VirtualDevice::inSetupMode() const { LOCKED_GET(m_setupMode); }
// A device that is already set up cannot enter set-up mode; the flag is forced to false.
void VirtualDevice::setSetupMode(bool on) { changeState([&] { m_setupMode = on && !m_setUp; }); }

// Checks are in order of priority. For example, a set-up device in pairing mode that was just
// matched shows "blinks green twice" until the blink timer clears the flag, and only then "solid
// white".
QString VirtualDevice::light() const
{
    QMutexLocker lock(&m_mutex);
    if (!m_poweredOn)
        return QStringLiteral("off");
    if (m_recoveryMode)
        return QStringLiteral("purple");
    if (m_errorState)
        return QStringLiteral("red");
    if (!m_setUp)
        return m_setupMode ? QStringLiteral("pulsing white") : QStringLiteral("off");
    if (m_greenBlink)
        return QStringLiteral("blinks green twice");
    if (m_pairingMode)
        return QStringLiteral("solid white");
    // Not yet bonded with a host: it shows that it waits for one.
    if (!m_bonded && !m_authenticated)
        return QStringLiteral("pulsing blue");
    return QStringLiteral("off");
}

void VirtualDevice::followPairingMode()
{
    // The timer is started or stopped on this object's thread. The pairing state is read when the
    // functor runs, so a queued call acts on the state at that moment.
    QMetaObject::invokeMethod(this, [this] {
        if (inPairingMode())
            m_pairingModeTimer.start();
        else
            m_pairingModeTimer.stop();
    });
}

void VirtualDevice::blinkGreen()
{
    changeState([&] { m_greenBlink = true; });
    // Starting the timer again restarts the 1.5 s, so a second blink extends the first.
    QMetaObject::invokeMethod(this, [this] { m_greenBlinkTimer.start(); });
}

QString VirtualDevice::serialNumber() const
{
    const QChar prefix = m_model == Model::Stick ? QLatin1Char('K') : QLatin1Char('R');
    // The serial is a prefix plus the last eight decimal digits of the address, zero-padded: a
    // ring at address 4660 gives "R00004660".
    return QStringLiteral("%1%2").arg(prefix).arg(m_address % 100000000ull, 8, 10, QLatin1Char('0'));
}
bool VirtualDevice::fingerOnSensor() const { LOCKED_GET(m_fingerOnSensor); }
void VirtualDevice::setFingerOnSensor(bool on) { changeState([&] { m_fingerOnSensor = on; }); }
bool VirtualDevice::isAuthenticated() const { LOCKED_GET(m_authenticated); }
void VirtualDevice::setAuthenticated(bool authenticated) { changeState([&] { m_authenticated = authenticated; }); }
bool VirtualDevice::inPairingMode() const { LOCKED_GET(m_pairingMode); }
void VirtualDevice::setPairingMode(bool on)
{
    changeState([&] { m_pairingMode = on; });
    followPairingMode();
}
bool VirtualDevice::inErrorState() const { LOCKED_GET(m_errorState); }
void VirtualDevice::setErrorState(bool on) { changeState([&] { m_errorState = on; }); }
bool VirtualDevice::inSecureElementUpdate() const { LOCKED_GET(m_seUpdate); }
void VirtualDevice::setSecureElementUpdate(bool on) { changeState([&] { m_seUpdate = on; }); }
bool VirtualDevice::inRecoveryMode() const { LOCKED_GET(m_recoveryMode); }
void VirtualDevice::setRecoveryMode(bool on)
{
    changeState([&] {
        m_recoveryMode = on;
        // Leaving recovery restores m_normalName, including any name set with setName during
        // recovery.
        m_name = on ? kRecoveryName : m_normalName;
    });
}

bool VirtualDevice::recoveryAdvertisesData() const { LOCKED_GET(m_recoveryData); }
void VirtualDevice::setRecoveryAdvertisesData(bool on) { changeState([&] { m_recoveryData = on; }); }

void VirtualDevice::tap()
{
    bool matched = false;
    changeState([&] {
        // A set-up device with a finger on the sensor becomes authenticated; a device that is not
        // set up and is off its charger enters set-up mode. In any other case the tap is only
        // recorded.
        if (m_setUp && m_fingerOnSensor) {
            m_authenticated = true;
            matched = true;
        } else if (!m_setUp && !m_onCharger) {
            m_setupMode = true;
        }
    });
    // blinkGreen takes the lock itself through changeState, so it runs after the lambda has
    // released the mutex.
    if (matched)
        blinkGreen();
    recordReceived(QStringLiteral("user"), QByteArrayLiteral("tap"));
    emit userAction(Action::Tap);
}

void VirtualDevice::doubleTap()
{
    changeState([&] {
        // Unlike tap, a device that is not set up enters set-up mode only while it is on its
        // charger.
        if (m_setUp)
            m_pairingMode = true;
        else if (m_onCharger)
            m_setupMode = true;
    });
    followPairingMode();
    recordReceived(QStringLiteral("user"), QByteArrayLiteral("doubleTap"));
    emit userAction(Action::DoubleTap);
}

void VirtualDevice::touchSensor()
{
    // The finger on the waiting white light of a set-up device matches.
    bool matched = false;
    {
        QMutexLocker lock(&m_mutex);
        // A match only blinks green; it leaves the authenticated flag and pairing mode unchanged.
        matched = m_setUp && m_pairingMode;
    }
    if (matched)
        blinkGreen();
    recordReceived(QStringLiteral("user"), QByteArrayLiteral("touch"));
    emit userAction(Action::SensorTouch);
}

bool VirtualDevice::isPoweredOn() const { LOCKED_GET(m_poweredOn); }
int VirtualDevice::powerOffCount() const { LOCKED_GET(m_powerOffCount); }
void VirtualDevice::setPoweredOn(bool on)
{
    changeState([&] {
        // Only an on-to-off transition is counted; switching off a device that is already off adds
        // nothing.
        if (m_poweredOn && !on)
            ++m_powerOffCount;
        m_poweredOn = on;
    });
}

int VirtualDevice::eventBits() const { LOCKED_GET(m_eventBits); }
// Only the low three bits are kept, so 0x0F is stored as 0x07.
void VirtualDevice::setEventBits(int bits) { changeState([&] { m_eventBits = bits & 0x07; }); }

bool VirtualDevice::isAdvertising() const { LOCKED_GET(m_advertising); }
void VirtualDevice::setAdvertising(bool on) { changeState([&] { m_advertising = on; }); }
int VirtualDevice::rssi() const { LOCKED_GET(m_rssi); }
void VirtualDevice::setRssi(int dBm) { changeState([&] { m_rssi = dBm; }); }
VirtualDevice::Layout VirtualDevice::layout() const { LOCKED_GET(m_layout); }
void VirtualDevice::setLayout(Layout layout) { changeState([&] { m_layout = layout; }); }
quint16 VirtualDevice::companyId() const { LOCKED_GET(m_companyId); }
void VirtualDevice::setCompanyId(quint16 companyId) { changeState([&] { m_companyId = companyId; }); }
VirtualDevice::FirmwareVersion VirtualDevice::firmwareVersion() const { LOCKED_GET(m_firmware); }
void VirtualDevice::setFirmwareVersion(FirmwareVersion version) { changeState([&] { m_firmware = version; }); }
int VirtualDevice::bootloaderVersion() const { LOCKED_GET(m_bootloaderVersion); }
void VirtualDevice::setBootloaderVersion(int version) { changeState([&] { m_bootloaderVersion = version; }); }
quint8 VirtualDevice::seAppletVersion() const { LOCKED_GET(m_seApplet); }
void VirtualDevice::setSeAppletVersion(quint8 bcd) { changeState([&] { m_seApplet = bcd; }); }
void VirtualDevice::setAdvertisedTypeOverride(std::optional<Advertisement::Type> type)
{
    changeState([&] { m_typeOverride = type; });
}
void VirtualDevice::setManufacturerDataOverride(std::optional<QByteArray> data)
{
    changeState([&] { m_dataOverride = std::move(data); });
}

Advertisement::Type VirtualDevice::advertisedType() const
{
    QMutexLocker lock(&m_mutex);
    // Recovery mode wins over any type override.
    if (m_recoveryMode)
        return Advertisement::Type::RecoveryMode;
    return m_typeOverride ? *m_typeOverride : typeFromState();
}

// This takes no lock; its callers already hold m_mutex. The order sets priority: error,
// secure-element update, not set up, pairing, charger, then authenticated or not.
Advertisement::Type VirtualDevice::typeFromState() const
{
    using T = Advertisement::Type;
    if (m_errorState)
        return T::Error;
    if (m_seUpdate)
        return T::SecureElementUpdate;
    if (!m_setUp) {
        if (m_setupMode)
            return T::FirstTimeSetup;
        return m_onCharger ? T::UnregisteredShore : T::UnregisteredBattery;
    }
    if (m_pairingMode)
        return T::Pairing;
    // A device on its charger is not worn: it reports the charger, whatever
    // finger check it passed before.
    if (m_onCharger)
        return T::RegisteredShore;
    return m_authenticated ? T::RegisteredAndAuthenticated : T::RegisteredBattery;
}

QByteArray VirtualDevice::manufacturerData() const
{
    // advertisedType locks the mutex itself, so it is called before this function takes the lock.
    const Advertisement::Type type = advertisedType();
    QMutexLocker lock(&m_mutex);
    if (m_dataOverride)
        return *m_dataOverride;
    if (m_recoveryMode && !m_recoveryData)
        return {}; // the boot loader advertises no manufacturer data
    const quint8 typeByte = static_cast<quint8>(type);
    if (m_layout == Layout::Old || m_recoveryMode) {
        // Byte 0: battery in 31 steps in bits 7..3; byte 1: the state.
        const int steps = (m_batteryLevel * 31 + 50) / 100;
        QByteArray data(2, '\0');
        data[0] = char(steps << 3);
        data[1] = char(typeByte);
        return data;
    }
    // The bootloader version is split into three decimal digits: 123 gives 1, 2 and 3, so byte 4
    // ends in nibble 1 and byte 5 is 0x23. Firmware 1.2.3 makes byte 3 0x12 and byte 4 0x31.
    const int d0 = m_bootloaderVersion / 100 % 10;
    const int d1 = m_bootloaderVersion / 10 % 10;
    const int d2 = m_bootloaderVersion % 10;
    QByteArray data(7, '\0');
    data[0] = char(m_eventBits);
    data[1] = char(typeByte);
    data[2] = char(m_batteryLevel);
    data[3] = char(((m_firmware.major & 0x0F) << 4) | (m_firmware.minor & 0x0F));
    data[4] = char(((m_firmware.patch & 0x0F) << 4) | d0);
    data[5] = char((d1 << 4) | d2);
    data[6] = char(m_seApplet);
    return data;
}

void VirtualDevice::setAdvertisedServicesOverride(std::optional<QList<QBluetoothUuid>> services)
{
    changeState([&] { m_servicesOverride = std::move(services); });
}

void VirtualDevice::setExtraManufacturerEntries(const QList<platform::ManufacturerDataEntry> &entries)
{
    changeState([&] { m_extraEntries = entries; });
}

QList<QBluetoothUuid> VirtualDevice::advertisedServices() const
{
    QMutexLocker lock(&m_mutex);
    if (m_servicesOverride)
        return *m_servicesOverride;
    if (m_recoveryMode)
        return {Constants::RecoveryServiceUuid};
    // A ring whose wearer is authenticated offers its FIDO service as well.
    const Advertisement::Type type = m_typeOverride ? *m_typeOverride : typeFromState();
    if (m_model == Model::Ring && type == Advertisement::Type::RegisteredAndAuthenticated)
        return {Constants::RingServiceUuid, QBluetoothUuid(quint16(0xFFFD))};
    return {Constants::RingServiceUuid};
}

std::optional<platform::ReceivedAdvertisement> VirtualDevice::airAdvertisement() const
{
    // The "silent" fault hides the device from the air entirely, as if it were off.
    if (!isPoweredOn() || !isAdvertising() || hasFault(QStringLiteral("silent")))
        return std::nullopt;
    platform::ReceivedAdvertisement event;
    event.bluetoothAddress = m_address;
    event.localName = name();
    event.rawSignalStrengthInDBm = static_cast<qint16>(rssi());
    const QByteArray data = manufacturerData();
    bool hasOverride = false;
    QList<platform::ManufacturerDataEntry> extra;
    {
        QMutexLocker lock(&m_mutex);
        hasOverride = m_dataOverride.has_value();
        extra = m_extraEntries;
    }
    // An override forces the company entry even when its data is empty; without one, recovery mode
    // without data sends no entry.
    if (!data.isEmpty() || hasOverride)
        event.manufacturerData.append({companyId(), data});
    // Extra entries always follow the device's own entry.
    event.manufacturerData.append(extra);
    event.serviceUuids = advertisedServices();
    return event;
}

QString VirtualDevice::pin() const { LOCKED_GET(m_pin); }
void VirtualDevice::setPin(const QString &pin) { changeState([&] { m_pin = pin; }); }
platform::DevicePairingKinds VirtualDevice::pairingKind() const { LOCKED_GET(m_pairingKind); }
void VirtualDevice::setPairingKind(platform::DevicePairingKinds kind) { changeState([&] { m_pairingKind = kind; }); }
bool VirtualDevice::isBonded() const { LOCKED_GET(m_bonded); }
void VirtualDevice::setBonded(bool bonded)
{
    bool changed = false;
    changeState([&] {
        // bondChanged fires only on a real change. Unbonding leaves pairing mode as it is; a new
        // bond ends it.
        changed = m_bonded != bonded;
        m_bonded = bonded;
        // A host has bonded: the pairing mode has done its job.
        if (changed && bonded)
            m_pairingMode = false;
    });
    followPairingMode();
    if (changed)
        emit bondChanged(bonded);
}
VirtualDevice::PairingBehaviour VirtualDevice::pairingBehaviour() const { LOCKED_GET(m_pairingBehaviour); }
void VirtualDevice::setPairingBehaviour(PairingBehaviour behaviour) { changeState([&] { m_pairingBehaviour = behaviour; }); }
int VirtualDevice::pairingAttempts() const { LOCKED_GET(m_pairingAttempts); }
void VirtualDevice::countPairingAttempt()
{
    // Counted under the lock but without stateChanged, so observers learn of it only by reading
    // pairingAttempts.
    QMutexLocker lock(&m_mutex);
    ++m_pairingAttempts;
}

void VirtualDevice::setGattServer(QObject *server) { m_gattServer = server; }
void VirtualDevice::setProtocolResponder(QObject *responder) { m_protocolResponder = responder; }

// faultChanged is emitted even when the set already held, or lacked, the fault.
void VirtualDevice::setFault(const QString &fault, bool on)
{
    {
        QMutexLocker lock(&m_mutex);
        if (on)
            m_faults.insert(fault);
        else
            m_faults.remove(fault);
    }
    emit faultChanged(fault, on);
}

bool VirtualDevice::hasFault(const QString &fault) const { LOCKED_GET(m_faults.contains(fault)); }
QSet<QString> VirtualDevice::faults() const { LOCKED_GET(m_faults); }

void VirtualDevice::recordReceived(const QString &channel, const QByteArray &bytes)
{
    QMutexLocker lock(&m_mutex);
    // Each entry is stamped with the current UTC time; recording does not emit stateChanged.
    m_received.append({channel, bytes, QDateTime::currentDateTimeUtc()});
}

QList<VirtualDevice::Received> VirtualDevice::received(const QString &channel) const
{
    QMutexLocker lock(&m_mutex);
    // An empty channel selects every recorded entry.
    if (channel.isEmpty())
        return m_received;
    QList<Received> selected;
    for (const Received &entry : m_received) {
        if (entry.channel == channel)
            selected.append(entry);
    }
    return selected;
}

void VirtualDevice::clearReceived()
{
    QMutexLocker lock(&m_mutex);
    m_received.clear();
}

VirtualRecoveryRing::VirtualRecoveryRing(quint64 address, const QString &normalName, QObject *parent)
    : VirtualRing(normalName, address, parent)
{
    // The ring starts in recovery mode, so it shows the recovery name at once while keeping
    // normalName for when recovery ends.
    setRecoveryMode(true);
}

} // namespace vaxon::sim
