#include "prefsprobe.h"

#include "persistentappstatestorage.h"
#include "qmlmodules.h"
#include "qmltestsetup.h"

#include <QCoreApplication>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

QObject *PrefsProbe::changeTimer(QObject *settings) const
{
    return settings ? settings->findChild<QTimer *>(QStringLiteral("SettingsChangeTimer")) : nullptr;
}

void PrefsProbe::fire(QObject *timer) const
{
    if (auto *t = qobject_cast<QTimer *>(timer)) {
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
    // The preference tests start from an empty store of their own: the
    // process-wide store is made here, in a fresh folder, before anything else
    // uses it (whatever test mode other set-ups switch on, which would share
    // one folder between runs).
    static std::unique_ptr<QTemporaryDir> dataHome;
    if (!dataHome && QCoreApplication::arguments().join(QLatin1Char(' ')).contains(QLatin1String("foundation-prefs"))) {
        dataHome = std::make_unique<QTemporaryDir>();
        qputenv("XDG_DATA_HOME", dataHome->path().toLocal8Bit());
        const bool testMode = QStandardPaths::isTestModeEnabled();
        QStandardPaths::setTestModeEnabled(false);
        const QString location = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        const auto store = PersistentAppStateStorage::instance();
        QStandardPaths::setTestModeEnabled(testMode);
        if (!location.startsWith(dataHome->path()))
            qFatal("preference tests: store outside the test folder: %s", qPrintable(location));
    }
    auto *context = engine->rootContext();
    if (!context->contextProperty(QStringLiteral("prefsProbe")).isValid())
        context->setContextProperty(QStringLiteral("prefsProbe"), new PrefsProbe(engine));
}

} // namespace

VAXON_QML_TEST_SETUP(providePrefsProbe);
