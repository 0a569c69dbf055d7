#pragma once

#include "address.h"
#include "advertisement.h"
#include "asynccommanddispatcher.h"
#include "components/firmwareupdaterinterface.h"
#include "controller.h"
#include "enablescreensaverdisabler.h"
#include "error.h"
#include "protocol/responsehandlers.h"
#include "transitionidinternal.h"
#include "vaxonerrorcodes.h"
#include "webservice/firmwaremeta.h"

#include <QDateTime>
#include <QPointer>
#include <QTimer>
#include <QProperty>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>
#include <variant>

class AsyncReply;
class DiduRovuvuvOverazozi;
class DeviceManager;
class FirmwareUpdaterSTM32;
class ImmediateBgTask;
class ProtectedOperationsController;
class RingConnector;
class SetupResponseHandlerProxy;
namespace ProtocolProxy {
class RtcSyncResponseHandler;
}
struct LatestFirmwareBundle;
namespace dravik::protocol {
class PackageInfo;
}
namespace SysNotify {
class NotificationManager;
class NotificationObject;
} // namespace SysNotify

// Drives the first-time set-up and pairing of a ring (device type 3) or an
// Orvalet stick (device type 4) as a sequence of screens. The pairing page
// calls one slot per button and shows the page of each announced screen id;
// the controller never names a page. One instance lives for the whole run.
class RingPairController : public Controller,
                           public EnableScreenSaverDisabler<RingPairController>,
                           public dravik::protocol::SetupResponseHandler::CallbackExecutor,
                           public dravik::protocol::DeviceInfoResponseHandler::CallbackExecutor,
                           public dravik::protocol::UpdateResponseHandler::CallbackExecutor,
                           public std::enable_shared_from_this<RingPairController>
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("")
    Q_MOC_INCLUDE("ring.h")
    Q_MOC_INCLUDE("ringconnector.h")
    Q_PROPERTY(vaxon::Ring *selectedRing READ selectedRing CONSTANT)
    Q_PROPERTY(FlowState flowState READ flowState NOTIFY flowStateChanged)
    Q_PROPERTY(FlowScreenId screenId READ screenId NOTIFY screenIdChanged)
    Q_PROPERTY(bool pairNewRing READ pairNewRing WRITE setPairNewRing NOTIFY pairNewRingChanged)
    Q_PROPERTY(bool skipFwUpdate READ skipFwUpdate WRITE setSkipFwUpdate NOTIFY skipFwUpdateChanged)
    Q_PROPERTY(QString connectionStatusString READ connectionStatusString NOTIFY connectionStatusStringChanged)
    Q_PROPERTY(QString updateVersion READ updateVersion WRITE setUpdateVersion NOTIFY updateVersionChanged)
    Q_PROPERTY(FirmwareUpdaterInterface *otaUpdater READ otaUpdater BINDABLE bindableOtaUpdater)
    Q_PROPERTY(int fingerprintScanProgress READ fingerprintScanProgress WRITE setFingerprintScanProgress NOTIFY
                   fingerprintScanProgressChanged)
    Q_PROPERTY(int maxFingerprintNum READ maxFingerprintNum WRITE setMaxFingerprintNum NOTIFY
                   maxFingerprintNumChanged)
    Q_PROPERTY(float fingerprintScanBarProgress READ fingerprintScanBarProgress WRITE setFingerprintScanBarProgress
                   NOTIFY fingerprintScanBarProgressChanged)
    Q_PROPERTY(int selectedXj READ selectedXj WRITE setSelectedXj NOTIFY selectedXjChanged BINDABLE
                   bindableSelectedXj)
    Q_PROPERTY(RingConnector *pairingConnector READ pairingConnector NOTIFY pairingConnectorChanged)
    Q_PROPERTY(QString firmwareUpdateHint READ firmwareUpdateHint BINDABLE bindableFirmwareUpdateHint)
    Q_PROPERTY(QString updateStatusString READ updateStatusString BINDABLE bindableUpdateStatusString)
    Q_PROPERTY(bool beginSetupAlreadyClicked READ beginSetupAlreadyClicked BINDABLE bindableBeginSetupAlreadyClicked)
    Q_PROPERTY(bool packetInProgress READ packetInProgress BINDABLE bindablePacketInProgress)
    Q_PROPERTY(Error lastError READ lastError NOTIFY lastErrorChanged)
    Q_PROPERTY(bool pendingUnifiedUpdateAfterPair READ pendingUnifiedUpdateAfterPair NOTIFY
                   pendingUnifiedUpdateAfterPairChanged)

