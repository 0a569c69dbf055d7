/*
 * Keeps nearby advertising devices as a flat Qt list model, sorted by connectability and then by
 * advertised name. addAdvertisement is the only way scan results get in: it applies the XJ version
 * and device-kind checks, then inserts, moves, updates or removes the device's row with the
 * matching model notifications. Connectability is recomputed from the installed filters at every
 * read and comparison rather than stored. A coarse one-second timer is started by the first row
 * and stopped by clear; it repaints only the debug role, so its age text advances.
 */
#include "ringdiscoverymodel.h"

#include "logging.h"

#include <spdlog/fmt/bin_to_hex.h>

namespace {

// connectabilityOf uses this when a filter function is empty, so setting an empty filter lets
// every advertisement through.
bool acceptsAll(const Advertisement &)
{
    return true;
}

// Both boolean filters start with this. Until a visibility filter is set, every device is listed
// as NotConnectable with the text "Can't connect to this ring"; it is not hidden.
bool acceptsNone(const Advertisement &)
{
    return false;
}

// The match ignores case, so "qln…" and "QLN…" both get the stick wording in data and
// displayNameOf.
bool startsWithStickPrefix(const QString &name)
{
    return name.startsWith(QLatin1String("QLN"), Qt::CaseInsensitive);
}

} // namespace

RingDiscoveryModel::RingDiscoveryModel(QObject *parent)
    : QAbstractListModel(parent)
    , m_filter(acceptsNone)
    , m_visibilityFilter(acceptsNone)
{
    // A parented member timer moves with the model if the model changes thread. The member is
    // destroyed before the QObject base, so the parent never deletes it.
    m_ageRefreshTimer.setParent(this);
    m_ageRefreshTimer.setObjectName(QStringLiteral("DiscoveryAgeRefreshTimer"));
    m_ageRefreshTimer.setInterval(AgeRefreshIntervalMs);
    m_ageRefreshTimer.setSingleShot(false);
    // Whole-second accuracy is enough for whole-second age text, and it lets the system batch
    // wakeups.
    m_ageRefreshTimer.setTimerType(Qt::VeryCoarseTimer);
    connect(&m_ageRefreshTimer, &QTimer::timeout, this, &RingDiscoveryModel::refreshAges);
    // The timer runs only once the list has a row; clear stops it, so an empty list does no
    // periodic work.
    connect(this, &RingDiscoveryModel::firstElementAdded, this, [this] { m_ageRefreshTimer.start(); });
}

RingDiscoveryModel::~RingDiscoveryModel()
{
    m_ageRefreshTimer.stop();
}

int RingDiscoveryModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: only the invisible root has rows.
    return parent.isValid() ? 0 : ringCount();
}

QVariant RingDiscoveryModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    if (index.row() >= ringCount())
        return -1;
    const Advertisement &entry = m_entries.at(size_t(index.row()));
    // Computed only for roles that need it, and afresh on each call, so a changed filter shows on
    // the next read.
    const auto connectability = [&] { return connectabilityOf(entry); };
    switch (role) {
    case Qt::DisplayRole:
    case RingNameRole: {
        const QString name = entry.getAddress().name();
        // A device that advertises no name shows its address instead.
        return name.isEmpty() ? entry.address() : name;
    }
    case RingConnectableRole:
    case RingClickableRole: {
        const Connectability value = connectability().connectability;
        // True for Connectable and PotentiallyConnectable; NotConnectable and NotVisible give
        // false.
        return value == Connectable || value == PotentiallyConnectable;
    }
    case RingStateRole:
        return stateText(entry.type());
    case RingSectionRole:
        // NotConnectable and NotVisible share the "Not connectable" section.
        switch (connectability().connectability) {
        case Connectable: return tr("Connectable now");
        case PotentiallyConnectable: return tr("Connectable");
        default: return tr("Not connectable");
        }
    case RingBatteryLevelRole:
        return entry.batteryLevel();
    case RingSelectableIdRole:
        return selectableNameOf(entry);
    case RingModelIdRole:
        return entry.xjVersion();
    case RingDisplayNameRole:
        return displayNameOf(entry);
    case RingNoConnectReasonRole:
        return connectability().text;
    case RingDebugStringRole:
        // The age is measured against the clock at each read, which is why refreshAges only has to
        // announce a change.
        return debugStringOf(entry, QDateTime::currentDateTimeUtc());
    case RingNoConnectReasonSecondaryRole:
        return connectability().detail;
    case RingDisplayModelRole:
        return startsWithStickPrefix(entry.getAddress().name()) ? tr("Vaxon Orvalet") : tr("Vaxon Ring");
    case DeviceInfoRole:
        return QVariant::fromValue(entry.getAddress().deviceInfo());
    default:
        return {};
    }
}

