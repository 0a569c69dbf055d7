/*
 * Declares the element classes and the search criteria they are matched against. SupportDbElement
 * keeps its properties as bindable Qt properties and takes its children through a default list
 * property that QML appends to. The ParentProperty class info names parentElement as the link back
 * to the parent. The subclasses differ only as QML types, except LeafSupportDbElement, which
 * overrides matches.
 */
#pragma once

// The support database tree that the support tab declares in QML: groups
// and entries, each element at the same time a list model of its enabled
// support children, so a list view can show any level directly.

#include <QAbstractListModel>
#include <QList>
#include <QPointer>
#include <QProperty>
#include <QQmlComponent>
#include <QQmlListProperty>
#include <QQmlParserStatus>
#include <QRegularExpression>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

// What one search looks for: the escaped pattern, its expression and the
// tutorials whose text matched it.
struct SupportSearchCriteria
{
    QString pattern;
    QRegularExpression expression;
    // Compared with each entry's tutorialId by exact, case-sensitive equality.
    QStringList tutorialIds;
};

// A group in the tree and also a list model of its enabled support children. Its QQmlParserStatus
// hooks are empty, so nothing waits for QML creation to finish.
class SupportDbElement : public QAbstractListModel, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_CLASSINFO("DefaultProperty", "childElements")
    Q_CLASSINFO("ParentProperty", "parentElement")
    QML_LIST_PROPERTY_ASSIGN_BEHAVIOR_APPEND
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY titleChanged BINDABLE bindableTitle)
    Q_PROPERTY(QString keywords READ keywords WRITE setKeywords NOTIFY keywordsChanged BINDABLE bindableKeywords)
    Q_PROPERTY(QQmlComponent *delegate READ delegate WRITE setDelegate NOTIFY delegateChanged BINDABLE bindableDelegate)
    Q_PROPERTY(QString category READ category WRITE setCategory NOTIFY categoryChanged BINDABLE bindableCategory)
    Q_PROPERTY(QObject *parentElement READ parentElement WRITE setParentElement NOTIFY parentElementChanged)
    Q_PROPERTY(QString keywordDbClass READ keywordDbClass WRITE setKeywordDbClass NOTIFY keywordDbClassChanged
                   BINDABLE bindableKeywordDbClass)
    Q_PROPERTY(QQmlListProperty<QObject> childElements READ childElements NOTIFY childElementsChanged)
    Q_PROPERTY(QQmlListProperty<SupportDbElement> childSupportElements READ childSupportElements
                   NOTIFY childSupportElementsChanged)
    Q_PROPERTY(QString iconPath READ iconPath WRITE setIconPath NOTIFY iconPathChanged BINDABLE bindableIconPath)
    Q_PROPERTY(QString tutorialId READ tutorialId WRITE setTutorialId BINDABLE bindableTutorialId)
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY enabledChanged)

public:
    // With Qt::UserRole at 256, these are UserRole + 2 to + 4; role 257 is not used.
    enum Roles { SupportElementRole = 258, KeywordsRole = 259, CategoryRole = 260 };

    explicit SupportDbElement(QObject *parent = nullptr);
    ~SupportDbElement() override;

    // Each setter assigns the bindable property, which removes any binding on it and emits the
    // signal only when the value changes.
    QString title() const { return m_title.value(); }
    void setTitle(const QString &value) { m_title = value; }
    QBindable<QString> bindableTitle() { return &m_title; }
    QString keywords() const { return m_keywords.value(); }
    void setKeywords(const QString &value) { m_keywords = value; }
    QBindable<QString> bindableKeywords() { return &m_keywords; }
    QQmlComponent *delegate() const { return m_delegate.value(); }
    void setDelegate(QQmlComponent *value) { m_delegate = value; }
    QBindable<QQmlComponent *> bindableDelegate() { return &m_delegate; }
    QString category() const { return m_category.value(); }
    void setCategory(const QString &value) { m_category = value; }
    QBindable<QString> bindableCategory() { return &m_category; }
    // A QPointer, so this reads null once the parent element is destroyed.
    QObject *parentElement() const { return m_parentElement.data(); }
    // Called by add on the new child, and writable from QML; it emits only when the value changes.
    void setParentElement(QObject *element);
    QString keywordDbClass() const { return m_keywordDbClass.value(); }
    void setKeywordDbClass(const QString &value) { m_keywordDbClass = value; }
    QBindable<QString> bindableKeywordDbClass() { return &m_keywordDbClass; }
    QString iconPath() const { return m_iconPath.value(); }
    void setIconPath(const QString &value) { m_iconPath = value; }
    QBindable<QString> bindableIconPath() { return &m_iconPath; }
    // The only property without a change signal; changes reach bindings through bindableTutorialId
    // alone.
    QString tutorialId() const { return m_tutorialId.value(); }
    void setTutorialId(const QString &value) { m_tutorialId = value; }
    QBindable<QString> bindableTutorialId() { return &m_tutorialId; }
    bool enabled() const { return m_enabled; }
    // A change makes the parent that holds this element rebuild its rows.
    void setEnabled(bool enabled);

    // All children, including objects that are not support elements; QML appends here by default.
    QQmlListProperty<QObject> childElements();
    // Only the SupportDbElement children, enabled or not, and read-only.
    QQmlListProperty<SupportDbElement> childSupportElements();
    // Every support child, enabled or not, in declaration order.
    const QList<SupportDbElement *> &supportChildren() const { return m_supportChildren; }

    // Whether a search shows this element (groups: when enabled).
    virtual bool matches(const SupportSearchCriteria &criteria) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Empty because children are wired as they are appended, not when the component completes.
    void classBegin() override {}
    void componentComplete() override {}

