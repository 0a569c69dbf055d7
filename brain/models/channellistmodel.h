#pragma once

#include "propertymonitor.h"
#include "webservice/channelanswers.h"
#include "webservice/firmwaremeta.h"

#include <QAbstractListModel>
#include <QJsonDocument>
#include <QList>
#include <QProperty>
#include <QString>

#include <climits>
#include <memory>
#include <optional>

class PersistentAppStateInterface;
class QNetworkAccessManager;
class QNetworkReply;

// The list behind a channel chooser: release channels with their stability
// rank and version, and the name of the selected channel. In this application
// the choice is fixed to the default channel: refreshChannels() sends
// nothing, the selection setters ignore their argument, and only a channel
// list handed to replyFinished() fills the rows. FirmwareChannelsModel,
// BootloaderChannelsModel and SecureElementChannelsModel differ in the rules
// below and in the names of their selection property and fourth role.
class ChannelListModel : public QAbstractListModel, public PropertyMonitor
{
    Q_OBJECT
    Q_PROPERTY(bool refreshingModel READ refreshingModel NOTIFY refreshingModelChanged)
    Q_PROPERTY(int selectedChannelIndex READ selectedChannelIndex WRITE setSelectedChannelIndex NOTIFY
                   selectedChannelChanged)
    Q_PROPERTY(int xjVersion READ xjVersion WRITE setXjVersion BINDABLE bindableXjVersion)

public:
    enum Roles { ChannelNameRole = Qt::UserRole + 2, StabilityRole, ChannelDisplayNameRole, VersionRole };

    using Rules = channelanswers::ListRules;

    ~ChannelListModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;
    void fetchMore(const QModelIndex &) override {}
    bool canFetchMore(const QModelIndex &) const override { return false; }

    bool refreshingModel() const { return m_refreshingModel; }
    QString selectedChannelName() const { return m_selectedChannel; }
    int selectedChannelIndex() const;
    // Ignored: the selection stays on the default channel.
    void setSelectedChannelIndex(int) {}
    void setSelectedChannelName(const QString &) {}
    // The record at the selected row, or an empty record with rank 0.
    FirmwareChannel selectedChannelInfo() const;
    QString defaultChannel() const { return m_defaultChannel; }
    QList<FirmwareChannel> channels() const { return m_channels; }

    int xjVersion() const { return m_xjVersion.value(); }
    void setXjVersion(int xjVersion) { m_xjVersion.setValue(xjVersion); }
    QBindable<int> bindableXjVersion() { return &m_xjVersion; }

    // Hands over a reply whose end replyFinished() processes (the channel list
    // has no request of its own in this application).
    void takeReply(QNetworkReply *reply);

public slots:
    void refreshChannels() {}

signals:
    void refreshingModelChanged();
    void onlyRankedChanged();
    void channelRefreshFailed(const QString &message);
    void selectedChannelChanged();

private slots:
    void replyFinished();

protected:
    ChannelListModel(const Rules &rules, std::shared_ptr<PersistentAppStateInterface> store,
                     const QString &settingsKey, const QString &defaultChannel, const QString &modelKind,
                     QObject *parent);

private:
    void finishRefresh();
    void dropReply();

    const Rules &m_rules;
    std::shared_ptr<QNetworkAccessManager> m_networkManager;
    std::shared_ptr<PersistentAppStateInterface> m_store;
    QList<FirmwareChannel> m_channels;
    bool m_refreshingModel = false;
    QNetworkReply *m_pendingReply = nullptr;
    QString m_settingsKey;
    QString m_defaultChannel;
    QString m_modelKind;
    QString m_selectedChannel;
    mutable std::optional<int> m_selectedIndexCache;
    Q_OBJECT_BINDABLE_PROPERTY_WITH_ARGS(ChannelListModel, int, m_xjVersion, 0)
};