QHash<int, QByteArray> RingDiscoveryModel::roleNames() const
{
    // Built once on first use; the values are the names QML delegates bind to.
    static const QHash<int, QByteArray> names{
        {RingNameRole, "ringName"},
        {RingConnectableRole, "ringConnectable"},
        {RingStateRole, "ringState"},
        {RingClickableRole, "ringClickable"},
        {RingSectionRole, "ringSection"},
        {RingBatteryLevelRole, "ringBatteryLevel"},
        {RingSelectableIdRole, "ringSelectableId"},
        {RingModelIdRole, "ringModelId"},
        {RingDisplayNameRole, "ringDisplayName"},
        {RingNoConnectReasonRole, "ringNoConnectReason"},
        {RingDebugStringRole, "ringDebugString"},
        {RingNoConnectReasonSecondaryRole, "ringNoConnectReasonSecondary"},
        {RingDisplayModelRole, "ringDisplayModel"},
        {DeviceInfoRole, "deviceInfo"},
    };
    return names;
}

QString RingDiscoveryModel::selectableNameOf(const Advertisement &advertisement)
{
    // findBySelectableName matches against this text, so it must stay the same across
    // advertisements from one device.
    return advertisement.address();
}

QString RingDiscoveryModel::displayNameOf(const Advertisement &advertisement)
{
    // Falls back to the address when the display name is empty. For example, no display name, XJ
    // version 3 and address A give the ring wording ending "Gen3, A".
    QString shown = advertisement.getAddress().displayName();
    if (shown.isEmpty())
        shown = advertisement.address();
    if (startsWithStickPrefix(advertisement.getAddress().name()))
        return tr("Vaxon Orvalet, %1").arg(shown);
    return tr("Vaxon Ring Gen%1, %2").arg(advertisement.xjVersion()).arg(shown);
}

QString RingDiscoveryModel::stateText(Advertisement::Type type)
{
    switch (type) {
    case Advertisement::Type::RegisteredAndAuthenticated: return tr("Registered and authenticated");
    case Advertisement::Type::FirstTimeSetup: return tr("First time setup");
    case Advertisement::Type::Pairing: return tr("Pairing mode");
    case Advertisement::Type::RegisteredBattery: return tr("On battery (registered)");
    case Advertisement::Type::RegisteredShore: return tr("On shore power (registered)");
    case Advertisement::Type::UnregisteredBattery: return tr("On battery (unregistered)");
    case Advertisement::Type::UnregisteredShore: return tr("On shore power (unregistered)");
    case Advertisement::Type::Error: return tr("Error State");
    case Advertisement::Type::SecureElementUpdate: return tr("Updating SE Applet");
    default: return tr("Unknown state");
    }
}

QString RingDiscoveryModel::debugStringOf(const Advertisement &advertisement, const QDateTime &now)
{
    const QByteArray &data = advertisement.manufacturerData();
    // An invalid timestamp gives an age of 0. A timestamp 5 s before now gives text starting "5s
    // ago".
    const qint64 age = advertisement.timestamp().isValid() ? advertisement.timestamp().secsTo(now) : 0;
    // In spdlog's hex formatter, 's' drops the space between bytes and 'n' keeps the output on one
    // line.
    const std::string text = fmt::format("{}s ago, MFG {:sn}", age, spdlog::to_hex(data.cbegin(), data.cend()));
    return QString::fromStdString(text);
}

