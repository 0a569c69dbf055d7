#pragma once

#include "error.h"
#include "webservice/firmwaremeta.h"

#include <QObject>
#include <QProperty>
#include <QString>
#include <QTimer>

#include <chrono>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

// The newest release of one channel of the bootloader or the secure element,
// read with a request of its own to the release service's channel release
// path ("/channels/<channel>+<model>/release"). The outcome comes as
// metadataLoadFailed (on failure) and then metadataLoadFinished, as for the
// firmware loader. BootloaderMetaLoader and SecureElementMetaLoader are the
// two kinds; they differ only in the model id and their log texts.
class ChannelReleaseMetaLoader : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int xjVersion READ xjVersion WRITE setXjVersion BINDABLE bindableXjVersion)
    Q_PROPERTY(QString channelName READ channelName WRITE setChannelNameProperty NOTIFY channelNameChanged)
    Q_PROPERTY(bool loadInProgress READ loadInProgress NOTIFY loadInProgressChanged)
    Q_PROPERTY(QString versionHash READ versionHash NOTIFY versionDataChanged)
    Q_PROPERTY(QString versionString READ versionString NOTIFY versionDataChanged)

public:
    // What one kind says in its own words.
    struct Kind
    {
        int modelId;
        const char *className;        // translation context and log prefix
        const char *timerName;
        const char *subject;          // "bootloader", "secure element"
        const char *capitalSubject;   // "Bootloader", "Secure element"
        const char *timeoutLog;
    };

    ~ChannelReleaseMetaLoader() override;

    void setChannelName(const QString &name, bool force);
    // Time limit of one request; none by default (the transfer limit of the
    // release service client still ends a silent request).
    void setLoadTimeout(std::optional<std::chrono::milliseconds> timeout) { m_loadTimeout = timeout; }

    std::optional<FirmwareMeta> metadata() const { return m_metadata; }

    int xjVersion() const { return m_xjVersion.value(); }
    void setXjVersion(int xjVersion) { m_xjVersion.setValue(xjVersion); }
    QBindable<int> bindableXjVersion() { return &m_xjVersion; }
    QString channelName() const { return m_channelName; }
    bool loadInProgress() const { return m_loadInProgress; }
    QString versionHash() const;
    QString versionString() const;

public slots:
    void forceRefresh();

signals:
    void channelNameChanged();
    void loadInProgressChanged();
    void versionDataChanged();
    void metadataLoadFailed(Error errorMessage);
    void metadataLoadFinished();

private slots:
    void firmwareMetaFetched();
    void loadTimedOut();

protected:
    ChannelReleaseMetaLoader(const Kind &kind, QObject *parent);

private:
    void setChannelNameProperty(const QString &name) { setChannelName(name, false); }
    void dropReply(bool abort);
    void fail(const Error &error);

    const Kind &m_kind;
    QString m_channelName;
    std::shared_ptr<QNetworkAccessManager> m_networkManager;
    std::optional<FirmwareMeta> m_metadata;
    QNetworkReply *m_pendingReply = nullptr;
    bool m_loadInProgress = false;
    QTimer m_timeoutTimer;
    std::optional<std::chrono::milliseconds> m_loadTimeout;
    Q_OBJECT_BINDABLE_PROPERTY_WITH_ARGS(ChannelReleaseMetaLoader, int, m_xjVersion, 2)
};
