/*
 * Keeps a flat list of distinct tags, each with a selection flag, and serves it through list-model
 * roles. addTags appends only unseen tags, tracked in m_allTags; setData flips one flag and keeps
 * m_selectedTags in step before signalling selectedTagsChanged; clear empties all three containers
 * inside one model reset.
 */
#include "selectabletagmodel.h"

#include "logging.h"

SelectableTagModel::SelectableTagModel(QObject *parent) : QAbstractListModel(parent) {}

SelectableTagModel::~SelectableTagModel() = default;

bool SelectableTagModel::isRow(const QModelIndex &index) const
{
    // An index from a proxy fails the model() test, so callers must map it to this model first; a
    // non-zero column is refused as well.
    return index.isValid() && index.model() == this && index.column() == 0 && index.row() < m_rows.size();
}

int SelectableTagModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent always has zero children, which keeps the list flat.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant SelectableTagModel::data(const QModelIndex &index, int role) const
{
    if (!isRow(index))
        return {};
    const Row &row = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case TagRole:
        return row.tag;
    case TagSelectedRole:
        return row.selected;
    case TagSelectedPrioRole:
        // Gives a sort key that puts selected chips first: 0 when selected, 1 when not.
        return row.selected ? 0 : 1;
    default:
        return {};
    }
}

bool SelectableTagModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != TagSelectedRole || !isRow(index))
        return false;
    const bool selected = value.toBool();
    Row &row = m_rows[index.row()];
    // An unchanged flag returns false without logging or emitting anything.
    if (row.selected == selected)
        return false;
    SPDLOG_INFO("Tag {} selected {}", row.tag, selected);
    row.selected = selected;
    // An empty role list means every role may have changed, which covers both the flag and the
    // sort key derived from it.
    emit dataChanged(index, index, {});
    if (selected)
        m_selectedTags.insert(row.tag);
    else
        m_selectedTags.remove(row.tag);
    emit selectedTagsChanged();
    return true;
}

QHash<int, QByteArray> SelectableTagModel::roleNames() const
{
    static const QHash<int, QByteArray> names{
        {TagRole, "tag"},
        {TagSelectedRole, "tagSelected"},
        {TagSelectedPrioRole, "tagSelectedPrio"},
    };
    return names;
}

void SelectableTagModel::addTags(const QStringList &tags)
{
    for (const QString &tag : tags) {
        // Tags are matched by exact text, both within one call and against earlier ones;
        // addTags({"a","b","a"}) on an empty model adds rows 0 and 1 only.
        if (m_allTags.contains(tag))
            continue;
        SPDLOG_INFO("Add tag {}", tag);
        const int position = int(m_rows.size());
        // Each new tag is its own one-row insert at the end.
        beginInsertRows(QModelIndex(), position, position);
        m_rows.append({tag, false});
        m_allTags.insert(tag);
        endInsertRows();
    }
}

void SelectableTagModel::clear()
{
    beginResetModel();
    m_allTags.clear();
    m_rows.clear();
    m_selectedTags.clear();
    endResetModel();
    // Emitted even when nothing was selected, so listeners always recompute after a clear.
    emit selectedTagsChanged();
}
