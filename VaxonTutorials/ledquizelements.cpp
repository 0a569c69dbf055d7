/*
 * Implements the quiz nodes' QML list properties over plain pointer lists, and the alias node's
 * link to its source. pointerList wires all six list operations to a QList passed as the
 * property's data. setSourceElement moves the answers held so far into the source's list, and
 * re-announces both properties when the source is destroyed.
 */
#include "ledquizaliaselement.h"
#include "ledquizmodelelement.h"
#include "ledquizresultelement.h"

#include <utility>

namespace {

// The six list operations over a QList<T *> handed in as the list's data.
template <typename T>
QQmlListProperty<T> pointerList(QObject *owner, QList<T *> *list)
{
    using Property = QQmlListProperty<T>;
    return Property(
        owner, list,
        [](Property *property, T *item) {
            // The lambdas capture nothing, so they convert to the function pointers the list
            // property stores; the list is reached only through property->data.
            static_cast<QList<T *> *>(property->data)->append(item);
        },
        [](Property *property) -> qsizetype { return static_cast<QList<T *> *>(property->data)->size(); },
        [](Property *property, qsizetype index) -> T * {
            return static_cast<QList<T *> *>(property->data)->at(index);
        },
        [](Property *property) { static_cast<QList<T *> *>(property->data)->clear(); },
        [](Property *property, qsizetype index, T *item) {
            (*static_cast<QList<T *> *>(property->data))[index] = item;
        },
        [](Property *property) { static_cast<QList<T *> *>(property->data)->removeLast(); });
}

} // namespace

LedQuizModelElement::LedQuizModelElement(QObject *parent) : QObject(parent) {}

QQmlListProperty<LedQuizModelElement> LedQuizModelElement::answerList(QObject *owner,
                                                                      QList<LedQuizModelElement *> *list)
{
    return pointerList(owner, list);
}

QQmlListProperty<LedQuizModelElement> LedQuizModelElement::subScreens()
{
    return answerList(this, &m_subScreens);
}

LedQuizResultElement::LedQuizResultElement(QObject *parent) : LedQuizModelElement(parent) {}

QQmlListProperty<QQmlComponent> LedQuizResultElement::attachedTutorials()
{
    return pointerList(this, &m_attachedTutorials);
}

LedQuizAliasElement::LedQuizAliasElement(QObject *parent) : LedQuizModelElement(parent) {}

void LedQuizAliasElement::setSourceElement(LedQuizModelElement *element)
{
    // Setting the same source again neither appends the held answers twice nor adds a second
    // connection.
    if (element == m_sourceElement)
        return;
    if (m_sourceElement)
        disconnect(m_sourceElement, nullptr, this, nullptr);
    m_sourceElement = element;
    if (m_sourceElement) {
        // std::exchange empties the held list, so each answer is moved once and placed after the
        // source's own: source [A, B] with held [C] becomes [A, B, C].
        m_sourceElement->m_subScreens.append(std::exchange(m_heldAnswers, {}));
        // Its answers go with it: the alias then shows none.
        connect(m_sourceElement, &QObject::destroyed, this, [this] {
            emit sourceElementChanged();
            emit subScreensChanged();
        });
    }
    emit sourceElementChanged();
    emit subScreensChanged();
}

QQmlListProperty<LedQuizModelElement> LedQuizAliasElement::subScreens()
{
    if (m_sourceElement)
        return answerList(m_sourceElement, &m_sourceElement->m_subScreens);
    return answerList(this, &m_heldAnswers);
}
