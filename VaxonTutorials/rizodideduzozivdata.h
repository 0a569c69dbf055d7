#pragma once

#include <QObject>
#include <QProperty>
#include <QQmlComponent>
#include <QQmlParserStatus>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

// One card of the light-pattern legend: a light pattern with its name,
// meaning, the situations in which the device shows it, its picture, the
// section it is listed under (category) and its filter chip (listCategory).
// listCategory follows category until something writes listCategory.
class RizoDideduzOzivData : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QStringList tags READ tags WRITE setTags NOTIFY tagsChanged)
    Q_PROPERTY(bool tagsAreOr READ tagsAreOr WRITE setTagsAreOr BINDABLE bindableTagsAreOr)
    Q_PROPERTY(QString description READ description WRITE setDescription BINDABLE bindableDescription)
    Q_PROPERTY(QString meaning READ meaning WRITE setMeaning BINDABLE bindableMeaning)
    Q_PROPERTY(QQmlComponent *icons READ icons WRITE setIcons BINDABLE bindableIcons)
    Q_PROPERTY(QString category READ category WRITE setCategory BINDABLE bindableCategory)
    Q_PROPERTY(QString listCategory READ listCategory WRITE setListCategory BINDABLE bindableListCategory)

public:
    explicit RizoDideduzOzivData(QObject *parent = nullptr);
    ~RizoDideduzOzivData() override;

    void classBegin() override {}
    void componentComplete() override {}

    QStringList tags() const { return m_tags; }
    // Replaces the whole list; always announced, also when nothing changed.
    void setTags(const QStringList &tags);

    bool tagsAreOr() const { return m_tagsAreOr.value(); }
    void setTagsAreOr(bool tagsAreOr) { m_tagsAreOr.setValue(tagsAreOr); }
    QBindable<bool> bindableTagsAreOr() { return &m_tagsAreOr; }

    QString description() const { return m_description.value(); }
    void setDescription(const QString &description);
    QBindable<QString> bindableDescription() { return &m_description; }

    QString meaning() const { return m_meaning.value(); }
    void setMeaning(const QString &meaning);
    QBindable<QString> bindableMeaning() { return &m_meaning; }

    QQmlComponent *icons() const { return m_icons.value(); }
    void setIcons(QQmlComponent *icons) { m_icons.setValue(icons); }
    QBindable<QQmlComponent *> bindableIcons() { return &m_icons; }

    QString category() const { return m_category.value(); }
    void setCategory(const QString &category) { m_category.setValue(category); }
    QBindable<QString> bindableCategory() { return &m_category; }

    QString listCategory() const { return m_listCategory.value(); }
    // Writing removes the binding to category for good.
    void setListCategory(const QString &listCategory) { m_listCategory.setValue(listCategory); }
    QBindable<QString> bindableListCategory() { return &m_listCategory; }

public slots:
    // Appends the tag unless the list already holds exactly this text.
    void addTag(const QString &tag);

signals:
    void tagsChanged();

private:
    QStringList m_tags;
    Q_OBJECT_BINDABLE_PROPERTY(RizoDideduzOzivData, QString, m_description)
    Q_OBJECT_BINDABLE_PROPERTY(RizoDideduzOzivData, QString, m_meaning)
    Q_OBJECT_BINDABLE_PROPERTY_WITH_ARGS(RizoDideduzOzivData, QQmlComponent *, m_icons, nullptr)
    Q_OBJECT_BINDABLE_PROPERTY(RizoDideduzOzivData, QString, m_category)
    Q_OBJECT_BINDABLE_PROPERTY(RizoDideduzOzivData, QString, m_listCategory)
    Q_OBJECT_BINDABLE_PROPERTY_WITH_ARGS(RizoDideduzOzivData, bool, m_tagsAreOr, false)
};
