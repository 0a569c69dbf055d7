/*
 * Stores the properties a QML page declares on a VaxonSettings instance. componentComplete loads
 * them after the page has set its declared defaults, and connects each notify signal to
 * _p_propertyChanged. That slot snapshots all the properties and restarts a single-shot timer. The
 * snapshot is written in one transaction by the timeout, by sync, by the destructor or before a
 * change of key scheme, with keys built by keyOf at write time.
 */
#include "models/vaxonsettings.h"

#include "constants.h"
#include "logging.h"
#include "persistentappstatestorage.h"
#include "tracecontext.h"

#include <QJSValue>
#include <QMetaProperty>

namespace {
const QString ringScopeName = QStringLiteral("ring");
}

VaxonSettings::VaxonSettings(QObject *parent)
    : QObject(parent)
    , m_store(PersistentAppStateStorage::instance())
{
    // As a child, the timer follows this object to another thread. It is detached again in the
    // destructor before the member is destroyed.
    m_changeTimer.setParent(this);
    m_changeTimer.setSingleShot(true);
    m_changeTimer.setInterval(ChangeDelayMs);
    m_changeTimer.setObjectName(QStringLiteral("SettingsChangeTimer"));
    connect(&m_changeTimer, &QTimer::timeout, this, &VaxonSettings::syncSettings);
    connect(m_store.get(), &PersistentAppStateInterface::scopeCleared, this, &VaxonSettings::scopeCleared);
}

VaxonSettings::~VaxonSettings()
{
    // A destructor must not throw: a store failure here is logged and the
    // pending values are lost with the page.
    try {
        syncSettings();
    } catch (const std::exception &e) {
        VAXON_LOG_CAUGHT(e);
    }
    m_changeTimer.setParent(nullptr);
}

QString VaxonSettings::keyOf(const QString &name)
{
    if (!m_ringSpecific)
        return QStringLiteral("qmlprefs.%1.%2").arg(m_prefix, name);
    const QString key = QStringLiteral("ring_qmlprefs.%1.%2").arg(m_prefix, name);
    // Each ring key is registered with the store's ring scope once, so clearing that scope removes
    // it.
    if (!m_registeredRingKeys.contains(key)) {
        m_registeredRingKeys.insert(key);
        m_store->addScopeProperties(ringScopeName, {key});
    }
    return key;
}

QVariant VaxonSettings::readProperty(const QObject *object, const QMetaProperty &property)
{
    QVariant value = property.read(object);
    if (value.metaType() == QMetaType::fromType<QJSValue>())
        value = value.value<QJSValue>().toVariant();
    return value;
}

void VaxonSettings::componentComplete()
{
    if (m_loaded)
        return;
    loadAll();
    m_loaded = true;
}

void VaxonSettings::loadAll()
{
    const QMetaObject *meta = metaObject();
    // Properties from propertyOffset on are the ones the QML instance declares, so C++ properties
    // such as prefix are never stored.
    const int offset = meta->propertyOffset();
    if (offset <= 1 || meta->propertyCount() <= offset)
        return;

    static const int changedSlot = staticMetaObject.indexOfSlot("_p_propertyChanged()");
    bool anyAbsent = false;
    for (int index = offset; index < meta->propertyCount(); ++index) {
        const QMetaProperty property = meta->property(index);
        const QString key = keyOf(QString::fromLatin1(property.name()));
        const QVariant current = readProperty(this, property);
        const QVariant stored = m_store->queryVariant(key, current);

        if (!stored.isNull()) {
            if (!current.isValid()) {
                property.write(this, stored);
            } else {
                // Only a value that really converts to the property's type is
                // taken; "abc" for a number keeps the declared default.
                QVariant converted = stored;
                // Writing only a value that differs avoids a notify signal, which after the first
                // load would schedule a needless write.
                if (stored.canConvert(current.metaType()) && converted.convert(current.metaType()) &&
                    converted != current)
                    property.write(this, converted);
            }
        }
        // A key with no stored entry yet makes the whole set be written, so the declared defaults
        // reach the store.
        if (m_store->querySettings(key).isEmpty())
            anyAbsent = true;
        // The signals are connected on the first load only. Reloads after a prefix or scope change
        // would otherwise connect each signal again.
        if (!m_loaded && property.hasNotifySignal())
            QMetaObject::connect(this, property.notifySignalIndex(), this, changedSlot);
    }
    if (anyAbsent)
        _p_propertyChanged();
}

void VaxonSettings::_p_propertyChanged()
{
    const QMetaObject *meta = metaObject();
    for (int index = meta->propertyOffset(); index < meta->propertyCount(); ++index) {
        const QMetaProperty property = meta->property(index);
        // Every property is captured, not just the changed one, and the timer restarts on each
        // call. A burst of changes is therefore written once, 500 ms after the last one.
        m_pendingChanges.insert(QByteArray(property.name()), readProperty(this, property));
    }
    m_changeTimer.start();
}

void VaxonSettings::syncSettings()
{
    m_changeTimer.stop();
    if (m_pendingChanges.isEmpty())
        return;
    // If the transaction throws, the pending values stay and the exception leaves this method.
    m_store->runInTransaction([this] {
        for (auto it = m_pendingChanges.cbegin(); it != m_pendingChanges.cend(); ++it)
            m_store->saveVariant(keyOf(QString::fromLatin1(it.key())), it.value());
    });
    m_pendingChanges.clear();
}

void VaxonSettings::scopeCleared(const QString &scope)
{
    if (!m_ringSpecific || scope != ringScopeName)
        return;
    m_changeTimer.stop();
    // Values still waiting would otherwise be written back into the scope that was just cleared.
    m_pendingChanges.clear();
}

QVariant VaxonSettings::value(const QString &key, const QVariant &defaultValue)
{
    // value and setValue go straight to the store under the same key scheme, without the timer.
    return m_store->queryVariant(keyOf(key), defaultValue);
}

void VaxonSettings::setValue(const QString &key, const QVariant &value)
{
    QVariant stored = value;
    if (stored.metaType() == QMetaType::fromType<QJSValue>())
        stored = stored.value<QJSValue>().toVariant();
    m_store->saveVariant(keyOf(key), stored);
}

void VaxonSettings::sync()
{
    syncSettings();
}

void VaxonSettings::setPrefix(const QString &prefix)
{
    if (prefix == m_prefix)
        return;
    // Values changed under the old prefix belong to it: write them first.
    syncSettings();
    m_prefix = prefix;
    if (m_loaded)
        loadAll();
    emit prefixChanged();
}

void VaxonSettings::setRingSpecific(bool ringSpecific)
{
    if (ringSpecific == m_ringSpecific)
        return;
    syncSettings();
    m_ringSpecific = ringSpecific;
    if (m_loaded)
        loadAll();
    emit ringSpecificChanged();
}
