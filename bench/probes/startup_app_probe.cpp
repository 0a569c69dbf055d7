// Starts the app as main() does, offscreen, and ends it once the root window
// has drawn its first frame, printing "first-frame" on stdout at that moment.
#include "processmain.h"
#include "staticqmlplugins.h"

#include <QCoreApplication>
#include <QQuickWindow>

#include <cstdio>

int main(int argc, char *argv[])
{
    ProcessOptions options;
    options.appMain.beforeEventLoop = [](QQmlApplicationEngine &, AppCore &) {
        QQuickWindow *window = mainWindow();
        QObject::connect(window, &QQuickWindow::frameSwapped, window, [] {
            std::puts("first-frame");
            std::fflush(stdout);
            QCoreApplication::exit(0);
        }, Qt::SingleShotConnection);
    };
    return processMain(argc, argv, options);
}
