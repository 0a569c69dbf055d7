#pragma once

#include "rizodideduzozivdata.h"

#include <QAbstractItemModel>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQmlListProperty>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

class QSortFilterProxyModel;
class SelectableTagModel;

// The cards of the light-pattern legend with their colour-chip filter. Cards
// declared inside the model (default property cards) wait until the document
// is complete, when their bound listCategory texts are known; their distinct
// listCategory texts become the chips. filteredCards holds the cards whose
// listCategory is a selected chip, or every card while none is selected.
class RizoDideduzOzivModel : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_CLASSINFO("DefaultProperty", "cards")
    Q_PROPERTY(QQmlListProperty<RizoDideduzOzivData> cards READ cards)
    Q_PROPERTY(QQmlListProperty<RizoDideduzOzivData> filteredCards READ filteredCards NOTIFY
                   filteredCardsChanged)
    Q_PROPERTY(QAbstractItemModel *tagModel READ tagModel CONSTANT)

public:
    explicit RizoDideduzOzivModel(QObject *parent = nullptr);
    ~RizoDideduzOzivModel() override;

    QQmlListProperty<RizoDideduzOzivData> cards();
    QQmlListProperty<RizoDideduzOzivData> filteredCards();
    // The chips sorted on role 260 from the first toggle on: selected first.
    QAbstractItemModel *tagModel() const;

    void appendCard(RizoDideduzOzivData *card);
    void clearCards();
    // The cards that still exist: one destroyed elsewhere is skipped.
    QList<RizoDideduzOzivData *> cardList() const { return living(m_cards); }
    QList<RizoDideduzOzivData *> filteredCardList() const { return living(m_filteredCards); }

    void classBegin() override;
    void componentComplete() override;

public slots:
    // `row` is a row of tagModel.
    void checkTag(int row);
    void uncheckTag(int row);

signals:
    void filteredCardsChanged();

private:
    void addChipOf(RizoDideduzOzivData *card);
    void setTagSelected(int row, bool selected);
    void updateFilteredCards();
    // Takes a destroyed card out of every list.
    void forgetDestroyedCards();
    static QList<RizoDideduzOzivData *> living(const QList<QPointer<RizoDideduzOzivData>> &cards);

    // Guarded: the cards belong to the page, which may destroy one first.
    QList<QPointer<RizoDideduzOzivData>> m_cards;
    QList<QPointer<RizoDideduzOzivData>> m_pendingCards;
    QList<QPointer<RizoDideduzOzivData>> m_filteredCards;
    SelectableTagModel *m_chips = nullptr;
    QSortFilterProxyModel *m_tagModel = nullptr;
    bool m_parsing = false;
};
