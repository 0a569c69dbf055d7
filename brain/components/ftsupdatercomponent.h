/*
 * Declares the component a QML page reads to follow one firmware update. It offers six read-only
 * properties: the two progress values, the combined state, the connected ring address, the
 * updater's ring connector and the release version. The downloader and updater are shared and
 * fixed at construction. Private slots receive their signals, and setState is the only code that
 * assigns the state. start must come first, because it stores the target address that the upload
 * step needs. Pages cannot create the component themselves.
 */
#pragma once

#include "address.h"
#include "error.h"
#include "firmwareupdaterinterface.h"
#include "propertymonitor.h"
#include "webservice/firmwaremeta.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

class FirmwareDownloaderComponent;
class RingConnector;

// Downloads a firmware image and uploads it to a ring, shown to a page as one
// process: one state (the updater's, with Downloading in front) and the two
// progress values. Ends with updateProcessSuccess (the address the process
// continues under) or updateProcessFailed.
class FtsUpdaterComponent : public QObject,
                            public std::enable_shared_from_this<FtsUpdaterComponent>,
                            public PropertyMonitor
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("")
    Q_PROPERTY(float downloadProgress READ downloadProgress NOTIFY downloadProgressChanged)
    Q_PROPERTY(UpdateState updateState READ updateState NOTIFY updateStateChanged)
    Q_PROPERTY(vaxon::Address connectedAddress READ connectedAddress NOTIFY connectedAddressChanged)
    Q_PROPERTY(float updateProgress READ updateProgress NOTIFY updateProgressChanged)
    Q_PROPERTY(RingConnector *connector READ connector CONSTANT)
    Q_PROPERTY(QString firmwareVersion READ firmwareVersion NOTIFY firmwareVersionChanged)

public:
    // The numbers follow the order of the process, and updateProgress relies on that order through
    // its >= comparison. Values 2 to 7 share their names with the updater's states, which
    // _p_updaterStateChanged maps one to one.
    enum UpdateState {
        Nothing = 0,
        Downloading = 1,
        WaitingForRing = 2,
        Connecting = 3,
        Uploading = 4,
        Confirming = 5,
        Success = 6,
        Failure = 7,
    };
    Q_ENUM(UpdateState)

    FtsUpdaterComponent(std::shared_ptr<FirmwareDownloaderComponent> downloader,
        std::shared_ptr<FirmwareUpdaterInterface> updater, QObject *parent = nullptr);
    ~FtsUpdaterComponent() override;

    // Downloads the release's image, then uploads it to the ring at address.
    void start(const vaxon::Address &address, const FirmwareMeta &release);

    float downloadProgress() const;
    UpdateState updateState() const { return state; }
    vaxon::Address connectedAddress() const;
    float updateProgress() const;
    // Marked CONSTANT because the updater is set only at construction. It is null when there is no
    // updater.
    RingConnector *connector() const;
    QString firmwareVersion() const { return m_firmwareVersion; }

signals:
    void downloadProgressChanged();
    void updateStateChanged();
    void connectedAddressChanged();
    void updateProgressChanged();
    void updateProcessFailed(Error error);
    // continuationAddress is the address given to start.
    void updateProcessSuccess(vaxon::Address continuationAddress);
    void firmwareVersionChanged();

private slots:
    void _p_downloadFinished(const FirmwareMeta &meta, const FirmwareImage &image);
    void _p_downloadFailed(const Error &error);
    void _p_updaterStateChanged();
    void _p_updaterError(const Error &error);

private:
    void setState(UpdateState newState);

    // Starts at Nothing, and only setState changes it.
    UpdateState state = Nothing;
    std::shared_ptr<FirmwareDownloaderComponent> downloader;
    // Stays empty until start is called, and _p_downloadFinished fails the process while it is
    // empty.
    std::optional<vaxon::Address> targetAddress;
    QString m_firmwareVersion;
    // May be null. In that case connectedAddress, updateProgress and connector return defaults,
    // and a finished download fails.
    std::shared_ptr<FirmwareUpdaterInterface> updater;
};
