/*
 * Runs the ring update flow shown on the update pages and exposes it to QML as properties, slots
 * and signals. A check reads the installed component versions through m_bundleDeviceInfo, asks the
 * release service for the metadata of the running firmware, then loads the newest bundle through
 * m_metaLoader and passes it to a BundleRequirementResolution. That resolution plans the
 * bootloader, firmware and secure-element stages, whose images are fetched by the three
 * ReleaseImageLoaders and installed by m_firmwareUpdater and m_secureElementUpdater. Async replies
 * carry a generation number, or are cancelled and dropped, so that a late answer from an earlier
 * check is ignored. The *Selected flags hold what the user chose, and the *Pending flags hold what
 * the plan found still to install.
 */
#pragma once

// The one object behind the update pages: finds the newest bundle of the
// selected channel for the active ring, follows its requirements, decides
// which of bootloader, firmware and secure element must be installed,
// downloads them and drives the two updaters. Its units:
//   bundleupdatecontroller.cpp               properties, construction, keep-awake
//   bundleupdatecontroller_deviceinfo.cpp    connector binding, installed versions
//   bundleupdatecontroller_check.cpp         the update check sequence
//   bundleupdatecontroller_resolution.cpp    requirements and stage planning
//   bundleupdatecontroller_firmware.cpp      bootloader and firmware stages
//   bundleupdatecontroller_secureelement.cpp the secure-element stage

#include "app.h"
#include "controller.h"
#include "controllers/installedversionprobe.h"
#include "controllers/ringdiscoverymodel.h"
#include "error.h"
#include "protocol/responsehandlers.h"
#include "webservice/firmwaremeta.h"
#include "webservice/releasemanifest.h"

#include <QBluetoothDeviceInfo>
#include <QPointer>
#include <QProperty>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

class AsyncReply;
class BackgroundFotaManager;
class BootloaderChannelsModel;
class BootloaderMetaLoader;
class BundleRequirementResolution;
class ReleaseRequesters;
class FirmwareChannelsModel;
class FirmwareUpdaterInterface;
class FirmwareUpdaterSTM32;
class FotaMetaLoader;
class FotaSemanticMetaLoader;
class PersistentAppStateInterface;
class ProtectedOperationsController;
class ReleaseImageLoader;
class RingConnector;
class SecureElementChannelsModel;
class SecureElementMetaLoader;
class SecureElementUpdater;
class UpdatePreferenceProbe;

