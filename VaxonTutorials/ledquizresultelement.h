/*
 * Declares the leaf node of the quiz tree: a picture component, three texts and a list of tutorial
 * components on top of the inherited node members. Like the base class's scalars, the picture and
 * the texts are bindable properties with no change signals.
 */
#pragma once

#include "ledquizmodelelement.h"

// A leaf of the LED quiz tree: the explanation of one light sign, shown by
// the result page. Its inherited members describe its option row.
class LedQuizResultElement : public LedQuizModelElement
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQmlComponent *visualSign READ visualSign WRITE setVisualSign BINDABLE bindableVisualSign)
    Q_PROPERTY(QString name READ name WRITE setName BINDABLE bindableName)
    Q_PROPERTY(QString context READ context WRITE setContext BINDABLE bindableContext)
    Q_PROPERTY(QString meaning READ meaning WRITE setMeaning BINDABLE bindableMeaning)
    Q_PROPERTY(QQmlListProperty<QQmlComponent> attachedTutorials READ attachedTutorials)

public:
    explicit LedQuizResultElement(QObject *parent = nullptr);

    QQmlComponent *visualSign() const { return m_visualSign.value(); }
    // Storing a value with setValue drops any binding set on the property before, here and in the
    // other setters.
    void setVisualSign(QQmlComponent *component) { m_visualSign.setValue(component); }
    QBindable<QQmlComponent *> bindableVisualSign() { return &m_visualSign; }

    QString name() const { return m_name.value(); }
    void setName(const QString &name) { m_name.setValue(name); }
    QBindable<QString> bindableName() { return &m_name; }

    QString context() const { return m_context.value(); }
    void setContext(const QString &context) { m_context.setValue(context); }
    QBindable<QString> bindableContext() { return &m_context; }

    QString meaning() const { return m_meaning.value(); }
    void setMeaning(const QString &meaning) { m_meaning.setValue(meaning); }
    QBindable<QString> bindableMeaning() { return &m_meaning; }

    // Each call builds a new list property over m_attachedTutorials; QML appends the components
    // assigned to it in the order written, and all six list operations act on that list.
    QQmlListProperty<QQmlComponent> attachedTutorials();

private:
    Q_OBJECT_BINDABLE_PROPERTY_WITH_ARGS(LedQuizResultElement, QQmlComponent *, m_visualSign, nullptr)
    Q_OBJECT_BINDABLE_PROPERTY(LedQuizResultElement, QString, m_name)
    Q_OBJECT_BINDABLE_PROPERTY(LedQuizResultElement, QString, m_context)
    Q_OBJECT_BINDABLE_PROPERTY(LedQuizResultElement, QString, m_meaning)
    QList<QQmlComponent *> m_attachedTutorials;
};
