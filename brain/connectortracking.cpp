/*
 * Keeps one guarded pointer to the connector activated last. Activation overwrites it after
 * logging, deactivation clears it only for that same connector, and a destroyed connector reads as
 * none.
 */
#include "connectortracking.h"

#include "logging.h"
#include "ringconnector.h"

#include <QPointer>

namespace ConnectorTracking {

namespace {

QPointer<RingConnector> &recorded()
{
    static QPointer<RingConnector> connector;
    return connector;
}

} // namespace

void activateConnector(RingConnector *connector)
{
    // Fires even when the recorded connector is the one being activated again.
    if (RingConnector *active = recorded().data()) {
        // Loud on purpose: two flows at once fight over the radio.
        for (int i = 0; i < 10; ++i)
            SPDLOG_CRITICAL("Another connector is already active ? ({})", vaxon::qptr(active));
    }
    recorded() = connector;
    SPDLOG_INFO("Activate connector {}", vaxon::qptr(connector));
}

void deactivateConnector(RingConnector *connector)
{
    // A stale or null caller cannot clear another connector's record.
    if (recorded().data() != connector || !connector)
        return;
    SPDLOG_INFO("Deactivate connector {}", vaxon::qptr(connector));
    recorded() = nullptr;
}

bool isAnotherConnectorActive(RingConnector *connector)
{
    RingConnector *active = recorded().data();
    return active && active != connector;
}

} // namespace ConnectorTracking
