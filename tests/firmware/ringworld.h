#pragma once

// A paired-or-not ring with the app core objects around it (App, Status,
// Brain), without any radio: enough for the update check and the probe,
// which read the ring's generation and installed firmware.

#include "app.h"
#include "brain.h"
#include "host/appscreensaver.h"
#include "host/recordingkeepawake.h"
#include "idlelinks.h"
#include "ring.h"
#include "status.h"
#include "watchdog.h"

#include <memory>

struct RingWorld
{
    AppScreenSaver screenSaver{std::make_unique<RecordingKeepAwake>()};
    App app{screenSaver};
    IdleScanner scanner;
    IdleChannel channel;
    Status status;
    vaxon::Ring ring{app, scanner, channel, 0};
    vaxon::Watchdog watchdog;
    Brain brain{status, ring, app, watchdog};

    void setInstalled(const QByteArray &revision, int xjVersion = 3)
    {
        ring.setXjVersion(xjVersion);
        ring.setFirmwareRevision(revision);
    }
};