// Registered with QML as uncreatable, so scripts only ever receive an instance made in native
// code. Because it derives from enable_shared_from_this, any use of shared_from_this() is valid
// only once a shared_ptr owns the object. It also acts as the executor that a
// DeviceInfoResponseHandler calls with each device-info response.
class BundleUpdateController : public Controller,
                               public std::enable_shared_from_this<BundleUpdateController>,
                               public dravik::protocol::DeviceInfoResponseHandler::CallbackExecutor
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("BundleUpdateController must be initialized and managed by native code")
    Q_PROPERTY(QObject *bgFotaManager READ bgFotaManager CONSTANT FINAL)
    Q_PROPERTY(QObject *bundleDeviceInfo READ bundleDeviceInfo CONSTANT FINAL)
    Q_PROPERTY(FlowState flowState READ flowState NOTIFY flowStateChanged FINAL)
    Q_PROPERTY(FlowState secureElementFlowState READ secureElementFlowState NOTIFY secureElementFlowStateChanged FINAL)
    Q_PROPERTY(QObject *firmwareChannels READ firmwareChannels CONSTANT FINAL)
    Q_PROPERTY(QObject *bundleChannels READ bundleChannels CONSTANT FINAL)
    Q_PROPERTY(QObject *bootloaderChannels READ bootloaderChannels CONSTANT FINAL)
    Q_PROPERTY(QObject *secureElementChannels READ secureElementChannels CONSTANT FINAL)
    Q_PROPERTY(QObject *metaLoader READ metaLoader CONSTANT FINAL)
    Q_PROPERTY(QObject *fwLoader READ fwLoader CONSTANT FINAL)
    Q_PROPERTY(QObject *semanticMetaLoader READ semanticMetaLoader CONSTANT FINAL)
    Q_PROPERTY(QString updateVersion READ updateVersion NOTIFY updateVersionChanged FINAL)
    Q_PROPERTY(QString secureElementTargetVersion READ secureElementTargetVersion NOTIFY
                   secureElementTargetVersionChanged FINAL)
    Q_PROPERTY(QObject *updaterComponent READ updaterComponent CONSTANT FINAL)
    Q_PROPERTY(bool skipSafetyChecks READ skipSafetyChecks WRITE setSkipSafetyChecks NOTIFY skipSafetyChecksChanged FINAL)
    Q_PROPERTY(bool mfgUpdate READ mfgUpdate WRITE setMfgUpdate NOTIFY mfgUpdateChanged FINAL)
    Q_PROPERTY(bool rebootstrapperUpdate READ rebootstrapperUpdate WRITE setRebootstrapperUpdate NOTIFY
                   rebootstrapperUpdateChanged FINAL)
    Q_PROPERTY(bool mfgImageAvailable READ mfgImageAvailable NOTIFY mfgImageAvailableChanged FINAL)
    Q_PROPERTY(bool channelRefreshPending READ channelRefreshPending NOTIFY channelRefreshPendingChanged FINAL)
    Q_PROPERTY(bool selectedChannelUpdateAllowed READ selectedChannelUpdateAllowed NOTIFY
                   selectedChannelUpdateAllowedChanged FINAL)
    Q_PROPERTY(QString channelVersionString READ channelVersionString NOTIFY channelVersionStringChanged FINAL)
    Q_PROPERTY(QString updaterHint READ updaterHint BINDABLE bindableUpdaterHint FINAL)
    Q_PROPERTY(Error lastError READ lastError NOTIFY lastErrorChanged FINAL)
    Q_PROPERTY(double secureElementProgress READ secureElementProgress NOTIFY secureElementProgressChanged FINAL)
    Q_PROPERTY(RingConnector *ringConnector READ ringConnector CONSTANT FINAL)
    Q_PROPERTY(bool bootloaderUpdatePending READ bootloaderUpdatePending NOTIFY bootloaderUpdatePendingChanged FINAL)
    Q_PROPERTY(bool firmwareUpdatePending READ firmwareUpdatePending NOTIFY firmwareUpdatePendingChanged FINAL)
    Q_PROPERTY(bool secureElementUpdatePending READ secureElementUpdatePending NOTIFY
                   secureElementUpdatePendingChanged FINAL)
    Q_PROPERTY(bool bundleUpdateSelected READ bundleUpdateSelected WRITE setBundleUpdateSelected NOTIFY
                   bundleUpdateSelectedChanged FINAL)
    Q_PROPERTY(bool bootloaderUpdateSelected READ bootloaderUpdateSelected WRITE setBootloaderUpdateSelected NOTIFY
                   bootloaderUpdateSelectedChanged FINAL)
    Q_PROPERTY(bool firmwareUpdateSelected READ firmwareUpdateSelected WRITE setFirmwareUpdateSelected NOTIFY
                   firmwareUpdateSelectedChanged FINAL)
    Q_PROPERTY(bool secureElementUpdateSelected READ secureElementUpdateSelected WRITE
                   setSecureElementUpdateSelected NOTIFY secureElementUpdateSelectedChanged FINAL)
    Q_PROPERTY(bool secureElementRecoveryMode READ secureElementRecoveryMode WRITE setSecureElementRecoveryMode
                   NOTIFY secureElementRecoveryModeChanged FINAL)

