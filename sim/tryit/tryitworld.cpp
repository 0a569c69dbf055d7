#include "tryit/tryitworld.h"

#include "devices/ringprotectedoperations.h"
#include "devices/ringprotocollink.h"
#include "devices/simulatedgattcentral.h"
#include "devices/virtualdevice.h"
#include "devices/virtualgattserver.h"
#include "logging.h"
#include "settings.h"
#include "tryit/virtualdeviceswindow.h"

namespace vaxon::sim {

namespace {
constexpr quint64 RingAddress = 0xC0FFEE000001;
constexpr quint64 StickAddress = 0xC0FFEE000002;
} // namespace

TryItWorld::TryItWorld(bool showWindow)
{
    // Sign-ins of a try-out stay in memory, out of the user's keyring.
    if (qEnvironmentVariableIsEmpty("VAXON_CREDENTIAL_STORE"))
        qputenv("VAXON_CREDENTIAL_STORE", "session");
    platform::BluetoothPlatform::install(&m_platform);
    SimulatedGattCentral::install();

    m_ring = m_radio.addDevice<VirtualRing>(QStringLiteral("XJ3-0001"), RingAddress);
    attachRingProtocol(*m_ring, m_ringResponder);
    m_stick = m_radio.addDevice<VirtualStick>(QStringLiteral("QLN-0001"), StickAddress);
    attachRingProtocol(*m_stick, m_stickResponder);

    // The ring seals its protected-operation requests under the key the
    // local protected-operations service holds.
    RingProtectedOperations(m_ring->name()).install(m_ringResponder.state());

    if (m_services.start()) {
        m_services.exportAddresses();
        qputenv(Settings::ReleaseServiceVariable, m_services.server().baseUrl().toUtf8());
        SPDLOG_INFO("Try-it mode: virtual ring {} and stick {}, web services at {}", m_ring->name(), m_stick->name(),
                    m_services.server().baseUrl());
    } else {
        SPDLOG_ERROR("Try-it mode: the local web services could not start");
    }

    if (showWindow) {
        m_window = std::make_unique<VirtualDevicesWindow>(QList<VirtualDevice *>{m_ring, m_stick});
        m_window->show();
    }
}

TryItWorld::~TryItWorld()
{
    m_window.reset();
    platform::BluetoothPlatform::install(nullptr);
}

} // namespace vaxon::sim