public slots:
    // Appends exactly like a child declared in QML.
    void add(QObject *element);

signals:
    void titleChanged();
    void keywordsChanged();
    void delegateChanged();
    void categoryChanged();
    void parentElementChanged();
    void keywordDbClassChanged();
    void childElementsChanged();
    void childSupportElementsChanged();
    void iconPathChanged();
    void enabledChanged();
    void clicked();

private slots:
    // A slot so that each child's enabledChanged can connect to it.
    void _p_rebuildModel();

private:
    // Also reached through the QML list's clear callback.
    void clearChildren();

    static void appendChild(QQmlListProperty<QObject> *list, QObject *object);
    static qsizetype childCount(QQmlListProperty<QObject> *list);
    static QObject *childAt(QQmlListProperty<QObject> *list, qsizetype index);
    static void clearChildren(QQmlListProperty<QObject> *list);
    static qsizetype supportChildCount(QQmlListProperty<SupportDbElement> *list);
    static SupportDbElement *supportChildAt(QQmlListProperty<SupportDbElement> *list, qsizetype index);

    // This class never deletes its children. The destroyed connection removes them from the lists
    // instead.
    QList<QObject *> m_childElements;
    // The part of m_childElements that are SupportDbElement objects, enabled or not, in the same
    // order.
    QList<SupportDbElement *> m_supportChildren;
    // What the model shows: the enabled entries of m_supportChildren in the same order, kept in
    // step by add and _p_rebuildModel.
    QList<SupportDbElement *> m_rows;
    QPointer<QObject> m_parentElement;
    // Starts true, so a new child becomes a row as soon as it is added.
    bool m_enabled = true;

    // Each of these properties emits its signal on change, except m_tutorialId, which has none.
    Q_OBJECT_BINDABLE_PROPERTY(SupportDbElement, QString, m_title, &SupportDbElement::titleChanged)
    Q_OBJECT_BINDABLE_PROPERTY(SupportDbElement, QString, m_keywords, &SupportDbElement::keywordsChanged)
    Q_OBJECT_BINDABLE_PROPERTY(SupportDbElement, QQmlComponent *, m_delegate, &SupportDbElement::delegateChanged)
    Q_OBJECT_BINDABLE_PROPERTY(SupportDbElement, QString, m_category, &SupportDbElement::categoryChanged)
    Q_OBJECT_BINDABLE_PROPERTY(SupportDbElement, QString, m_keywordDbClass, &SupportDbElement::keywordDbClassChanged)
    Q_OBJECT_BINDABLE_PROPERTY(SupportDbElement, QString, m_iconPath, &SupportDbElement::iconPathChanged)
    Q_OBJECT_BINDABLE_PROPERTY(SupportDbElement, QString, m_tutorialId)
};

// An entry: found by its title, its keywords or its tutorial's text.
class LeafSupportDbElement : public SupportDbElement
{
    Q_OBJECT
    QML_ELEMENT
public:
    using SupportDbElement::SupportDbElement;
    bool matches(const SupportSearchCriteria &criteria) const override;
};

// A group the page shows as a horizontal row.
class HorizontalSupportDbElement : public SupportDbElement
{
    Q_OBJECT
    QML_ELEMENT
public:
    using SupportDbElement::SupportDbElement;
};

// The root of a tree.
class SupportDbModel : public SupportDbElement
{
    Q_OBJECT
    QML_ELEMENT
public:
    using SupportDbElement::SupportDbElement;
};
