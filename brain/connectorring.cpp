#include "connectorring.h"

ConnectorRing::~ConnectorRing() = default;
