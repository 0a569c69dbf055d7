#include "tryit/tryitworld.h"

#include "devices/ringprotectedoperations.h"
#include "devices/ringprotocollink.h"
#include "devices/simulatedgattcentral.h"
#include "devices/sockethid.h"
#include "desktop/hidbackend.h"
#include "devices/virtualdevice.h"
#include "devices/virtualfidoservice.h"
#include "devices/virtualgattserver.h"
#include "devices/recordingsettingsopener.h"
#include "devices/virtualsecureelement.h"
#include "devices/virtualupdatebootloader.h"
#include "logging.h"
#include "settings.h"
#include "tryit/virtualdeviceswindow.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace vaxon::sim {

namespace {
constexpr quint64 RingAddress = 0xC0FFEE000001;
constexpr quint64 StickAddress = 0xC0FFEE000002;

QByteArray fixtureFile(const char *name)
{
    QFile file(QDir(ReleaseService::fixtureFolder()).filePath(QString::fromLatin1(name)));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
} // namespace

TryItWorld::TryItWorld(bool showWindow)
{
    // Sign-ins of a try-out stay in memory, out of the user's keyring.
    if (qEnvironmentVariableIsEmpty("VAXON_CREDENTIAL_STORE"))
        qputenv("VAXON_CREDENTIAL_STORE", "session");
    platform::BluetoothPlatform::install(&m_platform);
    SimulatedGattCentral::install();
    // The virtual HID authenticator is a Unix socket a host program connects
    // to (raw 64-byte reports), at VAXON_HID_SOCKET or in the runtime folder.
    const QString hidSocket = qEnvironmentVariableIsEmpty("VAXON_HID_SOCKET")
        ? QDir(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation)).filePath(QStringLiteral("vaxon-hid.sock"))
        : qEnvironmentVariable("VAXON_HID_SOCKET");
    HidBackend::setFactory([hidSocket](QObject *parent) { return new SocketHid(hidSocket, parent); });

    m_ring = m_radio.addDevice<VirtualRing>(QStringLiteral("XJ3-0001"), RingAddress);
    VirtualGattServer *ringServer = attachRingProtocol(*m_ring, m_ringResponder);
    ringServer->fido()->setHandler(&m_fidoHandler);
    // The ring's authenticator takes the finger and the taps of the window.
    attachAuthenticator(m_ringResponder.state(), m_authenticator);
    QObject::connect(m_ring, &VirtualDevice::stateChanged, &m_authenticator,
                     [this] { m_authenticator.setFingerOnSensor(m_ring->fingerOnSensor()); });
    QObject::connect(m_ring, &VirtualDevice::userAction, &m_authenticator, [this](VirtualDevice::Action action) {
        if (action == VirtualDevice::Action::Tap)
            m_authenticator.tap();
    });
    // The ring boots from a flash that holds the catalogue's older bootloader
    // and firmware, so an update started in the app has something to install.
    VirtualFlash flash;
    flash.bootloader = fixtureFile("bootloader-2.1.9.vxi");
    flash.application = fixtureFile("firmware-6.4.0.vxi");
    if (flash.verifiedBootloader() && flash.verifiedApplication()) {
        m_ringBootloader = VirtualUpdateBootloader::attachTo(*m_ring, m_ringResponder, flash);
        m_ringBootloader->restartMs = 1500;
    } else {
        SPDLOG_ERROR("Try-it mode: the ring's flash images are missing; the ring has no update bootloader");
    }
    // The ring's secure element runs the catalogue's older applet.
    VirtualSecureElement::attachTo(*m_ring, m_ringResponder, {2, 8, std::nullopt});
    m_stick = m_radio.addDevice<VirtualStick>(QStringLiteral("QLN-0001"), StickAddress);
    VirtualGattServer *stickServer = attachRingProtocol(*m_stick, m_stickResponder);
    stickServer->fido()->setHandler(&m_stickFidoHandler);
    attachAuthenticator(m_stickResponder.state(), m_stickAuthenticator);
    QObject::connect(m_stick, &VirtualDevice::stateChanged, &m_stickAuthenticator,
                     [this] { m_stickAuthenticator.setFingerOnSensor(m_stick->fingerOnSensor()); });
    QObject::connect(m_stick, &VirtualDevice::userAction, &m_stickAuthenticator, [this](VirtualDevice::Action action) {
        if (action == VirtualDevice::Action::Tap)
            m_stickAuthenticator.tap();
    });

