#include "devicemanager.h"

#include "app.h"
#include "logging.h"
#include "models/db_utils/storetrouble.h"
#include "models/paireddevicesmodel.h"
#include "persistentappstatestorage.h"
#include "ring.h"

#include <QQmlEngine>

#include <map>

namespace {

QString addressKey(const QString &scope)
{
    return scope + QStringLiteral(".deviceaddress.cbor");
}

QString stateKey(const QString &scope)
{
    return scope + QStringLiteral(".state.cbor");
}

void registerScope(PersistentAppStateStorage &store, const QString &scope)
{
    store.addScopeProperties(scope, {addressKey(scope), stateKey(scope)});
}

} // namespace

const QString DeviceManager::ActiveDeviceIndexKey = QStringLiteral("devicemanager.activeDeviceIndex");

void DeviceManager::RingDeleter::operator()(vaxon::Ring *ring) const
{
    delete ring;
}

DeviceManager::DeviceManager(App &app, Scanner &scanner, Channel &channel, QObject *parent)
    : QObject(parent)
    , m_app(app)
    , m_scanner(scanner)
    , m_channel(channel)
{
    m_pairedDevicesModel = new PairedDevicesModel(this, this);
    SPDLOG_INFO("DeviceManager created");
}

DeviceManager::~DeviceManager()
{
    SPDLOG_INFO("DeviceManager destroyed");
    delete m_pairedDevicesModel;
    m_pairedDevicesModel = nullptr;
    m_devices.clear();
}

QString DeviceManager::storageScope(int slot)
{
    return vaxon::Ring::storageScope(slot);
}

DeviceManager::RingHandle DeviceManager::makeRing(int deviceIndex)
{
    RingHandle ring(new vaxon::Ring(m_app, m_scanner, m_channel, deviceIndex));
    // The rings have no QObject parent: without this, the first page that
    // received one from deviceAt() or activeDevice would own and delete it.
    QQmlEngine::setObjectOwnership(ring.get(), QQmlEngine::CppOwnership);
    return ring;
}

vaxon::Ring *DeviceManager::activeDevice() const
{
    return deviceAt(m_activeIndex);
}

vaxon::Ring *DeviceManager::deviceAt(int index) const
{
    if (index < 0 || index >= deviceCount())
        return nullptr;
    return m_devices[size_t(index)].get();
}

vaxon::Ring *DeviceManager::deviceBySerialNumber(const QString &serialNumber) const
{
    const int index = indexOfDevice(serialNumber);
    return index < 0 ? nullptr : deviceAt(index);
}

int DeviceManager::indexOfDevice(const QString &serialNumber) const
{
    for (size_t i = 0; i < m_devices.size(); ++i) {
        if (m_devices[i]->serialNumber() == serialNumber)
            return int(i);
    }
    return -1;
}

void DeviceManager::writeRingRecords(vaxon::Ring &ring, bool withAddress)
{
    const auto store = PersistentAppStateStorage::instance();
    const QString scope = storageScope(ring.deviceIndex());
    registerScope(*store, scope);
    if (withAddress)
        store->saveCBor(addressKey(scope), ring.bondAddress());
    store->saveCBor(stateKey(scope), ring);
}

