// Requirements and stage planning: follows a bundle's required earlier
// bundle versions through the release service until one whose requirements
// the ring meets, checks the application's own requirement, then compares the
// chosen manifest with the installed versions and starts the downloads.

#include "controllers/bundleupdatecontroller.h"

#include "controllers/bundleversionorder.h"
#include "formatters.h"
#include "logging.h"
#include "ring.h"
#include "semanticversion.h"
#include "webservice/asyncreply.h"
#include "webservice/bootloadermetaloader.h"
#include "webservice/releaseimageloader.h"
#include "webservice/releaserequesters.h"
#include "webservice/secureelementmetaloader.h"

#include <QSet>

#include <variant>

namespace {

// Resolution stopped at a requirement that cannot be met; already reported.
struct BundleResolutionBlocked
{
};

using BundleResolutionResult = std::variant<Error, std::optional<LatestFirmwareBundle>, BundleResolutionBlocked>;
using Completion = std::function<void(BundleResolutionResult)>;

} // namespace

// One requirement resolution. The controller holds it while it runs; every
// asynchronous step reaches it through a weak pointer, so a resolution that
// is finished, failed or cancelled (the controller dropped it) is freed and
// its late answers do nothing.
class BundleRequirementResolution : public std::enable_shared_from_this<BundleRequirementResolution>
{
public:
    // Given the latest bundle, BundleRequirementResolution follows its chain of required earlier
    // bundle versions. Each step checks the application requirement and whether the ring already
    // has everything in the manifest, then queries the release service for the required version
    // and recurses on the answer, with a visited set to catch cycles. Each resolution carries the
    // generation current when it was made; cancelBundleResolution and every new resolution advance
    // m_bundleResolutionGeneration, so live() returns null for older ones and their callbacks
    // stop. processBundleMetadata then compares the chosen manifest's bootloader, secure-element
    // and firmware versions with installed ones, taken from the GetInfo snapshot first and the
    // ring's stored fields second, and starts the loads for the stages still wanted.
    BundleRequirementResolution(BundleUpdateController &controller, quint64 generation, QString model, int fileType)
        : m_controller(&controller), m_generation(generation), m_model(std::move(model)), m_fileType(fileType)
    {
    }