public:
    // Values are fixed explicitly because QML sees them through Q_ENUM and the check logs them as
    // plain ints. Both flowState and secureElementFlowState use this one enum.
    enum FlowState {
        Nothing = 0,
        CheckingForUpdate = 1,
        DownloadingImage = 2,
        TimeToUpdate = 3,
        UpdateFailed = 4,
        SearchingForRing = 5,
        ConnectingToRing = 6,
        UpdateInProgress = 7,
        ConfirmingUpdate = 8,
        NetworkError = 9,
        AppOutOfDate = 10,
        UpdateSuccess = 11,
        NoUpdateAvailable = 12,
        BootloaderUpdateInProgress = 13,
    };
    Q_ENUM(FlowState)

    // The waits of the secure-element stage before the updater starts.
    static constexpr int DisconnectWaitMs = 2000;
    static constexpr int StartWaitMs = 1000;
    // How long a set-up advertisement may seed the first update.
    static constexpr qint64 SetupSeedMaxAgeMs = 60000;

    // The storage pointer is shared and kept in m_storage. The Status, ring, App and Brain
    // references must outlive the controller.
    BundleUpdateController(std::shared_ptr<PersistentAppStateInterface> storage, Status &status, vaxon::Ring &ring,
                           App &app, Brain &brain);
    ~BundleUpdateController() override;

    // Creates the children and wires them; called once, right after the
    // shared pointer to the controller exists.
    void construct();

    QObject *bgFotaManager() const;
    QObject *bundleDeviceInfo() const { return m_bundleDeviceInfo.get(); }
    FlowState flowState() const { return m_flowState; }
    FlowState secureElementFlowState() const { return m_secureElementFlowState; }
    QObject *firmwareChannels() const;
    QObject *bundleChannels() const;
    QObject *bootloaderChannels() const;
    QObject *secureElementChannels() const;
    QObject *metaLoader() const;
    QObject *fwLoader() const;
    QObject *semanticMetaLoader() const;
    QString updateVersion() const { return m_updateVersion; }
    QString secureElementTargetVersion() const { return m_secureElementTargetVersion; }
    QObject *updaterComponent() const;
    bool skipSafetyChecks() const { return false; }
    bool mfgUpdate() const { return false; }
    bool rebootstrapperUpdate() const { return m_rebootstrapperUpdate; }
    bool mfgImageAvailable() const;
    bool channelRefreshPending() const;
    bool selectedChannelUpdateAllowed() const;
    QString channelVersionString() const;
    // m_updaterHint is a QProperty, so the updaterHint property has no NOTIFY signal. QML follows
    // changes through bindableUpdaterHint() instead.
    QString updaterHint() const { return m_updaterHint.value(); }
    QBindable<QString> bindableUpdaterHint() { return &m_updaterHint; }
    Error lastError() const { return m_lastError; }
    double secureElementProgress() const { return m_secureElementProgress; }
    RingConnector *ringConnector() const { return m_ringConnector.get(); }
    bool bootloaderUpdatePending() const { return m_bootloaderUpdatePending; }
    bool firmwareUpdatePending() const { return m_firmwareUpdatePending; }
    bool secureElementUpdatePending() const { return m_secureElementUpdatePending; }
    bool bundleUpdateSelected() const { return m_bundleUpdateSelected; }
    bool bootloaderUpdateSelected() const { return m_bootloaderUpdateSelected; }
    bool firmwareUpdateSelected() const { return m_firmwareUpdateSelected; }
    bool secureElementUpdateSelected() const { return m_secureElementUpdateSelected; }
    bool secureElementRecoveryMode() const { return m_secureElementRecoveryMode; }

    // Read by tests and the installed-versions page's owner.
    const InstalledComponentVersions &installedComponentVersions() const { return m_installedVersions; }
    // Holds -1 when no secure-element target is chosen. finishFirmwareUpdateCheck puts it back to
    // -1.
    int secureElementTargetDeviceIndex() const { return m_secureElementTargetDeviceIndex; }
    FirmwareUpdaterSTM32 *firmwareUploader() const { return m_firmwareUpdater.get(); }
    SecureElementUpdater *secureElementUploader() const { return m_secureElementUpdater.get(); }
    bool secureElementStartScheduled() const { return m_secureElementStartScheduled; }

    // DeviceInfoResponseHandler::CallbackExecutor
    void executeGetInfoCallback(const deviceInfo_ResponseData &response) override;

public slots:
    void requestBundleDeviceInfo();
    void enterFirmwareUpdateCheck();
    void finishFirmwareUpdateCheck();
    void startUpdateClick();
    void refreshPreferences();
    void exitPreferences();
    void startSecureElementUpdate(bool autoStartWhenReady);
    // Overload without arguments, for callers that pass nothing. It forwards false, so the stage
    // does not start by itself once ready.
    void startSecureElementUpdate() { startSecureElementUpdate(false); }
    void startSecureElementUpdateClick(bool allowTargetSelection);
    // Overload without arguments. It forwards false, so no target selection is offered.
    void startSecureElementUpdateClick() { startSecureElementUpdateClick(false); }
    void selectRingForUpdate(const QString &name, const QBluetoothDeviceInfo &deviceInfo);
    void setSkipSafetyChecks(bool enabled);
    void setMfgUpdate(bool enabled);
    void setRebootstrapperUpdate(bool enabled);
    void setBundleUpdateSelected(bool selected);
    void setBootloaderUpdateSelected(bool selected);
    void setFirmwareUpdateSelected(bool selected);
    void setSecureElementUpdateSelected(bool selected);
    void setSecureElementRecoveryMode(bool enabled);

