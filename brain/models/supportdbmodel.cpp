/*
 * Two QML list models: a search over a SupportDbElement tree and the table of recent searches.
 * Setting the source or the text calls restart. Restart empties the list, walks the tree with
 * criteria that include matching tutorial ids from the TutorialIndex singleton, and publishes the
 * count through the bindable resultCount. Recent searches go through QSqlTableModel on the state
 * database, with each column exposed as a QML role.
 */
#include "models/supportdbmodel.h"

#include "logging.h"
#include "models/tutorialindex.h"
#include "persistentappstatestorage.h"

#include <QSqlError>
#include <QSqlRecord>

SupportSearchModel::SupportSearchModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

void SupportSearchModel::setSourceModel(SupportDbElement *element)
{
    if (m_sourceModel == element)
        return;
    m_sourceModel = element;
    emit sourceModelChanged();
    restart();
}

void SupportSearchModel::setSearchText(const QString &text)
{
    if (m_searchText == text)
        return;
    m_searchText = text;
    emit searchTextChanged();
    restart();
}

// Views drop the old rows at the reset. The search then inserts rows one at a time, and the count
// is published only once it has finished.
void SupportSearchModel::restart()
{
    beginResetModel();
    m_results.clear();
    endResetModel();
    runSearch();
    m_resultCount.setValue(int(m_results.size()));
    m_resultCount.notify();
}

SupportSearchCriteria SupportSearchModel::criteriaFor(const QString &searchText)
{
    SupportSearchCriteria criteria;
    // Whitespace runs are collapsed and special characters escaped, so "c++" matches literally. An
    // empty text gives an empty pattern, which matches every entry.
    criteria.pattern = QRegularExpression::escape(searchText.simplified());
    criteria.expression =
        QRegularExpression(criteria.pattern, QRegularExpression::CaseInsensitiveOption);
    // Without an application object there is no index, and tutorialIds stays empty.
    if (TutorialIndex *index = TutorialIndex::instance())
        criteria.tutorialIds = index->matchingTutorials(criteria.expression);
    return criteria;
}

void SupportSearchModel::runSearch()
{
    if (!m_sourceModel)
        return;
    collect(*m_sourceModel, criteriaFor(m_searchText));
}

void SupportSearchModel::collect(const SupportDbElement &element, const SupportSearchCriteria &criteria)
{
    for (SupportDbElement *child : element.supportChildren()) {
        // A child that doesn't match hides its whole subtree. Children that have children of their
        // own are never results themselves.
        if (!child->matches(criteria))
            continue;
        if (!child->supportChildren().isEmpty()) {
            collect(*child, criteria);
        } else if (!child->title().isEmpty() && child->enabled()) {
            beginInsertRows(QModelIndex(), int(m_results.size()), int(m_results.size()));
            m_results.append(child);
            endInsertRows();
        }
    }
}

int SupportSearchModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_results.size());
}

QVariant SupportSearchModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_results.size())
        return {};
    SupportDbElement *element = m_results.at(index.row()).data();
    // A result deleted after the search reads as null here and yields no data.
    if (!element)
        return {};
    switch (role) {
    case Qt::DisplayRole: return element->title();
    case SupportDbElement::SupportElementRole: return QVariant::fromValue(element);
    case SupportDbElement::KeywordsRole: return element->keywords();
    case SupportDbElement::CategoryRole: return element->category();
    default: return {};
    }
}

QHash<int, QByteArray> SupportSearchModel::roleNames() const
{
    return {{SupportDbElement::SupportElementRole, "supportElement"},
            {SupportDbElement::KeywordsRole, "keywords"},
            {SupportDbElement::CategoryRole, "category"}};
}

RecentSearchesModel::RecentSearchesModel(QObject *parent)
    : QSqlTableModel(parent, PersistentAppStateStorage::instance()->database)
{
    setTable(QStringLiteral("recent_searches"));
    setEditStrategy(QSqlTableModel::OnManualSubmit);
    // Column 0 is search_id, so the newest row comes first and the last row is the oldest.
    setSort(0, Qt::DescendingOrder);
    select();
}

QVariant RecentSearchesModel::data(const QModelIndex &index, int role) const
{
    if (role < FirstColumnRole)
        return QSqlTableModel::data(index, role);
    // Role 257, for example, reads column 1 (search_text) of the same row.
    return QSqlTableModel::data(this->index(index.row(), role - FirstColumnRole), Qt::DisplayRole);
}

QHash<int, QByteArray> RecentSearchesModel::roleNames() const
{
    // One role per column, built once per process from the table's columns.
    static const QHash<int, QByteArray> roles = [this] {
        QHash<int, QByteArray> names;
        const QSqlRecord columns = record();
        for (int column = 0; column < columns.count(); ++column)
            names.insert(FirstColumnRole + column, columns.fieldName(column).toUtf8());
        return names;
    }();
    return roles;
}

void RecentSearchesModel::add(QString text)
{
    text = text.trimmed();
    if (text.isEmpty())
        return;
    // Dropping the oldest row once there are 17, before inserting, keeps at most 17 rows. The
    // removal and the insert are both written by submitAll.
    if (rowCount() > 16)
        removeRow(rowCount() - 1);
    QSqlRecord row = record();
    row.remove(row.indexOf(QStringLiteral("search_id")));
    row.setValue(QStringLiteral("search_text"), text);
    if (!insertRecord(-1, row))
        SPDLOG_WARN("Could not insert row = {}", lastError().text());
    submitAll();
}
