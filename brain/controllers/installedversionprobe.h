#pragma once

#include "address.h"
#include "error.h"

#include <QMap>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

#include "deviceInfo.pb.h"

class Advertisement;
class RingConnector;
namespace vaxon {
class Ring;
}

// The versions installed on one ring, read from its GetInfo answer or, when
// the ring cannot be asked, from what is stored with the ring.
struct InstalledComponentVersions
{
    QString bootloaderVersion;
    QString firmwareVersion;
    QString fidoAppletVersion;
    QString pivAppletVersion;
    QMap<QString, QString> componentVersions;
    vaxon::Address address;
    bool fromGetInfo = false;
};

// A one-shot question to the active ring: which firmware, bootloader and
// applet versions are installed. Asks with GetInfo over the given connector,
// connecting first when needed, and falls back to the ring's stored versions
// with the reason in statusText. The owner forwards the connector's and the
// GetInfo handler's events; the probe connects to nothing itself.
class InstalledVersionProbe : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("")
    Q_PROPERTY(bool loading READ loading NOTIFY stateChanged)
    Q_PROPERTY(bool hasSnapshot READ hasSnapshot NOTIFY stateChanged)
    Q_PROPERTY(bool fromGetInfo READ fromGetInfo NOTIFY stateChanged)
    Q_PROPERTY(QString statusText READ statusText NOTIFY stateChanged)
    Q_PROPERTY(QString sourceLabel READ sourceLabel NOTIFY stateChanged)
    Q_PROPERTY(QString firmwareVersion READ firmwareVersion NOTIFY stateChanged)
    Q_PROPERTY(QString bootloaderVersion READ bootloaderVersion NOTIFY stateChanged)
    Q_PROPERTY(QString fidoAppletVersion READ fidoAppletVersion NOTIFY stateChanged)
    Q_PROPERTY(QString pivAppletVersion READ pivAppletVersion NOTIFY stateChanged)

public:
    using Callback = std::function<void(const InstalledComponentVersions &)>;
    static constexpr int TimeoutMs = 15000;

    explicit InstalledVersionProbe(QObject *parent = nullptr);
    ~InstalledVersionProbe() override;

    void begin(std::shared_ptr<RingConnector> connector, const vaxon::Ring &ring, Callback callback,
        bool logWhenDone);
    bool handleDeviceConnected(const Advertisement &advertisement);
    bool handleConnectorDisconnected();
    bool handleConnectorError(const Error &error);
    bool handleGetInfoResponse(const deviceInfo_ResponseData &response);
    void cancel();
    void cancelForDeviceChange();
    void clear();

    bool isActive() const { return active; }
    const InstalledComponentVersions &snapshot() const { return m_snapshot; }
    QTimer *timer() { return &m_timer; }

    bool loading() const { return m_loading; }
    bool hasSnapshot() const;
    bool fromGetInfo() const { return m_snapshot.fromGetInfo; }
    QString statusText() const { return m_statusText; }
    QString sourceLabel() const;
    QString firmwareVersion() const { return m_snapshot.firmwareVersion; }
    QString bootloaderVersion() const { return m_snapshot.bootloaderVersion; }
    QString fidoAppletVersion() const { return m_snapshot.fidoAppletVersion; }
    QString pivAppletVersion() const { return m_snapshot.pivAppletVersion; }

signals:
    void stateChanged();

private:
    void connectForInstalledVersionRequest();
    void sendGetInfoRequest();
    void finish(const QString &reason);
    void disconnectOwnedConnection();
    static InstalledComponentVersions cachedSnapshot(const vaxon::Ring &ring);
    InstalledComponentVersions snapshotFromDeviceInfo(const deviceInfo_ResponseData &response) const;
    static void logInstalledVersions(const InstalledComponentVersions &versions);
    void setLoading(bool loading);
    void setStatusText(const QString &text);

    std::shared_ptr<RingConnector> m_connector;
    InstalledComponentVersions m_snapshot;
    Callback m_callback;
    QTimer m_timer;
    vaxon::Address targetAddress;
    bool active = false;
    bool m_loading = false;
    bool requestSent = false;
    bool ownsConnection = false;
    bool logWhenDone = false;
    QString m_statusText;
};
