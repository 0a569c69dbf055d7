#pragma once

// The passkey link's GATT client over our GATT central (Qt Bluetooth on
// BlueZ, or the simulated central on the virtual radio). What the central
// cannot give is mapped to what it offers: the cache mode is ignored (BlueZ
// keeps its own GATT cache), the session only starts the connection, a bonded
// link is already encrypted, and access is always allowed.

#include "bluetooth/platform/fidogattlink.h"

namespace vaxon::platform {

// Creates the device object for an address and hands it over at once; the
// connection starts with the session or the first service request.
void openCentralFidoDevice(quint64 address, FidoGattLink::DeviceHandler done);

} // namespace vaxon::platform
