#include "webservice/dashboardpropertyprovider.h"

#include "logging.h"
#include "persistentappstatestorage.h"
#include "settings.h"

#include <QUuid>

namespace {
const QString deviceUuidKey = QStringLiteral("device.uuid");
const QString accountServiceDefault = QStringLiteral("https://dashboard.vaxonring.com");
} // namespace

DashboardPropertyProvider::DashboardPropertyProvider(std::shared_ptr<PersistentAppStateInterface> storage,
                                                     QObject *parent)
    : DashboardPropertyProviderInterface(parent)
    , m_storage(std::move(storage))
{
    const QByteArray stored = m_storage->querySettings(deviceUuidKey);
    const QUuid parsed = QUuid::fromString(QLatin1String(stored));
    if (stored.size() == 36 && !parsed.isNull()) {
        m_deviceUUID = QString::fromLatin1(stored);
    } else {
        m_deviceUUID = QUuid::createUuid().toString(QUuid::WithoutBraces);
        m_storage->saveSettings(deviceUuidKey, m_deviceUUID.toLatin1());
    }
}

std::shared_ptr<DashboardPropertyProvider> DashboardPropertyProvider::instance()
{
    static const std::shared_ptr<DashboardPropertyProvider> provider =
        std::make_shared<DashboardPropertyProvider>(PersistentAppStateStorage::instance());
    return provider;
}

QString DashboardPropertyProvider::serviceUrl() const
{
    return Settings::serviceBaseUrl(AccountServiceVariable, accountServiceDefault);
}

QString DashboardPropertyProvider::deviceUUID() const
{
    return m_deviceUUID;
}
