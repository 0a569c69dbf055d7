#include "appmain.h"

#include "appcore.h"
#include "applogger.h"
#include "controllers/systemtraycontroller.h"
#include "firstframegate.h"
#include "imageprovider.h"
#include "logging.h"
#include "tracecontext.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickWindow>

namespace {

QPointer<QQuickWindow> g_mainWindow;

const QString ImageProviderId = QStringLiteral("imageProvider");

} // namespace

void showCriticalMessage(const AppMainOptions &options, const QString &title, const QString &text)
{
    if (options.showCriticalMessage)
        options.showCriticalMessage(title, text);
    else
        QMessageBox::critical(nullptr, title, text, QMessageBox::Ok);
}

QQuickWindow *mainWindow()
{
    return g_mainWindow.data();
}

void activateMainWindow()
{
    QQuickWindow *window = g_mainWindow.data();
    if (!window)
        return;
    SPDLOG_INFO("Another start asked for the main window");
    if (window->isVisible())
        window->raise();
    else
        window->setVisible(true);
    window->requestActivate();
}

int app_main()
{
    return app_main(AppMainOptions{});
}

namespace {

int runAppCore(const AppMainOptions &options)
{
    AppCore core;

    QQmlApplicationEngine engine;
    engine.addImportPath(QString::fromLatin1(vaxon::QmlImportPath));
    core.setRootContext(engine);
    engine.addImageProvider(ImageProviderId, core.takeImageProvider().release());

    if (!options.rootProperties.isEmpty())
        engine.setInitialProperties(options.rootProperties);
    // What the first page does not show waits until the window has drawn it.
    FirstFrameGate *gate = FirstFrameGate::instance();
    gate->close();
    engine.rootContext()->setContextProperty(QStringLiteral("firstFrameGate"), gate);
    engine.load(options.rootUrl);
    if (engine.rootObjects().isEmpty()) {
        gate->open();
        SPDLOG_CRITICAL("Application failed to initialize");
        showCriticalMessage(options, QStringLiteral("Failure"), QStringLiteral("Application failed to initialize"));
        return 1;
    }

    g_mainWindow = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
    gate->openAfterFirstFrameOf(g_mainWindow.data());
    core.sysTrayController().setAppWindow(g_mainWindow.data());
    if (options.beforeEventLoop)
        options.beforeEventLoop(engine, core);

    const int exitCode = QApplication::exec();

    SPDLOG_INFO("application exiting with code = {}", exitCode);
    // Nothing reaches the log files any more: the logger is about to go.
    AppLogger::stopAcceptingMessages();
    engine.removeImageProvider(ImageProviderId);
    return exitCode;
}

} // namespace

int app_main(const AppMainOptions &options)
{
    VAXON_TRACE_SCOPE();
    const int exitCode = runAppCore(options);
    // Objects the core handed to deleteLater while it was torn down (a FIDO
    // transport with its scan, say) go now, while the Bluetooth platform and
    // the devices they use still exist, not when the application object ends.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return exitCode;
}