    // visited is copied into each call and each lambda, so each branch of the chain carries its
    // own set of requirements already followed.
    void step(const LatestFirmwareBundle &bundle, QSet<QString> visited, Completion completion)
    {
        BundleUpdateController *controller = live();
        if (!controller)
            return;
        // A bundle without a manifest has no requirements and is taken as it is.
        if (!bundle.manifest) {
            completion(std::optional<LatestFirmwareBundle>(bundle));
            return;
        }
        const FirmwareBundleManifest &manifest = *bundle.manifest;
        // The controller has already set the error and flow state, so the blocked result only
        // stops the chain.
        if (!controller->enforceVaxonAppRequirement(manifest)) {
            completion(BundleResolutionBlocked{});
            return;
        }
        // An empty optional means the ring already holds everything this bundle contains.
        if (controller->isManifestUpToDate(manifest)) {
            completion(std::optional<LatestFirmwareBundle>());
            return;
        }
        // bundleVersion is treated as the earlier bundle version this one requires; an empty value
        // means no requirement.
        const QString required = manifest.bundleVersion.trimmed();
        if (required.isEmpty()) {
            completion(std::optional<LatestFirmwareBundle>(bundle));
            return;
        }
        // The ring already runs the required version's firmware (or a newer
        // one): the requirement is met without asking the service.
        const QString installed = controller->installedApplicationVersion();
        // Example: required "1.4.0" and installed firmware "1.5.2" meets the requirement without a
        // service query; a required value that is not three-part always goes to the service.
        if (isThreePartVersion(required) && dottedVersionAtLeast(installed, required)) {
            SPDLOG_INFO("{}", QStringLiteral("Required bundle version %1 is already installed (firmware %2)")
                                  .arg(required, installed));
            completion(std::optional<LatestFirmwareBundle>(bundle));
            return;
        }
        // Example: bundle A requires B and B requires A. B is added, B's step adds A, A's step
        // finds B already in the set and fails with a cycle error.
        if (visited.contains(required)) {
            completion(Error(VaxonErrorCodes::VaxonError::GeneralError,
                             BundleUpdateController::tr("Bundle update requirements contain a cycle"), required));
            return;
        }
        visited.insert(required);
        SPDLOG_INFO("{}", QStringLiteral("Resolving required bundle version %1 before applying bundle %2")
                              .arg(required, manifest.version));
        ReleaseRequesters *client = BundleUpdateController::releaseServiceClient();
        if (!client) {
            completion(BundleUpdateController::releaseServiceUnavailable());
            return;
        }
        // The reply callback holds only a weak pointer, so once the controller drops this
        // resolution its late answers do nothing.
        std::weak_ptr<BundleRequirementResolution> weak = weak_from_this();
        // The reply is stored on the controller so that cancelBundleResolution can cancel it.
        controller->m_bundleQueryReply = client->queryFirmwareBundleByVersion(
            required, m_model,
            [weak, bundle, visited, completion](ReleaseRequesters::BundleResult result) {
                auto self = weak.lock();
                BundleUpdateController *controller = self ? self->live() : nullptr;
                if (!controller)
                    return;
                // The reply has answered, so the controller no longer needs to hold it.
                controller->m_bundleQueryReply.reset();
                if (auto *error = std::get_if<Error>(&result)) {
                    completion(*error);
                    return;
                }
                const LatestFirmwareBundle requiredBundle = std::get<LatestFirmwareBundle>(result);
                // The required bundle goes through the same checks; its result comes back through
                // the inner completion.
                self->step(requiredBundle, visited, [weak, bundle, completion](BundleResolutionResult inner) {
                    auto self = weak.lock();
                    BundleUpdateController *controller = self ? self->live() : nullptr;
                    if (!controller)
                        return;
                    // An error, a blocked result or a concrete bundle from deeper in the chain is
                    // passed up unchanged, so the earliest unmet bundle wins.
                    auto *met = std::get_if<std::optional<LatestFirmwareBundle>>(&inner);
                    if (!met || met->has_value()) {
                        // The earliest unmet requirement goes first.
                        completion(std::move(inner));
                        return;
                    }
                    // Everything the requirement holds is installed: this bundle is next.
                    if (bundle.manifest && !controller->isManifestUpToDate(*bundle.manifest))
                        completion(std::optional<LatestFirmwareBundle>(bundle));
                    else
                        completion(std::optional<LatestFirmwareBundle>());
                });
            },
            m_fileType);
    }

private:
    BundleUpdateController *live() const
    {
        // Null once the controller is destroyed or a newer resolution or cancellation has moved
        // the generation on.
        if (!m_controller || m_controller->m_bundleResolutionGeneration != m_generation)
            return nullptr;
        return m_controller.data();
    }

    QPointer<BundleUpdateController> m_controller;
    // Captured at creation and compared by live() with the controller's current generation.
    const quint64 m_generation;
    const QString m_model;
    const int m_fileType;
};