public:
    enum FlowState {
        Nothing = 0,
        SearchingForRing = 1,
        ConnectingToRing = 2,
        CheckingForUpdate = 3,
        ConnectedToRing = 4,
        QueryPackage = 5,
        SendSetupRequest = 6,
        FirmwareUpdate = 7,
        FirmwareUpdateInProgress = 8,
        TempKeyDelivery = 9,
        ColorCodeBegin = 10,
        RingVerifyComplete = 11,
        SelectFinger = 12,
        FpScan = 13,
        FpScanNext = 14,
        FpScanComplete = 15,
        SecureElementCommit = 16,
        CommitComplete = 17,
        PairingInProgress = 18,
    };
    Q_ENUM(FlowState)

    enum FlowScreenId {
        NoScreenId = 0,
        BluetoothAccessScreen = 1,
        RingTypeSelectionScreen = 2,
        PathSelectionScreen = 3,
        FindingYourPinScreen = 4,
        PathSelectionIntroScreen = 5,
        BluetoothOffScreen = 6,
        PlaceRingOnChargerScreen = 7,
        PairingYourRingScreen = 8,
        DeviceSelectionScreenXJ3 = 9,
        ConnectingRingScreenXJ3 = 10,
        ConnectedIntroScreen = 11,
        OtaScreen = 12,
        ColorCodeScreen = 13,
        RingVerificationCompleteScreen = 14,
        SelectFingerScreen = 15,
        PutYourRingOnFts = 16,
        FpScanScreen = 17,
        SecureElementCommitScreen = 18,
        SecureElementCommitCompleteScreen = 19,
        AuthRingScreenXJ3 = 20,
        RingVerificationCompleteExistingScreen = 21,
        RingLookupTimeout = 22,
        ConnectionFailureScreen = 23,
        NotificationPermissionScreen = 24,
        orvaletChargingScreen = 25,
    };
    Q_ENUM(FlowScreenId)

    enum ErrorMode {
        FailureScreen = 0,
        ErrorDialog = 1,
    };
    Q_ENUM(ErrorMode)

    using TransitionId = Constants::TransitionIdInternal::X;

    // The decisions of one deferred update check: one per part that a
    // bundle may update, and whether any of them asks for the update.
    struct PairingUpdateCheckState
    {
        bool firmwareDecided = false;
        bool bootloaderDecided = false;
        bool secureElementDecided = false;
        bool launchUpdate = false;
    };

    // The values pairNewRing and selectedXj take after a reset.
    struct ResetConfiguration
    {
        bool pairNewRing = false;
        int selectedXj = 0;
    };

    // The delay before discovery restarts after the device type changed.
    static constexpr int DiscoveryRestartDelayMs = 100;

    // `notifications` answers whether system notifications may be shown;
    // the process-wide manager when none is given.
    RingPairController(Status &status, vaxon::Ring &ring, App &app, Brain &brain,
                       SysNotify::NotificationManager *notifications = nullptr);
    ~RingPairController() override;

    vaxon::Ring *selectedRing() const { return &m_ring; }
    FlowState flowState() const { return m_flowState; }
    FlowScreenId screenId() const { return m_screenId; }
    FlowScreenId previousScreenId() const { return m_previousScreenId; }
    bool pairNewRing() const { return m_pairNewRing; }
    void setPairNewRing(bool pairNewRing);
    bool skipFwUpdate() const { return m_skipFwUpdate; }
    void setSkipFwUpdate(bool skip);
    QString connectionStatusString() const { return m_connectionStatusString; }
    QString updateVersion() const { return m_updateVersion; }
    void setUpdateVersion(const QString &version);
    FirmwareUpdaterInterface *otaUpdater() const { return m_otaUpdater.value(); }
    QBindable<FirmwareUpdaterInterface *> bindableOtaUpdater() { return &m_otaUpdater; }
    int fingerprintScanProgress() const { return m_fingerprintScanProgress; }
    void setFingerprintScanProgress(int progress);
    int maxFingerprintNum() const { return m_maxFingerprintNum; }
    void setMaxFingerprintNum(int count);
    float fingerprintScanBarProgress() const { return m_fingerprintScanBarProgress; }
    void setFingerprintScanBarProgress(float progress);
    int selectedXj() const { return m_selectedXj.value(); }
    void setSelectedXj(int selectedXj);
    QBindable<int> bindableSelectedXj() { return &m_selectedXj; }
    RingConnector *pairingConnector() const;
    QString firmwareUpdateHint() const { return m_firmwareUpdateHint.value(); }
    QBindable<QString> bindableFirmwareUpdateHint() { return &m_firmwareUpdateHint; }
    QString updateStatusString() const { return m_updateStatusString.value(); }
    QBindable<QString> bindableUpdateStatusString() { return &m_updateStatusString; }
    bool beginSetupAlreadyClicked() const { return m_beginSetupAlreadyClicked.value(); }
    QBindable<bool> bindableBeginSetupAlreadyClicked() { return &m_beginSetupAlreadyClicked; }
    bool packetInProgress() const { return m_packetInProgress.value(); }
    QBindable<bool> bindablePacketInProgress() { return &m_packetInProgress; }
    Error lastError() const { return m_lastError; }
    bool pendingUnifiedUpdateAfterPair() const { return m_pendingUnifiedUpdateAfterPair; }
    void setPendingUnifiedUpdateAfterPair(bool pending);

    // Whether the flow ended in a paired device-manager slot; the final
    // pairing sets it, beginFlow and terminateFlow clear it.
    bool pairingCompleted() const { return m_pairingCompleted; }
    void setPairingCompleted(bool completed) { m_pairingCompleted = completed; }

    // The device type of the device being paired; follows selectedXj.
    int connectedXjVersion() const { return m_connectedXjVersion.value(); }
    QBindable<int> bindableConnectedXjVersion() { return &m_connectedXjVersion; }
    // Raised whenever deferred work of an abandoned flow must not run.
    quint64 precheckGeneration() const { return m_precheckGeneration; }
    // The background task that keeps the host working during an update.
    ImmediateBgTask *backgroundTask() const { return m_backgroundTask; }
    // The set-up updater that otaUpdater exposes.
    FirmwareUpdaterSTM32 *setupUpdater() const { return m_setupUpdater.get(); }
    // The slot of an unfinished second-device flow, or null.
    vaxon::Ring *pairingDeviceRing() const { return m_pairingDeviceRing.data(); }
    std::optional<vaxon::Address> pairingTargetAddress() const { return m_pairingTargetAddress; }

    // The ring the flow pairs: the second-device slot (recovered when it has
    // gone), else the active device, else the primary ring.
    vaxon::Ring *resolvePairingTargetRing();
    // The enrolled finger's name of the device being set up ("left hand index
    // finger"), as the scan page shows it: the hand and finger stored by
    // fingerAndHandSelected, which may be a second device, not the primary.
    Q_INVOKABLE QString pairingTargetFingerName();
    // Removes the slot of a second device that was never paired.
    void cleanupUnpairedSecondDeviceSlot();

    // The one error path of the flow: ends the attempt, reports the failure
    // issue and shows the failure screen or the error dialog. Never retries.
    void handleErrorOccured(const Error &error, ErrorMode mode);
    // A protected-operations failure: one report per distinct failure within
    // PopsReportWindowMs.
    void reportPopsApiFailure(const QString &title, const QString &detail, VaxonError code);
    static constexpr qint64 PopsReportWindowMs = 60000;

    // Steps of the set-up exchange that later steps (and the deferred update
    // check) call.
    void requestRtcSyncAfterGetInfo();
    void ringVerificationCompleteForNewSet(uint32_t imageCount);
    void ringVerificationCompleteForExistingRing();

    // The number of images a new set-up enrols.
    static constexpr uint32_t SetupImageCount = 25;
    // Delays of the final steps.
    static constexpr int CommitToPairDelayMs = 5000;
    static constexpr int PairToRetryDelayMs = 1;
    static constexpr int RetryToCompleteDelayMs = 100;
    // The set-up update starts this long after the device acknowledged its
    // restart into update mode.
    static constexpr int UpdateStartDelayMs = 5000;
    // How long the deferred update check may take in all, both release
    // look-ups and every step of the bundle query together, before it gives
    // up (tests shorten it or fire its timer).
    static constexpr int DefaultUpdateLookupTimeoutSeconds = 10;
    int updateLookupTimeoutSeconds() const { return m_updateLookupTimeoutSeconds; }
    void setUpdateLookupTimeoutSeconds(int seconds) { m_updateLookupTimeoutSeconds = seconds; }
    QTimer *updateLookupTimer() const { return m_updateLookupTimer; }

    // The queue of the delayed steps (tests skip its delays).
    AsyncCommandDispatcher &dispatcher() { return m_dispatcher; }
    // The connection address kept since the device connected.
    std::optional<vaxon::Address> connectionAddress() const { return m_connectionAddress; }
    ProtectedOperationsController *protectedOperations() const { return m_protectedOperations.get(); }

    // Answers of the device during set-up, reached through the set-up proxy.
    using FailureText = dravik::protocol::SetupResponseHandler::FailureText;
    void executeBeginSetupCallback(const std::vector<uint8_t> &key) override;
    void executeSetupInvalidIntentCallback() override;
    void executeTempKeyDeliveryCallback() override;
    void executeBeginColorCodeStageCallback() override;
    void executePairChallengeAnswerReadyForNextCallback() override;
    void executePairChallengeAnswerCompleteCallback() override;
    void executePairChallengeAnswerCompleteCallback(uint32_t count) override;
    void executePairChallengeAnswerFailureCallback(const FailureText &error) override;
    void executeCollectAndProcessNextFingerprintSuccessCallback(setup_commands_ProcessFingerprintResult result) override;
    void executeCollectAndProcessNextFingerprintFailureCallback(const FailureText &error) override;
    void executeFingerCollectionReadyForNextCallback_legacy() override;
    void executeFingerCollectionCompleteCallback_legacy(uint32_t count) override;
    void executeFingerCollectionFailureCallback_legacy(const FailureText &error) override;
    void executeFingerProcessNextCallback_legacy(setup_commands_ProcessFingerprintResult result) override;
    void executeFingerProcessingFailureCallback_legacy(const FailureText &error) override;
    void executeCommitToFlashSuccessCallback() override;
    void executeCommitToFlashFailureCallback(const FailureText &error) override;
    void executeBlePairNotReadyYet() override;
    void executeBlePairComplete(const std::vector<uint8_t> &key) override;
    void executeProcedure9SuccessCallback() override;
    void executeProcedure9FailureCallback(const FailureText &error) override;
    void executeSelectedFingerCallback(uint32_t hand, uint32_t finger) override;
    void executeSelectedFingerFailureCallback(const FailureText &error) override;
    void executeGetInfoCallback(const deviceInfo_ResponseData &info) override;
    void executeRebootInOtaMode() override;

