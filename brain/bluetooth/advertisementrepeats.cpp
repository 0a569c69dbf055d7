/*
 * Remembers, per device address, a hash of the last advertisement's name, manufacturer data and
 * ring-service flag, and compares each new advertisement against it.
 */
#include "bluetooth/advertisementrepeats.h"

#include <QMutexLocker>

bool AdvertisementRepeats::isRepeat(quint64 address, const QString &name, const QByteArray &manufacturerData,
                                    bool hasRingService)
{
    const size_t content = qHashMulti(0, name, manufacturerData, hasRingService);
    QMutexLocker lock(&m_mutex);
    const auto known = m_lastSeen.constFind(address);
    if (known != m_lastSeen.cend() && *known == content)
        return true;
    // Only a new address can overflow the table, and then the whole table empties.
    if (known == m_lastSeen.cend() && m_lastSeen.size() >= MaxDevices)
        m_lastSeen.clear();
    m_lastSeen.insert(address, content);
    return false;
}
