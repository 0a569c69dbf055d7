#pragma once

#include "qmlmodules.h"

#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <functional>

class AppCore;
class QQmlApplicationEngine;
class QQuickWindow;

// What a caller of app_main may change: tests and benchmarks load another
// root component, replace the blocking message box and act once the window
// is up.
struct AppMainOptions
{
    QUrl rootUrl = vaxon::desktopMainUrl();
    // Set on the root window as it is created (the try-it mode's developer pages).
    QVariantMap rootProperties;
    std::function<void(const QString &title, const QString &text)> showCriticalMessage;
    std::function<void(QQmlApplicationEngine &engine, AppCore &core)> beforeEventLoop;
};

// The start-up body: creates every service, device object and controller,
// loads the root window and runs the event loop. Returns the loop's exit
// code, or 1 when the root window fails to load.
int app_main();
int app_main(const AppMainOptions &options);

// Tells the user why the program does not start, the way the options say
// (a blocking message box unless they replace it).
void showCriticalMessage(const AppMainOptions &options, const QString &title, const QString &text);

// The root window once it has loaded, else null.
QQuickWindow *mainWindow();
// What a message from a second start does: shows the hidden main window or
// raises the visible one.
void activateMainWindow();
