/*
 * Loads the custom browser location and type from the persistent store once, then writes back each
 * value that changes and emits its change signal.
 */
#include "browser/browsersettings.h"

#include "constants.h"
#include "persistentappstateinterface.h"

BrowserSettings::BrowserSettings(std::shared_ptr<PersistentAppStateInterface> store)
    : m_store(std::move(store))
{
    m_customBrowserLocation =
        m_store->queryVariant(Constants::StoreKeys::CustomBrowserLocation, QString()).toString();
    const int type =
        m_store->queryVariant(Constants::StoreKeys::CustomBrowserType, Constants::StoreDefaults::CustomBrowserType)
            .toInt();
    // Values outside [FIRST_SUPPORTED, MAX_SUPPORTED) fall back to CUSTOM: a stored 4 gives
    // FIREFOX, while 8 or -1 gives CUSTOM.
    m_customBrowserType = (type < FIRST_SUPPORTED || type >= MAX_SUPPORTED) ? CUSTOM : SupportedBrowsers(type);
}

void BrowserSettings::setCustomBrowserLocation(const QString &location)
{
    // Setting the current value again neither writes the store nor emits a signal.
    if (location == m_customBrowserLocation)
        return;
    m_customBrowserLocation = location;
    m_store->saveVariant(Constants::StoreKeys::CustomBrowserLocation, location);
    emit customBrowserLocationChanged();
}

void BrowserSettings::setCustomBrowserType(int type)
{
    if (type == m_customBrowserType)
        return;
    m_customBrowserType = SupportedBrowsers(type);
    m_store->saveVariant(Constants::StoreKeys::CustomBrowserType, type);
    emit customBrowserTypeChanged();
}
