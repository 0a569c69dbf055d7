/*
 * Holds the app's main objects and reacts to application state changes: on suspend it asks the
 * logger to upload, and on activation it arms uploads and disarms the watchdog.
 */
#include "brain.h"

#include "app.h"
#include "applogger.h"
#include "watchdog.h"

#include <optional>

namespace {
Brain *liveInstance = nullptr;
// Shared by all instances: the state handled last.
std::optional<Qt::ApplicationState> lastHandledState;
} // namespace

Brain::Brain(Status &status, vaxon::Ring &ring, App &app, vaxon::Watchdog &watchdog)
    : m_watchdog(watchdog)
    , m_status(status)
    , m_ring(ring)
    , m_app(app)
{
    liveInstance = this;
    connect(&m_app, &App::applicationStateChanged, this, &Brain::onApplicationStateChanged, Qt::DirectConnection);
}

Brain::~Brain()
{
    if (liveInstance == this)
        liveInstance = nullptr;
}

Brain *Brain::instance()
{
    return liveInstance;
}

void Brain::onApplicationStateChanged(Qt::ApplicationState state)
{
    // lastHandledState is shared by every Brain, so a state already handled, even by an earlier
    // instance, is skipped: Active followed by Active runs once.
    if (lastHandledState == state)
        return;
    lastHandledState = state;
    AppLogger *logger = AppLogger::instance();
    switch (state) {
    case Qt::ApplicationSuspended:
        if (logger)
            logger->triggerAutoUpload();
        break;
    case Qt::ApplicationActive:
        if (logger)
            logger->armAutoUpload();
        m_watchdog.disarm();
        break;
    default:
        break;
    }
}
