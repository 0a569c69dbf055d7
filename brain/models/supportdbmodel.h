#pragma once

// The support tab's search over a SupportDbElement tree, and the list of the
// user's recent searches.

#include "models/supportdbelement.h"

#include <QAbstractListModel>
#include <QList>
#include <QPointer>
#include <QProperty>
#include <QSqlTableModel>
#include <QtQml/qqmlregistration.h>

// The enabled entries of a tree that match a search text, by their own title
// and keywords or by the text of their tutorial.
class SupportSearchModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(SupportDbElement *sourceModel READ sourceModel WRITE setSourceModel NOTIFY sourceModelChanged)
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
    Q_PROPERTY(int resultCount READ resultCount BINDABLE bindableResultCount)

public:
    explicit SupportSearchModel(QObject *parent = nullptr);

    SupportDbElement *sourceModel() const { return m_sourceModel.data(); }
    void setSourceModel(SupportDbElement *element);
    QString searchText() const { return m_searchText; }
    void setSearchText(const QString &text);
    int resultCount() const { return m_resultCount.value(); }
    QBindable<int> bindableResultCount() { return &m_resultCount; }

    // The criteria of one search for that text.
    static SupportSearchCriteria criteriaFor(const QString &searchText);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

public slots:
    void runSearch();

signals:
    void sourceModelChanged();
    void searchTextChanged();

private:
    void restart();
    void collect(const SupportDbElement &element, const SupportSearchCriteria &criteria);

    QPointer<SupportDbElement> m_sourceModel;
    QString m_searchText;
    QList<QPointer<SupportDbElement>> m_results;
    Q_OBJECT_BINDABLE_PROPERTY_WITH_ARGS(SupportSearchModel, int, m_resultCount, 0)
};

// The user's last searches, newest first, in the table recent_searches of
// the application's state database (search_id, search_text); at most 17 are
// kept.
class RecentSearchesModel : public QSqlTableModel
{
    Q_OBJECT
    QML_ELEMENT
public:
    static constexpr int FirstColumnRole = Qt::UserRole; // 256: "search_id", 257: "search_text"

    explicit RecentSearchesModel(QObject *parent = nullptr);

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

public slots:
    void add(QString text);
};