void RingDiscoveryModel::addAdvertisement(const Advertisement &advertisement)
{
    const QString name = advertisement.getAddress().name();
    SPDLOG_INFO("Processing device {} with XJ version {} (required: {})", name, advertisement.xjVersion(),
                m_requiredXjVersion);
    // A required version of 0 turns this check off. setRequiredXjVersion clears the list on every
    // change, so no row outlives a version change.
    if (m_requiredXjVersion > 0) {
        const bool shouldShow = advertisement.matchesDeviceType(m_requiredXjVersion);
        SPDLOG_INFO("Discovery model filter: device={}, requiredXj={}, isOrvalet={}, shouldShow={}", name,
                    m_requiredXjVersion, isOrvaletDeviceName(name), shouldShow);
        if (!shouldShow) {
            SPDLOG_INFO("Filtering out device {} - required XJ version is {}, device name is {}", name,
                        m_requiredXjVersion, name);
            return;
        }
    }
    // Recovery-mode, typeless and non-XJ3 advertisements never create, update or remove a row.
    if (advertisement.isRecoveryMode() || advertisement.type() == Advertisement::Type::None
        || !advertisement.isXj3())
        return;

    const ConnectabilityReason reason = connectabilityOf(advertisement);
    // Rows are matched by address, not name, so a renamed device updates its existing row.
    const int row = indexOfDevice(advertisement);
    if (row >= 0) {
        // A listed device that the filters now call NotVisible loses its row; NotConnectable rows
        // stay.
        if (reason.connectability == NotVisible) {
            SPDLOG_INFO("Discard element at index {} - device {} is not visible", row, name);
            beginRemoveRows(QModelIndex(), row, row);
            m_entries.erase(m_entries.begin() + row);
            endRemoveRows();
            emit ringCountChanged(ringCount());
            return;
        }
        const Advertisement &stored = m_entries.at(size_t(row));
        // When neither sorts before the other, the sort keys are equal and the row can stay in
        // place; otherwise the key changed and the row moves.
        if (sortsBefore(advertisement, stored) || sortsBefore(stored, advertisement)) {
            // A move: the count stays, so ringCountChanged is not emitted.
            beginRemoveRows(QModelIndex(), row, row);
            m_entries.erase(m_entries.begin() + row);
            endRemoveRows();
            // Computed after the erase, so the device is not compared with its own old entry.
            // Among equal keys the moved row goes last.
            const int at = upperBound(advertisement);
            beginInsertRows(QModelIndex(), at, at);
            m_entries.insert(m_entries.begin() + at, advertisement);
            endInsertRows();
            return;
        }
        // The key is unchanged, so the entry is replaced in place. The empty role list announces
        // every role, since battery, type or raw data may differ.
        m_entries[size_t(row)] = advertisement;
        const QModelIndex changed = index(row);
        emit dataChanged(changed, changed, {});
        return;
    }
    // A new device that is NotVisible never gets a row.
    if (reason.connectability == NotVisible)
        return;
    const int at = upperBound(advertisement);
    beginInsertRows(QModelIndex(), at, at);
    m_entries.insert(m_entries.begin() + at, advertisement);
    endInsertRows();
    emit ringCountChanged(ringCount());
    // Only the step from empty to one row fires firstElementAdded, which starts the age timer.
    if (ringCount() == 1)
        emit firstElementAdded();
}

void RingDiscoveryModel::clear()
{
    // A reset rather than row removals, since the whole list goes at once.
    beginResetModel();
    m_entries.clear();
    endResetModel();
    emit ringCountChanged(0);
    m_ageRefreshTimer.stop();
}

