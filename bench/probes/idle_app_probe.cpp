// Starts the app as main() does, offscreen, prints "ready" on stdout once it
// on its page and stays there until it is killed: the idle benchmark
// measures it from outside. "first" (the default): the first page of a fresh
// start. "seed" and "home" play the try-it world with a paired virtual ring:
// "seed" stores the pairing as a finished set-up leaves it and ends, "home"
// then opens on the home page with the ring advertising.
#include "appcore.h"
#include "pairedringseed.h"
#include "processmain.h"
#include "staticqmlplugins.h"
#include "tryit/tryitworld.h"
#include "devices/virtualdevice.h"

#include <QCoreApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>


#include <cstdio>
#include <cstring>

namespace {

vaxon::sim::TryItWorld *g_world = nullptr;

QString topPageName(QQmlApplicationEngine &engine)
{
    auto *stack = engine.rootObjects().constFirst()->property("stackView").value<QQuickItem *>();
    auto *page = stack ? stack->property("currentItem").value<QQuickItem *>() : nullptr;
    return page ? page->objectName() : QString();
}

void storePairedRing(AppCore &core)
{
    const vaxon::sim::VirtualDevice *virtualRing = g_world->ring();
    seedPairedRing(core, virtualRing->name(), QStringLiteral("VX0001"), virtualRing->bluetoothAddress());
}

// Says "ready" once the page is in front and the window has drawn it.
void announceWhenAt(QQmlApplicationEngine &engine, const QString &page)
{
    auto *poll = new QTimer(&engine);
    QObject::connect(poll, &QTimer::timeout, poll, [&engine, page, poll] {
        if (topPageName(engine) != page)
            return;
        poll->stop();
        poll->deleteLater();
        std::puts("ready");
        std::fflush(stdout);
    });
    poll->start(100);
}

} // namespace

int main(int argc, char *argv[])
{
    const char *mode = argc > 1 ? argv[1] : "first";
    ProcessOptions options;
    if (std::strcmp(mode, "first") == 0) {
        options.appMain.beforeEventLoop = [](QQmlApplicationEngine &engine, AppCore &) {
            announceWhenAt(engine, QStringLiteral("splashScreen"));
        };
        return processMain(argc, argv, options);
    }
    const bool seed = std::strcmp(mode, "seed") == 0;
    options.beforeAppMain = []() -> std::shared_ptr<void> {
        auto world = std::make_shared<vaxon::sim::TryItWorld>(false);
        g_world = world.get();
        return world;
    };
    if (seed) {
        options.appMain.beforeEventLoop = [](QQmlApplicationEngine &, AppCore &core) {
            storePairedRing(core);
            QMetaObject::invokeMethod(qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
        };
    } else {
        options.appMain.beforeEventLoop = [](QQmlApplicationEngine &engine, AppCore &core) {
            // In front, as a user's window is: the battery refresh scans.
            emit core.app().applicationStateChanged(Qt::ApplicationActive);
            announceWhenAt(engine, QStringLiteral("homePage"));
        };
    }
    return processMain(argc, argv, options);
}
