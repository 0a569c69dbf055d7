#pragma once

#include "address.h"

#include <QByteArray>
#include <QObject>
#include <QProperty>
#include <QtQml/qqmlregistration.h>

class FirmwareMeta;

// An uploader of device images: its state, progress and the texts a page
// shows while it runs. Pages and the controllers bind to the properties.
class FirmwareUpdaterInterface : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("")
    Q_PROPERTY(UpdateState updateState READ updateState NOTIFY updateStateChanged BINDABLE bindableUpdateState)
    Q_PROPERTY(qreal updateProgress READ updateProgress NOTIFY updateProgressChanged)
    Q_PROPERTY(QString statusString READ statusString BINDABLE bindableStatusString)
    Q_PROPERTY(QString userHint READ userHint BINDABLE bindableUserHint)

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

    explicit FirmwareUpdaterInterface(QObject *parent = nullptr);
    ~FirmwareUpdaterInterface() override;

    UpdateState updateState() const { return m_updateState.value(); }
    QBindable<UpdateState> bindableUpdateState() { return &m_updateState; }
    // 0 to 1.
    qreal updateProgress() const { return m_updateProgress; }
    QString statusString() const { return m_statusString.value(); }
    QBindable<QString> bindableStatusString() { return &m_statusString; }
    QString userHint() const { return m_userHint.value(); }
    QBindable<QString> bindableUserHint() { return &m_userHint; }

    virtual void startUpdate(const vaxon::Address &address, const QByteArray &image, const FirmwareMeta &meta) = 0;

signals:
    void updateStateChanged();
    void updateProgressChanged();

protected:
    void setUpdateState(UpdateState state) { m_updateState = state; }
    void setUpdateProgress(qreal progress);
    void setStatusString(const QString &text) { m_statusString = text; }
    void setUserHint(const QString &text) { m_userHint = text; }

private:
    Q_OBJECT_BINDABLE_PROPERTY_WITH_ARGS(FirmwareUpdaterInterface, UpdateState, m_updateState, Nothing,
                                         &FirmwareUpdaterInterface::updateStateChanged)
    Q_OBJECT_BINDABLE_PROPERTY(FirmwareUpdaterInterface, QString, m_statusString)
    Q_OBJECT_BINDABLE_PROPERTY(FirmwareUpdaterInterface, QString, m_userHint)
    qreal m_updateProgress = 0;
};
