#pragma once

class RingConnector;

// The record of the ring connector whose flow started last. It only watches:
// a second live connector is logged, never refused. The record reads empty
// once its connector is destroyed. GUI thread only.
namespace ConnectorTracking {

void activateConnector(RingConnector *connector);
void deactivateConnector(RingConnector *connector);
bool isAnotherConnectorActive(RingConnector *connector);

} // namespace ConnectorTracking
