#pragma once

#include "advertisement.h"

#include <QAbstractListModel>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>
#include <vector>

// The rings and sticks found nearby while the user is to pick one: one row per
// device, sorted by how connectable it is and then by name. The connector that
// owns the model hands it every advertisement while it scans; the caller of
// the connector decides through the filters what may be chosen. Connectability
// is asked afresh at every comparison and every read, never cached, so a
// filter that now answers differently shows at once.
class RingDiscoveryModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("")
    Q_PROPERTY(int ringCount READ ringCount NOTIFY ringCountChanged)
    Q_PROPERTY(int requiredXjVersion READ requiredXjVersion WRITE setRequiredXjVersion NOTIFY
                   requiredXjVersionChanged)

public:
    // The numeric order is the sort order of the list.
    enum Connectability {
        Connectable = 0,
        PotentiallyConnectable = 1,
        NotConnectable = 2,
        NotVisible = 3,
    };
    Q_ENUM(Connectability)

    enum Roles {
        RingNameRole = Qt::UserRole + 2,
        RingConnectableRole,
        RingStateRole,
        RingClickableRole,
        RingSectionRole,
        RingBatteryLevelRole,
        RingSelectableIdRole,
        RingModelIdRole,
        RingDisplayNameRole,
        RingNoConnectReasonRole,
        RingDebugStringRole,
        RingNoConnectReasonSecondaryRole,
        RingDisplayModelRole,
        DeviceInfoRole,
    };

    // The verdict of a connectability filter for one advertisement.
    struct ConnectabilityReason
    {
        static ConnectabilityReason connectable(const QString &text = {}, const QString &detail = {})
        {
            return {Connectable, text, detail};
        }
        static ConnectabilityReason potentiallyConnectable(const QString &text = {}, const QString &detail = {})
        {
            return {PotentiallyConnectable, text, detail};
        }
        static ConnectabilityReason notConnectable(const QString &text = {}, const QString &detail = {})
        {
            return {NotConnectable, text, detail};
        }
        static ConnectabilityReason notVisible() { return {NotVisible, {}, {}}; }

        Connectability connectability = NotVisible;
        QString text;
        QString detail;
    };

    using Filter = std::function<bool(const Advertisement &)>;
    using ConnectabilityFilter = std::function<ConnectabilityReason(const Advertisement &)>;

    static constexpr int AgeRefreshIntervalMs = 1000;

    explicit RingDiscoveryModel(QObject *parent = nullptr);
    ~RingDiscoveryModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Inserts, moves, refreshes or removes the row of the advertiser.
    void addAdvertisement(const Advertisement &advertisement);
    Q_INVOKABLE void clear();

    std::optional<Advertisement> findBySelectableName(const QString &selectableName) const;
    bool containsSelectableName(const QString &selectableName) const;
    bool isConnectable(const Advertisement &advertisement) const;
    ConnectabilityReason connectabilityOf(const Advertisement &advertisement) const;

    // An empty function accepts every advertisement; the filters start as
    // functions that accept none.
    void setFilter(Filter filter);
    void setVisibilityFilter(Filter filter);
    void setConnectabilityFilter(ConnectabilityFilter filter);

    int ringCount() const { return int(m_entries.size()); }
    int requiredXjVersion() const { return m_requiredXjVersion; }
    void setRequiredXjVersion(int requiredXjVersion);

    // The id a page hands back for a row: the Bluetooth address as text.
    static QString selectableNameOf(const Advertisement &advertisement);
    // "Vaxon Orvalet, <name>" or "Vaxon Ring Gen<n>, <name>".
    static QString displayNameOf(const Advertisement &advertisement);
    // The translated text of an advertisement type.
    static QString stateText(Advertisement::Type type);
    // "<n>s ago, MFG <hex>" at `now`.
    static QString debugStringOf(const Advertisement &advertisement, const QDateTime &now);

    // The timer that advances the "s ago" texts.
    QTimer &ageRefreshTimer() { return m_ageRefreshTimer; }

signals:
    void firstElementAdded();
    void ringCountChanged(int ringCount);
    void requiredXjVersionChanged();

private:
    // Whether a sorts before b: by connectability, then by advertised name.
    bool sortsBefore(const Advertisement &a, const Advertisement &b) const;
    int upperBound(const Advertisement &advertisement) const;
    int indexOfDevice(const Advertisement &advertisement) const;
    void refreshAges();

    std::vector<Advertisement> m_entries;
    Filter m_filter;
    Filter m_visibilityFilter;
    ConnectabilityFilter m_connectabilityFilter;
    QTimer m_ageRefreshTimer;
    int m_requiredXjVersion = 0;
};
