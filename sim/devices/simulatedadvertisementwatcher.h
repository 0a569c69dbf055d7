#pragma once

#include "bluetooth/platform/advertisementwatcher.h"

#include <atomic>

namespace vaxon::sim {

class VirtualRadio;

// The system's advertisement watcher on the virtual radio: events arrive on
// the radio's air thread, pass the signal-strength filter, and Stopped comes
// after stop() or when the radio ends the watch by itself.
class SimulatedAdvertisementWatcher : public platform::AdvertisementWatcher
{
public:
    explicit SimulatedAdvertisementWatcher(VirtualRadio &radio);
    ~SimulatedAdvertisementWatcher() override;

    void setSignalStrengthFilter(const platform::SignalStrengthFilter &filter) override;
    void setScanningMode(platform::ScanningMode mode) override { m_mode = mode; }
    void start() override;
    void stop() override;

    platform::ScanningMode scanningMode() const { return m_mode; }
    platform::SignalStrengthFilter signalStrengthFilter() const { return m_filter; }
    bool isStarted() const { return m_started; }

    // From the radio, on the air thread.
    void deliver(const platform::ReceivedAdvertisement &event);
    // From the radio: the system ends the watch (adapter off, fault).
    void abort();

private:
    void postStopped();

    VirtualRadio &m_radio;
    platform::SignalStrengthGate m_gate;
    platform::SignalStrengthFilter m_filter;
    std::atomic<platform::ScanningMode> m_mode{platform::ScanningMode::Passive};
    std::atomic<bool> m_started{false};
};

} // namespace vaxon::sim
