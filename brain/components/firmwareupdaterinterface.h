#pragma once

#include "address.h"
#include "error.h"
#include "propertymonitor.h"
#include "ringconnector.h"

#include <QObject>
#include <QProperty>
#include <QtQml/qqmlregistration.h>

#include <memory>

class FirmwareImage;
class FirmwareMeta;

// An engine that puts new software onto a ring: its session state, progress
// and the texts a page shows while it runs. Controllers hold an updater
// through this interface (owned by a shared pointer), start and reset it,
// and their pages bind to its properties.
class FirmwareUpdaterInterface : public QObject,
                                 public std::enable_shared_from_this<FirmwareUpdaterInterface>,
                                 public PropertyMonitor
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("")
    Q_PROPERTY(UpdateState updateState READ updateState NOTIFY updateStateChanged BINDABLE bindableUpdateState)
    Q_PROPERTY(vaxon::Address connectedAddress READ connectedAddress NOTIFY connectedAddressChanged)
    Q_PROPERTY(float updateProgress READ updateProgress WRITE setUpdateProgress NOTIFY updateProgressChanged
            BINDABLE bindableUpdateProgress)
    Q_PROPERTY(RingConnector *connector READ connector CONSTANT)
    Q_PROPERTY(QString userHint READ userHint BINDABLE bindableUserHint)
    Q_PROPERTY(QString statusString READ statusString BINDABLE bindableStatusString)
    Q_PROPERTY(QString hwVersion READ hwVersion BINDABLE bindableHwVersion)

public:
    enum UpdateState {
        Nothing = 0,
        WaitingForRing = 1,
        Connecting = 2,
        Uploading = 3,
        Confirming = 4,
        Success = 5,
        Failure = 6,
    };
    Q_ENUM(UpdateState)

    FirmwareUpdaterInterface();
    ~FirmwareUpdaterInterface() override;

    // Second-stage set-up, once a shared pointer owns the updater.
    virtual void construct() {}
    // The connector through which the updater speaks the ring protocol, or null.
    virtual RingConnector *connector() const = 0;
    virtual void startUpdate(const vaxon::Address &address, const FirmwareImage &image, const FirmwareMeta &meta) = 0;
    // Aborts whatever runs; back to Nothing with progress 0.
    virtual void resetUpdate() = 0;

    UpdateState updateState() const { return m_updateState.value(); }
    QBindable<UpdateState> bindableUpdateState() { return &m_updateState; }
    vaxon::Address connectedAddress() const { return m_connectedAddress; }
    float updateProgress() const { return m_updateProgress.value(); }
    void setUpdateProgress(float progress) { m_updateProgress = progress; }
    QBindable<float> bindableUpdateProgress() { return &m_updateProgress; }
    QString userHint() const { return m_userHint.value(); }
    QBindable<QString> bindableUserHint() { return &m_userHint; }
    QString statusString() const { return m_statusString.value(); }
    QBindable<QString> bindableStatusString() { return &m_statusString; }
    QString hwVersion() const { return m_hwVersion.value(); }
    QBindable<QString> bindableHwVersion() { return &m_hwVersion; }

signals:
    void updateStateChanged();
    void connectedAddressChanged();
    void errorOccured(Error error);
    void updateProgressChanged();

protected:
    void setUpdateState(UpdateState state) { m_updateState = state; }
    void setStatusString(const QString &text) { m_statusString = text; }
    // Emits connectedAddressChanged when the value changes.
    void setConnectedAddress(const vaxon::Address &address);

private:
    Q_OBJECT_BINDABLE_PROPERTY_WITH_ARGS(FirmwareUpdaterInterface, UpdateState, m_updateState, Nothing,
        &FirmwareUpdaterInterface::updateStateChanged)
    Q_OBJECT_BINDABLE_PROPERTY_WITH_ARGS(FirmwareUpdaterInterface, float, m_updateProgress, 0.0f,
        &FirmwareUpdaterInterface::updateProgressChanged)
    Q_OBJECT_BINDABLE_PROPERTY(FirmwareUpdaterInterface, QString, m_userHint)
    Q_OBJECT_BINDABLE_PROPERTY(FirmwareUpdaterInterface, QString, m_statusString)
    Q_OBJECT_BINDABLE_PROPERTY(FirmwareUpdaterInterface, QString, m_hwVersion)
    vaxon::Address m_connectedAddress;
};
