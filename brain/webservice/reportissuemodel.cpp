/*
 * Keeps an ordered list of shared attachment items for a QML list view, exposing each item as a
 * QObject pointer under one role. A bindable flag tracks whether user-picked items are present.
 * Every change goes through the matching begin/end row or reset calls, so attached views stay in
 * sync.
 */
#include "webservice/reportissuemodel.h"

#include <QFileInfo>

ReportIssueMediaItem::ReportIssueMediaItem(bool isUser, QString name, QString description, QUrl url,
                                           qint64 contentSize, QObject *parent)
    : QObject(parent)
    , m_isUser(isUser)
    , m_name(std::move(name))
    , m_description(std::move(description))
    , m_url(std::move(url))
    , m_contentSize(contentSize)
{
}

std::shared_ptr<ReportIssueMediaItem> ReportIssueMediaItem::make(bool isUser, QString name, QString description,
                                                                 QUrl url, qint64 contentSize)
{
    // The deleter calls deleteLater instead of delete, so the object is destroyed by its thread's
    // event loop after the last shared_ptr releases it.
    return std::shared_ptr<ReportIssueMediaItem>(
        new ReportIssueMediaItem(isUser, std::move(name), std::move(description), std::move(url), contentSize),
        [](ReportIssueMediaItem *item) { item->deleteLater(); });
}

QString ReportIssueMediaItem::displayName() const
{
    return QFileInfo(m_url.toLocalFile()).fileName();
}

ReportIssueModel::ReportIssueModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

bool ReportIssueModel::anyUserItem() const
{
    return std::any_of(m_items.cbegin(), m_items.cend(), [](const auto &item) { return item->isUser(); });
}

void ReportIssueModel::appendItem(std::shared_ptr<ReportIssueMediaItem> item)
{
    m_userMediaAdded.setValue(item->isUser());
    beginInsertRows(QModelIndex(), int(m_items.size()), int(m_items.size()));
    m_items.append(std::move(item));
    endInsertRows();
}

void ReportIssueModel::setItems(QList<std::shared_ptr<ReportIssueMediaItem>> items)
{
    m_userMediaAdded.setValue(
        std::any_of(items.cbegin(), items.cend(), [](const auto &item) { return item->isUser(); }));
    beginResetModel();
    m_items = std::move(items);
    endResetModel();
}

void ReportIssueModel::clearItems()
{
    // The old items are swapped into this local list, so their shared pointers are released only
    // when the method returns, after views have already seen the empty model.
    QList<std::shared_ptr<ReportIssueMediaItem>> previous;
    beginResetModel();
    previous.swap(m_items);
    endResetModel();
    m_userMediaAdded.setValue(false);
}

void ReportIssueModel::removeItemByUrl(const QUrl &url)
{
    // Only user items can match. The loop returns right after the first removal, so the row index
    // is never reused on the shortened list, and the flag is recomputed from what remains.
    for (int row = 0; row < m_items.size(); ++row) {
        if (!m_items.at(row)->isUser() || m_items.at(row)->url() != url)
            continue;
        beginRemoveRows(QModelIndex(), row, row);
        m_items.removeAt(row);
        endRemoveRows();
        m_userMediaAdded.setValue(anyUserItem());
        return;
    }
}

int ReportIssueModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_items.size());
}

QVariant ReportIssueModel::data(const QModelIndex &index, int role) const
{
    if (role != ModelDataRole || !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    // The view receives a raw pointer; the shared pointer held in m_items keeps the item alive
    // while its row exists.
    return QVariant::fromValue(m_items.at(index.row()).get());
}

QHash<int, QByteArray> ReportIssueModel::roleNames() const
{
    static const QHash<int, QByteArray> roles{{ModelDataRole, QByteArrayLiteral("modelData")}};
    return roles;
}