signals:
    void flowStateChanged();
    void secureElementFlowStateChanged();
    void updateVersionChanged();
    void secureElementTargetVersionChanged();
    void skipSafetyChecksChanged();
    void mfgUpdateChanged();
    void mfgImageAvailableChanged();
    void channelRefreshPendingChanged();
    void selectedChannelUpdateAllowedChanged();
    void channelVersionStringChanged();
    void _p_flushUpdaterTime(bool isValid);
    void lastErrorChanged();
    void rebootstrapperUpdateChanged();
    void secureElementProgressChanged();
    void bootloaderUpdatePendingChanged();
    void firmwareUpdatePendingChanged();
    void secureElementUpdatePendingChanged();
    void bundleUpdateSelectedChanged();
    void bootloaderUpdateSelectedChanged();
    void firmwareUpdateSelectedChanged();
    void secureElementUpdateSelectedChanged();
    void bootloaderUpdateComplete();
    void secureElementRecoveryModeChanged();

private:
    // The resolution reads and writes the controller's private stage data and calls its private
    // helpers.
    friend class BundleRequirementResolution;
    friend class BundleUpdateControllerTestAccess;

    // Shared with every unit (bundleupdatecontroller.cpp).
    vaxon::Ring &activeRing() const;
    // The setters below presumably emit their NOTIFY signal on change. The check relies on
    // setFlowState to move between CheckingForUpdate, NetworkError, UpdateFailed and Nothing.
    void setFlowState(FlowState state);
    void setSecureElementFlowState(FlowState state);
    void setUpdateVersion(const QString &version);
    void setSecureElementTargetVersion(const QString &version);
    void setLastError(const Error &error);
    void refreshFirmwareUpdatePending();
    void refreshSecureElementUpdatePending();
    void setBootloaderUpdatePending(bool pending);
    void setSecureElementProgress(double progress);
    bool wantsBootloaderStage() const;
    bool wantsFirmwareStage() const;
    bool wantsSecureElementStage() const;
    QString selectedBundleChannel() const;
    // Edits meta in place using the manifest entry named by componentType and artifactId. If meta
    // is empty it stays empty.
    void overrideBundleComponentMetaVersion(std::optional<FirmwareMeta> &meta,
                                            const std::optional<FirmwareBundleManifest> &manifest,
                                            const QString &componentType, const QString &artifactId,
                                            bool shorten) const;
    void refreshUpdateSleepPrevention();
    void bindXjVersions();
    void stopLoaders();
    static QString releaseModelText(const vaxon::Ring &ring);
    static int bundleFileType();

    // Connector binding and installed versions (_deviceinfo.cpp).
    void rebindConnector(vaxon::Ring &ring);
    void detachConnector();
    void handleActiveDeviceChanged();
    // The callback receives the snapshot once the versions are known. enterFirmwareUpdateCheck
    // calls this with log set to false.
    void requestInstalledComponentVersions(std::function<void(const InstalledComponentVersions &)> callback,
                                           bool log);
    void connectorConnectingToDevice(const QString &name);
    void cancelInstalledVersionRequest();

    // Update check (_check.cpp).
    void startInstalledVersionPrecheck();
    void requestInstalledFirmwareMeta();
    void loadNewestBundle();
    void onFirmwareMetadataLoadFailed(const Error &error);
    void handleBundleLoadFailure(const Error &error);
    void onFirmwareMetadataLoaded();

    // Requirements and planning (_resolution.cpp).
    void resolveBundleRequirementsAndContinue(const FirmwareMeta &meta,
                                              const std::optional<FirmwareBundleManifest> &manifest);
    bool enforceVaxonAppRequirement(const FirmwareBundleManifest &manifest);
    bool isManifestUpToDate(const FirmwareBundleManifest &manifest) const;
    void processBundleMetadata(const FirmwareMeta &meta, const std::optional<FirmwareBundleManifest> &manifest);
    bool tryPrepareBootloaderBundleStageFromManifest();
    bool tryPrepareSecureElementBundleStageFromManifest();
    void cancelBundleResolution();
    // Takes the generation the resolution was started under, so that a finish from a dropped
    // resolution can be recognised by comparing it with m_bundleResolutionGeneration.
    void finishBundleResolution(quint64 generation);
    static void logManifestVersionComparison(const QString &component, const QString &installed,
                                             const QString &target, bool upToDate);
    static std::optional<FirmwareMeta> firmwareMetaFromVersionText(const QString &text);
    // The release service client, or null (logged) when it cannot be made;
    // callers then report releaseServiceUnavailable().
    static ReleaseRequesters *releaseServiceClient();
    static Error releaseServiceUnavailable();
    QString installedApplicationVersion() const;
    QString installedBootloaderVersion() const;
    QString installedSecureElementVersion() const;
    // Starts the download of the firmware image for the chosen target meta.
    // onFirmwareImageDownloaded handles the result.
    void startFirmwareImageDownload(const FirmwareMeta &meta);

    // Bootloader and firmware stages (_firmware.cpp).
    void evaluateUpdateReadiness();
    // Whether the update check is still on (not ended in an offer, a failure or nothing).
    bool updateCheckRunning() const;
    void onBootloaderChannelChanged();
    void onSecureElementChannelChanged();
    void skipBootloaderStage();
    void onBootloaderMetadataLoaded();
    void onBootloaderMetadataLoadFailed(const Error &error);
    void onBootloaderImageDownloaded();
    void onFirmwareImageDownloaded();
    void startBootloaderUpdate();
    void onBootloaderUpdateComplete(bool success);
    void onFirmwareUpdateStateChanged();
    void checkBootloaderCompletion();
    void onFirmwareUpdateErrorOccurred(const Error &error);
    void onFirmwareUpdateProgress();
    // Returns an advertisement only if it is younger than SetupSeedMaxAgeMs, that is 60000 ms or
    // one minute.
    std::optional<Advertisement> freshSetupAdvertisementSeed(const vaxon::Ring &ring) const;
    bool inCheck() const;

    // Secure-element stage (_secureelement.cpp).
    void cancelSecureElementRequests();
    void startSecureElementStage(bool autoStartWhenReady);
    // Ends the secure-element stage on its failure (storage, or the network).
    void failSecureElementStage(const Error &error);
    void onSecureElementMetadataLoaded();
    void onSecureElementMetadataLoadFailed(const Error &error);
    // The bundle's own script: by the manifest's hash, else by the stage's release id.
    void loadSecureElementScript();
    void onSecureElementImageDownloaded();
    void onSecureElementUpdateStateChanged();
    void onSecureElementProgress();
    bool needsSecureElementUpdate(const QByteArray &manufacturerData, const vaxon::Ring *ring,
                                  const std::optional<vaxon::Address> &address) const;
    void connectToSecureElementTarget();
    void scheduleSecureElementStart(const vaxon::Address &address, int delayMs);
    void startSecureElementUpdaterNow(const vaxon::Address &address);
    // Maps an advertisement to the reason a ring can or cannot be connected for the secure-element
    // stage. It is static, so it depends only on the advertisement.
    static RingDiscoveryModel::ConnectabilityReason secureElementConnectability(const Advertisement &advertisement);

    // Persistent app state shared with other owners through the shared_ptr.
    std::shared_ptr<PersistentAppStateInterface> m_storage;

    // Children (construct()).
    FirmwareChannelsModel *m_firmwareChannels = nullptr;
    FirmwareChannelsModel *m_bundleChannels = nullptr;
    BootloaderChannelsModel *m_bootloaderChannels = nullptr;
    SecureElementChannelsModel *m_secureElementChannels = nullptr;
    std::shared_ptr<FotaMetaLoader> m_metaLoader;
    std::shared_ptr<BootloaderMetaLoader> m_bootloaderMetaLoader;
    std::shared_ptr<SecureElementMetaLoader> m_secureElementMetaLoader;
    std::shared_ptr<ReleaseImageLoader> m_fwLoader;
    std::shared_ptr<ReleaseImageLoader> m_bootloaderImageLoader;
    std::shared_ptr<ReleaseImageLoader> m_secureElementImageLoader;
    std::shared_ptr<FotaSemanticMetaLoader> m_semanticMetaLoader;
    std::shared_ptr<InstalledVersionProbe> m_bundleDeviceInfo;
    std::unique_ptr<UpdatePreferenceProbe> m_preferenceProbe;
    std::shared_ptr<BackgroundFotaManager> m_bgFotaManager;
    // The firmware updater serves both the bootloader and the firmware stages.
    // finishFirmwareUpdateCheck calls resetUpdate on it when it exists.
    std::shared_ptr<FirmwareUpdaterSTM32> m_firmwareUpdater;
    std::unique_ptr<ProtectedOperationsController> m_protectedOperations;
    std::shared_ptr<SecureElementUpdater> m_secureElementUpdater;
    // Exposed to QML as ringConnector. rebindConnector attaches it to the active ring at the start
    // of each check.
    std::shared_ptr<RingConnector> m_ringConnector;

    // The updater currently driving the bootloader or firmware stage, or null. It is a QProperty
    // so that bindings can follow it.
    QProperty<FirmwareUpdaterInterface *> m_updaterComponent{nullptr};
    QProperty<FirmwareUpdaterInterface *> m_secureElementUpdaterComponent{nullptr};
    QProperty<QString> m_updaterHint;

    // Property values.
    FlowState m_flowState = Nothing;
    FlowState m_secureElementFlowState = Nothing;
    QString m_updateVersion;
    QString m_secureElementTargetVersion;
    bool m_rebootstrapperUpdate = false;
    Error m_lastError;
    double m_secureElementProgress = 0.0;
    bool m_bootloaderUpdatePending = false;
    bool m_firmwareUpdatePending = false;
    bool m_secureElementUpdatePending = false;
    // All four selections start as true. Each check sets them back to true when it starts and
    // again when it ends.
    bool m_bundleUpdateSelected = true;
    bool m_bootloaderUpdateSelected = true;
    bool m_firmwareUpdateSelected = true;
    bool m_secureElementUpdateSelected = true;
    bool m_secureElementRecoveryMode = false;

    // Stage data.
    std::optional<FirmwareMeta> m_targetFirmwareMeta;
    // Release metadata for the firmware now running. It stays empty if the release service answers
    // FirmwareNotFound, and the check goes on without it.
    std::optional<FirmwareMeta> m_installedFirmwareMeta;
    std::optional<FirmwareMeta> m_bootloaderMeta;
    std::optional<FirmwareMeta> m_secureElementMeta;
    std::optional<FirmwareImage> m_firmwareImage;
    std::optional<FirmwareImage> m_bootloaderImage;
    std::optional<FirmwareImage> m_secureElementImage;
    // Manifest of the loaded bundle. It is cleared when a check starts and when it ends.
    std::optional<FirmwareBundleManifest> m_bundleManifest;

    // Pending release-service replies.
    std::shared_ptr<AsyncReply> m_installedMetaReply;
    std::shared_ptr<AsyncReply> m_bundleQueryReply;
    std::shared_ptr<AsyncReply> m_secureElementMetaReply;
    std::shared_ptr<AsyncReply> m_secureElementImageReply;
    // The running requirement resolution; dropping it ends it.
    std::shared_ptr<BundleRequirementResolution> m_bundleResolution;

    // Allows exactly one reload of the newest bundle per check. It is cleared at check start, at
    // precheck start and at finish.
    bool m_metadataRetried = false;
    // The loader follows a failure with a finish of the same load: the
    // failure handler has dealt with that load already.
    bool m_failedLoadOwnsFinish = false;
    bool m_firmwareImageReady = false;
    bool m_firmwareUpToDate = false;
    bool m_bootloaderUpToDate = false;
    bool m_secureElementUpToDate = false;
    // Set while an installed-version request of the check is open. The snapshot callback acts only
    // while it is set and its generation still matches.
    bool m_precheckInFlight = false;
    // Raised for each precheck and once more at finish. For example, if request 3 is open and the
    // check ends, the counter becomes 4, and the snapshot for request 3 is then dropped as stale.
    quint64 m_precheckGeneration = 0;
    quint64 m_bundleResolutionGeneration = 0;
    quint64 m_secureElementRequestGeneration = 0;
    // A start of the secure-element updater is scheduled (the waits before it).
    bool m_secureElementStartScheduled = false;
    // The stage was started while the check's script download still ran: it
    // goes on when the script arrives (the value: whether to start at once).
    std::optional<bool> m_secureElementStartAwaitsScript;
    int m_secureElementTargetDeviceIndex = -1;
    // Guarded pointer to the ring the connector is bound to. It becomes null if that ring object
    // is destroyed.
    QPointer<vaxon::Ring> m_boundRing;
    InstalledComponentVersions m_installedVersions;
    // Present while a screen-saver lock is held to keep the device awake during an update. It is
    // empty otherwise.
    std::optional<App::ScreenSaverLock> m_sleepLock;
};
