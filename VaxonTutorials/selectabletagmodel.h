#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

// The filter chips of the light-pattern legend: one row per distinct tag (exact,
// case-sensitive text) in insertion order, each with a selection flag.
// Made and filled by the card model; QML sees it through a sorted proxy.
class SelectableTagModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("")

public:
    enum Role {
        TagRole = Qt::UserRole + 2,    // 258: the tag text
        TagSelectedRole,               // 259: bool, the chip is selected
        TagSelectedPrioRole,           // 260: 0 when selected, 1 when not (sort key)
    };

    explicit SelectableTagModel(QObject *parent = nullptr);
    ~SelectableTagModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    // Honours only role 259; an unchanged value changes and emits nothing.
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QHash<int, QByteArray> roleNames() const override;

    // One new row per tag not yet present, in the order given.
    void addTags(const QStringList &tags);
    void clear();
    QSet<QString> selectedTags() const { return m_selectedTags; }

signals:
    void selectedTagsChanged();

private:
    // A valid index of one of the chips (invalid ones are ignored quietly).
    bool isRow(const QModelIndex &index) const;

    struct Row
    {
        QString tag;
        bool selected = false;
    };

    QList<Row> m_rows;
    QSet<QString> m_allTags;
    QSet<QString> m_selectedTags;
};