std::optional<Advertisement> RingDiscoveryModel::findBySelectableName(const QString &selectableName) const
{
    // Linear scan. It returns a copy of the first entry whose address text matches, or nullopt.
    for (const Advertisement &entry : m_entries) {
        if (selectableNameOf(entry) == selectableName)
            return entry;
    }
    return std::nullopt;
}

bool RingDiscoveryModel::containsSelectableName(const QString &selectableName) const
{
    return findBySelectableName(selectableName).has_value();
}

bool RingDiscoveryModel::isConnectable(const Advertisement &advertisement) const
{
    // Only Connectable counts here. A PotentiallyConnectable row is clickable in the list but
    // gives false.
    return connectabilityOf(advertisement).connectability == Connectable;
}

RingDiscoveryModel::ConnectabilityReason RingDiscoveryModel::connectabilityOf(const Advertisement &advertisement) const
{
    // When set, the connectability filter decides alone and may return any of the four states with
    // its own texts; the two boolean filters are then ignored.
    if (m_connectabilityFilter)
        return m_connectabilityFilter(advertisement);
    // Visibility is checked first. A hidden device becomes NotConnectable, never NotVisible, so it
    // stays listed.
    const bool visible = m_visibilityFilter ? m_visibilityFilter(advertisement) : acceptsAll(advertisement);
    if (!visible)
        return ConnectabilityReason::notConnectable(tr("Can't connect to this ring"));
    // A visible device is Connectable if the filter accepts it and PotentiallyConnectable
    // otherwise.
    const bool accepted = m_filter ? m_filter(advertisement) : acceptsAll(advertisement);
    return accepted ? ConnectabilityReason::connectable() : ConnectabilityReason::potentiallyConnectable();
}

void RingDiscoveryModel::setFilter(Filter filter)
{
    // No rows are moved here; each row is placed by the new filter only when its next
    // advertisement arrives.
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

void RingDiscoveryModel::setRequiredXjVersion(int requiredXjVersion)
{
    // Setting the same value does nothing. A real change empties the list, so only devices
    // matching the new version are collected.
    if (m_requiredXjVersion == requiredXjVersion)
        return;
    SPDLOG_INFO("Setting required XJ version from {} to {}", m_requiredXjVersion, requiredXjVersion);
    m_requiredXjVersion = requiredXjVersion;
    emit requiredXjVersionChanged();
    clear();
}

bool RingDiscoveryModel::sortsBefore(const Advertisement &a, const Advertisement &b) const
{
    // Compares the enum values, so a PotentiallyConnectable "B" (1) sorts before a NotConnectable
    // "A" (2).
    const int left = connectabilityOf(a).connectability;
    const int right = connectabilityOf(b).connectability;
    if (left != right)
        return left < right;
    // QString's operator< compares UTF-16 code units: upper case first.
    return a.getAddress().name() < b.getAddress().name();
}

int RingDiscoveryModel::upperBound(const Advertisement &advertisement) const
{
    // Relies on the list being sorted by sortsBefore and returns the first row the new entry sorts
    // before. For example, a Connectable "B" inserted into [Connectable "A", Connectable "C"] gets
    // row 1.
    const auto at = std::upper_bound(m_entries.begin(), m_entries.end(), advertisement,
                                     [this](const Advertisement &value, const Advertisement &entry) {
                                         return sortsBefore(value, entry);
                                     });
    return int(at - m_entries.begin());
}

int RingDiscoveryModel::indexOfDevice(const Advertisement &advertisement) const
{
    for (size_t row = 0; row < m_entries.size(); ++row) {
        // isSameAddress decides identity, and the first match wins.
        if (m_entries[row].getAddress().isSameAddress(advertisement.getAddress()))
            return int(row);
    }
    return -1;
}

void RingDiscoveryModel::refreshAges()
{
    if (m_entries.empty())
        return;
    // Announces only the debug role, so views refresh the age texts without re-reading other
    // roles.
    emit dataChanged(index(0), index(ringCount() - 1), {RingDebugStringRole});
}
