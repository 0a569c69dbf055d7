/*
 * Declares the recovery controller that the recovery page creates from QML. Its read-only
 * properties are served either directly from the shared updater object (user hint, hardware
 * version) or from the controller's own state, error and version fields. The three writable flags
 * (mfgUpdate, bootloaderUpdate, flashingVersion) each have a setter and a change signal. The
 * private members hold a loader and a result separately for the bootloader and the firmware
 * channel, with a readiness flag for each metadata load and each image download. Each notification
 * kind has its own single-owner slot, so at most one object of each kind is alive at a time.
 */
#pragma once

#include "components/firmwareupdaterinterface.h"
#include "error.h"
#include "models/bootloaderchannelsmodel.h"
#include "models/firmwarechannelsmodel.h"
#include "webservice/firmwaremeta.h"

#include <QObject>
#include <QPointer>
#include <QProperty>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

class BootloaderMetaLoader;
class FirmwareUpdaterSTM32;
class FotaMetaLoader;
class ImmediateBgTask;
class ReleaseImageLoader;
namespace SysNotify {
class NotificationObject;
}
namespace vaxon {
class Ring;
}

// Brings a ring stuck in its recovery mode back to a working bootloader and
// firmware: loads the release metadata of the selected bootloader and
// firmware channels, downloads both images side by side, and has its own
// bootloader uploader write the bootloader and then the firmware. Mirrors the
// uploader's state and progress for the recovery page, keeps the progress,
// failure and success notifications, and tells the page to return to its
// menu five seconds after the firmware stage is confirmed.
class XJ3RecoveryController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(FirmwareUpdaterInterface *updater READ updater CONSTANT)
    Q_PROPERTY(float progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(QString userHint READ userHint NOTIFY userHintChanged)
    Q_PROPERTY(QString statusString READ statusString NOTIFY statusStringChanged)
    Q_PROPERTY(QString hwVersion READ hwVersion NOTIFY hwVersionChanged)
    Q_PROPERTY(UpdateState updateState READ updateState NOTIFY updateStateChanged)
    Q_PROPERTY(QString errorReason READ errorReason NOTIFY errorChanged)
    Q_PROPERTY(VaxonErrorCodes::VaxonError errorDetail READ errorDetail NOTIFY errorChanged)
    Q_PROPERTY(QString firmwareVersion READ firmwareVersion NOTIFY firmwareVersionChanged)
    Q_PROPERTY(FirmwareChannelsModel *channelsModel READ channelsModel CONSTANT)
    Q_PROPERTY(BootloaderChannelsModel *bootloaderChannels READ bootloaderChannels CONSTANT)
    Q_PROPERTY(bool uiRefreshing READ uiRefreshing NOTIFY uiRefreshingChanged)
    Q_PROPERTY(bool mfgUpdate READ mfgUpdate WRITE setMfgUpdate NOTIFY mfgUpdateChanged)
    Q_PROPERTY(bool bootloaderUpdate READ bootloaderUpdate WRITE setBootloaderUpdate NOTIFY bootloaderUpdateChanged)
    Q_PROPERTY(QString flashingVersion READ flashingVersion WRITE setFlashingVersion NOTIFY flashingVersionChaged)

public:
    // The values are fixed explicitly, so reordering the entries does not change the numbers that
    // QML compares against through Q_ENUM.
    enum UpdateState {
        Nothing = 0,
        DownloadingFirmware = 1,
        DownloadFailed = 2,
        WaitingForRing = 3,
        Connecting = 4,
        Uploading = 5,
        Confirming = 6,
        Success = 7,
        Failure = 8,
        BootloaderUpdateInProgress = 9,
    };
    Q_ENUM(UpdateState)

    static constexpr int ReturnToMenuMs = 5000;

    explicit XJ3RecoveryController(QObject *parent = nullptr);
    ~XJ3RecoveryController() override;

    FirmwareUpdaterInterface *updater() const { return m_updater.get(); }
    float progress() const;
    // Both this getter and hwVersion() dereference m_updater without a check, so the updater must
    // exist before QML first reads either property.
    QString userHint() const { return m_updater->userHint(); }
    QString statusString() const;
    QString hwVersion() const { return m_updater->hwVersion(); }
    UpdateState updateState() const { return m_updateState; }
    // errorReason and errorDetail share the errorChanged signal, so storing one Error refreshes
    // both bindings at once.
    QString errorReason() const { return m_error.text(); }
    VaxonErrorCodes::VaxonError errorDetail() const { return m_error.errorCode(); }
    QString firmwareVersion() const;
    FirmwareChannelsModel *channelsModel() const { return m_channelsModel; }
    BootloaderChannelsModel *bootloaderChannels() const { return m_bootloaderChannels; }
    bool uiRefreshing() const;
    bool mfgUpdate() const { return m_mfgUpdate; }
    void setMfgUpdate(bool mfg);
    bool bootloaderUpdate() const { return m_bootloaderUpdate; }
    void setBootloaderUpdate(bool bootloader);
    QString flashingVersion() const { return m_flashingVersion; }
    void setFlashingVersion(const QString &version);

    // Hands out the timer itself rather than a copy, so callers can inspect it or start and stop
    // the return-to-menu delay directly.
    QTimer *returnTimer() { return &m_returnTimer; }

    // An error value carrying only a code, for the page's update view, which
    // reads the error's code (QML cannot construct the value type itself).
    Q_INVOKABLE Error errorOfCode(VaxonErrorCodes::VaxonError code) const { return Error(code, QString(), QString()); }

public slots:
    void reset();
    void start();
    void issueImageDownload(int imageID);
    void issueFirmwareImageDownload(int imageID);
    void issueBootloaderImageDownload(int imageID);
    void startUploading();
    void updateSuccessNotify();
    void updateProgressNotify(float progress);
    void updateFailedNotify();
    void closeAllNotifications();
    void attachNotificationsToUpdater(FirmwareUpdaterInterface *updater);

signals:
    void _p_flushUpdaterTime(bool isValid);
    void flashingVersionChaged();
    void recoveryCompletedReturnToMenu();

    void progressChanged();
    void userHintChanged();
    void statusStringChanged();
    void hwVersionChanged();
    void updateStateChanged();
    void errorChanged();
    void firmwareVersionChanged();
    void uiRefreshingChanged();
    void mfgUpdateChanged();
    void bootloaderUpdateChanged();

private:
    void setUpdateState(UpdateState state);
    void storeError(const Error &error);
    Error ownError(VaxonErrorCodes::VaxonError code, const char *text) const;
    void beginRun();
    void bootloaderMetaFailed(const Error &error);
    void bootloaderMetaFinished();
    void firmwareMetaFailed(const Error &error);
    void firmwareMetaFinished();
    void checkMetadataAndStartDownloads();
    void bootloaderImageFinished();
    void firmwareImageFinished();
    void checkImagesAndStartBootloaderUpload();
    void startFirmwareStageAlone();
    // The registry's paired rings (no stick), the active device first when it
    // is one of them.
    static QList<vaxon::Ring *> usersRings();
    void aimUploaderAtUsersRing();
    void mirrorUpdaterState();
    void notifyOnUpdaterState();
    void notifyOnUpdaterProgress();
    void restartReturnTimer();
    void logImageParameters(const char *channel, int xjVersion, const QString &loaderName, int imageID,
        int dataType, bool example);

    QPointer<vaxon::Ring> m_ring;
    // Shared ownership stays here. The updater property exposes only the raw pointer, so QML reads
    // the object but never owns it.
    std::shared_ptr<FirmwareUpdaterInterface> m_updater;
    FirmwareUpdaterSTM32 *m_uploader = nullptr;
    UpdateState m_updateState = Nothing;
    Error m_error;
    std::shared_ptr<FotaMetaLoader> m_firmwareMetaLoader;
    std::shared_ptr<BootloaderMetaLoader> m_bootloaderMetaLoader;
    std::shared_ptr<ReleaseImageLoader> m_bootloaderImageLoader;
    std::shared_ptr<ReleaseImageLoader> m_firmwareImageLoader;
    // Each optional stays empty until its loader has produced metadata, which keeps "not loaded
    // yet" distinct from any loaded value.
    std::optional<FirmwareMeta> m_firmwareMeta;
    std::optional<FirmwareMeta> m_bootloaderMeta;
    std::optional<FirmwareImage> m_imageToUpload;
    std::unique_ptr<ImmediateBgTask> m_backgroundTask;
    std::unique_ptr<SysNotify::NotificationObject> m_progressNotification;
    std::unique_ptr<SysNotify::NotificationObject> m_failureNotification;
    std::unique_ptr<SysNotify::NotificationObject> m_successNotification;
    // Both models are exposed as CONSTANT properties, so they must be set once, before QML binds
    // to them, because no change signal exists for them.
    FirmwareChannelsModel *m_channelsModel = nullptr;
    BootloaderChannelsModel *m_bootloaderChannels = nullptr;
    bool m_mfgUpdate = false;
    // Starts true, while mfgUpdate starts false; QML changes either one only through its setter.
    bool m_bootloaderUpdate = true;
    QString m_flashingVersion;
    // The two downloaded images are kept apart from m_imageToUpload, so the bootloader and
    // firmware downloads can finish in either order.
    std::optional<FirmwareImage> m_downloadedFirmware;
    std::optional<FirmwareImage> m_downloadedBootloader;
    std::optional<FirmwareMeta> m_updaterFirmwareMeta;
    // Stored handles to the connections on each image loader, which lets QObject::disconnect
    // remove exactly that one connection later.
    QMetaObject::Connection m_bootloaderImageConnection;
    QMetaObject::Connection m_firmwareImageConnection;
    // There is one flag for each of the four inputs, two metadata loads and two image downloads,
    // so each can be marked ready independently of the others.
    bool m_bootloaderMetaReady = false;
    bool m_firmwareMetaReady = false;
    bool m_bootloaderImageReady = false;
    bool m_firmwareImageReady = false;
    // The bootloader of the last run reached the ring: a retry writes the
    // firmware alone.
    bool m_bootloaderInstalled = false;
    QTimer m_returnTimer;
    // QPropertyNotifier keeps its change callback registered only while this member lives, so the
    // callback goes away together with the controller.
    QPropertyNotifier m_statusNotifier;
};
