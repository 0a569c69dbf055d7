/*
 * Shows DeviceManager's devices as a QML list model; each row is a device's index in the manager,
 * and no device data is copied here. structural changes in the manager (added, removed) reset the
 * whole model. For each ring it subscribes to, the model connects name, serial, paired and battery
 * signals and keeps a notifier on the battery's current state. Changes on a single ring are mapped
 * back to a row by looking up its serial number in the manager, since rows shift when devices are
 * removed. m_subscribed and m_stateNotifiers record which rings are wired and are cleared when a
 * ring is destroyed or unsubscribed.
 */
#include "paireddevicesmodel.h"

#include "battery.h"
#include "devicemanager.h"
#include "ring.h"

PairedDevicesModel::PairedDevicesModel(DeviceManager *source, QObject *parent)
    : QAbstractListModel(parent)
    , m_source(source)
{
    connect(source, &DeviceManager::deviceAdded, this, &PairedDevicesModel::onDeviceAdded);
    connect(source, qOverload<int>(&DeviceManager::deviceRemoved), this, &PairedDevicesModel::onDeviceRemoved);
    connect(source, &DeviceManager::activeDeviceIndexChanged, this, &PairedDevicesModel::onActiveDeviceChanged);
    connect(source, &DeviceManager::deviceCountChanged, this, &PairedDevicesModel::countChanged);
    // Rings already in the manager at construction get no deviceAdded signal, so they are
    // subscribed here.
    for (int i = 0; i < source->deviceCount(); ++i)
        subscribe(source->deviceAt(i));
}

void PairedDevicesModel::subscribe(vaxon::Ring *ring)
{
    // Skipping nulls and rings already in the set keeps reload and onDeviceAdded from doubling the
    // connections.
    if (!ring || m_subscribed.contains(ring))
        return;
    m_subscribed.insert(ring);
    // Forget the ring when it goes, so that a new one at the same address
    // is subscribed again.
    connect(ring, &QObject::destroyed, this, [this, ring] {
        m_subscribed.remove(ring);
        m_stateNotifiers.erase(ring);
    });
    connect(ring, &vaxon::Ring::serialNumberChanged, this, &PairedDevicesModel::onDeviceDataChanged);
    connect(ring, &vaxon::Ring::nameChanged, this, &PairedDevicesModel::onDeviceDataChanged);
    connect(ring, &vaxon::Ring::isPairedChanged, this, &PairedDevicesModel::onDeviceDataChanged);
    connect(ring->battery(), &vaxon::Battery::connectionActiveChanged, this, &PairedDevicesModel::onDeviceDataChanged);
    connect(ring->battery(), &vaxon::Battery::syncState, this, &PairedDevicesModel::onDeviceDataChanged);
    // The handle from addNotifier is stored per ring; erasing it ends the callbacks, and
    // insert_or_assign replaces any earlier one.
    m_stateNotifiers.insert_or_assign(ring, ring->battery()->bindableCurrentState().addNotifier([this, ring] {
        // The row is looked up again on every change: once row 0 is removed, a ring that was at
        // row 2 is at row 1.
        const int row = m_source->indexOfDevice(ring->serialNumber());
        // A serial the manager no longer knows gives a negative row, and no signal goes out.
        if (row >= 0 && row < rowCount())
            emit dataChanged(index(row), index(row), {BatteryStateRole});
    }));
}

int PairedDevicesModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return 0;
    return m_source->deviceCount();
}

QVariant PairedDevicesModel::data(const QModelIndex &index, int role) const
{
    // Rows outside the manager's current count give an empty value instead of reaching deviceAt.
    if (index.row() < 0 || index.column() < 0 || !index.model() || index.row() >= m_source->deviceCount())
        return QVariant();
    vaxon::Ring *ring = m_source->deviceAt(index.row());
    if (!ring)
        return QVariant();
    switch (role) {
    case DeviceIndexRole:
        return ring->deviceIndex();
    case SerialNumberRole:
        return ring->serialNumber();
    case DeviceNameRole:
        return ring->name();
    case BatteryLevelRole:
        return ring->battery()->level();
    case BatteryStateRole:
        return ring->battery()->_p_currentState();
    case IsActiveRole:
        // Computed per row: with active index 1, only row 1 reads true.
        return index.row() == m_source->activeDeviceIndex();
    case IsPairedRole:
        return ring->isPaired();
    case XjVersionRole:
        return ring->xjVersion();
    case FirmwareVersionRole:
        return ring->firmwareVersion();
    case LastSyncRole:
        return ring->battery()->lastSync();
    default:
        return QVariant();
    }
}

