#pragma once

class QString;

namespace vaxon::sim {

class RingProtocolResponder;
class VirtualDevice;
class VirtualGattServer;

// Lets the responder answer every request that reaches the ring service of
// the virtual GATT server. The responder takes the server's Device
// Information strings (serial number, firmware and protocol revisions), so
// both sides of the virtual ring tell the same story. A dropped link happens
// after the answer's notifications have gone out.
void attachRingProtocol(VirtualGattServer &server, RingProtocolResponder &responder);

// The same for a virtual device: gives it a GATT server when it has none yet
// and records the responder as the device's protocol side. Returns the server.
VirtualGattServer *attachRingProtocol(VirtualDevice &device, RingProtocolResponder &responder);

// Gives an attached ring another serial number: Device Information and the
// protocol answers tell the same one.
void setRingSerial(VirtualGattServer &server, RingProtocolResponder &responder, const QString &serial);

} // namespace vaxon::sim
