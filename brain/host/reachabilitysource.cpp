/*
 * Wraps the process-wide QNetworkInformation. The constructor loads a backend when none is loaded
 * yet and forwards its change signals as this source's own. The getters fall back to Unknown and
 * unmetered when no backend could be loaded, or when the QPointer has gone null.
 */
#include "host/reachabilitysource.h"

QtReachabilitySource::QtReachabilitySource(QObject *parent)
    : ReachabilitySource(parent)
{
    // A backend that is already loaded is reused rather than loaded again.
    if (!QNetworkInformation::instance())
        QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability
                                                   | QNetworkInformation::Feature::Metered);
    m_information = QNetworkInformation::instance();
    // Without a backend nothing is connected, so this source never emits and isAvailable stays
    // false.
    if (!m_information)
        return;
    connect(m_information, &QNetworkInformation::reachabilityChanged, this,
            &ReachabilitySource::reachabilityChanged);
    connect(m_information, &QNetworkInformation::isMeteredChanged, this, &ReachabilitySource::isMeteredChanged);
}

bool QtReachabilitySource::isAvailable() const
{
    return !m_information.isNull();
}

QNetworkInformation::Reachability QtReachabilitySource::reachability() const
{
    return m_information ? m_information->reachability() : QNetworkInformation::Reachability::Unknown;
}

bool QtReachabilitySource::isMetered() const
{
    return m_information && m_information->isMetered();
}