    // Passkeys the devices already hold, for the passkey page to list,
    // group by site and delete.
    m_authenticator.addPasskey(QStringLiteral("example.com"), QStringLiteral("Example"),
                               QStringLiteral("first@example.com"), QStringLiteral("First account"));
    m_authenticator.addPasskey(QStringLiteral("example.com"), QStringLiteral("Example"),
                               QStringLiteral("second@example.com"), QStringLiteral("Second account"));
    m_authenticator.addPasskey(QStringLiteral("shop.example"), QStringLiteral("Example Shop"),
                               QStringLiteral("buyer@example.com"), QStringLiteral("Buyer"));
    m_stickAuthenticator.addPasskey(QStringLiteral("example.org"), QStringLiteral("Example Org"),
                                    QStringLiteral("member@example.org"), QStringLiteral("Member"));
    m_stickAuthenticator.addPasskey(QStringLiteral("example.org"), QStringLiteral("Example Org"),
                                    QStringLiteral("admin@example.org"), QStringLiteral("Admin"));

    // The ring keeps logs of its own, for a bug report to fetch and attach.
    // A reset wipes them; the ring's restart then begins a new log (after
    // the reset itself, which runs in the ring server's context too).
    m_ringResponder.state().fillLog(2);
    QObject::connect(m_ring, &VirtualDevice::factoryResetDone, ringServer,
                     [this] { m_ringResponder.state().fillLog(1); });

    // The ring seals its protected-operation requests under the key the
    // local protected-operations service holds.
    RingProtectedOperations(m_ring->name()).install(m_ringResponder.state());

    // The release service with the build's catalogue of test-signed images.
    m_releaseService = std::make_unique<ReleaseService>(m_services.server());
    if (!m_releaseService->publishFixtureCatalogue(ReleaseService::fixtureFolder()))
        SPDLOG_ERROR("Try-it mode: the release catalogue is missing; the release service answers 404");
    // The bundle the ring's flash holds, which the catalogue's newest bundle
    // requires; a look-up by version answers with the one release it finds.
    ReleaseService::Bundle installed;
    installed.id = 640;
    installed.applicationVersion = QStringLiteral("6.4.0");
    installed.bootloaderVersion = QStringLiteral("2.1.9");
    installed.secureElementVersion = QStringLiteral("2.8");
    installed.channel = QStringLiteral("Archive");
    installed.protocolVersion = QStringLiteral("6.0.0");
    installed.fingerprintTemplateVersion = 3;
    m_releaseService->publishBundle(installed);
    m_releaseService->setSearchForm(ReleaseService::SearchForm::SingleObject);

    if (m_services.start()) {
        m_services.exportAddresses();
        qputenv(Settings::ReleaseServiceVariable, m_services.server().baseUrl().toUtf8());
        qputenv(Settings::MakerWebSiteVariable, m_services.server().baseUrl().toUtf8());
        SPDLOG_INFO("Try-it mode: virtual ring {} and stick {}, web services at {}", m_ring->name(), m_stick->name(),
                    m_services.server().baseUrl());
    } else {
        SPDLOG_ERROR("Try-it mode: the local web services could not start");
    }

    m_settingsOpener = std::make_unique<RecordingSettingsOpener>();
    if (showWindow) {
        m_window = std::make_unique<VirtualDevicesWindow>(m_radio, QList<VirtualDevice *>{m_ring, m_stick});
        m_window->show();
    }
}

TryItWorld::~TryItWorld()
{
    m_window.reset();
    m_settingsOpener.reset();
    platform::BluetoothPlatform::install(nullptr);
    HidBackend::setFactory({});
}

} // namespace vaxon::sim
