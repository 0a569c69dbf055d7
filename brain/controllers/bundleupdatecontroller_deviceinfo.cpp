// The bundle update's one connector: bound to the active ring, replaced when
// the user switches rings; GetInfo answers reach the installed-version probe
// and are copied into the ring model.

#include "controllers/bundleupdatecontroller.h"

#include "components/firmwareupdaterstm32.h"
#include "components/secureelementupdater.h"
#include "controllers/protectedoperationscontroller.h"
#include "controllers/updatepreferenceprobe.h"
#include "devicemanager.h"
#include "formatters.h"
#include "logging.h"
#include "ring.h"
#include "ringconnector.h"
#include "webservice/asyncreply.h"

// Keeps one RingConnector bound to a ring and forwards its connection signals into
// m_bundleDeviceInfo, the probe that runs the installed-version GetInfo exchange. rebindConnector
// reuses the connector when the same ring is already bound; otherwise detachConnector silences the
// old one and a new connector is wired to the protected-operations controller, the secure-element
// updater and the firmware updater. handleActiveDeviceChanged cancels every request tied to the
// old ring before rebinding, and restarts the installed-version precheck only if one was running
// during a check. Probe results land in m_installedVersions, and executeGetInfoCallback copies the
// non-empty versions into the ring.
void BundleUpdateController::rebindConnector(vaxon::Ring &ring)
{
    // Same ring with a live connector: nothing is rebuilt, but the secure-element updater is
    // handed the current connector again.
    if (m_ringConnector && m_boundRing && m_boundRing.data() == &ring) {
        if (m_secureElementUpdater)
            m_secureElementUpdater->setRingConnector(m_ringConnector);
        return;
    }
    // Any exception from building or wiring the new connector is logged and swallowed here, so the
    // caller never sees it; steps already done before the throw stay in place.
    try {
        SPDLOG_INFO("{}", QStringLiteral("Rebinding bundle update connector to device index %1 (%2)")
                              .arg(ring.deviceIndex())
                              .arg(ring.name()));
        // The old connector is detached before m_boundRing and m_ringConnector are replaced, so
        // its signals stop reaching this controller before the new one exists.
        detachConnector();
        m_boundRing = &ring;
        m_ringConnector = std::make_shared<RingConnector>(ring, m_app);
        m_ringConnector->baseConstruct();
        // shared_from_this requires this controller to be owned by a std::shared_ptr at this
        // point, or the call throws and lands in the catch below.
        m_ringConnector->registerResponseHandler<dravik::protocol::DeviceInfoResponseHandler>(
            commonDataTypes_PackageId_DEVICE_INFO, shared_from_this());
        RingConnector *connector = m_ringConnector.get();
        // The three forwarding lambdas check m_bundleDeviceInfo when the signal fires, not when
        // they are connected, so a probe created or dropped later is still handled.
        connect(connector, &RingConnector::deviceConnected, this, [this](const Advertisement &advertisement) {
            if (m_bundleDeviceInfo)
                m_bundleDeviceInfo->handleDeviceConnected(advertisement);
        });
        connect(connector, &RingConnector::deviceDisconnected, this, [this] {
            if (m_bundleDeviceInfo)
                m_bundleDeviceInfo->handleConnectorDisconnected();
        });
        connect(connector, &RingConnector::errorOccured, this, [this](const Error &error) {
            if (m_bundleDeviceInfo)
                m_bundleDeviceInfo->handleConnectorError(error);
        });
        // The handler only logs, and only while a probe is active.
        connect(connector, &RingConnector::connectingToDevice, this,
                &BundleUpdateController::connectorConnectingToDevice);
        if (m_protectedOperations)
            m_protectedOperations->registerWithConnector(m_ringConnector);
        if (m_secureElementUpdater)
            m_secureElementUpdater->setRingConnector(m_ringConnector);
        // A running upload keeps its target.
        if (m_firmwareUpdater && m_firmwareUpdater->updateState() == FirmwareUpdaterInterface::Nothing)
            m_firmwareUpdater->setTargetRing(&ring);
    } catch (const std::exception &exception) {
        SPDLOG_ERROR("{}", QStringLiteral("Bundle update connector rebind failed: %1")
                               .arg(QString::fromUtf8(exception.what())));
    } catch (...) {
        SPDLOG_ERROR("Bundle update connector rebind failed: unknown exception");
    }
}

// Only cuts signals and the device link; m_ringConnector and m_boundRing are left for the caller
// to replace or reset.
void BundleUpdateController::detachConnector()
{
    if (!m_ringConnector)
        return;
    // Removes every connection from the old connector to this object, including the lambdas made
    // in rebindConnector.
    QObject::disconnect(m_ringConnector.get(), nullptr, this, nullptr);
    if (!m_ringConnector->isDisconnected()) {
        try {
            m_ringConnector->disconnectFromDevice();
        } catch (...) {
            // The old link may already be gone; the new binding goes on.
        }
    }
}

