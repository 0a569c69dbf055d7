#pragma once

// What a controller is made with (status, ring model, application, brain) on
// idle Bluetooth links, and main() of the FIDO tests that need the tray: a
// widgets application over a home folder of the run's own.

#include "isolatedtestmain.h"
#include "app.h"
#include "brain.h"
#include "host/appscreensaver.h"
#include "host/recordingkeepawake.h"
#include "idlelinks.h"
#include "ring.h"
#include "status.h"
#include "watchdog.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QtTest>

struct ControllerWorld
{
    Status status;
    AppScreenSaver screenSaver{std::make_unique<RecordingKeepAwake>()};
    App app{screenSaver};
    IdleScanner scanner;
    IdleChannel channel;
    vaxon::Ring ring{app, scanner, channel};
    vaxon::Watchdog watchdog;
    Brain brain{status, ring, app, watchdog};
};

#define VAXON_FIDO_TRAY_TEST_MAIN(TestClass) VAXON_ISOLATED_TEST_MAIN(TestClass, QApplication, "Vaxon")
