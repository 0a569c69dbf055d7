#include "controllers/bundleupdatecontroller.h"

BundleUpdateController::BundleUpdateController(BackgroundFotaManager *backgroundFota, QObject *parent)
    : QObject(parent), m_backgroundFota(backgroundFota)
{
}

void BundleUpdateController::setSecureElementRecoveryMode(bool recoveryMode)
{
    if (recoveryMode == m_secureElementRecoveryMode)
        return;
    m_secureElementRecoveryMode = recoveryMode;
    emit secureElementRecoveryModeChanged();
}