void BundleUpdateController::resolveBundleRequirementsAndContinue(
    const FirmwareMeta &meta, const std::optional<FirmwareBundleManifest> &manifest)
{
    // Without a manifest there are no requirements, so the metadata is processed at once.
    if (!manifest) {
        processBundleMetadata(meta, manifest);
        return;
    }
    // Any earlier resolution and its pending query are cancelled before the new generation is
    // taken.
    cancelBundleResolution();
    const LatestFirmwareBundle start{meta, manifest};
    const quint64 generation = ++m_bundleResolutionGeneration;
    auto resolution = std::make_shared<BundleRequirementResolution>(*this, generation, releaseModelText(activeRing()),
                                                                    bundleFileType());
    // The controller's reference is what keeps the resolution alive between asynchronous steps.
    m_bundleResolution = resolution;
    QPointer<BundleUpdateController> self(this);
    resolution->step(start, {}, [self, generation, start](BundleResolutionResult result) {
        // A result from a cancelled or superseded resolution is dropped here too.
        if (!self || self->m_bundleResolutionGeneration != generation)
            return;
        self->m_bundleQueryReply.reset();
        // Done: the resolution is no longer needed (also when this runs inside it,
        // the caller's own reference keeps it alive until it returns).
        self->m_bundleResolution.reset();
        if (auto *error = std::get_if<Error>(&result)) {
            self->setLastError(*error);
            self->setUpdateVersion(QString());
            // Only a NetworkError code leads to the NetworkError state; any other error ends in
            // UpdateFailed.
            self->setFlowState(error->errorCode() == VaxonErrorCodes::VaxonError::NetworkError ? NetworkError
                                                                                               : UpdateFailed);
        } else if (auto *chosen = std::get_if<std::optional<LatestFirmwareBundle>>(&result)) {
            if (chosen->has_value()) {
                const LatestFirmwareBundle &bundle = **chosen;
                SPDLOG_INFO("{}", QStringLiteral("Selected bundle target after requirement resolution: %1")
                                      .arg(bundle.manifest ? bundle.manifest->version
                                                           : QString::fromUtf8(bundle.meta.version().rawText)));
                self->processBundleMetadata(bundle.meta, bundle.manifest);
            } else {
                // An empty result still processes the starting bundle; processBundleMetadata then
                // finds which stages are up to date.
                self->processBundleMetadata(start.meta, start.manifest);
            }
        }
    });
}

void BundleUpdateController::cancelBundleResolution()
{
    ++m_bundleResolutionGeneration;
    m_bundleResolution.reset();
    // The field is cleared before cancel() runs, so anything cancel triggers sees no pending
    // reply.
    if (auto reply = std::exchange(m_bundleQueryReply, nullptr))
        reply->cancel();
}

bool BundleUpdateController::enforceVaxonAppRequirement(const FirmwareBundleManifest &manifest)
{
    const QString required = manifest.vaxonAppVersion.trimmed();
    // An empty requirement means the bundle accepts any application version.
    if (required.isEmpty())
        return true;
    const QString installed = applicationVersion().trimmed();
    // block always returns false; its default source_location is taken where block is called, so
    // each error records its own check.
    const auto block = [this](const QString &text, const QString &detail, FlowState state,
                              std::source_location where = std::source_location::current()) {
        setUpdateVersion(QString());
        setLastError(Error(VaxonErrorCodes::VaxonError::GeneralError, text, detail, where));
        setFlowState(state);
        return false;
    };
    const QString updateText =
        tr("Please update your application to version %1 or newer before installing this bundle update.").arg(required);
    // A requirement names a whole version: major, minor and revision.
    if (!isThreePartVersion(required)) {
        SPDLOG_ERROR("{}", QStringLiteral("Bundle manifest vaxon-app requirement could not be parsed (required=%1)")
                               .arg(required));
        return block(tr("This bundle update contains an invalid application version requirement."),
                     tr("Unsupported vaxon_app_version value: %1").arg(required), UpdateFailed);
    }
    // An application version that cannot be compared blocks as AppOutOfDate, while a requirement
    // that cannot be parsed fails as UpdateFailed.
    if (!isThreePartVersion(installed)) {
        SPDLOG_WARN("{}", QStringLiteral("Blocking bundle update because the installed vaxon-app version could not be "
                                         "compared (installed=%1 required=%2)")
                              .arg(installed, required));
        return block(updateText,
                     installed.isEmpty() ? tr("Installed app version could not be determined.")
                                         : tr("Installed app version could not be compared: %1").arg(installed),
                     AppOutOfDate);
    }
    const std::optional<int> order = compareVersions(installed, required);
    if (!order) {
        SPDLOG_WARN("{}", QStringLiteral("Blocking bundle update because vaxon-app version comparison failed "
                                         "(installed=%1 required=%2)")
                              .arg(installed, required));
        return block(updateText, tr("Installed app version could not be verified."), AppOutOfDate);
    }
    // Example: installed "2.3.9" against required "2.4.0" compares below zero, so the update is
    // blocked as AppOutOfDate.
    if (*order < 0) {
        logManifestVersionComparison(QStringLiteral("vaxon-app"), installed, required, false);
        return block(updateText, tr("Installed app version: %1").arg(installed), AppOutOfDate);
    }
    logManifestVersionComparison(QStringLiteral("vaxon-app"), installed, required, true);
    return true;
}

