#include "ringdiscoverymodel.h"

#include "logging.h"

RingDiscoveryModel::RingDiscoveryModel(QObject *parent)
    : QAbstractListModel(parent)
{
    m_refreshTimer.setObjectName(QStringLiteral("DiscoveryRefreshTimer"));
    m_refreshTimer.setInterval(1000);
    connect(&m_refreshTimer, &QTimer::timeout, this, &RingDiscoveryModel::dropStaleEntries);
}

int RingDiscoveryModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_entries.size());
}

QVariant RingDiscoveryModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_entries.size())
        return {};
    const Entry &entry = m_entries.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case NameRole: return entry.advertisement.getAddress().name();
    case SelectableNameRole: return selectableNameOf(entry.advertisement);
    case TypeRole: return int(entry.advertisement.type());
    case BatteryLevelRole: return entry.advertisement.batteryLevel();
    case ConnectabilityRole: return int(entry.reason.connectability);
    case ReasonTextRole: return entry.reason.text;
    case ReasonDetailRole: return entry.reason.detail;
    default: return {};
    }
}

QHash<int, QByteArray> RingDiscoveryModel::roleNames() const
{
    return {
        {NameRole, "name"},
        {SelectableNameRole, "selectableName"},
        {TypeRole, "advertisementType"},
        {BatteryLevelRole, "batteryLevel"},
        {ConnectabilityRole, "connectability"},
        {ReasonTextRole, "reasonText"},
        {ReasonDetailRole, "reasonDetail"},
    };
}

QString RingDiscoveryModel::selectableNameOf(const Advertisement &advertisement)
{
    return advertisement.getAddress().address();
}

void RingDiscoveryModel::addAdvertisement(const Advertisement &advertisement)
{
    SPDLOG_INFO("Processing device {} with XJ version {} (required: {})", advertisement.getAddress().name(),
                advertisement.xjVersion(), m_requiredXj);
    const QString selectable = selectableNameOf(advertisement);
    const int existing = indexOf(selectable);
    const ConnectabilityReason reason = connectability(advertisement);
    const bool accepted = !m_filter || m_filter(advertisement);
    const bool visible = accepted && (!m_visibilityFilter || m_visibilityFilter(advertisement))
        && reason.connectability != NotVisible;
    if (!visible) {
        if (existing >= 0)
            removeAt(existing);
        return;
    }
    const Entry entry{advertisement, reason, QDateTime::currentDateTimeUtc()};
    if (existing >= 0) {
        m_entries[existing] = entry;
        const QModelIndex at = index(existing);
        emit dataChanged(at, at);
        return;
    }
    int row = 0;
    const QString name = advertisement.getAddress().name();
    while (row < m_entries.size() && m_entries.at(row).advertisement.getAddress().name() <= name)
        ++row;
    beginInsertRows(QModelIndex(), row, row);
    m_entries.insert(row, entry);
    endInsertRows();
    if (!m_refreshTimer.isActive())
        m_refreshTimer.start();
    emit ringCountChanged(ringCount());
}

void RingDiscoveryModel::clear()
{
    beginResetModel();
    m_entries.clear();
    endResetModel();
    emit ringCountChanged(0);
    m_refreshTimer.stop();
}

std::optional<Advertisement> RingDiscoveryModel::findBySelectableName(const QString &selectableName) const
{
    const int row = indexOf(selectableName);
    if (row < 0)
        return std::nullopt;
    return m_entries.at(row).advertisement;
}

bool RingDiscoveryModel::containsSelectableName(const QString &selectableName) const
{
    return indexOf(selectableName) >= 0;
}

bool RingDiscoveryModel::isConnectable(const Advertisement &advertisement) const
{
    return connectability(advertisement).connectability == Connectable;
}

RingDiscoveryModel::ConnectabilityReason RingDiscoveryModel::connectability(const Advertisement &advertisement) const
{
    if (!m_connectabilityFilter)
        return ConnectabilityReason::connectable();
    return m_connectabilityFilter(advertisement);
}

void RingDiscoveryModel::setFilter(Filter filter)
{
    m_filter = std::move(filter);
}

void RingDiscoveryModel::setVisibilityFilter(Filter filter)
{
    m_visibilityFilter = std::move(filter);
}

void RingDiscoveryModel::setConnectabilityFilter(ConnectabilityFilter filter)
{
    m_connectabilityFilter = std::move(filter);
}

void RingDiscoveryModel::setRequiredXj(int requiredXj)
{
    if (m_requiredXj == requiredXj)
        return;
    m_requiredXj = requiredXj;
    emit requiredXjChanged();
}

void RingDiscoveryModel::dropStaleEntries()
{
    const QDateTime limit = QDateTime::currentDateTimeUtc().addMSecs(-StaleAfterMs);
    for (int row = int(m_entries.size()) - 1; row >= 0; --row) {
        if (m_entries.at(row).lastSeen < limit)
            removeAt(row);
    }
    if (m_entries.isEmpty())
        m_refreshTimer.stop();
}

int RingDiscoveryModel::indexOf(const QString &selectableName) const
{
    for (int row = 0; row < m_entries.size(); ++row) {
        if (selectableNameOf(m_entries.at(row).advertisement) == selectableName)
            return row;
    }
    return -1;
}

void RingDiscoveryModel::removeAt(int row)
{
    beginRemoveRows(QModelIndex(), row, row);
    m_entries.removeAt(row);
    endRemoveRows();
    emit ringCountChanged(ringCount());
}
