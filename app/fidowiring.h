#pragma once

// Hands the FIDO proxy the request sources and transports that live outside
// its own subsystem: the FIDO-over-BLE transport of the FIDO modes and, where
// the machine offers virtual HID devices, the HID request source.

class App;
class FidoController;
namespace vaxon {
class Ring;
}

void wireFidoSourcesAndTransports(FidoController &controller, App &app, vaxon::Ring &ring);
