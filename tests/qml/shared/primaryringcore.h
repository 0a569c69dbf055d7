#pragma once

// The core objects a page's own controller finds by itself (the application
// object and the brain with its primary ring), for test areas whose other
// root-context objects are stand-ins. The ring has no radio: a controller
// made on it stays idle unless the test drives it.

#include "../../support/idlelinks.h"
#include "app.h"
#include "brain.h"
#include "host/appscreensaver.h"
#include "host/recordingkeepawake.h"
#include "ring.h"
#include "status.h"
#include "watchdog.h"

#include <QObject>

#include <memory>

class QQmlEngine;

class PrimaryRingCore : public QObject
{
public:
    // One per engine, made on the first call and gone with the engine.
    static PrimaryRingCore *ensure(QQmlEngine *engine);

private:
    explicit PrimaryRingCore(QObject *parent);

    AppScreenSaver m_screenSaver{std::make_unique<RecordingKeepAwake>()};
    std::unique_ptr<App> m_app;
    IdleScanner m_scanner;
    IdleChannel m_channel;
    Status m_status;
    std::unique_ptr<vaxon::Ring> m_ring;
    vaxon::Watchdog m_watchdog;
    std::unique_ptr<Brain> m_brain;
};
