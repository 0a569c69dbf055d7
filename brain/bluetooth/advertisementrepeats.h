#pragma once

#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QString>

// Tells an advertisement that a device repeats unchanged from its first one
// or a changed one, so that a device that keeps advertising the same thing
// (a paired ring, several times a second) is logged at debug level after its
// first line. Called from the watcher's thread; remembers a bounded number of
// devices, and forgets them all when more come (a repeat then logs once more).
class AdvertisementRepeats
{
public:
    static constexpr int MaxDevices = 256;

    // True when the device's advertisement equals the last one seen from it.
    bool isRepeat(quint64 address, const QString &name, const QByteArray &manufacturerData, bool hasRingService);

private:
    QMutex m_mutex;
    QHash<quint64, size_t> m_lastSeen;
};
