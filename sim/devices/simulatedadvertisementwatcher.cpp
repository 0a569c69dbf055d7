/*
 * Plays the system's advertisement watcher on the virtual radio, which it registers with on
 * construction. While started, each advertisement the radio delivers on the air thread passes the
 * signal-strength gate before it is raised. When stop() or abort() ends an active watch, Stopped
 * is posted to the air context.
 */
#include "devices/simulatedadvertisementwatcher.h"

#include "bluetooth/platform/platformerror.h"
#include "devices/virtualradio.h"

namespace vaxon::sim {

SimulatedAdvertisementWatcher::SimulatedAdvertisementWatcher(VirtualRadio &radio) : m_radio(radio)
{
    m_radio.registerWatcher(this);
}

SimulatedAdvertisementWatcher::~SimulatedAdvertisementWatcher()
{
    // Clearing the flag first makes any delivery that races the teardown return early.
    m_started = false;
    m_radio.unregisterWatcher(this);
    // Nothing posted for this watcher may run after it is gone.
    m_radio.flushAir();
}

void SimulatedAdvertisementWatcher::setSignalStrengthFilter(const platform::SignalStrengthFilter &filter)
{
    m_filter = filter;
    m_gate.setFilter(filter);
}

void SimulatedAdvertisementWatcher::start()
{
    // The checks run in order: adapter present, then any start failure the radio hands out, then
    // power. Each one throws PlatformError.
    if (!m_radio.adapterPresent())
        throw platform::PlatformError(QStringLiteral("The device is not ready for use."));
    if (const auto failure = m_radio.takeWatcherStartFailure())
        throw platform::PlatformError(*failure);
    if (!m_radio.isPoweredOn())
        throw platform::PlatformError(QStringLiteral("The device is not ready for use."));
    // The gate is reset before events are admitted again.
    m_gate.reset();
    m_started = true;
}

void SimulatedAdvertisementWatcher::stop()
{
    if (const auto failure = m_radio.takeWatcherStopFailure())
        throw platform::PlatformError(*failure);
    // Only the call that switches started from true posts Stopped, so stop after abort, or a
    // second stop, raises it once. A stop failure throws before the flag changes.
    if (m_started.exchange(false))
        postStopped();
}

void SimulatedAdvertisementWatcher::abort()
{
    if (m_started.exchange(false))
        postStopped();
}

void SimulatedAdvertisementWatcher::postStopped()
{
    // Queued on the air context, so Stopped is raised on the air thread after this call has
    // returned.
    QMetaObject::invokeMethod(m_radio.airContext(), [this] { raiseStopped(); }, Qt::QueuedConnection);
}

void SimulatedAdvertisementWatcher::deliver(const platform::ReceivedAdvertisement &event)
{
    if (!m_started)
        return;
    if (!m_gate.admit(event.bluetoothAddress, event.rawSignalStrengthInDBm, std::chrono::steady_clock::now()))
        return;
    raiseReceived(event);
}

} // namespace vaxon::sim
