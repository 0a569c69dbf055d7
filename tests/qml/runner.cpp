#include <QDir>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtQuickTest>
#include <vector>

#include "qmlmodules.h"
#include "qmltestsetup.h"
#include "staticqmlplugins.h"

namespace vaxon::test {

static std::vector<QmlEngineSetup> &engineSetups()
{
    static std::vector<QmlEngineSetup> setups;
    return setups;
}

int registerQmlEngineSetup(QmlEngineSetup setup)
{
    engineSetups().push_back(setup);
    return int(engineSetups().size());
}

} // namespace vaxon::test

class QmlTestSetup : public QObject
{
    Q_OBJECT

public slots:
    void applicationAvailable()
    {
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        // Every test run keeps its persistent store and settings in a folder of
        // its own: the areas run side by side as one executable, and a shared
        // store would let one area's set-up clear another's values mid-test.
        // A run started by another test as the "next start" of the program
        // names that test's folder, to find the store it left.
        static QTemporaryDir dataHome;
        const QString home = qEnvironmentVariableIsSet("VAXON_QML_TEST_DATA_HOME")
                                 ? qEnvironmentVariable("VAXON_QML_TEST_DATA_HOME")
                                 : dataHome.path();
        qputenv("VAXON_QML_TEST_DATA_HOME", home.toLocal8Bit());
        for (const char *variable : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
            qputenv(variable, QDir(home).filePath(QString::fromLatin1(variable)).toLocal8Bit());
        QStandardPaths::setTestModeEnabled(false);
    }

    void qmlEngineAvailable(QQmlEngine *engine)
    {
        engine->addImportPath(QString::fromLatin1(vaxon::QmlImportPath));
        // Tests that save pictures of what they show write them here (empty: none).
        engine->rootContext()->setContextProperty(
            QStringLiteral("screenshotDir"), qEnvironmentVariable("VAXON_SCREENSHOT_DIR"));
        for (auto setup : vaxon::test::engineSetups())
            setup(engine);
    }
};

QUICK_TEST_MAIN_WITH_SETUP(vaxon_qml_tests, QmlTestSetup)

#include "runner.moc"