void DeviceManager::initializeFromStorage()
{
    SPDLOG_INFO("Initializing DeviceManager from storage");
    const auto store = PersistentAppStateStorage::instance();
    std::map<int, int> positionOfSlot;

    for (int slot = 0; slot < MaxDevices; ++slot) {
        const QString scope = storageScope(slot);
        registerScope(*store, scope);

        vaxon::Address storedAddress;
        bool hasAddress = store->loadCBor(addressKey(scope), storedAddress) && storedAddress != vaxon::Address();
        if (!hasAddress)
            SPDLOG_INFO("No device address key for index {} (key: {})", slot, addressKey(scope));

        RingHandle ring = makeRing(slot);
        bool hasState = false;
        try {
            hasState = store->loadCBor(stateKey(scope), *ring);
        } catch (const std::exception &exception) {
            SPDLOG_ERROR("Failed to load ring state for device {}: {}", slot, exception.what());
            hasState = false;
        }
        if (hasState)
            SPDLOG_INFO("Loaded ring state for device {} (serial: {})", slot, ring->serialNumber());
        else
            SPDLOG_INFO("No ring state for device {} (key: {})", slot, stateKey(scope));

        // Without its record the ring is only a shell of defaults: it is not
        // offered as paired. Its keys stay for a version that can read them.
        // A record that is there but does not read hides a device the user
        // paired: the user is told, not only the log.
        if (!hasState) {
            if (!store->querySettings(stateKey(scope)).isEmpty()) {
                SPDLOG_ERROR("Stored record {} of device {} does not read - the device is not offered as paired",
                             stateKey(scope), slot);
                StoreTrouble::instance()->reportUnreadableRecord(store->filePath());
            } else if (hasAddress) {
                SPDLOG_WARN("Device {} has an address but no loadable state - not loading it", slot);
            }
            continue;
        }
        if (!hasAddress) {
            const vaxon::Address bond = ring->bondAddress();
            if (bond == vaxon::Address()) {
                SPDLOG_WARN("State exists for device {} but has no recoverable address", slot);
            } else {
                SPDLOG_WARN("Recovered missing address key for device {} from state", slot);
                store->saveCBor(addressKey(scope), bond);
                hasAddress = true;
            }
        }

        const int position = deviceCount();
        positionOfSlot[slot] = position;
        if (position != slot) {
            SPDLOG_WARN("Compacting device from storage index {} to vector position {}", slot, position);
            ring->setDeviceIndex(position);
            writeRingRecords(*ring, hasAddress);
            store->clearScope(scope);
            SPDLOG_INFO("Migrated device data from scope {} to scope {}", scope, storageScope(position));
        }
        ring->setPairedFromStorage();
        m_devices.push_back(std::move(ring));
        SPDLOG_INFO("Loaded paired device at index {} (storageIndex={}, hasAddress={}, hasState={})", position, slot,
                    hasAddress, hasState);
    }
    SPDLOG_INFO("Initialized with {} devices", deviceCount());

    const int stored = store->queryVariant(ActiveDeviceIndexKey, QVariant(0)).toInt();
    const auto resolved = positionOfSlot.find(stored);
    m_activeIndex = resolved == positionOfSlot.end() ? 0 : resolved->second;
    SPDLOG_INFO("Loaded active device index: stored={} -> resolved={}", stored, m_activeIndex);
    // Written when it is new or changed: rewriting the same value would cost
    // every start a store transaction and its disk flushes.
    if (m_activeIndex != stored || !store->hasKey(ActiveDeviceIndexKey))
        saveActiveDeviceIndex();

    // The application is paired exactly when a paired device was loaded: a
    // record that could not be read leaves it unpaired (its keys stay).
    m_app.setPairState(deviceCount() > 0 ? App::Paired : App::Unpaired);

    if (deviceCount() > 0) {
        // The rows appear through a model reset, so that views see them.
        m_pairedDevicesModel->reload();
        emit deviceCountChanged();
        emit activeDeviceChanged();
    }
}

bool DeviceManager::ensureLegacyDeviceLoaded()
{
    if (deviceCount() > 0)
        return false;
    const auto store = PersistentAppStateStorage::instance();
    vaxon::Address address;
    if (!store->loadCBor(QStringLiteral("ring.deviceaddress.cbor"), address) || address == vaxon::Address()) {
        SPDLOG_INFO("No legacy paired device found in storage");
        return false;
    }
    RingHandle ring = makeRing(0);
    try {
        if (!store->loadCBor(QStringLiteral("ring.state.cbor"), *ring)) {
            SPDLOG_WARN("Failed to load legacy ring state");
            return false;
        }
    } catch (const std::exception &exception) {
        SPDLOG_ERROR("Failed to load legacy ring state: {}", exception.what());
        return false;
    }
    ring->setPairedFromStorage();
    m_devices.push_back(std::move(ring));
    emit deviceCountChanged();
    emit deviceAdded(0);
    if (m_activeIndex != 0) {
        m_activeIndex = 0;
        emit activeDeviceIndexChanged();
        emit activeDeviceChanged();
    }
    SPDLOG_INFO("Loaded legacy paired device into DeviceManager");
    return true;
}

