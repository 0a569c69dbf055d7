/*
 * Keeps the legend cards in guarded lists, makes a chip from each card's listCategory, and
 * rebuilds filteredCards whenever the chip selection changes. Cards appended between classBegin
 * and componentComplete wait in m_pendingCards; componentComplete adds their chips and runs the
 * first filter. checkTag and uncheckTag write the selection through the sorting proxy, and the
 * chip model's selectedTagsChanged then drives updateFilteredCards. A card's destroyed signal
 * takes it out of all three lists.
 */
#include "rizodideduzozivmodel.h"

#include "logging.h"
#include "selectabletagmodel.h"

#include <QSortFilterProxyModel>

namespace {

// property->object is the owner passed in cards() and filteredCards(), which is always this model,
// so the cast holds.
RizoDideduzOzivModel *model(QQmlListProperty<RizoDideduzOzivData> *property)
{
    return static_cast<RizoDideduzOzivModel *>(property->object);
}

} // namespace

RizoDideduzOzivModel::RizoDideduzOzivModel(QObject *parent) : QObject(parent)
{
    SPDLOG_INFO("Create pattern card model");
    m_chips = new SelectableTagModel(this);
    m_tagModel = new QSortFilterProxyModel(this);
    m_tagModel->setSourceModel(m_chips);
    m_tagModel->setSortRole(SelectableTagModel::TagSelectedPrioRole);
    // A direct connection rebuilds the filter inside the setData call of setTagSelected.
    connect(m_chips, &SelectableTagModel::selectedTagsChanged, this, &RizoDideduzOzivModel::updateFilteredCards,
            Qt::DirectConnection);
}

RizoDideduzOzivModel::~RizoDideduzOzivModel()
{
    SPDLOG_INFO("Destroy pattern card model");
    // The chips go with the children; no filter update is wanted on the way.
    disconnect(m_chips, nullptr, this, nullptr);
}

// The data pointer stays null; each callback reaches the model through the list's owner object.
QQmlListProperty<RizoDideduzOzivData> RizoDideduzOzivModel::cards()
{
    using Property = QQmlListProperty<RizoDideduzOzivData>;
    // Replace and remove-last use the list property's fallback (clear, then
    // append again).
    return Property(
        this, nullptr, [](Property *property, RizoDideduzOzivData *card) { model(property)->appendCard(card); },
        [](Property *property) -> qsizetype { return model(property)->m_cards.size(); },
        [](Property *property, qsizetype index) -> RizoDideduzOzivData * {
            return model(property)->m_cards.at(index).data();
        },
        [](Property *property) { model(property)->clearCards(); });
}

QQmlListProperty<RizoDideduzOzivData> RizoDideduzOzivModel::filteredCards()
{
    using Property = QQmlListProperty<RizoDideduzOzivData>;
    // Only count and at are given, so QML can read this list but not change it.
    return Property(
        this, nullptr, [](Property *property) -> qsizetype { return model(property)->m_filteredCards.size(); },
        [](Property *property, qsizetype index) -> RizoDideduzOzivData * {
            return model(property)->m_filteredCards.at(index).data();
        });
}

QAbstractItemModel *RizoDideduzOzivModel::tagModel() const
{
    return m_tagModel;
}

void RizoDideduzOzivModel::appendCard(RizoDideduzOzivData *card)
{
    if (!card)
        return;
    // By the time it signals its end, its guarded pointers read as null.
    connect(card, &QObject::destroyed, this, &RizoDideduzOzivModel::forgetDestroyedCards);
    if (m_parsing)
        m_pendingCards.append(card);
    else
        addChipOf(card);
    // The card joins m_cards at once, so cards counts it, while filteredCards waits for
    // componentComplete during parsing.
    m_cards.append(card);
    if (!m_parsing)
        updateFilteredCards();
}

void RizoDideduzOzivModel::clearCards()
{
    m_filteredCards.clear();
    emit filteredCardsChanged();
    m_cards.clear();
    m_pendingCards.clear();
    m_chips->clear();
}

void RizoDideduzOzivModel::classBegin()
{
    SPDLOG_INFO("Begin parsing model");
    m_parsing = true;
}

void RizoDideduzOzivModel::componentComplete()
{
    SPDLOG_INFO("End parsing model");
    m_parsing = false;
    // living skips cards destroyed while pending, and the exchange leaves m_pendingCards empty.
    const QList<RizoDideduzOzivData *> pending = living(std::exchange(m_pendingCards, {}));
    for (RizoDideduzOzivData *card : pending)
        addChipOf(card);
    updateFilteredCards();
}

void RizoDideduzOzivModel::checkTag(int row)
{
    SPDLOG_INFO("Check index {}", row);
    setTagSelected(row, true);
}

void RizoDideduzOzivModel::uncheckTag(int row)
{
    SPDLOG_INFO("Uncheck index {}", row);
    setTagSelected(row, false);
}

void RizoDideduzOzivModel::addChipOf(RizoDideduzOzivData *card)
{
    SPDLOG_INFO("Append card {} with tags {}", card->description(), card->tags());
    m_chips->addTags({card->listCategory()});
}

void RizoDideduzOzivModel::setTagSelected(int row, bool selected)
{
    // row is a proxy row; the proxy maps it to the chip model's row before writing.
    m_tagModel->setData(m_tagModel->index(row, 0), selected, SelectableTagModel::TagSelectedRole);
    // Selected chips (sort key 0) before the others; the first sort is stable,
    // later ones are kept up by the proxy's dynamic sorting.
    m_tagModel->sort(0, Qt::AscendingOrder);
}

void RizoDideduzOzivModel::updateFilteredCards()
{
    // With selected {"red"} and cards of listCategory red, green, red, the first and third pass;
    // with nothing selected, all three do.
    const QSet<QString> selected = m_chips->selectedTags();
    m_filteredCards.clear();
    for (RizoDideduzOzivData *card : living(m_cards)) {
        if (selected.isEmpty() || selected.contains(card->listCategory()))
            m_filteredCards.append(card);
    }
    emit filteredCardsChanged();
}

void RizoDideduzOzivModel::forgetDestroyedCards()
{
    const auto gone = [](const QPointer<RizoDideduzOzivData> &card) { return card.isNull(); };
    m_pendingCards.removeIf(gone);
    m_cards.removeIf(gone);
    // removeIf returns how many were removed; only a change to the filtered list is announced, as
    // cards has no change signal.
    if (m_filteredCards.removeIf(gone) > 0)
        emit filteredCardsChanged();
}

QList<RizoDideduzOzivData *> RizoDideduzOzivModel::living(const QList<QPointer<RizoDideduzOzivData>> &cards)
{
    QList<RizoDideduzOzivData *> result;
    for (const QPointer<RizoDideduzOzivData> &card : cards) {
        if (card)
            result.append(card.data());
    }
    return result;
}
