/*
 * Fills a flat list of release channels from the JSON body of a network reply handed over by
 * takeReply. Only one reply is pending at a time: a newer one aborts and releases the older, and
 * the destructor does the same with whatever is left. replyFinished releases the reply, then
 * either reports the failure through channelRefreshFailed or rebuilds the rows from the parsed
 * list, and ends each processed reply by clearing refreshingModel. The selected row is looked up
 * by name on demand and cached until the rows change.
 */
#include "models/channellistmodel.h"

#include "logging.h"
#include "persistentappstateinterface.h"
#include "tracecontext.h"
#include "webservice/asyncreply.h"
#include "webservice/webrequest.h"

#include <QCoreApplication>
#include <QDebug>
#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>


ChannelListModel::ChannelListModel(const Rules &rules, std::shared_ptr<PersistentAppStateInterface> store,
                                   const QString &settingsKey, const QString &defaultChannel,
                                   const QString &modelKind, QObject *parent)
    : QAbstractListModel(parent)
    , m_rules(rules)
    , m_networkManager(createNetworkAccessManager())
    , m_store(std::move(store))
    , m_settingsKey(settingsKey.isEmpty() ? QStringLiteral("fota.selectedChannel") : settingsKey)
    , m_defaultChannel(defaultChannel.isEmpty() ? QStringLiteral("Stable") : defaultChannel)
    , m_modelKind(modelKind)
    , m_selectedChannel(m_defaultChannel)
{
}

ChannelListModel::~ChannelListModel()
{
    // Disconnected before the abort, so the finished signal that the abort raises cannot reach
    // replyFinished on an object being destroyed.
    if (QNetworkReply *reply = std::exchange(m_pendingReply, nullptr)) {
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
}

int ChannelListModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: only the invisible root has rows.
    return parent.isValid() ? 0 : int(m_channels.size());
}

QVariant ChannelListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.column() < 0 || index.row() >= m_channels.size())
        return {};
    const FirmwareChannel &channel = m_channels.at(index.row());
    switch (role) {
    case ChannelNameRole: return channel.name;
    case StabilityRole: return channel.stabilityRank;
    case ChannelDisplayNameRole:
        // A name "A_-_B" with version 7 shows as "A/B (7)".
        return QString(channel.name).replace(QStringLiteral("_-_"), QStringLiteral("/"))
            + QStringLiteral(" (%1)").arg(channel.fwVersion);
    case VersionRole: return channel.fwVersion;
    default: return {};
    }
}

QHash<int, QByteArray> ChannelListModel::roleNames() const
{
    return {{ChannelNameRole, "channelName"},
            {StabilityRole, "stability"},
            {ChannelDisplayNameRole, "channelDisplayName"},
            {VersionRole, m_rules.versionRoleName}};
}

int ChannelListModel::selectedChannelIndex() const
{
    // The name is searched only when no index is cached. With rows Beta and Stable and "Stable"
    // selected, the result is 1. A name that is missing caches -1 until the next reset.
    if (!m_selectedIndexCache) {
        m_selectedIndexCache = -1;
        for (int row = 0; row < m_channels.size(); ++row) {
            if (m_channels.at(row).name == m_selectedChannel) {
                m_selectedIndexCache = row;
                break;
            }
        }
    }
    return *m_selectedIndexCache;
}

FirmwareChannel ChannelListModel::selectedChannelInfo() const
{
    const int row = selectedChannelIndex();
    if (row < 0 || row >= m_channels.size()) {
        FirmwareChannel empty;
        return empty;
    }
    return m_channels.at(row);
}

void ChannelListModel::takeReply(QNetworkReply *reply)
{
    // A different reply replaces the pending one, which is aborted and released so that its end is
    // never processed.
    if (m_pendingReply && m_pendingReply != reply) {
        m_pendingReply->disconnect(this);
        m_pendingReply->abort();
        m_pendingReply->deleteLater();
    }
    m_pendingReply = reply;
    // A reply that has already finished emits finished no more, so processing is queued to the
    // event loop instead.
    if (reply->isFinished())
        QMetaObject::invokeMethod(this, &ChannelListModel::replyFinished, Qt::QueuedConnection);
    else
        connect(reply, &QNetworkReply::finished, this, &ChannelListModel::replyFinished);
}

void ChannelListModel::dropReply()
{
    // Not aborted, because it is only called once the reply has finished.
    if (QNetworkReply *reply = std::exchange(m_pendingReply, nullptr)) {
        reply->disconnect(this);
        reply->deleteLater();
    }
}

void ChannelListModel::finishRefresh()
{
    m_refreshingModel = false;
    emit refreshingModelChanged();
}

void ChannelListModel::replyFinished()
{
    VAXON_TRACE_SCOPE();
    qDebug() << Q_FUNC_INFO;
    QNetworkReply *reply = m_pendingReply;
    if (!reply)
        return;
    // Read before the error check, so that the failure path can log what the server sent.
    const QByteArray body = reply->readAll();
    if (reply->error() != QNetworkReply::NoError) {
        const QString errorText = reply->errorString();
        SPDLOG_ERROR("Could not refresh channels: {}", errorText);
        SPDLOG_ERROR("Response is {}", vaxon::web::bodyForLog(body));
        dropReply();
        finishRefresh();
        emit channelRefreshFailed(errorText);
        return;
    }
    dropReply();
    const QJsonDocument document = QJsonDocument::fromJson(body);
    // A body that does not parse gives a null document, which also counts as empty.
    if (document.isEmpty()) {
        SPDLOG_ERROR("Response JSON was empty");
        finishRefresh();
        emit channelRefreshFailed(QCoreApplication::translate(m_rules.className, "Server returned empty response"));
        return;
    }
    // The reset opens before parsing, so the old rows are swapped out in one step.
    beginResetModel();
    SPDLOG_INFO("{}", fmt::format(fmt::runtime(m_rules.jsonLog),
                                  vaxon::web::bodyForLog(document.toJson(QJsonDocument::Indented))));
    // A nonzero fixed id wins. Otherwise, with no model kind, xjVersion 2 asks for model 1 and any
    // other version asks for 2, while a given kind asks for 0.
    const int wantedModelId = m_rules.fixedModelId != 0 ? m_rules.fixedModelId
        : m_modelKind.isEmpty()                         ? (xjVersion() == 2 ? 1 : 2)
                                                        : 0;
    m_channels = channelanswers::parseChannelList(document, m_rules, wantedModelId, m_modelKind);
    endResetModel();
    // The cached index pointed into the old rows, so it is cleared here and selectedChannelChanged
    // makes bound views read the index again.
    m_selectedIndexCache.reset();
    emit selectedChannelChanged();
    finishRefresh();
}
