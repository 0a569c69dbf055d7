#include "webservice/onlinegate.h"

#include "connectivitymanager.h"
#include "logging.h"

#include <QPointer>
#include <QThread>

#include <memory>

namespace vaxon::web {

bool networkBlocked()
{
    ConnectivityManager *manager = ConnectivityManager::instance();
    return manager && !manager->networkAvailableMirror();
}

bool deferUntilOnline(QObject *context, std::function<void()> callback)
{
    ConnectivityManager *manager = ConnectivityManager::instance();
    if (!manager || QThread::currentThread() != manager->thread() || !networkBlocked())
        return false;
    SPDLOG_INFO("Network request blocked: waiting for the network");
    auto pending = std::make_shared<std::function<void()>>(std::move(callback));
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(manager, &ConnectivityManager::networkAvailableChanged, context,
                                   [pending, connection, guard = QPointer<QObject>(context)] {
                                       if (networkBlocked())
                                           return;
                                       QObject::disconnect(*connection);
                                       if (!guard || !*pending)
                                           return;
                                       auto call = std::move(*pending);
                                       *pending = nullptr;
                                       call();
                                   });
    return true;
}

} // namespace vaxon::web
