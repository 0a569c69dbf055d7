/*
 * Keeps the app-side record of one ring: identity strings read over the link, the hand and finger
 * choice, version properties and the bond address. All of it is persisted under a storage scope
 * derived from the device index. Changes that must survive go through saveState, which only starts
 * a 1 ms single-shot timer; the timer's slot writes the current state, so several changes in one
 * event-loop turn produce one write. Nothing is written until the ring is marked paired. Unpairing
 * clears storage and then the in-memory fields, keeping only the hardware generation.
 */
#include "ring.h"

#include "advertisementcache.h"
#include "app.h"
#include "logging.h"
#include "persistentappstatestorage.h"
#include "webservice/releaserequesters.h"

#include "deviceInfo.pb.h"

#include <QCoreApplication>
#include <QMetaEnum>

#include <cstring>

namespace vaxon {

namespace {


// A text field of the device-information answer: UTF-8 up to its first NUL,
// at most 21 bytes.
QString deviceInfoText(const char *field, size_t capacity)
{
    // Bounds the read to the smaller of the field size and 21. For a 32-byte field with no NUL,
    // strnlen stops at 21, so 21 bytes are decoded; a 16-byte field is bounded by its own size.
    const size_t limit = std::min<size_t>(capacity, 21);
    return QString::fromUtf8(field, qsizetype(strnlen(field, limit)));
}

} // namespace

const QString Ring::PropertySyncTimerName = QStringLiteral("propertySyncTimer");

Ring::Ring(App &app, Scanner &scanner, Channel &channel, int deviceIndex)
    : Device(scanner, channel)
    , m_app(app)
    , m_deviceIndex(deviceIndex)
    , m_battery(this)
{
    SPDLOG_INFO("Creating Ring with device index {}", deviceIndex);
    registerStorageKeys();

    // The software revision is only parsed into m_apiVersion; it is neither saved nor announced
    // here.
    setSoftwareRevisionCallback([this](const QByteArray &bytes) { m_apiVersion.parse(bytes); });
    setFirmwareRevisionCallback([this](const QByteArray &bytes) { onFirmwareRevisionRead(bytes); });
    setSerialNumberCallback([this](const QByteArray &bytes) { onSerialNumberRead(bytes); });

    // Any firmware revision change, whether from the link or from the setter, starts a metadata
    // prefetch.
    QObject::connect(this, &Ring::firmwareRevisionChanged, this, &Ring::prefetchFirmwareMeta);
    QObject::connect(this, &Device::property_connectionChanged, this, &Ring::onConnectionChanged);
    // Battery state reaches storage through the same deferred save as the ring's own fields.
    QObject::connect(&m_battery, &Battery::syncState, this, &Ring::saveState);

    m_propertySyncTimer.setObjectName(PropertySyncTimerName);
    // Single-shot with a 1 ms interval, so the write runs on a later event-loop turn after the
    // calls that started it.
    m_propertySyncTimer.setSingleShot(true);
    m_propertySyncTimer.setInterval(1);
    m_propertySyncTimer.setParent(this);
    QObject::connect(&m_propertySyncTimer, &QTimer::timeout, this, &Ring::_p_saveStateImpl);
}

Ring::~Ring() = default;

void Ring::registerStorageKeys()
{
    const QString scope = storageScope();
    // For index 2 the keys are "ring.2.deviceaddress.cbor" and "ring.2.state.cbor". Only index 0
    // also claims the older "ring.state" key.
    QList<QString> keys{scope + QStringLiteral(".deviceaddress.cbor"), scope + QStringLiteral(".state.cbor")};
    if (m_deviceIndex == 0)
        keys << QStringLiteral("ring.state");
    PersistentAppStateStorage::instance()->addScopeProperties(scope, keys);
}

QString Ring::storageScope(int deviceIndex)
{
    // Index 0 maps to "ring" and index 3 to "ring.3".
    return deviceIndex == 0 ? QStringLiteral("ring") : QStringLiteral("ring.%1").arg(deviceIndex);
}

bool Ring::intializeStoreAndCheckIfPaired()
{
    // Checks only the index-0 scope "ring"; other indexes are looked at only through the index-1
    // keys below.
    const QString scope = QStringLiteral("ring");
    std::shared_ptr<PersistentAppStateStorage> store;
    try {
        store = PersistentAppStateStorage::instance();
        store->addScopeProperties(scope, {QStringLiteral("ring.deviceaddress.cbor"), QStringLiteral("ring.state.cbor"),
                                          QStringLiteral("ring.state")});
        Address address;
        // Counts as paired only if the address loads and differs from a default-constructed
        // Address.
        if (store->loadCBor(QStringLiteral("ring.deviceaddress.cbor"), address) && address != Address()) {
            SPDLOG_INFO("Device address loaded from DB");
            SPDLOG_INFO("Application is paired. Key is present");
            return true;
        }
        const bool legacy = store->hasKey(QStringLiteral("ring.state"));
        const bool state = store->hasKey(QStringLiteral("ring.state.cbor")) || legacy;
        const bool secondDevice = store->hasKey(QStringLiteral("ring.1.state.cbor"))
            || store->hasKey(QStringLiteral("ring.1.deviceaddress.cbor"));
        // Any leftover state of index 0, including the legacy key, or of index 1 keeps the app
        // paired, so the stored data is not deleted.
        if (state || secondDevice) {
            SPDLOG_WARN("Address key missing but ring state exists (state={}, legacy={}, secondDevice={}) - "
                        "preserving data and treating app as paired",
                        state, legacy, secondDevice);
            return true;
        }
        SPDLOG_WARN("Application is not paired");
        // The scope is cleared only when no address and no state were found.
        store->clearScope(scope);
        return false;
    } catch (const std::exception &exception) {
        SPDLOG_CRITICAL("Got exception while loading: {}", exception.what());
        // store stays null if instance() itself threw. The nested try keeps a second failure
        // during clearing from escaping, so the function still returns false.
        try {
            if (store)
                store->clearScope(scope);
        } catch (const std::exception &nested) {
            SPDLOG_CRITICAL("Got exception while loading: {}", nested.what());
        }
        return false;
    }
}

QString Ring::serialNumber() const
{
    // An empty serial number is shown as "UNPAIRED".
    return m_serialNumber.isEmpty() ? QStringLiteral("UNPAIRED") : m_serialNumber;
}

void Ring::setHand(HandId hand)
{
    if (m_hand == hand)
        return;
    m_hand = hand;
    emit handChanged();
}

void Ring::setFinger(FingerId finger)
{
    if (m_finger == finger)
        return;
    m_finger = finger;
    // Finger changes are announced through handChanged too. Neither setHand nor setFinger
    // schedules a save.
    emit handChanged();
}

void Ring::setXjVersion(int version)
{
    m_xjVersion.setValue(version);
}

void Ring::setName(const QString &name)
{
    // Sets the name with no signal and no save.
    m_name = name;
}

void Ring::setPairingTs(const QString &timestamp)
{
    if (m_pairingTs == timestamp)
        return;
    m_pairingTs = timestamp;
    saveState();
    emit pairingTsChanged(m_pairingTs);
}

void Ring::setFirmwareRevision(const QByteArray &revision)
{
    if (m_firmwareRevision == revision)
        return;
    m_firmwareRevision = revision;
    saveState();
    emit firmwareRevisionChanged(m_firmwareRevision);
}

void Ring::setBootloaderVersion(const QString &version)
{
    m_bootloaderVersion.setValue(version);
}

void Ring::setFirmwareVersion(const QString &version)
{
    m_firmwareVersion.setValue(version);
}

void Ring::setFidoVersion(const QString &version)
{
    m_fidoVersion.setValue(version);
}

void Ring::setBondAddress(const Address &address)
{
    SPDLOG_INFO("Update bond address from {} -> {}", m_bondAddress.value(), address);
    // Grouping the updates makes bindings see the new address and its timestamp together, not one
    // without the other.
    Qt::beginPropertyUpdateGroup();
    m_bondAddress.setValue(address);
    m_lastBondConnectionAt.setValue(QDateTime::currentDateTimeUtc());
    Qt::endPropertyUpdateGroup();
    saveState();
}

void Ring::setDeviceIndex(int deviceIndex)
{
    if (m_deviceIndex == deviceIndex)
        return;
    SPDLOG_INFO("Setting device index from {} to {}", m_deviceIndex, deviceIndex);
    m_deviceIndex = deviceIndex;
    emit deviceIndexChanged();
}

void Ring::updateFromDeviceInfo(const deviceInfo_ResponseData &info)
{
    m_hardwareRevision.setValue(deviceInfoText(info.hardwareRevision, sizeof(info.hardwareRevision)));
    m_fidoRevision.setValue(deviceInfoText(info.fidoRevision, sizeof(info.fidoRevision)));
    m_bluetooth.setMacAddress(deviceInfoText(info.macAddress, sizeof(info.macAddress)));
    m_bootloaderVersion.setValue(deviceInfoText(info.bootloaderVersion, sizeof(info.bootloaderVersion)));
}

void Ring::onSerialNumberRead(const QByteArray &bytes)
{
    // Compared after UTF-8 decoding, so bytes that decode to the current text change nothing.
    const QString text = QString::fromUtf8(bytes);
    if (text == m_serialNumber)
        return;
    m_serialNumber = text;
    saveState();
    emit serialNumberChanged(text);
}

void Ring::onFirmwareRevisionRead(const QByteArray &bytes)
{
    if (bytes == m_firmwareRevision)
        return;
    m_firmwareRevision = bytes;
    saveState();
    emit firmwareRevisionChanged(bytes);
}

void Ring::prefetchFirmwareMeta(const QByteArray &revision)
{
    if (revision.isEmpty())
        return;
    // Only fills the release client's metadata cache; the answer is not used.
    const QString model = xjVersion() == 2 ? QStringLiteral("1") : QStringLiteral("2");
    ReleaseRequesters::instance()->requestFirmwareMeta(
        SemanticVersion(revision), model, [](const ReleaseRequesters::FirmwareMetaResult &) {},
        ReleaseRequesters::FirmwareFileType);
}

void Ring::onConnectionChanged()
{
    const ConnectionTypes::State state = connection().state();
    // valueToKey returns null for a value the enum does not name, which is logged as "?".
    const char *key = QMetaEnum::fromType<ConnectionTypes::State>().valueToKey(int(state));
    SPDLOG_INFO("Connection state is {}", key ? key : "?");
    // The battery counts the connection as active in every state except Disconnected.
    m_battery.setConnectionActive(state != ConnectionTypes::Disconnected);
}

void Ring::saveState()
{
    // While the timer runs, further calls do nothing. The pending write reads the state when it
    // fires, so it includes later changes.
    if (!m_propertySyncTimer.isActive())
        m_propertySyncTimer.start();
}

void Ring::_p_saveStateImpl()
{
    // Before pairing, deferred saves are dropped. savePairedState is the step that writes the
    // first time.
    if (!m_paired)
        return;
    SPDLOG_INFO("Save persistent ring state for device index {}", m_deviceIndex);
    const auto store = PersistentAppStateStorage::instance();
    const QString scope = storageScope();
    store->saveCBor(scope + QStringLiteral(".state.cbor"), *this);
    const Address bond = m_bondAddress.value();
    // A default address removes the stored key, so the startup check cannot treat the app as
    // paired by address alone.
    if (bond == Address())
        store->removeKey(scope + QStringLiteral(".deviceaddress.cbor"));
    else
        store->saveCBor(scope + QStringLiteral(".deviceaddress.cbor"), bond);
}

void Ring::savePairedState()
{
    // When already paired, the call only logs and still overwrites the stored state.
    if (m_paired) {
        SPDLOG_ERROR("savePairedState() called on already-paired Ring (index={}, serial={}). Overwriting state.",
                     m_deviceIndex, serialNumber());
    } else {
        m_paired = true;
        emit isPairedChanged();
    }
    // Stopping the timer before the direct write prevents a second write of the same state from
    // following.
    m_propertySyncTimer.stop();
    _p_saveStateImpl();
}

void Ring::setPairedFromStorage()
{
    // Sets the paired flag without writing, because the state already comes from storage.
    m_paired = true;
    emit isPairedChanged();
}

void Ring::unpairThisRing()
{
    SPDLOG_INFO("Unpair ring data for device index {}", m_deviceIndex);
    // instance() may return null, in which case the cache step is skipped.
    if (AdvertisementCache *cache = AdvertisementCache::instance())
        cache->setPairedDeviceName(QString());
    PersistentAppStateStorage::instance()->clearScope(storageScope());
    clearPairedData();
}

void Ring::clearPairedData()
{
    PersistentAppStateStorage::instance()->removeKey(storageScope() + QStringLiteral(".state.cbor"));
    m_paired = false;
    m_battery.unpair();
    emit isPairedChanged();
    clearTransientData();
}

void Ring::clearTransientData()
{
    SPDLOG_INFO("Clear stored temporary ring data");
    // The generation is read before the fields are cleared, so it can be restored at the end.
    const int generation = m_xjVersion.value();
    Qt::beginPropertyUpdateGroup();
    m_serialNumber.clear();
    m_bluetooth.setMacAddress(QString());
    m_firmwareRevision.clear();
    m_softwareRevision.clear();
    m_pairingTs.clear();
    m_name.clear();
    m_apiVersion = SemanticVersion();
    m_hand = UnselectedHand;
    m_finger = UnselectedFinger;
    m_hardwareRevision.setValue(QString());
    m_fidoRevision.setValue(QString());
    m_knownSetupSeedArmed = false;
    m_bondAddress.setValue(Address());
    // The bond address is cleared, but the connection timestamp is set to now rather than cleared.
    m_lastBondConnectionAt.setValue(QDateTime::currentDateTimeUtc());
    Qt::endPropertyUpdateGroup();
    // The signals are emitted after the group ends, so listeners read the cleared values.
    emit serialNumberChanged(QString());
    emit firmwareRevisionChanged(QByteArray());
    emit softwareRevisionChanged(QString());
    emit pairingTsChanged(QString());
    emit nameChanged(QString());
    emit handChanged();
    // Keeps the generation and drops any binding on it.
    setXjVersion(generation);
}

void Ring::clearUnpairedData()
{
    // Guard: a paired ring keeps its data; only an unpaired ring's leftovers are cleared.
    if (m_paired)
        return;
    SPDLOG_INFO("Clear unpaired data requested");
    clearTransientData();
}

void Ring::armKnownSetupSeedForNextUnifiedUpdate(bool armed)
{
    if (m_knownSetupSeedArmed == armed)
        return;
    m_knownSetupSeedArmed = armed;
    SPDLOG_INFO("Ring index {} known setup seed armed for next unified update: {}", m_deviceIndex, armed);
}

bool Ring::consumeKnownSetupSeedForNextUnifiedUpdate()
{
    // One-shot: the first call returns the armed flag and resets it, so a second call returns
    // false until the seed is armed again.
    const bool armed = m_knownSetupSeedArmed;
    m_knownSetupSeedArmed = false;
    if (armed)
        SPDLOG_INFO("Ring index {} consuming known setup seed for unified update", m_deviceIndex);
    return armed;
}

QString Ring::handName(HandId hand) const
{
    switch (hand) {
    case LeftHand:
        return tr("Left");
    case RightHand:
        return tr("Right");
    default:
        return tr("Unselected");
    }
}

QString Ring::fingerName(FingerId finger) const
{
    switch (finger) {
    case LittleFinger:
        return tr("Little");
    case RingFinger:
        return tr("Ring");
    case MidldeFinger:
        return tr("Middle");
    case IndexFinger:
        return tr("Index");
    case ThumbFinger:
        return tr("Thumb");
    default:
        return tr("Unselected");
    }
}

QString Ring::handNameForFts(HandId hand) const
{
    switch (hand) {
    case LeftHand:
        return tr("left hand");
    case RightHand:
        return tr("right hand");
    default:
        return tr("unselected hand");
    }
}

QString Ring::fingerNameFts(FingerId finger) const
{
    switch (finger) {
    case LittleFinger:
        return tr("little finger");
    case RingFinger:
        return tr("ring finger");
    case MidldeFinger:
        return tr("middle finger");
    case IndexFinger:
        return tr("index finger");
    case ThumbFinger:
        return tr("thumb finger");
    default:
        return tr("unselected finger");
    }
}

QString Ring::scanFingerName() const
{
    // Builds the label from the two names; for LeftHand and IndexFinger the untranslated text is
    // "Left Index".
    return handName(m_hand) + QLatin1Char(' ') + fingerName(m_finger);
}

QString Ring::scanFingerNameForFts() const
{
    // For LeftHand and IndexFinger the untranslated text is "left hand index finger".
    return handNameForFts(m_hand) + QLatin1Char(' ') + fingerNameFts(m_finger);
}

} // namespace vaxon