public slots:
    void beginFlow();
    void terminateFlow();
    void cancelPairing();
    void bluetoothApproved();
    void notificationScreenConfirmed();
    void ringXjSelected();
    void pairNewRingIntroNext();
    void pathSelectionIntroCancel();
    void ringTypeSelectionBack();
    void newRingSetup();
    void existingRingSetup();
    void findingYourPinNext();
    void findingYourPinBack();
    void goBackToFlowSelection();
    void placeRingOnChargerCancel();
    void placeRingOnChargerNext();
    void connectToPowerNext();
    void connectToPowerCancel();
    void bluetoothPowerOk();
    void startRingPairingXJ3();
    void cancelConnectingScreen();

    void connectForPairing();
    void connectForPairingXJ3();
    void discoveryDialogItemChosen(const QString &handle);
    void retryPairing();
    void acknowledgePopsFailure();

    void beginRingSetupClicked();
    void nextPatternClicked(int fingerIndex, bool isFinal);
    void patternSelectionTimeout();

    void enterPutYourRingOnFts(bool wentBack);
    void enterFingerSelection();
    // Back from finger selection with the stick, which has no put-on step:
    // shows the verification-complete page again (pop transition) and
    // changes nothing else; its button leads to finger selection again.
    void returnToVerificationComplete();
    void fingerAndHandSelected(int hand, int finger);
    // Both refuse a call in the wrong flow state with "Invalid state"; the
    // refusal is logged and the call changes nothing.
    void startFpScanExecute();
    void startSecureElementCommit();
    void pairMyRing();

    void beginFlowForSecondDevice();
    void unpair();
    void unpairDevice(int deviceIndex);
    void unpairDeviceBySerial(const QString &serialNumber);

    // The set-up update page's start button.
    void startUpdateClicked();
    // The page router takes the pending update after pairing; the ring's
    // one-shot flag stays armed for the update flow.
    void consumePendingUnifiedUpdateAfterPair();