bool BundleUpdateController::isManifestUpToDate(const FirmwareBundleManifest &manifest) const
{
    const QString application = bundleApplicationVersion(manifest);
    // A manifest without an application version never counts as up to date.
    if (application.isEmpty() || !dottedVersionAtLeast(installedApplicationVersion(), application))
        return false;
    const QString bootloader = bundleBootloaderVersion(manifest);
    // A missing bootloader component is ignored; a present one must be met by the installed
    // bootloader.
    if (!bootloader.isEmpty() && !dottedVersionAtLeast(installedBootloaderVersion(), bootloader))
        return false;
    // The secure-element target goes through toMajorMinorVersion first; an unknown installed value
    // never counts as up to date.
    const QString secureElement = toMajorMinorVersion(bundleSecureElementVersion(manifest));
    if (secureElement.isEmpty())
        return true;
    const QString installed = installedSecureElementVersion();
    return !installed.isEmpty() && dottedVersionAtLeast(installed, secureElement);
}

void BundleUpdateController::processBundleMetadata(const FirmwareMeta &meta,
                                                   const std::optional<FirmwareBundleManifest> &manifest)
{
    // Runs only during CheckingForUpdate, so a result that arrives after a cancel or failure
    // changes nothing.
    if (m_flowState != CheckingForUpdate)
        return;
    m_bundleManifest = manifest;
    const QString installedFirmware = installedApplicationVersion();
    const QString targetFirmware = QString::fromUtf8(meta.version().rawText);
    // All three flags are reset so that nothing from an earlier check carries over.
    m_firmwareUpToDate = false;
    m_bootloaderUpToDate = false;
    m_secureElementUpToDate = false;

    if (manifest) {
        const QString bootloader = bundleBootloaderVersion(*manifest);
        // A component missing from the manifest counts as up to date, so its stage is not wanted.
        if (bootloader.isEmpty()) {
            SPDLOG_WARN("Release manifest bundle is missing a bootloader component; ignoring bootloader stage");
            m_bootloaderUpToDate = true;
        } else {
            const QString installed = installedBootloaderVersion();
            m_bootloaderUpToDate = dottedVersionAtLeast(installed, bootloader);
            logManifestVersionComparison(QStringLiteral("bootloader"), installed, bootloader, m_bootloaderUpToDate);
        }
        const QString secureElement = toMajorMinorVersion(bundleSecureElementVersion(*manifest));
        if (secureElement.isEmpty()) {
            SPDLOG_WARN("Release manifest bundle is missing a secure-element component; ignoring secure-element stage");
            m_secureElementUpToDate = true;
            setSecureElementTargetVersion(QString());
        } else {
            const QString installed = installedSecureElementVersion();
            // An empty installed secure-element version is treated as out of date, not as unknown.
            m_secureElementUpToDate = !installed.isEmpty() && dottedVersionAtLeast(installed, secureElement);
            logManifestVersionComparison(QStringLiteral("secure-element"), installed, secureElement,
                                         m_secureElementUpToDate);
            setSecureElementTargetVersion(m_secureElementUpToDate ? tr("Up to date") : secureElement);
        }
    } else {
        setSecureElementTargetVersion(QString());
    }

    // Installed firmware metadata, when present, decides through checkUpgradeabilityTo; otherwise
    // a dotted version compare decides.
    if (m_installedFirmwareMeta) {
        switch (m_installedFirmwareMeta->checkUpgradeabilityTo(meta)) {
        case FirmwareMeta::UpgradeCheck::NotNewer:
            m_firmwareUpToDate = true;
            break;
        case FirmwareMeta::UpgradeCheck::ProtocolTooNew:
            setUpdateVersion(QString());
            setLastError(Error(VaxonErrorCodes::VaxonError::GeneralError,
                               tr("Please update your application before installing this firmware update."),
                               QString()));
            setFlowState(AppOutOfDate);
            return;
        // An incompatible fingerprint ends the check with no update, and no other stage is loaded.
        case FirmwareMeta::UpgradeCheck::IncompatibleFingerprint:
            m_firmwareUpToDate = true;
            refreshFirmwareUpdatePending();
            setFlowState(NoUpdateAvailable);
            return;
        case FirmwareMeta::UpgradeCheck::Approved:
            break;
        }
    } else {
        m_firmwareUpToDate = dottedVersionAtLeast(installedFirmware, targetFirmware);
    }
    logManifestVersionComparison(QStringLiteral("firmware"), installedFirmware, targetFirmware, m_firmwareUpToDate);
    // Reaching here accepts the target, so the metadata retry flag is cleared for the next
    // attempt.
    m_metadataRetried = false;
    m_targetFirmwareMeta = meta;
    refreshFirmwareUpdatePending();
    refreshSecureElementUpdatePending();

    // Each wanted stage loads its own metadata; stages not wanted drop stale data from earlier
    // checks.
    if (wantsBootloaderStage()) {
        onBootloaderChannelChanged();
    } else {
        m_bootloaderMeta.reset();
        m_bootloaderImage.reset();
        setBootloaderUpdatePending(false);
    }
    if (wantsSecureElementStage()) {
        onSecureElementChannelChanged();
    } else {
        m_secureElementMeta.reset();
        m_secureElementImage.reset();
    }
    // The bootloader session carries the firmware image along.
    if (wantsFirmwareStage() || wantsBootloaderStage()) {
        startFirmwareImageDownload(meta);
    } else {
        // Neither image-bearing stage is wanted, so evaluateUpdateReadiness ends the check with
        // NoUpdateAvailable.
        m_firmwareImage.reset();
        m_firmwareImageReady = false;
        evaluateUpdateReadiness();
    }
}

