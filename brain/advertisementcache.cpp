/*
 * Keeps one cached advertisement per process, reached through a global instance that
 * createInstance replaces and destroyInstance deletes. Updates are filtered to the paired ring's
 * name and its registered-and-authenticated state, and each advertisement is handed out once.
 */
#include "advertisementcache.h"

#include <QDateTime>

namespace {
AdvertisementCache *cacheInstance = nullptr;
}

void AdvertisementCache::createInstance()
{
    // Any pointer earlier obtained from instance() is deleted here and must not be used again.
    delete cacheInstance;
    cacheInstance = new AdvertisementCache;
}

void AdvertisementCache::destroyInstance()
{
    delete cacheInstance;
    cacheInstance = nullptr;
}

AdvertisementCache *AdvertisementCache::instance()
{
    return cacheInstance;
}

AdvertisementCache::AdvertisementCache() : QObject(nullptr) {}

void AdvertisementCache::setClock(Clock clock)
{
    m_clock = std::move(clock);
}

qint64 AdvertisementCache::now() const
{
    return m_clock ? m_clock() : QDateTime::currentSecsSinceEpoch();
}

void AdvertisementCache::setPairedDeviceName(QString deviceName)
{
    m_pairedDeviceName = std::move(deviceName);
    // An advertisement cached under the previous name must not be handed out for the new one.
    m_advertisement.reset();
    m_timestamp = 0;
}

void AdvertisementCache::advertisementUpdated(Advertisement advertisement)
{
    if (m_pairedDeviceName.isEmpty())
        return;
    if (advertisement.getAddress().name() != m_pairedDeviceName)
        return;
    if (advertisement.isRecoveryMode())
        return;
    if (advertisement.type() != Advertisement::Type::RegisteredAndAuthenticated) {
        // The ring's newest state forbids relying on an older advertisement.
        m_advertisement.reset();
        m_timestamp = 0;
        return;
    }
    m_advertisement = std::move(advertisement);
    m_timestamp = now();
}

std::optional<Advertisement> AdvertisementCache::takeCachedAdvertisement()
{
    if (!m_advertisement)
        return std::nullopt;
    // Example: stored at 100, it is still taken at 130 but refused from 131; a stale entry is
    // refused yet kept until replaced or cleared.
    if (now() > m_timestamp + kMaxAgeSeconds)
        return std::nullopt;
    std::optional<Advertisement> taken = std::move(m_advertisement);
    m_advertisement.reset();
    return taken;
}