signals:
    void flowStateChanged();
    void screenIdChanged(RingPairController::FlowScreenId newScreenId,
                         Constants::TransitionIdInternal::X transitionId);
    void pairNewRingChanged();
    void skipFwUpdateChanged();
    void connectionStatusStringChanged();
    void updateVersionChanged();
    void fingerprintScanProgressChanged();
    void maxFingerprintNumChanged();
    void fingerprintScanBarProgressChanged();
    void selectedXjChanged();
    void pairingConnectorChanged();
    void lastErrorChanged();
    void pendingUnifiedUpdateAfterPairChanged();
    void showPopsFailureDialog(const QString &title, const QString &detail);
    void showErrorDialog(const QString &title, const QString &detail, VaxonErrorCodes::VaxonError errorType);
    void flowErrorOccured(const Error &error);
    void ringInBroadcastStateFound();
    void connectingToRing();
    void nextPatternReady();
    void fingerScanNext();
    void fingerScanFailed();
    void lastFingerprintScanned();
    void secureElementCommitComplete();
    void pairingComplete();

private slots:
    void ring_deviceConnected(const Advertisement &advertisement);
    void ring_deviceDisconnected();
    void ring_errorOccured(const Error &error);
    void ring_connectingToDevice(const QString &name);
    void connector_willBeConnectingToAddress(const vaxon::Address &address);
    void connector_advertisementDiscoveredButSkip(const Advertisement &advertisement);
    void connector_notifyExecuteQueryPackageCallback(const dravik::protocol::PackageInfo &info);