void BundleUpdateController::startFirmwareImageDownload(const FirmwareMeta &meta)
{
    // The label shows the firmware target only until evaluateUpdateReadiness builds the full one.
    setUpdateVersion(QString::fromUtf8(meta.version().rawText));
    setFlowState(DownloadingImage);
    const QString hash = m_bundleManifest
        ? bundleComponentBlobHash(*m_bundleManifest, QStringLiteral("application"), QStringLiteral("binary")).trimmed()
        : QString();
    // Without a manifest application blob hash, the image is fetched by release id; otherwise it
    // is fetched as a blob with the bundle's file type.
    if (hash.isEmpty()) {
        SPDLOG_WARN("Bundle firmware stage is missing a blob hash; falling back to firmware-id download");
        m_fwLoader->loadReleaseVersion(false, meta.id());
    } else {
        SPDLOG_INFO("{}", QStringLiteral("Loading firmware bundle blob from hash %1").arg(hash));
        m_fwLoader->loadBinaryBlob(hash, bundleFileType());
    }
}

bool BundleUpdateController::tryPrepareBootloaderBundleStageFromManifest()
{
    if (!m_bundleManifest)
        return false;
    const QString version = bundleBootloaderVersion(*m_bundleManifest).trimmed();
    const QString hash =
        bundleComponentBlobHash(*m_bundleManifest, QStringLiteral("bootloader"), QStringLiteral("binary")).trimmed();
    const std::optional<FirmwareMeta> candidate = firmwareMetaFromVersionText(version);
    // Both a parseable version and a blob hash are needed; otherwise the caller falls back to the
    // metadata loader.
    if (!candidate || hash.isEmpty())
        return false;
    SPDLOG_INFO("{}", QStringLiteral("Preparing bootloader bundle stage directly from manifest (version=%1, blobHash=%2)")
                          .arg(version, hash));
    // The metadata loader gets an empty channel name before the stage is filled straight from the
    // manifest.
    m_bootloaderMetaLoader->setChannelName(QString(), true);
    m_bootloaderMeta = candidate;
    m_bootloaderImage.reset();
    // The pending flag stays false until onBootloaderImageDownloaded sees both the metadata and
    // the image.
    setBootloaderUpdatePending(false);
    m_bootloaderImageLoader->loadBinaryBlob(hash, 23);
    return true;
}

