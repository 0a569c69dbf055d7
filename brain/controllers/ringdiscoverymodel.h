#pragma once

#include "advertisement.h"

#include <QAbstractListModel>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

// The rings found while the user is to pick one: one row per advertiser,
// refreshed by each new advertisement, ordered by name. An acceptance filter
// decides what may be listed, a visibility filter and a connectability verdict
// what is shown and whether it can be picked. Rows not heard from for a while
// are dropped by the refresh timer.
class RingDiscoveryModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int ringCount READ ringCount NOTIFY ringCountChanged)
    Q_PROPERTY(int requiredXj READ requiredXj WRITE setRequiredXj NOTIFY requiredXjChanged)

public:
    enum Connectability {
        Connectable = 0,
        PotentiallyConnectable = 1,
        NotConnectable = 2,
        NotVisible = 3,
    };
    Q_ENUM(Connectability)

    enum Roles {
        NameRole = Qt::UserRole + 1,
        SelectableNameRole,
        TypeRole,
        BatteryLevelRole,
        ConnectabilityRole,
        ReasonTextRole,
        ReasonDetailRole,
    };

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

    // How long a row stays without a new advertisement of its device.
    static constexpr int StaleAfterMs = 10000;

    explicit RingDiscoveryModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void addAdvertisement(const Advertisement &advertisement);
    Q_INVOKABLE void clear();

    std::optional<Advertisement> findBySelectableName(const QString &selectableName) const;
    bool containsSelectableName(const QString &selectableName) const;
    bool isConnectable(const Advertisement &advertisement) const;
    ConnectabilityReason connectability(const Advertisement &advertisement) const;

    void setFilter(Filter filter);
    void setVisibilityFilter(Filter filter);
    void setConnectabilityFilter(ConnectabilityFilter filter);

    int ringCount() const { return int(m_entries.size()); }
    int requiredXj() const { return m_requiredXj; }
    void setRequiredXj(int requiredXj);

    static QString selectableNameOf(const Advertisement &advertisement);

signals:
    void ringCountChanged(int count);
    void requiredXjChanged();

private:
    void dropStaleEntries();
    int indexOf(const QString &selectableName) const;
    void removeAt(int row);

    struct Entry
    {
        Advertisement advertisement;
        ConnectabilityReason reason;
        QDateTime lastSeen;
    };

    QList<Entry> m_entries;
    Filter m_filter;
    Filter m_visibilityFilter;
    ConnectabilityFilter m_connectabilityFilter;
    QTimer m_refreshTimer;
    int m_requiredXj = 0;
};
