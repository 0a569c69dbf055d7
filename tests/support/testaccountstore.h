#pragma once

#include "host/memorycredentialstore.h"
#include "persistentappstatestorage.h"
#include "webservice/dashboardpropertyprovider.h"

// The real account store over the process-wide persistent store and an
// in-memory credential store, with a given installation id and pointed at a
// given service address (a local service in tests).
class TestAccountStore : public DashboardPropertyProvider
{
public:
    explicit TestAccountStore(QString serviceUrl, const QString &deviceId = QString())
        : DashboardPropertyProvider(storeWithDeviceId(deviceId), std::make_shared<MemoryCredentialStore>())
        , m_serviceUrl(std::move(serviceUrl))
    {
    }

    QString serviceUrl() const override { return m_serviceUrl; }

private:
    static std::shared_ptr<PersistentAppStateInterface> storeWithDeviceId(const QString &deviceId)
    {
        auto store = PersistentAppStateStorage::instance();
        if (!deviceId.isEmpty())
            store->saveSettings(QStringLiteral("device.uuid"), deviceId.toLatin1());
        return store;
    }

    const QString m_serviceUrl;
};
