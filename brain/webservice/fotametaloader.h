#pragma once

#include "error.h"
#include "webservice/asyncreply.h"
#include "webservice/firmwaremeta.h"
#include "webservice/releasemanifest.h"

#include <QObject>
#include <QProperty>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <memory>
#include <optional>

// Knows the newest firmware release of one release channel for the owner's
// ring model: setting a channel starts a look-up through the release service
// client; the outcome comes as metadataLoadFailed (on failure) and then
// metadataLoadFinished. useDevKeys is one switch for the whole process that
// selects the firmware file type of every firmware request.
class FotaMetaLoader : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("")
    Q_PROPERTY(int xjVersion READ xjVersion WRITE setXjVersion BINDABLE bindableXjVersion)
    Q_PROPERTY(QString channelName READ channelName WRITE setChannelNameProperty NOTIFY channelNameChanged)
    Q_PROPERTY(bool loadInProgress READ loadInProgress NOTIFY loadInProgressChanged)
    Q_PROPERTY(QString versionHash READ versionHash NOTIFY versionDataChanged)
    Q_PROPERTY(QString versionString READ versionString NOTIFY versionDataChanged)
    Q_PROPERTY(bool useDevKeys READ useDevKeys WRITE setUseDevKeys)

public:
    static constexpr int FirmwareFileType = 17;
    static constexpr int DevKeysFirmwareFileType = 15;

    explicit FotaMetaLoader(QObject *parent = nullptr);
    ~FotaMetaLoader() override;

    // 15 while the process-wide development-key switch is on, else 17.
    static int firmwareFileType();
    // The release service's model for a ring generation: "1" for 2, else "2".
    static QString firmwareModelText(int xjVersion);

    void setChannelName(const QString &name, bool force);
    void setBundleReleaseLookup(bool bundleLookup) { m_bundleReleaseLookup = bundleLookup; }
    // Time limit of one load; none by default.
    void setLoadTimeout(std::optional<std::chrono::milliseconds> timeout) { m_loadTimeout = timeout; }

    std::optional<FirmwareMeta> metadata() const { return m_metadata; }
    const std::optional<FirmwareBundleManifest> &bundleManifest() const { return m_bundleManifest; }

    int xjVersion() const { return m_xjVersion.value(); }
    void setXjVersion(int xjVersion);
    QBindable<int> bindableXjVersion() { return &m_xjVersion; }
    QString channelName() const { return m_channelName; }
    bool loadInProgress() const { return m_loadInProgress; }
    QString versionHash() const;
    QString versionString() const;
    bool useDevKeys() const;
    void setUseDevKeys(bool useDevKeys);

public slots:
    void forceRefresh();

signals:
    void channelNameChanged();
    void loadInProgressChanged();
    void versionDataChanged();
    void metadataLoadFailed(Error errorMessage);
    void metadataLoadFinished();
    void useDevKeysChanged();

private slots:
    void loadTimedOut();

private:
    void setChannelNameProperty(const QString &name) { setChannelName(name, false); }
    // Completion of either query; bundle holds the manifest of a bundle answer.
    void completed(std::optional<FirmwareMeta> release, std::optional<Error> error,
                   std::optional<FirmwareBundleManifest> manifest);

    QString m_channelName;
    std::optional<FirmwareMeta> m_metadata;
    std::optional<FirmwareBundleManifest> m_bundleManifest;
    std::shared_ptr<AsyncReply> m_pendingReply;
    bool m_loadInProgress = false;
    bool m_bundleReleaseLookup = false;
    std::optional<std::chrono::milliseconds> m_loadTimeout;
    Q_OBJECT_BINDABLE_PROPERTY_WITH_ARGS(FotaMetaLoader, int, m_xjVersion, 2)
};
