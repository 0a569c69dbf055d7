/*
 * Asks the connectivity manager whether requests may go out now and lets callers defer one;
 * without a manager, nothing is blocked and nothing is deferred.
 */
#include "webservice/onlinegate.h"

#include "connectivitymanager.h"

namespace vaxon::web {

bool networkBlocked()
{
    ConnectivityManager *manager = ConnectivityManager::instance();
    return manager && (!manager->cachedNetworkAvailable() || manager->cachedOfflineMode());
}

bool deferUntilOnline(QObject *context, std::function<void()> callback)
{
    ConnectivityManager *manager = ConnectivityManager::instance();
    return manager && manager->deferUntilOnline(context, std::move(callback));
}

} // namespace vaxon::web
