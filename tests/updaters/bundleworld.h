#pragma once

// The bundle update's world: the updater world's paired virtual ring with
// bootloader 2.1.9, firmware 6.4.0 and secure element 2.8, the local release
// service with the fixture catalogue (bundle 6.5.0 = bootloader 2.2.0,
// firmware 6.5.0, secure element 2.9.4 on "Stable", which requires bundle
// 6.4.0), the app core objects, a recording notification manager, and the
// controller itself with its uploader's waits shortened.

#include "updaterworld.h"

#include "../firmware/releaseworld.h"
#include "brain.h"
#include "components/firmwarecache.h"
#include "components/secureelementupdater.h"
#include "controllers/bundleupdatecontroller.h"
#include "controllers/installedversionprobe.h"
#include "controllers/updateinfrastructure.h"
#include "devices/virtualsecureelement.h"
#include "host/recordingnotificationmanager.h"
#include "persistentappstatestorage.h"
#include "status.h"
#include "watchdog.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>

// Reaches the controller's private state setters and decisions.
class BundleUpdateControllerTestAccess
{
public:
    static void setFlowState(BundleUpdateController &c, BundleUpdateController::FlowState s) { c.setFlowState(s); }
    static void setSecureElementFlowState(BundleUpdateController &c, BundleUpdateController::FlowState s)
    {
        c.setSecureElementFlowState(s);
    }
    static void setSecureElementStage(BundleUpdateController &c, const char *target, const QByteArray &script)
    {
        c.m_secureElementMeta = FirmwareMeta(429, vaxon::SemanticVersion(QByteArray(target)));
        c.m_secureElementImage = FirmwareImage(script);
    }
    static void setInstalledVersions(BundleUpdateController &c, const InstalledComponentVersions &v)
    {
        c.m_installedVersions = v;
    }
    static bool needsSecureElementUpdate(BundleUpdateController &c, const QByteArray &data, const vaxon::Ring *ring,
                                         const std::optional<vaxon::Address> &address)
    {
        return c.needsSecureElementUpdate(data, ring, address);
    }
    static bool resolutionHeld(const BundleUpdateController &c) { return c.m_bundleResolution != nullptr; }
};

