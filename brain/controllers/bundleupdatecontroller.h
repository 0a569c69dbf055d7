#pragma once

// The update flows' state as the main window reads it: which update flow runs
// (none so far: the updaters come with their own flows), whether the
// secure-element flow is the support variant, and the background check.

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include "controllers/updateinfrastructure.h"

class BundleUpdateController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The bundle update controller is made by the application")
    Q_PROPERTY(FlowState flowState READ flowState NOTIFY flowStateChanged)
    Q_PROPERTY(FlowState secureElementFlowState READ secureElementFlowState NOTIFY secureElementFlowStateChanged)
    Q_PROPERTY(bool secureElementRecoveryMode READ secureElementRecoveryMode WRITE setSecureElementRecoveryMode
                   NOTIFY secureElementRecoveryModeChanged)
    Q_PROPERTY(BackgroundFotaManager *bgFotaManager READ bgFotaManager CONSTANT)

public:
    enum FlowState { Nothing = 0 };
    Q_ENUM(FlowState)

    explicit BundleUpdateController(BackgroundFotaManager *backgroundFota, QObject *parent = nullptr);

    FlowState flowState() const { return Nothing; }
    FlowState secureElementFlowState() const { return Nothing; }
    bool secureElementRecoveryMode() const { return m_secureElementRecoveryMode; }
    void setSecureElementRecoveryMode(bool recoveryMode);
    BackgroundFotaManager *bgFotaManager() const { return m_backgroundFota; }

signals:
    void flowStateChanged();
    void secureElementFlowStateChanged();
    void secureElementRecoveryModeChanged();

private:
    BackgroundFotaManager *m_backgroundFota;
    bool m_secureElementRecoveryMode = false;
};