QHash<int, QByteArray> PairedDevicesModel::roleNames() const
{
    return {
        {DeviceIndexRole, QByteArrayLiteral("deviceIndex")},
        {SerialNumberRole, QByteArrayLiteral("serialNumber")},
        {DeviceNameRole, QByteArrayLiteral("deviceName")},
        {BatteryLevelRole, QByteArrayLiteral("batteryLevel")},
        {BatteryStateRole, QByteArrayLiteral("batteryState")},
        {IsActiveRole, QByteArrayLiteral("isActive")},
        {IsPairedRole, QByteArrayLiteral("isPaired")},
        {XjVersionRole, QByteArrayLiteral("xjVersion")},
        {FirmwareVersionRole, QByteArrayLiteral("firmwareVersion")},
        {LastSyncRole, QByteArrayLiteral("lastSync")},
    };
}

int PairedDevicesModel::activeIndex() const
{
    return m_source->activeDeviceIndex();
}

void PairedDevicesModel::setActiveIndex(int index)
{
    m_source->setActiveDeviceIndex(index);
}

vaxon::Ring *PairedDevicesModel::get(int index) const
{
    return m_source->deviceAt(index);
}

int PairedDevicesModel::indexOfSerial(const QString &serialNumber) const
{
    return m_source->indexOfDevice(serialNumber);
}

void PairedDevicesModel::unsubscribe(vaxon::Ring *ring)
{
    // QSet::remove returns false for a ring that was never subscribed, so a second unsubscribe
    // does nothing.
    if (!ring || !m_subscribed.remove(ring))
        return;
    m_stateNotifiers.erase(ring);
    // Removes every connection from the ring to this model, including the destroyed handler set up
    // in subscribe.
    QObject::disconnect(ring, nullptr, this, nullptr);
    QObject::disconnect(ring->battery(), nullptr, this, nullptr);
}

void PairedDevicesModel::reload()
{
    beginResetModel();
    // Subscribing inside the reset picks up rings added without a deviceAdded signal; rings
    // already subscribed are skipped.
    for (int i = 0; i < m_source->deviceCount(); ++i)
        subscribe(m_source->deviceAt(i));
    endResetModel();
    emit countChanged();
}

void PairedDevicesModel::onDeviceAdded(int index)
{
    beginResetModel();
    subscribe(m_source->deviceAt(index));
    endResetModel();
    emit countChanged();
}

void PairedDevicesModel::onDeviceRemoved(int)
{
    // The removed ring is not unsubscribed here; its entries go when it is destroyed.
    beginResetModel();
    endResetModel();
    emit countChanged();
}

void PairedDevicesModel::onActiveDeviceChanged()
{
    // With no rows, index(0) and index(-1) would not form a range, so nothing is emitted.
    if (rowCount() > 0)
        emit dataChanged(index(0), index(rowCount() - 1), {IsActiveRole, BatteryStateRole, BatteryLevelRole, LastSyncRole});
    emit activeIndexChanged();
}

void PairedDevicesModel::onDeviceDataChanged()
{
    QObject *origin = sender();
    auto *ring = qobject_cast<vaxon::Ring *>(origin);
    // Battery signals arrive with the battery as sender, so its parent is taken as the ring; any
    // other parent leaves ring null and the change is ignored.
    if (!ring && qobject_cast<vaxon::Battery *>(origin))
        ring = qobject_cast<vaxon::Ring *>(origin->parent());
    if (!ring)
        return;
    const int row = m_source->indexOfDevice(ring->serialNumber());
    if (row >= 0)
        emit dataChanged(index(row), index(row), {});
}
