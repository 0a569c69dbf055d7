// Quick Test runner of the pages that embed a web view. The web engine must
// be started before the application object exists, which the shared runner
// (tests/qml) cannot do; the maker's web site is the local web services.
#include "qmlmodules.h"
#include "services/makerwebservices.h"
#include "settings.h"
#include "staticqmlplugins.h"

#include <QDir>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtQuickTest>
#include <QtWebEngineQuick/qtwebenginequickglobal.h>

#include <memory>
#include <unistd.h>

namespace {

// What the tests change in the world: the web site address the next page
// reads, and a port where nothing listens.
class WebWorld : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString servicesUrl READ servicesUrl CONSTANT)

public:
    explicit WebWorld(QObject *parent) : QObject(parent)
    {
        m_services.start();
    }

    QString servicesUrl() const { return m_services.server().baseUrl(); }

    // The web site setting the next page reads: the local services, or a
    // loopback port that was just free (a refused connection).
    Q_INVOKABLE void useLocalServices() { qputenv(Settings::MakerWebSiteVariable, servicesUrl().toUtf8()); }
    Q_INVOKABLE QString useClosedPort()
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost);
        const QString url = QStringLiteral("http://127.0.0.1:%1").arg(probe.serverPort());
        probe.close();
        qputenv(Settings::MakerWebSiteVariable, url.toUtf8());
        return url;
    }
    Q_INVOKABLE int requestsTo(const QString &path) const { return int(m_services.server().requestsTo(path).size()); }

private:
    mutable vaxon::sim::MakerWebServices m_services;
};

class WebEngineTestSetup : public QObject
{
    Q_OBJECT

public slots:
    void applicationAvailable()
    {
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        static QTemporaryDir dataHome;
        for (const char *variable : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
            qputenv(variable, QDir(dataHome.path()).filePath(QString::fromLatin1(variable)).toLocal8Bit());
    }

    void qmlEngineAvailable(QQmlEngine *engine)
    {
        engine->addImportPath(QString::fromLatin1(vaxon::QmlImportPath));
        auto *world = new WebWorld(engine);
        world->useLocalServices();
        QQmlContext *context = engine->rootContext();
        context->setContextProperty(QStringLiteral("webWorld"), world);
        context->setContextProperty(QStringLiteral("settings"), Settings::instance());
        context->setContextProperty(QStringLiteral("screenshotDir"), qEnvironmentVariable("VAXON_SCREENSHOT_DIR"));
    }
};

} // namespace

int main(int argc, char **argv)
{
    // Chromium refuses its sandbox to root (test machines, containers).
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QtWebEngineQuick::initialize();
    WebEngineTestSetup setup;
    return quick_test_main_with_setup(argc, argv, "vaxon_qml_webengine_tests", nullptr, &setup);
}

#include "runner.moc"
