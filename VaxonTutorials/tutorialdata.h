#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace vaxon {

// One tutorial of the tutorial list: a stable id, a display name and the
// location of its icon. Each setter signals only a real change.
class TutorialData : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString globalId READ globalId WRITE setGlobalId NOTIFY globalIdChanged FINAL)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged FINAL)
    Q_PROPERTY(QString iconPath READ iconPath WRITE setIconPath NOTIFY iconPathChanged FINAL)

public:
    explicit TutorialData(QObject *parent = nullptr);

    QString globalId() const { return m_globalId; }
    QString name() const { return m_name; }
    QString iconPath() const { return m_iconPath; }

    void setGlobalId(const QString &globalId);
    void setName(const QString &name);
    void setIconPath(const QString &iconPath);

signals:
    void nameChanged();
    void iconPathChanged();
    void globalIdChanged();

private:
    QString m_name;
    QString m_iconPath;
    QString m_globalId;
};

} // namespace vaxon
