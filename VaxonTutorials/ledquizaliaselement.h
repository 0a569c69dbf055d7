#pragma once

#include "ledquizmodelelement.h"

#include <QPointer>

// A node that re-uses the answers of another node: its subScreens (and so its
// default property) is the source element's answer list. Its title, item
// name, page and icon are its own; its inherited answer list stays empty.
class LedQuizAliasElement : public LedQuizModelElement
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(LedQuizModelElement *sourceElement READ sourceElement WRITE setSourceElement NOTIFY
                   sourceElementChanged)
    Q_PROPERTY(QQmlListProperty<LedQuizModelElement> subScreens READ subScreens NOTIFY subScreensChanged)

public:
    explicit LedQuizAliasElement(QObject *parent = nullptr);

    LedQuizModelElement *sourceElement() const { return m_sourceElement; }
    void setSourceElement(LedQuizModelElement *element);

    // The source element's answers, with the source as the list's owner.
    // Without a source: the answers held for it, empty until something is
    // appended (QML appends the elements declared inside an alias before it
    // assigns sourceElement).
    QQmlListProperty<LedQuizModelElement> subScreens();

signals:
    void sourceElementChanged();
    void subScreensChanged();

private:
    // Guarded: a source destroyed before the alias reads as no source.
    QPointer<LedQuizModelElement> m_sourceElement;
    // Answers appended while there was no source; they join the next source's
    // answers when it is set.
    QList<LedQuizModelElement *> m_heldAnswers;
};
