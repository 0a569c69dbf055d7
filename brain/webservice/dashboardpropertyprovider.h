#pragma once

#include "webservice/dashboardpropertyproviderinterface.h"

#include <memory>

class PersistentAppStateInterface;

// The process-wide account store. So far it holds this installation's device
// id, created once and kept in the persistent store under "device.uuid".
class DashboardPropertyProvider : public DashboardPropertyProviderInterface,
                                  public std::enable_shared_from_this<DashboardPropertyProvider>
{
    Q_OBJECT
public:
    // Environment variable that overrides the account service's address.
    static constexpr const char *AccountServiceVariable = "VAXON_ACCOUNT_SERVICE_URL";

    DashboardPropertyProvider(std::shared_ptr<PersistentAppStateInterface> storage, QObject *parent = nullptr);

    // The process-wide store, made on first use from the persistent store.
    static std::shared_ptr<DashboardPropertyProvider> instance();

    QString serviceUrl() const override;
    QString deviceUUID() const override;

private:
    const std::shared_ptr<PersistentAppStateInterface> m_storage;
    QString m_deviceUUID;
};