namespace updatertest {

inline QByteArray catalogueFile(const char *name)
{
    QFile file(QDir(vaxon::sim::ReleaseService::fixtureFolder()).filePath(QString::fromLatin1(name)));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

using Flow = BundleUpdateController::FlowState;

struct BundleWorld : World
{
    ReleaseWorld releases;
    RecordingNotificationManager notifications;
    vaxon::sim::VirtualSecureElement *secureElement = nullptr;
    Status status;
    vaxon::Watchdog watchdog;
    std::unique_ptr<Brain> brain;
    std::unique_ptr<FotaNotificationManager> fota;
    std::shared_ptr<BundleUpdateController> controller;
    QList<Flow> flows;
    QList<Flow> secureElementFlows;
    int bootloaderCompletions = 0;

    explicit BundleWorld(const char *bootloaderFile = "bootloader-2.1.9.vxi")
        : World(catalogueFile(bootloaderFile), catalogueFile("firmware-6.4.0.vxi"))
    {
        QCoreApplication::setApplicationVersion(QStringLiteral("6.5.1"));
        // What the ring model knew before: its GetInfo answer then changes
        // nothing that would start the model's own release look-up.
        model->setFirmwareRevision(QByteArrayLiteral("6.4.0"));
        // A paired ring keeps its record when its link closes.
        model->setName(ring->name());
        model->setPairedFromStorage();
        // Every world asks the service afresh: no image or release record from
        // an earlier world's cache.
        if (QSqlDatabase::contains(QString::fromLatin1(FirmwareCache::ConnectionName))) {
            QSqlQuery query(QSqlDatabase::database(QString::fromLatin1(FirmwareCache::ConnectionName)));
            query.exec(QStringLiteral("DELETE FROM firmware_images"));
            query.exec(QStringLiteral("DELETE FROM firmware_metadata"));
        }
        secureElement = vaxon::sim::VirtualSecureElement::attachTo(*ring, responder, {2, 8, std::nullopt});
        secureElement->powerOffMs = 300;
        brain = std::make_unique<Brain>(status, *model, app, watchdog);
        fota = std::make_unique<FotaNotificationManager>(app, *brain);
    }

    ~BundleWorld()
    {
        controller.reset();
        fota.reset();
        brain.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Starts the release service; the newest "Stable" bundle requires 6.4.0,
    // which the ring runs completely.
    bool startService()
    {
        if (!releases.start())
            return false;
        releases.network->setOnline(true);
        releases.network->setMetered(false);
        // A look-up by version answers with the one release it finds.
        releases.service->setSearchForm(vaxon::sim::ReleaseService::SearchForm::SingleObject);
        vaxon::sim::ReleaseService::Bundle installed;
        installed.id = 640;
        installed.applicationVersion = QStringLiteral("6.4.0");
        installed.bootloaderVersion = QStringLiteral("2.1.9");
        installed.secureElementVersion = QStringLiteral("2.8");
        installed.channel = QStringLiteral("Archive");
        releases.service->publishBundle(installed);
        return true;
    }

    // A bundle of the test on "Stable", newer than the catalogue's (by id).
    vaxon::sim::ReleaseService::Bundle stableBundle(int id, const char *version) const
    {
        vaxon::sim::ReleaseService::Bundle bundle;
        bundle.id = id;
        bundle.applicationVersion = QString::fromLatin1(version);
        bundle.bootloaderVersion = QStringLiteral("2.2.0");
        bundle.secureElementVersion = QStringLiteral("2.9.4");
        bundle.protocolVersion = QStringLiteral("6.1.0");
        bundle.fingerprintTemplateVersion = 3;
        return bundle;
    }

    void makeController()
    {
        controller = std::make_shared<BundleUpdateController>(PersistentAppStateStorage::instance(), status, *model,
                                                               app, *brain);
        controller->construct();
        controller->firmwareUploader()->setDelays(shortDelays());
        probe()->timer()->setInterval(3000);
        QObject::connect(controller.get(), &BundleUpdateController::flowStateChanged, controller.get(),
                         [this] { flows << controller->flowState(); });
        QObject::connect(controller.get(), &BundleUpdateController::secureElementFlowStateChanged, controller.get(),
                         [this] { secureElementFlows << controller->secureElementFlowState(); });
        QObject::connect(controller.get(), &BundleUpdateController::bootloaderUpdateComplete, controller.get(),
                         [this] { ++bootloaderCompletions; });
    }

    InstalledVersionProbe *probe() const { return qobject_cast<InstalledVersionProbe *>(controller->bundleDeviceInfo()); }

    bool flowReaches(Flow state, int ms = 60000)
    {
        return QTest::qWaitFor([&] { return controller->flowState() == state; }, ms);
    }
    // Waits until the flow leaves the check's own states.
    bool checkEnds(int ms = 60000)
    {
        return QTest::qWaitFor([&] {
            const Flow s = controller->flowState();
            return s != Flow::CheckingForUpdate && s != Flow::DownloadingImage;
        }, ms);
    }
    bool secureElementReaches(Flow state, int ms = 60000)
    {
        return QTest::qWaitFor([&] { return controller->secureElementFlowState() == state; }, ms);
    }

    // Set-header requests the ring received (procedure 3 of the APDU package).
    int setHeaders() const
    {
        int count = 0;
        for (const auto &request : responder.requests()) {
            if (request.decoded && request.decoded->packageId == commonDataTypes_PackageId_APDU
                && request.decoded->member.apduCommands.procId == 3)
                ++count;
        }
        return count;
    }
};

} // namespace updatertest
