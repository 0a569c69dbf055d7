#pragma once

// The update infrastructure that runs outside any page: the hourly background
// check for a newer ring firmware, and the system notifications about
// updates.

#include "error.h"
#include "webservice/asyncreply.h"
#include "webservice/firmwaremeta.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

class App;
class BgTask;
class Brain;
class PersistentAppStateInterface;
namespace SysNotify {
class NotificationObject;
}
namespace vaxon {
class Ring;
}

// Looks once an hour (background task "ota-refresh", unmetered network only)
// for a firmware newer than the one the ring runs on the selected channel;
// when the ring may move to it, downloads the image in advance, records the
// offer in the store and raises the "Update available" notification.
class BackgroundFotaManager : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("")
    Q_PROPERTY(QString firmwareUpdateVersion READ firmwareUpdateVersion NOTIFY stateChanged)
    Q_PROPERTY(QString updateTargetSerial READ updateTargetSerial NOTIFY stateChanged)
    Q_PROPERTY(State state READ state WRITE setState NOTIFY stateChanged)

public:
    enum State { Unpaired = 0, CheckingForUpdate = 1, UpdateAvailable = 2, UpdateRetryWait = 3, UpdateDisabled = 4 };
    Q_ENUM(State)

    static constexpr const char *TaskIdentifier = "ota-refresh";
    static constexpr const char *ImageKey = "fota.versionImage.cbor";
    static constexpr const char *ImageMetaKey = "fota.versionImageMeta.cbor";
    static constexpr const char *IgnoredKey = "fota.newVersionIgnored";
    static constexpr const char *DefaultChannel = "Stable";
    static constexpr int FirmwareType = 17;

    BackgroundFotaManager(std::shared_ptr<PersistentAppStateInterface> store, App &app, vaxon::Ring &ring,
                          Brain &brain);
    ~BackgroundFotaManager() override;

    State state() const { return m_state; }
    void setState(State state) { changeState(state); }
    QString firmwareUpdateVersion() const { return m_firmwareUpdateVersion; }
    QString updateTargetSerial() const;
    QString channelName() const { return m_channelName; }
    BgTask *task() const { return m_task; }

public slots:
    void updateNotify() {}
    void setChannelName(const QString &name);
    void suspendBgUpdate();
    void resumeBgUpdate();
    void applicationPairingStateChanged(bool paired);
    void bgTimerExpired();
    void bgMetaUpdateFinished();
    void bgImageLoadFinished();

signals:
    void stateChanged();

private:
    void changeState(State state);
    void onTaskAboutToExpire();
    void deleteCachedFirmware();
    void submitTask();
    vaxon::Ring &targetRing() const;
    void cancelReplies();

    App &m_app;
    vaxon::Ring &m_ring;
    Brain &m_brain;
    std::shared_ptr<PersistentAppStateInterface> m_store;
    State m_state = Unpaired;
    QString m_firmwareUpdateVersion;
    QString m_channelName;
    std::optional<FirmwareMeta> m_ringMeta;
    std::optional<FirmwareMeta> m_serverMeta;
    std::optional<FirmwareImage> m_downloadedImage;
    std::shared_ptr<AsyncReply> m_metaReply;
    std::shared_ptr<AsyncReply> m_bundleReply;
    std::shared_ptr<AsyncReply> m_imageReply;
    BgTask *m_task = nullptr;
    bool m_taskSubmitted = false;
};

// Owns the system notifications about ring firmware updates ("OTA",
// "OTAFailure", "OTAVersionMismatch") and keeps them consistent: no success
// without a running update, no offer while one runs, nothing once no ring is
// paired. Application start-up makes the one instance.
class FotaNotificationManager : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("")

public:
    enum NotificationState { Unpaired = 0, Paired = 1, UpdateAvailable = 2, Updating = 3, Failed = 4, Succeeded = 5 };
    Q_ENUM(NotificationState)

    FotaNotificationManager(App &app, Brain &brain, QObject *parent = nullptr);
    ~FotaNotificationManager() override;

    // The process-wide instance; null before construction and after destruction.
    static FotaNotificationManager *instance();

    NotificationState state() const { return m_state; }

    void notifyUpdateAvailable(const QString &description);
    void notifyUpdateStarted();
    void notifyUpdateProgress(const QString &title, const QString &description, int current, int maximum);
    void notifyUpdateSucceeded();
    void notifyUpdateFailed(const Error &error);
    void clearUpdateNotifications();

public slots:
    void pairStateChanged(int);

private:
    void closeAll();
    void setPairedOrUnpaired();

    App &m_app;
    Brain &m_brain;
    NotificationState m_state = Unpaired;
    std::unique_ptr<SysNotify::NotificationObject> m_failureNotification;
    std::unique_ptr<SysNotify::NotificationObject> m_updateNotification;
    std::unique_ptr<SysNotify::NotificationObject> m_mismatchNotification;
};
