#pragma once

#include "../../support/idlelinks.h"
#include "../../support/logcapture.h"
#include "app.h"
#include "brain.h"
#include "controllers/ringpaircontroller.h"
#include "host/appscreensaver.h"
#include "host/recordingkeepawake.h"
#include "ring.h"
#include "status.h"
#include "watchdog.h"

#include <QObject>

// The pairing controller on the app core's objects, as the pages see it
// ("ringPairController"), and a probe that changes what the set-up steps
// and the set-up updater would change.
class PairingProbe : public QObject
{
    Q_OBJECT
    Q_PROPERTY(RingPairController *controller READ controller CONSTANT)

public:
    explicit PairingProbe(QObject *parent = nullptr);
    ~PairingProbe() override;

    RingPairController *controller() const { return m_controller.get(); }

    Q_INVOKABLE void setPacketInProgress(bool inProgress);
    Q_INVOKABLE void setBeginSetupAlreadyClicked(bool clicked);
    Q_INVOKABLE void setUpdaterHint(const QString &hint);
    // Log messages so far that contain the fragment.
    Q_INVOKABLE int logLinesWith(const QString &fragment);

private:
    AppScreenSaver m_screenSaver{std::make_unique<RecordingKeepAwake>()};
    App m_app{m_screenSaver};
    IdleScanner m_scanner;
    IdleChannel m_channel;
    Status m_status;
    vaxon::Ring m_ring{m_app, m_scanner, m_channel, 0};
    vaxon::Watchdog m_watchdog;
    Brain m_brain{m_status, m_ring, m_app, m_watchdog};
    std::shared_ptr<RingPairController> m_controller;
    std::shared_ptr<LogCapture> m_log = std::make_shared<LogCapture>();
};
