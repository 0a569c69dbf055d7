#pragma once

#include <QHash>
#include <QObject>
#include <QQmlParserStatus>
#include <QSet>
#include <QTimer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <memory>

class PersistentAppStateStorage;

// Lets a QML page keep its own preferences in the persistent store: the
// properties declared on an instance are loaded under "qmlprefs.<prefix>.<name>"
// when the page is created and written back 500 ms after the last change.
// With ringSpecific the keys are "ring_qmlprefs.<prefix>.<name>" and belong to
// the ring's scope, so they go when the ring's data is cleared.
class VaxonSettings : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(QString prefix READ prefix WRITE setPrefix NOTIFY prefixChanged FINAL)
    Q_PROPERTY(bool ringSpecific READ ringSpecific WRITE setRingSpecific NOTIFY ringSpecificChanged)
public:
    static constexpr int ChangeDelayMs = 500;

    explicit VaxonSettings(QObject *parent = nullptr);
    ~VaxonSettings() override;

    QString prefix() const { return m_prefix; }
    void setPrefix(const QString &prefix);
    bool ringSpecific() const { return m_ringSpecific; }
    void setRingSpecific(bool ringSpecific);

    void classBegin() override {}
    void componentComplete() override;

signals:
    void prefixChanged();
    void ringSpecificChanged();

public slots:
    QVariant value(const QString &key, const QVariant &defaultValue = QVariant());
    void setValue(const QString &key, const QVariant &value);
    void sync();

private slots:
    void _p_propertyChanged();

private:
    QString keyOf(const QString &name);
    void loadAll();
    void syncSettings();
    void scopeCleared(const QString &scope);
    static QVariant readProperty(const QObject *object, const QMetaProperty &property);

    QString m_prefix;
    std::shared_ptr<PersistentAppStateStorage> m_store;
    QHash<QByteArray, QVariant> m_pendingChanges;
    QTimer m_changeTimer;
    bool m_loaded = false;
    bool m_ringSpecific = false;
    QSet<QString> m_registeredRingKeys;
};