vaxon::Ring *DeviceManager::addDevice()
{
    const int index = deviceCount();
    if (index >= MaxDevices) {
        SPDLOG_WARN("Cannot add device: already at maximum capacity ({})", MaxDevices);
        return nullptr;
    }
    SPDLOG_INFO("Adding new device at index {}", index);
    m_devices.push_back(makeRing(index));
    vaxon::Ring *ring = m_devices.back().get();
    emit deviceCountChanged();
    emit deviceAdded(index);
    if (deviceCount() == 1) {
        m_activeIndex = 0;
        emit activeDeviceIndexChanged();
        emit activeDeviceChanged();
    }
    return ring;
}

bool DeviceManager::removeDevice(int index)
{
    if (index < 0 || index >= deviceCount()) {
        SPDLOG_WARN("Cannot remove device: invalid index {}", index);
        return false;
    }
    vaxon::Ring *const previouslyActive = activeDevice();
    vaxon::Ring *const removed = m_devices[size_t(index)].get();
    const QString serialNumber = removed->serialNumber();
    SPDLOG_INFO("Removing device at index {} (serial: {})", index, serialNumber);

    removed->unpairThisRing();
    // From here on nothing of ours follows the removed ring: the model stops
    // listening, and a flow running on it ends with an error (letting go of
    // its link and its keep-awake hold) before its link reports to no one.
    m_pairedDevicesModel->unsubscribe(removed);
    removed->releaseDeviceObserver(vaxon::Device::Removed);
    RingHandle handle = std::move(m_devices[size_t(index)]);
    m_devices.erase(m_devices.begin() + index);

    // Rings behind the gap move down one slot. Their records move with them
    // at once: left under the old slot, the next start would load the same
    // device twice (once from each slot).
    const auto store = PersistentAppStateStorage::instance();
    for (int i = index; i < deviceCount(); ++i) {
        vaxon::Ring &ring = *m_devices[size_t(i)];
        const QString oldScope = storageScope(ring.deviceIndex());
        ring.setDeviceIndex(i);
        if (oldScope == storageScope(i))
            continue;
        if (ring.isPaired()) {
            writeRingRecords(ring, ring.bondAddress() != vaxon::Address());
            if (ring.bondAddress() == vaxon::Address())
                store->removeKey(addressKey(storageScope(i)));
        }
        store->clearScope(oldScope);
    }

    const int newCount = deviceCount();
    if (m_activeIndex >= newCount) {
        m_activeIndex = newCount > 0 ? newCount - 1 : 0;
        saveActiveDeviceIndex();
        emit activeDeviceIndexChanged();
    } else if (index < m_activeIndex) {
        --m_activeIndex;
        saveActiveDeviceIndex();
        emit activeDeviceIndexChanged();
    }
    if (activeDevice() != previouslyActive)
        emit activeDeviceChanged();

    emit deviceCountChanged();
    emit deviceRemoved(index);
    emit deviceRemoved(serialNumber);

    // Handlers of the signals above may still hold the ring: it goes on the
    // next event-loop pass.
    handle.release()->deleteLater();
    return true;
}

bool DeviceManager::removeDeviceBySerialNumber(const QString &serialNumber)
{
    const int index = indexOfDevice(serialNumber);
    if (index < 0) {
        SPDLOG_WARN("Cannot remove device: serial number {} not found", serialNumber);
        return false;
    }
    return removeDevice(index);
}

void DeviceManager::setActiveDeviceIndex(int index)
{
    if (index < 0 || index >= deviceCount()) {
        SPDLOG_WARN("Invalid active device index: {} (device count: {})", index, deviceCount());
        return;
    }
    if (index == m_activeIndex)
        return;
    SPDLOG_INFO("Setting active device index from {} to {}", m_activeIndex, index);
    m_activeIndex = index;
    saveActiveDeviceIndex();
    emit activeDeviceIndexChanged();
    emit activeDeviceChanged();
}

void DeviceManager::saveActiveDeviceIndex()
{
    PersistentAppStateStorage::instance()->saveVariant(ActiveDeviceIndexKey, QVariant(m_activeIndex));
}
