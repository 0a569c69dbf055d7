/*
 * Builds the support tree as QML declares it and keeps each element's list model in step with its
 * children. The add method is the single way children come in, both from QML's list property and
 * from code. Every object goes into m_childElements; support elements also go into
 * m_supportChildren and, while enabled, into m_rows, which is what the model shows. A child's
 * enabled change or destruction resets m_rows from m_supportChildren, and clearChildren
 * disconnects and empties all three lists.
 */
#include "models/supportdbelement.h"

#include "logging.h"

SupportDbElement::SupportDbElement(QObject *parent)
    : QAbstractListModel(parent)
{
}

SupportDbElement::~SupportDbElement() = default;

void SupportDbElement::setParentElement(QObject *element)
{
    if (m_parentElement == element)
        return;
    m_parentElement = element;
    emit parentElementChanged();
}

void SupportDbElement::setEnabled(bool enabled)
{
    if (m_enabled == enabled)
        return;
    m_enabled = enabled;
    emit enabledChanged();
}

QQmlListProperty<QObject> SupportDbElement::childElements()
{
    // Only append, count, at and clear callbacks are given; QML performs other list edits through
    // clear followed by appends.
    return QQmlListProperty<QObject>(this, nullptr, &SupportDbElement::appendChild, &SupportDbElement::childCount,
                                     &SupportDbElement::childAt, &SupportDbElement::clearChildren);
}

QQmlListProperty<SupportDbElement> SupportDbElement::childSupportElements()
{
    // Read-only for QML: only the count and at callbacks are given.
    return QQmlListProperty<SupportDbElement>(this, nullptr, &SupportDbElement::supportChildCount,
                                              &SupportDbElement::supportChildAt);
}

void SupportDbElement::add(QObject *object)
{
    // A null object is ignored and no signal is emitted.
    if (!object)
        return;
    m_childElements.append(object);
    // A child destroyed before its parent leaves the lists with it.
    connect(object, &QObject::destroyed, this, [this, object] {
        m_childElements.removeAll(object);
        const auto same = [object](SupportDbElement *element) { return static_cast<QObject *>(element) == object; };
        if (m_supportChildren.removeIf(same) > 0) {
            // m_rows may still hold the dying child, so the rows are rebuilt from the remaining
            // support children.
            _p_rebuildModel();
            emit childSupportElementsChanged();
        }
        emit childElementsChanged();
    });
    emit childElementsChanged();
    auto *element = qobject_cast<SupportDbElement *>(object);
    if (!element) {
        SPDLOG_WARN("Appended foreign object {}", vaxon::qptr(object));
        return;
    }
    element->setParentElement(this);
    // Any later toggle of this child's enabled flag resets the whole model.
    connect(element, &SupportDbElement::enabledChanged, this, &SupportDbElement::_p_rebuildModel);
    if (element->enabled()) {
        // An enabled child goes at the end: with 3 rows it is inserted at row 3. A disabled child
        // is kept only in m_supportChildren, so enabling it later lets _p_rebuildModel place it in
        // declaration order.
        beginInsertRows(QModelIndex(), int(m_rows.size()), int(m_rows.size()));
        m_supportChildren.append(element);
        m_rows.append(element);
        endInsertRows();
    } else {
        m_supportChildren.append(element);
    }
    emit childSupportElementsChanged();
}

void SupportDbElement::clearChildren()
{
    // Disconnects both the destroyed lambda and the enabledChanged connection, so a later deletion
    // or toggle of a former child leaves these lists untouched.
    for (QObject *child : std::as_const(m_childElements))
        child->disconnect(this);
    if (!m_supportChildren.isEmpty()) {
        beginResetModel();
        m_supportChildren.clear();
        m_rows.clear();
        endResetModel();
        emit childSupportElementsChanged();
    }
    if (!m_childElements.isEmpty()) {
        m_childElements.clear();
        emit childElementsChanged();
    }
}

void SupportDbElement::_p_rebuildModel()
{
    beginResetModel();
    m_rows.clear();
    // Rows keep declaration order: they are the enabled support children in the order they were
    // added.
    for (SupportDbElement *child : std::as_const(m_supportChildren)) {
        if (child->enabled())
            m_rows.append(child);
    }
    endResetModel();
}

bool SupportDbElement::matches(const SupportSearchCriteria &) const
{
    // The criteria are ignored: a group matches whenever it is enabled.
    return m_enabled;
}

int SupportDbElement::rowCount(const QModelIndex &parent) const
{
    // A flat list: no index has rows below it.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant SupportDbElement::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_rows.size())
        return {};
    const SupportDbElement *element = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole: return element->title();
    // QML receives the child element itself, as a non-const pointer.
    case SupportElementRole: return QVariant::fromValue(const_cast<SupportDbElement *>(element));
    case KeywordsRole: return element->keywords();
    case CategoryRole: return element->category();
    default: return {};
    }
}

QHash<int, QByteArray> SupportDbElement::roleNames() const
{
    // Only the three custom roles are named. Overriding replaces Qt's defaults, so the title
    // served on Qt::DisplayRole has no role name for QML.
    return {{SupportElementRole, "supportElement"}, {KeywordsRole, "keywords"}, {CategoryRole, "category"}};
}

void SupportDbElement::appendChild(QQmlListProperty<QObject> *list, QObject *object)
{
    static_cast<SupportDbElement *>(list->object)->add(object);
}

qsizetype SupportDbElement::childCount(QQmlListProperty<QObject> *list)
{
    return static_cast<SupportDbElement *>(list->object)->m_childElements.size();
}

QObject *SupportDbElement::childAt(QQmlListProperty<QObject> *list, qsizetype index)
{
    // QList::value returns nullptr for an index out of range.
    return static_cast<SupportDbElement *>(list->object)->m_childElements.value(index);
}

void SupportDbElement::clearChildren(QQmlListProperty<QObject> *list)
{
    static_cast<SupportDbElement *>(list->object)->clearChildren();
}

qsizetype SupportDbElement::supportChildCount(QQmlListProperty<SupportDbElement> *list)
{
    return static_cast<SupportDbElement *>(list->object)->m_supportChildren.size();
}

SupportDbElement *SupportDbElement::supportChildAt(QQmlListProperty<SupportDbElement> *list, qsizetype index)
{
    return static_cast<SupportDbElement *>(list->object)->m_supportChildren.value(index);
}

bool LeafSupportDbElement::matches(const SupportSearchCriteria &criteria) const
{
    // A disabled entry never matches. Otherwise the keywords are tried first, then the title, then
    // whether the entry's tutorial id is among those whose text matched.
    if (!enabled())
        return false;
    if (criteria.expression.match(keywords()).hasMatch())
        return true;
    if (criteria.expression.match(title()).hasMatch())
        return true;
    return criteria.tutorialIds.contains(tutorialId());
}
