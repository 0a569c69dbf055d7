#pragma once

#include "advertisement.h"

#include <QObject>

#include <functional>
#include <optional>

// Remembers the newest advertisement in which the paired ring reported itself
// registered and authenticated, so that a device object looking for its ring
// can use one seen shortly before instead of waiting for the next.
class AdvertisementCache : public QObject
{
    Q_OBJECT

public:
    static constexpr qint64 kMaxAgeSeconds = 30;
    // Seconds since the epoch; replaceable so tests need not wait.
    using Clock = std::function<qint64()>;

    static void createInstance();
    static void destroyInstance();
    static AdvertisementCache *instance();

    AdvertisementCache();

    std::optional<Advertisement> takeCachedAdvertisement();
    void setClock(Clock clock);

public slots:
    void advertisementUpdated(Advertisement advertisement);
    void setPairedDeviceName(QString deviceName);

private:
    qint64 now() const;

    std::optional<Advertisement> m_advertisement;
    qint64 m_timestamp = 0;
    QString m_pairedDeviceName;
    Clock m_clock;
};
