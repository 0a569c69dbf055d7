// The Quick Test runner of the pages' modules on the real root context: the
// start-up objects of app_main, no fakes. A context object "moduleTypes"
// lists the types of a module and "qmlWarnings" collects the engine's
// warnings, so a test sees a page reaching for something the real objects
// do not offer.
#include "appcore.h"
#include "loggerinitializer.h"
#include "qmlmodules.h"
#include "staticqmlplugins.h"
#include "vaxonappimpl.h"

#include <QFile>
#include <QMutex>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtQuickTest>

#include <memory>

class ModuleTypes : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // The QML-file types of the module, from its qmldir ("singleton" entries
    // when singletons is true, the others otherwise).
    Q_INVOKABLE QStringList typesOf(const QString &module, bool singletons) const
    {
        QFile qmldir(QStringLiteral(":/qt/qml/%1/qmldir").arg(module));
        if (!qmldir.open(QIODevice::ReadOnly | QIODevice::Text))
            return {};
        QStringList names;
        static const QRegularExpression entry(QStringLiteral("^(singleton )?([A-Z]\\w*) \\d+\\.\\d+ \\S+\\.qml$"));
        for (const QString &line : QString::fromUtf8(qmldir.readAll()).split(QLatin1Char('\n'))) {
            const auto match = entry.match(line.trimmed());
            if (match.hasMatch() && match.capturedLength(1) > 0 == singletons && !names.contains(match.captured(2)))
                names << match.captured(2);
        }
        return names;
    }
};

class QmlWarnings : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    Q_INVOKABLE void clear()
    {
        QMutexLocker lock(&m_mutex);
        m_lines.clear();
    }
    Q_INVOKABLE QStringList lines() const
    {
        QMutexLocker lock(&m_mutex);
        return m_lines;
    }

    void record(const QList<QQmlError> &warnings)
    {
        QMutexLocker lock(&m_mutex);
        for (const QQmlError &warning : warnings)
            m_lines << warning.toString();
    }

private:
    mutable QMutex m_mutex;
    QStringList m_lines;
};

class ShellQmlSetup : public QObject
{
    Q_OBJECT

public slots:
    void applicationAvailable() { QQuickStyle::setStyle(QStringLiteral("Basic")); }

    void qmlEngineAvailable(QQmlEngine *engine)
    {
        if (!m_core)
            m_core = std::make_unique<AppCore>();
        engine->addImportPath(QString::fromLatin1(vaxon::QmlImportPath));
        m_core->setRootContext(*engine);
        engine->rootContext()->setContextProperty(QStringLiteral("moduleTypes"), new ModuleTypes(engine));
        engine->rootContext()->setContextProperty(QStringLiteral("qmlWarnings"), &m_warnings);
        connect(engine, &QQmlEngine::warnings, &m_warnings, &QmlWarnings::record);
    }

    void cleanupTestCase() { m_core.reset(); }

private:
    std::unique_ptr<AppCore> m_core;
    QmlWarnings m_warnings;
};

int main(int argc, char *argv[])
{
    QTemporaryDir home;
    for (const char *variable : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
        qputenv(variable, (home.path() + QLatin1Char('/') + QLatin1String(variable)).toUtf8());
    auto logger = LoggerInitializer::create();
    QCoreApplication::setOrganizationName(QStringLiteral("Vaxon"));
    QCoreApplication::setApplicationName(QStringLiteral("Vaxon"));
    int result = 0;
    {
        VaxonAppImpl application(argc, argv);
        ShellQmlSetup setup;
        result = quick_test_main_with_setup(argc, argv, "vaxon_qml_shell_tests", VAXON_QML_SHELL_TEST_DIR, &setup);
    }
    logger.reset();
    return result;
}

#include "runner.moc"
