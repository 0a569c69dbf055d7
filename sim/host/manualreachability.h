#pragma once

#include "host/reachabilitysource.h"

// The host's network as tests and the try-it mode set it: reachability and
// metering change only when told, and each change is reported like Qt's
// network information reports it (only on a real change).
class ManualReachability : public ReachabilitySource
{
    Q_OBJECT
public:
    explicit ManualReachability(QNetworkInformation::Reachability reachability = QNetworkInformation::Reachability::Online,
                                bool metered = false, QObject *parent = nullptr)
        : ReachabilitySource(parent)
        , m_reachability(reachability)
        , m_metered(metered)
    {
    }

    bool isAvailable() const override { return m_available; }
    QNetworkInformation::Reachability reachability() const override { return m_reachability; }
    bool isMetered() const override { return m_metered; }

    // A host without any network information (set before attaching).
    void setAvailable(bool available) { m_available = available; }

    void setReachability(QNetworkInformation::Reachability reachability)
    {
        if (reachability == m_reachability)
            return;
        m_reachability = reachability;
        emit reachabilityChanged(reachability);
    }
    void setOnline(bool online)
    {
        setReachability(online ? QNetworkInformation::Reachability::Online
                               : QNetworkInformation::Reachability::Disconnected);
    }
    void setMetered(bool metered)
    {
        if (metered == m_metered)
            return;
        m_metered = metered;
        emit isMeteredChanged(metered);
    }

private:
    bool m_available = true;
    QNetworkInformation::Reachability m_reachability;
    bool m_metered;
};
