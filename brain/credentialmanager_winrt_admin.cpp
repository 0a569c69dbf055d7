// Administrator rights for passkey management: the membership test and the
// restart with elevation, through the host's administrator rights.

#include "credentialmanager_winrt.h"

#include "host/administratorrights.h"
#include "logging.h"

#include <QCoreApplication>
#include <QDir>

bool CredentialManagerWinRT::isRunningAsAdministrator()
{
    try {
        return AdministratorRights::instance()->isRunningAsAdministrator();
    } catch (...) {
        return false;
    }
}

void CredentialManagerWinRT::requestAdminPermissions()
{
    // The platform's own form of the path (backslashes on Windows).
    const QString program = QDir::toNativeSeparators(QCoreApplication::applicationFilePath());
    const AdministratorRights::ElevationResult result = AdministratorRights::instance()->restartElevated(program);
    switch (result.outcome) {
    case AdministratorRights::Elevation::Started:
        if (m_quit)
            m_quit();
        else
            QCoreApplication::quit();
        return;
    case AdministratorRights::Elevation::Cancelled:
        SPDLOG_INFO("User refused elevation (administrator permission not granted)");
        return;
    case AdministratorRights::Elevation::Failed:
        if (result.errorCode == AdministratorRights::ErrorCancelled)
            SPDLOG_INFO("User refused elevation (administrator permission not granted)");
        else
            SPDLOG_ERROR("ShellExecuteExW failed with error code: {}", result.errorCode);
        return;
    }
}
