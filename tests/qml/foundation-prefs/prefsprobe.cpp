/*
 * Gives the preference tests direct access to the persistent app-state store and to a settings
 * element's change timer, found by object name. It also creates QML text in a throwaway engine, so
 * a value can be read as a fresh start would read it. One instance goes into the root context per
 * engine, unless one is already present.
 */
#include "prefsprobe.h"

#include "persistentappstatestorage.h"
#include "qmlmodules.h"
#include "qmltestsetup.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QTimer>

QObject *PrefsProbe::changeTimer(QObject *settings) const
{
    return settings ? settings->findChild<QTimer *>(QStringLiteral("SettingsChangeTimer")) : nullptr;
}

void PrefsProbe::fire(QObject *timer) const
{
    if (auto *t = qobject_cast<QTimer *>(timer)) {
        // Stopping the timer first keeps it from firing again later, so the timeout invoked here
        // is the only one.
        t->stop();
        QMetaObject::invokeMethod(t, "timeout");
    }
}

QVariant PrefsProbe::stored(const QString &key) const
{
    return PersistentAppStateStorage::instance()->queryVariant(key, QVariant());
}

bool PrefsProbe::has(const QString &key) const
{
    // A key counts as present when the query returns any rows, whatever their value.
    return !PersistentAppStateStorage::instance()->querySettings(key).isEmpty();
}

void PrefsProbe::store(const QString &key, const QVariant &value) const
{
    PersistentAppStateStorage::instance()->saveVariant(key, value);
}

void PrefsProbe::clearScope(const QString &scope) const
{
    PersistentAppStateStorage::instance()->clearScope(scope);
}

QVariant PrefsProbe::readInNewEngine(const QString &qml, const QString &property) const
{
    QQmlEngine engine;
    engine.addImportPath(QString::fromLatin1(vaxon::QmlImportPath));
    QQmlComponent component(&engine);
    component.setData(qml.toUtf8(), QUrl(QStringLiteral("qrc:/prefsprobe/NewEngine.qml")));
    // The root belongs to this function and is deleted before the engine. If creation fails, the
    // component's errors go to the warning log and an invalid QVariant is returned.
    std::unique_ptr<QObject> root(component.create());
    if (!root) {
        qWarning("%s", qPrintable(component.errorString()));
        return {};
    }
    return root->property(property.toUtf8().constData());
}

namespace {

void providePrefsProbe(QQmlEngine *engine)
{
    auto *context = engine->rootContext();
    if (!context->contextProperty(QStringLiteral("prefsProbe")).isValid())
        context->setContextProperty(QStringLiteral("prefsProbe"), new PrefsProbe(engine));
}

} // namespace

VAXON_QML_TEST_SETUP(providePrefsProbe);