private:
    void construct();
    void createProtectedOperations(vaxon::Ring &ring);
    void onPopsAuthorizationFailed(const QString &error, int httpStatusCode, bool authorizationDenied);
    void onPopsLifecycleEventFailed(const QString &error);
    // Runs a page's call; a refusal it throws is logged and goes no further
    // (an exception must not leave a slot that QML called).
    void runPageCall(const char *name, const std::function<void()> &call);
    void startFpScanExecuteChecked();
    void startSecureElementCommitChecked();
    void retry_Pairing();
    void continue_Pair();
    // Sends a request to the connected ring; a request that cannot go out
    // ends the flow with the connector's error and returns false.
    bool sendRequest(int procedureId, const unifiedProtocol_Request &request, int timeoutSeconds);
    void logStateAndScreen(const char *function) const;
    void reportToCurrentIssue(const QString &line);
    // The deferred update check before the clock set: asks the release
    // service whether the newest bundle would update the firmware, the
    // bootloader or the secure element, stores the answer in
    // pendingUnifiedUpdateAfterPair and then calls `done`, once, unless a
    // newer flow, reset or error has moved the generation on.
    void startDeferredUnifiedUpdatePrecheck(const QString &firmware, const QString &bootloader,
                                            const QString &secureElement, const std::function<void()> &done);
    struct DeferredPrecheck;
    bool isCurrentPrecheck(const DeferredPrecheck &check) const;
    void decidePrecheckPart(const std::shared_ptr<DeferredPrecheck> &check, bool PairingUpdateCheckState::*part,
                            bool launch);
    void onInstalledFirmwareLookedUp(const std::shared_ptr<DeferredPrecheck> &check,
                                     std::variant<Error, FirmwareMeta> result);
    void onLatestBundleLookedUp(const std::shared_ptr<DeferredPrecheck> &check,
                                std::variant<Error, LatestFirmwareBundle> result);
    void runDeferredFirmwareDecision(const std::shared_ptr<DeferredPrecheck> &check);
    void abandonDeferredPrecheck(const std::shared_ptr<DeferredPrecheck> &check);
    // The set-up update: notifications that follow the updater, and the
    // start once the device has restarted into update mode.
    void attachNotificationsToUpdater();
    void onSetupUpdaterStateChanged();
    void showSetupUpdateProgress(float progress);
    void startUpdateAfterRestart();
    void setPacketInProgress(bool inProgress) { m_packetInProgress = inProgress; }
    void setFlowState(FlowState state);
    void setScreenId(FlowScreenId screen, TransitionId transition);
    void setLastError(const Error &error);
    // Runs a step that writes the store; an exception of it becomes the
    // controller's last error and a notice. False when it failed.
    bool storeGuarded(const char *action, const std::function<void()> &work);
    void unpairActiveDevice();
    void setConnectionStatusString(const QString &text);
    void resetEverything(FlowScreenId screen, TransitionId transition, ResetConfiguration configuration);
    void checkNotificationState();
    // Writes selectedXj without the setter's log and discovery-model update.
    void writeSelectedXjDirectly(int value);
    // Clears the pending update after pairing and disarms the target's flag.
    void dropPendingUnifiedUpdate();
    vaxon::Ring *pendingUpdateTargetRing();
    bool isBluetoothOn() const;
    void closeSetupNotifications();
    void cancelUpdateLookups();
    void forgetPairingTarget() { m_pairingTargetAddress.reset(); }

    void bindConnectorForRing(vaxon::Ring *ring);
    // The first steps of both connect slots: a target ring and a pairing
    // connector bound to it; false when either is missing.
    bool prepareConnectorForTarget(bool forXj3);
    void performActualConnection(FlowScreenId screen);
    void restartDiscoveryIfStillDisconnected();

    DeviceManager *deviceManager() const;
    bool isOwnedByDeviceManager(const vaxon::Ring *ring) const;
    void logOutUser();

    QPointer<SysNotify::NotificationManager> m_notifications;

    FlowState m_flowState = Nothing;
    FlowScreenId m_screenId = NoScreenId;
    FlowScreenId m_previousScreenId = NoScreenId;
    bool m_pairNewRing = false;
    bool m_skipFwUpdate = false;
    QString m_connectionStatusString;
    QString m_updateVersion;
    int m_fingerprintScanProgress = 1;
    int m_maxFingerprintNum = 0;
    float m_fingerprintScanBarProgress = 0;
    Error m_lastError;
    bool m_pendingUnifiedUpdateAfterPair = false;

    Q_OBJECT_BINDABLE_PROPERTY_WITH_ARGS(RingPairController, FirmwareUpdaterInterface *, m_otaUpdater, nullptr)
    Q_OBJECT_BINDABLE_PROPERTY_WITH_ARGS(RingPairController, int, m_selectedXj, 0)
    Q_OBJECT_BINDABLE_PROPERTY(RingPairController, QString, m_firmwareUpdateHint)
    Q_OBJECT_BINDABLE_PROPERTY(RingPairController, QString, m_updateStatusString)
    Q_OBJECT_BINDABLE_PROPERTY_WITH_ARGS(RingPairController, bool, m_beginSetupAlreadyClicked, false)
    Q_OBJECT_BINDABLE_PROPERTY_WITH_ARGS(RingPairController, bool, m_packetInProgress, false)
    QProperty<int> m_connectedXjVersion{3};
    QPropertyNotifier m_selectedXjNotifier;

    quint64 m_precheckGeneration = 0;
    bool m_pairingCompleted = false;
    bool m_updatePrecheckPending = false;
    int m_fingerprintScanCounter = 0;
    QByteArray m_setupFirmwareImage;
    std::optional<FirmwareMeta> m_setupFirmwareMeta;
    // The release look-ups of the deferred update check and what they found.
    std::shared_ptr<AsyncReply> m_installedFirmwareLookup;
    std::shared_ptr<AsyncReply> m_latestBundleLookup;
    std::optional<FirmwareMeta> m_installedFirmwareMeta;
    std::optional<FirmwareMeta> m_targetFirmwareMeta;
    int m_updateLookupTimeoutSeconds = DefaultUpdateLookupTimeoutSeconds;
    // The deferred check's one time-out, armed when a check starts.
    QTimer *m_updateLookupTimer = nullptr;
    std::shared_ptr<DeferredPrecheck> m_runningPrecheck;

    // The second-device slot, guarded: the device manager deletes a removed
    // ring later, and recovery must never read a deleted one. Its index is
    // remembered when the slot is made.
    QPointer<vaxon::Ring> m_pairingDeviceRing;
    int m_pairingDeviceIndex = -1;

    std::shared_ptr<DiduRovuvuvOverazozi> m_pairingConnector;
    QPointer<vaxon::Ring> m_connectorRing;
    std::optional<vaxon::Address> m_pairingTargetAddress;
    bool m_broadcastStateReported = false;

    std::shared_ptr<SetupResponseHandlerProxy> m_setupProxy;
    std::shared_ptr<ProtocolProxy::RtcSyncResponseHandler> m_rtcProxy;
    std::unique_ptr<ProtectedOperationsController> m_protectedOperations;
    QPointer<vaxon::Ring> m_protectedOperationsRing;
    QString m_lastPopsIssueKey;
    QDateTime m_lastPopsIssueTime;

    std::optional<vaxon::Address> m_connectionAddress;
    Advertisement m_connectionAdvertisement;
    int m_advertisedXj = 0;

    std::shared_ptr<FirmwareUpdaterSTM32> m_setupUpdater;
    SysNotify::NotificationObject *m_fwuProgressNotification = nullptr;
    SysNotify::NotificationObject *m_fwuErrorNotification = nullptr;
    SysNotify::NotificationObject *m_fwuSuccessNotification = nullptr;
    ImmediateBgTask *m_backgroundTask = nullptr;
    AsyncCommandDispatcher m_dispatcher;
    QTimer *m_discoveryRestartTimer = nullptr;
};

template<>
struct fmt::formatter<RingPairController::FlowState> : fmt::formatter<fmt::string_view>
{
    template<typename Context>
    auto format(RingPairController::FlowState state, Context &ctx) const -> decltype(ctx.out())
    {
        return fmt::formatter<fmt::string_view>::format(keyOf(state), ctx);
    }
    static fmt::string_view keyOf(RingPairController::FlowState state);
};

template<>
struct fmt::formatter<RingPairController::FlowScreenId> : fmt::formatter<fmt::string_view>
{
    template<typename Context>
    auto format(RingPairController::FlowScreenId screen, Context &ctx) const -> decltype(ctx.out())
    {
        return fmt::formatter<fmt::string_view>::format(keyOf(screen), ctx);
    }
    static fmt::string_view keyOf(RingPairController::FlowScreenId screen);
};
