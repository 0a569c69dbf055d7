#pragma once

#include "devices/fidoauthenticatorhandler.h"
#include "devices/ringprotocolresponder.h"
#include "devices/simulatedbluetoothplatform.h"
#include "devices/simulateddevicediscovery.h"
#include "devices/virtualauthenticator.h"
#include "devices/virtualradio.h"
#include "services/makerwebservices.h"
#include "services/releaseservice.h"

#include <memory>

namespace vaxon::sim {

class VirtualDevice;
class VirtualDevicesWindow;
class RecordingSettingsOpener;
class VirtualUpdateBootloader;

// The world of the try-it mode: a virtual ring and a virtual stick on the
// virtual radio, the maker's web services on 127.0.0.1, and the "Virtual
// devices" window through which a person acts on the devices. Made before the
// app creates its objects and destroyed after they are gone; the app talks to
// it through the ordinary platform interfaces and service addresses only.
class TryItWorld
{
public:
    explicit TryItWorld(bool showWindow = true);
    ~TryItWorld();

    VirtualRadio &radio() { return m_radio; }
    VirtualDevice *ring() const { return m_ring; }
    VirtualDevice *stick() const { return m_stick; }
    // The ring's update bootloader and flash; null when the fixture images are missing.
    VirtualUpdateBootloader *ringBootloader() const { return m_ringBootloader; }
    LocalWebServices &services() { return m_services.server(); }
    MakerWebServices &makerServices() { return m_services; }
    VirtualDevicesWindow *window() const { return m_window.get(); }
    RecordingSettingsOpener &settingsOpener() { return *m_settingsOpener; }

private:
    VirtualRadio m_radio;
    SimulatedBluetoothPlatform m_platform{m_radio};
    // The device scan an update session runs, on the same radio.
    SimulatedDeviceDiscovery m_discovery{m_radio};
    RingProtocolResponder m_ringResponder;
    VirtualAuthenticator m_authenticator;
    // The same authenticator behind the ring's FIDO GATT service.
    FidoAuthenticatorHandler m_fidoHandler{&m_authenticator};
    RingProtocolResponder m_stickResponder;
    // The stick's own authenticator behind its FIDO GATT service.
    VirtualAuthenticator m_stickAuthenticator;
    FidoAuthenticatorHandler m_stickFidoHandler{&m_stickAuthenticator};
    MakerWebServices m_services;
    std::unique_ptr<ReleaseService> m_releaseService;
    VirtualDevice *m_ring = nullptr;
    VirtualDevice *m_stick = nullptr;
    // The desktop's Bluetooth settings: recorded; the window's adapter
    // switch plays what the user does there.
    std::unique_ptr<RecordingSettingsOpener> m_settingsOpener;
    VirtualUpdateBootloader *m_ringBootloader = nullptr;
    std::unique_ptr<VirtualDevicesWindow> m_window;
};

} // namespace vaxon::sim