void BundleUpdateController::handleActiveDeviceChanged()
{
    try {
        // Read before the cancellations below, because they clear m_precheckInFlight.
        const bool restartPrecheck = m_flowState == CheckingForUpdate && m_precheckInFlight;
        if (m_bundleDeviceInfo) {
            m_bundleDeviceInfo->cancelForDeviceChange();
            m_bundleDeviceInfo->clear();
        }
        // Everything tied to the old ring is cancelled first: resolution, secure-element requests,
        // installed-metadata reply, loaders and the preference probe.
        cancelBundleResolution();
        cancelSecureElementRequests();
        if (m_installedMetaReply) {
            m_installedMetaReply->cancel();
            m_installedMetaReply.reset();
        }
        stopLoaders();
        m_metadataRetried = false;
        if (m_preferenceProbe)
            m_preferenceProbe->exit();
        // Advancing m_precheckGeneration means the cancelled precheck's generation no longer
        // matches the current one.
        if (m_precheckInFlight) {
            m_precheckInFlight = false;
            ++m_precheckGeneration;
        }

        DeviceManager *devices = m_app.deviceManager();
        // A missing DeviceManager is treated like having no active ring.
        if (vaxon::Ring *active = devices ? devices->activeDevice() : nullptr) {
            bindXjVersions();
            rebindConnector(*active);
            if (restartPrecheck) {
                // The old ring's versions are cleared so the restarted precheck cannot reuse them.
                m_installedVersions = InstalledComponentVersions();
                startInstalledVersionPrecheck();
            }
            return;
        }
        SPDLOG_INFO("Active device changed but no active device remains - skipping bundle update rebind");
        // No ring remains: the connector is detached and dropped, while m_boundRing is left
        // unchanged.
        detachConnector();
        m_ringConnector.reset();
    } catch (const std::exception &exception) {
        SPDLOG_ERROR("{}", QStringLiteral("Active-device bundle-update rebind handler failed: %1")
                               .arg(QString::fromUtf8(exception.what())));
    } catch (...) {
        SPDLOG_ERROR("Active-device bundle-update rebind handler failed: unknown exception");
    }
}

void BundleUpdateController::requestBundleDeviceInfo()
{
    // No callback and logging on; the result only updates m_installedVersions.
    requestInstalledComponentVersions({}, true);
}

void BundleUpdateController::requestInstalledComponentVersions(
    std::function<void(const InstalledComponentVersions &)> callback, bool log)
{
    vaxon::Ring &ring = activeRing();
    // Rebinding first makes the probe talk through the active ring's connector; with no probe
    // object, nothing starts and the callback never runs.
    rebindConnector(ring);
    if (!m_bundleDeviceInfo)
        return;
    // QPointer drops a result that arrives after the controller is gone.
    QPointer<BundleUpdateController> self(this);
    m_bundleDeviceInfo->begin(
        m_ringConnector, ring,
        [self, callback = std::move(callback)](const InstalledComponentVersions &versions) {
            if (!self)
                return;
            self->m_installedVersions = versions;
            if (callback)
                callback(InstalledComponentVersions(self->m_installedVersions));
        },
        log);
}

void BundleUpdateController::executeGetInfoCallback(const deviceInfo_ResponseData &response)
{
    // A response the probe does not claim changes neither the versions nor the ring.
    if (!m_bundleDeviceInfo || !m_bundleDeviceInfo->handleGetInfoResponse(response)) {
        SPDLOG_INFO("Ignoring unsolicited GetInfo callback");
        return;
    }
    m_installedVersions = m_bundleDeviceInfo->snapshot();
    // The bound ring is preferred, since the answer came over its connector; the active ring is
    // used only when none is bound.
    vaxon::Ring &ring = m_boundRing ? *m_boundRing : activeRing();
    ring.updateFromDeviceInfo(response);
    const InstalledComponentVersions &versions = m_installedVersions;
    // Empty versions never overwrite the ring's stored ones; a firmware version such as "1.2.3" is
    // written both as revision bytes and as version text.
    if (!versions.firmwareVersion.isEmpty()) {
        ring.setFirmwareRevision(versions.firmwareVersion.toUtf8());
        ring.setFirmwareVersion(versions.firmwareVersion);
    }
    if (!versions.bootloaderVersion.isEmpty())
        ring.setBootloaderVersion(versions.bootloaderVersion);
    if (!versions.fidoAppletVersion.isEmpty())
        ring.setFidoVersion(versions.fidoAppletVersion);
}

void BundleUpdateController::connectorConnectingToDevice(const QString &name)
{
    if (m_bundleDeviceInfo && m_bundleDeviceInfo->isActive())
        SPDLOG_INFO("{}", QStringLiteral("Connecting to device for bundle update GetInfo: %1").arg(name));
}

void BundleUpdateController::cancelInstalledVersionRequest()
{
    if (m_bundleDeviceInfo)
        m_bundleDeviceInfo->cancel();
}
