/*
 * Keeps the watcher's handler registry and the per-address signal-strength gate. Tokens of both
 * handler kinds come from one counter, so removeHandler can erase a token from both maps. Events
 * are raised under the recursive mutex that also guards registration, and the gate keeps one track
 * per address until setFilter or reset clears them.
 */
#include "bluetooth/platform/advertisementwatcher.h"

namespace vaxon::platform {

AdvertisementWatcher::Token AdvertisementWatcher::addReceivedHandler(ReceivedHandler handler)
{
    std::lock_guard lock(m_mutex);
    const Token token = m_nextToken++;
    m_receivedHandlers.emplace(token, std::move(handler));
    return token;
}

AdvertisementWatcher::Token AdvertisementWatcher::addStoppedHandler(StoppedHandler handler)
{
    std::lock_guard lock(m_mutex);
    const Token token = m_nextToken++;
    m_stoppedHandlers.emplace(token, std::move(handler));
    return token;
}

void AdvertisementWatcher::removeHandler(Token token)
{
    // Events are raised under the same lock, so taking it waits for a call
    // in progress on another thread.
    std::lock_guard lock(m_mutex);
    m_receivedHandlers.erase(token);
    m_stoppedHandlers.erase(token);
}

void AdvertisementWatcher::raiseReceived(const ReceivedAdvertisement &advertisement)
{
    std::lock_guard lock(m_mutex);
    // Iterates over a copy so that a handler removing itself or another handler does not break the
    // loop; the recursive mutex lets it lock again. The count check skips handlers removed during
    // the loop.
    const auto handlers = m_receivedHandlers;
    for (const auto &[token, handler] : handlers) {
        if (m_receivedHandlers.count(token))
            handler(advertisement);
    }
}

void AdvertisementWatcher::raiseStopped()
{
    std::lock_guard lock(m_mutex);
    const auto handlers = m_stoppedHandlers;
    for (const auto &[token, handler] : handlers) {
        if (m_stoppedHandlers.count(token))
            handler();
    }
}

void SignalStrengthGate::setFilter(const SignalStrengthFilter &filter)
{
    std::lock_guard lock(m_mutex);
    m_filter = filter;
    m_tracks.clear();
}

void SignalStrengthGate::reset()
{
    std::lock_guard lock(m_mutex);
    m_tracks.clear();
}

bool SignalStrengthGate::admit(quint64 address, qint16 rssi, std::chrono::steady_clock::time_point now)
{
    std::lock_guard lock(m_mutex);
    // With neither threshold nor sampling interval set, every event passes and no track is
    // created.
    const bool thresholds = m_filter.inRangeThresholdInDBm || m_filter.outOfRangeThresholdInDBm;
    const bool sampling = m_filter.samplingInterval.count() > 0;
    if (!thresholds && !sampling)
        return true;
    Track &track = m_tracks[address];
    if (thresholds && !isInRange(track, rssi, now))
        return false;
    // A sampled watch reports a device at most once per sampling interval;
    // without an interval every advertisement is reported.
    if (sampling) {
        // Example: with an interval of 1000 ms and an event admitted at t=0, an event at t=400 is
        // dropped and one at t=1000 passes and restarts the interval. Dropped events leave
        // lastAdmitted unchanged.
        if (track.lastAdmitted && now - *track.lastAdmitted < m_filter.samplingInterval)
            return false;
        track.lastAdmitted = now;
    }
    return true;
}

bool SignalStrengthGate::isInRange(Track &track, qint16 rssi, std::chrono::steady_clock::time_point now) const
{
    // Out of range, a device enters on a strength at or above the in-range threshold, or on any
    // strength when that threshold is absent.
    if (!track.inRange) {
        if (!m_filter.inRangeThresholdInDBm || rssi >= *m_filter.inRangeThresholdInDBm) {
            track.inRange = true;
            track.weakSince.reset();
        }
        return track.inRange;
    }
    // Example with thresholds -70 and -80 and a 2000 ms time-out: -85 at t=0 sets weakSince and
    // still passes, and -85 at t=2000 leaves range. A later -75 then stays out until -70 or
    // stronger. Any reading not below -80 clears weakSince.
    if (m_filter.outOfRangeThresholdInDBm && rssi < *m_filter.outOfRangeThresholdInDBm) {
        if (!track.weakSince)
            track.weakSince = now;
        if (now - *track.weakSince >= m_filter.outOfRangeTimeout) {
            track.inRange = false;
            track.weakSince.reset();
            return false;
        }
    } else {
        track.weakSince.reset();
    }
    return true;
}

} // namespace vaxon::platform
