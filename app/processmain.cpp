#include "processmain.h"

#include "crashdumpsink.h"
#include "logging.h"
#include "loggerinitializer.h"
#include "qtlocalpeer.h"
#include "quitonsignals.h"
#include "tracecontext.h"
#include "userruntimefolder.h"
#include "vaxonappimpl.h"

#include <QQuickStyle>
#include <QQuickWindow>

#include <exception>

namespace {

constexpr auto PeerId = UserRuntimeFolder::AppFolderName;
// A running instance busy loading its window answers late; a second start
// that gets no answer tells the user, so it waits long enough not to do so
// in vain.
constexpr int PeerMessageTimeoutMs = 30000;

void prepareEnvironment()
{
    qputenv("QT_LOGGING_RULES", "qt.qml.connections=false");
    qputenv("QT_QUICK_CONTROLS_CONF", ":/qtquickcontrols2.conf");
    qputenv("QML_COMPAT_RESOLVE_URLS_ON_ASSIGNMENT", "1");
}

void setApplicationNames()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Vaxon"));
    QCoreApplication::setApplicationName(QStringLiteral("Vaxon"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("vaxon.example"));
    QCoreApplication::setApplicationVersion(QStringLiteral("6.5.1"));
}

void initializeWebView()
{
    qputenv("QT_WEBVIEW_BACKEND", "webengine");
    qputenv("QT_WEBVIEW_WEBKIT", "1");
    // What the web engine needs of the application object, which only these
    // two settings made before it can give: one OpenGL context shared with
    // every window, and the OpenGL scene graph. The engine itself loads with
    // the first page that shows web content (its QML module), not here: its
    // libraries would cost every start time and tens of MiB of memory.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
}

QString platformStyle()
{
#ifdef Q_OS_WIN
    return QStringLiteral("Windows");
#else
    return QStringLiteral("Basic");
#endif
}

} // namespace

int processMain(int argc, char *argv[], const ProcessOptions &options)
{
    VAXON_TRACE_SCOPE();
    try {
        prepareEnvironment();
        std::shared_ptr<LoggerInitializer> logger = LoggerInitializer::create();
        // From here on the in-memory log keeps every line, so that reports
        // carry what start-up found (a damaged settings store is found while
        // the language is read, well before the core exists).
        crashdumpInit();
        setApplicationNames();
        initializeWebView();

        auto application = std::make_unique<VaxonAppImpl>(argc, argv);
        QQuickStyle::setStyle(platformStyle());

        auto peer = std::make_unique<QtLocalPeer>(nullptr, QString::fromLatin1(PeerId));
        // Taken before anything cleans up the data or cache folders, which
        // would touch the files of a running instance.
        if (peer->isClient()) {
            // One instance per data folder: hand over to the running one and end.
            if (peer->sendMessage(QStringLiteral("activate"), PeerMessageTimeoutMs)) {
                SPDLOG_INFO("Another instance is running; asked it to show its window");
                return 0;
            }
            // It runs in another session (another runtime folder), or hangs.
            SPDLOG_WARN("Another instance is running on this data folder and cannot be reached; ending");
            showCriticalMessage(options.appMain, QStringLiteral("Vaxon"),
                                QStringLiteral("Vaxon is already running for this user, in another session or "
                                               "window, and could not be brought forward. Switch to it, or quit "
                                               "it before you start Vaxon again."));
            return 0;
        }
        QObject::connect(peer.get(), &QtLocalPeer::messageReceived, application.get(),
                         [](const QString &) { activateMainWindow(); });
        application->initLanguage();

        std::shared_ptr<void> world = options.beforeAppMain ? options.beforeAppMain() : nullptr;
        // The session's end signals take the way of the Quit action, clean-up included.
        auto quitOnSignals = std::make_unique<QuitOnSignals>();
        const int result = app_main(options.appMain);
        quitOnSignals.reset();
        world.reset();

        spdlog::default_logger()->flush();
        peer.reset();
        application.reset();
        logger.reset();
        return result;
    } catch (const std::exception &exception) {
        SPDLOG_CRITICAL("Caught exception {} during startup", exception.what());
        std::terminate();
    }
}
