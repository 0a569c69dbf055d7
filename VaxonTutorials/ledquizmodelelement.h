#pragma once

#include <QList>
#include <QObject>
#include <QProperty>
#include <QQmlComponent>
#include <QQmlListProperty>
#include <QString>
#include <QtQml/qqmlregistration.h>

// One question node of the LED quiz tree. Nodes declared inside a node become
// its answers (default property subScreens), in document order. The list
// points at the answers without owning them: they are the node's children in
// the document's object tree.
//
// The scalar properties are bindable and have no change signals: QML bindings
// on them go through the property-binding system.
class LedQuizModelElement : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_CLASSINFO("DefaultProperty", "subScreens")
    Q_PROPERTY(QQmlListProperty<LedQuizModelElement> subScreens READ subScreens)
    Q_PROPERTY(QString title READ title WRITE setTitle BINDABLE bindableTitle)
    Q_PROPERTY(QString itemName READ itemName WRITE setItemName BINDABLE bindableItemName)
    Q_PROPERTY(QQmlComponent *pageComponent READ pageComponent WRITE setPageComponent BINDABLE
                   bindablePageComponent)
    Q_PROPERTY(QQmlComponent *elementIcon READ elementIcon WRITE setElementIcon BINDABLE
                   bindableElementIcon)

public:
    explicit LedQuizModelElement(QObject *parent = nullptr);

    // A list property over `list`, with `owner` as the list's object: all six
    // operations act on `list`.
    static QQmlListProperty<LedQuizModelElement> answerList(QObject *owner,
                                                            QList<LedQuizModelElement *> *list);

    QQmlListProperty<LedQuizModelElement> subScreens();
    // The node's own answers, in declaration order.
    const QList<LedQuizModelElement *> &answers() const { return m_subScreens; }

    QString title() const { return m_title.value(); }
    void setTitle(const QString &title) { m_title.setValue(title); }
    QBindable<QString> bindableTitle() { return &m_title; }

    QString itemName() const { return m_itemName.value(); }
    void setItemName(const QString &itemName) { m_itemName.setValue(itemName); }
    QBindable<QString> bindableItemName() { return &m_itemName; }

    QQmlComponent *pageComponent() const { return m_pageComponent.value(); }
    void setPageComponent(QQmlComponent *component) { m_pageComponent.setValue(component); }
    QBindable<QQmlComponent *> bindablePageComponent() { return &m_pageComponent; }

    QQmlComponent *elementIcon() const { return m_elementIcon.value(); }
    void setElementIcon(QQmlComponent *component) { m_elementIcon.setValue(component); }
    QBindable<QQmlComponent *> bindableElementIcon() { return &m_elementIcon; }

private:
    // An alias's list works on its source's answers.
    friend class LedQuizAliasElement;

    QList<LedQuizModelElement *> m_subScreens;
    Q_OBJECT_BINDABLE_PROPERTY(LedQuizModelElement, QString, m_title)
    Q_OBJECT_BINDABLE_PROPERTY(LedQuizModelElement, QString, m_itemName)
    Q_OBJECT_BINDABLE_PROPERTY_WITH_ARGS(LedQuizModelElement, QQmlComponent *, m_pageComponent, nullptr)
    Q_OBJECT_BINDABLE_PROPERTY_WITH_ARGS(LedQuizModelElement, QQmlComponent *, m_elementIcon, nullptr)
};