bool BundleUpdateController::tryPrepareSecureElementBundleStageFromManifest()
{
    if (!m_bundleManifest)
        return false;
    const QString version = toMajorMinorVersion(bundleSecureElementVersion(*m_bundleManifest).trimmed());
    const QString hash =
        bundleComponentBlobHash(*m_bundleManifest, QStringLiteral("se"), QStringLiteral("logic")).trimmed();
    const std::optional<FirmwareMeta> candidate = firmwareMetaFromVersionText(version);
    // As with the bootloader, a usable version and a blob hash are both required before the
    // metadata loader is bypassed.
    if (!candidate || hash.isEmpty())
        return false;
    SPDLOG_INFO("{}",
                QStringLiteral("Preparing secure element bundle stage directly from manifest (version=%1, blobHash=%2)")
                    .arg(version, hash));
    m_secureElementMetaLoader->setChannelName(QString(), true);
    m_secureElementMeta = candidate;
    m_secureElementImage.reset();
    // The target version is shown as soon as the stage is prepared, before its image loads.
    setSecureElementTargetVersion(version);
    m_secureElementImageLoader->loadBinaryBlob(hash, 25);
    return true;
}

void BundleUpdateController::logManifestVersionComparison(const QString &component, const QString &installed,
                                                          const QString &target, bool upToDate)
{
    SPDLOG_INFO("{}", QStringLiteral("Bundle manifest %1 comparison: installed=%2 target=%3 upToDate=%4")
                          .arg(component, installed, target, QString::fromLatin1(upToDate ? "true" : "false")));
}

std::optional<FirmwareMeta> BundleUpdateController::firmwareMetaFromVersionText(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    // The metadata gets id 0 and holds only the version; it is used for comparisons and labels,
    // not for id-based downloads.
    return FirmwareMeta(0, vaxon::SemanticVersion(trimmed.toUtf8()));
}

QString BundleUpdateController::installedApplicationVersion() const
{
    // The GetInfo snapshot wins; the ring's stored firmware revision bytes are the fallback.
    if (!m_installedVersions.firmwareVersion.isEmpty())
        return m_installedVersions.firmwareVersion;
    return QString::fromUtf8(activeRing().firmwareRevision()).trimmed();
}

QString BundleUpdateController::installedBootloaderVersion() const
{
    // The snapshot is used when present; otherwise the ring's stored bootloader version is
    // returned.
    if (!m_installedVersions.bootloaderVersion.isEmpty())
        return m_installedVersions.bootloaderVersion;
    return activeRing().bootloaderVersion();
}

QString BundleUpdateController::installedSecureElementVersion() const
{
    // A snapshot value is returned as it is, while the ring's fidoVersion, then fidoRevision, goes
    // through toMajorMinorVersion.
    if (!m_installedVersions.fidoAppletVersion.isEmpty())
        return m_installedVersions.fidoAppletVersion;
    const vaxon::Ring &ring = activeRing();
    const QString stored = ring.fidoVersion().trimmed();
    if (!stored.isEmpty())
        return toMajorMinorVersion(stored);
    return toMajorMinorVersion(ring.fidoRevision().trimmed());
}
