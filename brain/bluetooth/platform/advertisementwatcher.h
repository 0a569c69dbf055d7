#pragma once

#include <QBluetoothUuid>
#include <QByteArray>
#include <QList>
#include <QString>

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <optional>

namespace vaxon::platform {

struct ManufacturerDataEntry
{
    quint16 companyId = 0;
    QByteArray data;
};

// One advertisement event as the system's watcher reports it.
struct ReceivedAdvertisement
{
    quint64 bluetoothAddress = 0; // the 48 address bits
    QString localName;
    qint16 rawSignalStrengthInDBm = 0; // 0 marks an entry the system took from its cache
    QList<ManufacturerDataEntry> manufacturerData;
    QList<QBluetoothUuid> serviceUuids;
};

// Hysteresis on the signal strength: a device comes in range above the
// in-range threshold and leaves it after staying below the out-of-range
// threshold for the out-of-range time-out.
struct SignalStrengthFilter
{
    std::optional<qint16> inRangeThresholdInDBm;
    std::optional<qint16> outOfRangeThresholdInDBm;
    std::chrono::milliseconds outOfRangeTimeout{0};
    std::chrono::milliseconds samplingInterval{0};
};

enum class ScanningMode { Passive, Active };

// Listens for Low Energy advertisements. Received and Stopped events arrive on
// a worker thread of the platform, never on the thread that started the
// watcher; Stopped also comes when the system ends the watch by itself.
// start() and stop() throw PlatformError when the system refuses.
class AdvertisementWatcher
{
public:
    using ReceivedHandler = std::function<void(const ReceivedAdvertisement &)>;
    using StoppedHandler = std::function<void()>;
    using Token = quint64;

    virtual ~AdvertisementWatcher() = default;

    virtual void setSignalStrengthFilter(const SignalStrengthFilter &filter) = 0;
    virtual void setScanningMode(ScanningMode mode) = 0;
    virtual void start() = 0;
    virtual void stop() = 0;

    Token addReceivedHandler(ReceivedHandler handler);
    Token addStoppedHandler(StoppedHandler handler);
    // Returns once no call of that handler runs any more; later events never
    // reach it. A handler may remove itself.
    void removeHandler(Token token);

protected:
    // For implementations, from their worker thread.
    void raiseReceived(const ReceivedAdvertisement &advertisement);
    void raiseStopped();

private:
    std::recursive_mutex m_mutex;
    Token m_nextToken = 1;
    std::map<Token, ReceivedHandler> m_receivedHandlers;
    std::map<Token, StoppedHandler> m_stoppedHandlers;
};

// The signal-strength filter of a watcher, per advertiser: the in-range and
// out-of-range hysteresis and the sampling interval. Implementations ask it
// for every event before they raise it.
class SignalStrengthGate
{
public:
    void setFilter(const SignalStrengthFilter &filter);
    // Whether an event with this signal strength passes, at the given time.
    bool admit(quint64 address, qint16 rssi, std::chrono::steady_clock::time_point now);
    void reset();

private:
    struct Track
    {
        bool inRange = false;
        std::optional<std::chrono::steady_clock::time_point> weakSince;
        std::optional<std::chrono::steady_clock::time_point> lastAdmitted;
    };
    // The hysteresis of the thresholds; updates the device's track.
    bool isInRange(Track &track, qint16 rssi, std::chrono::steady_clock::time_point now) const;
    std::mutex m_mutex;
    SignalStrengthFilter m_filter;
    std::map<quint64, Track> m_tracks;
};

} // namespace vaxon::platform
