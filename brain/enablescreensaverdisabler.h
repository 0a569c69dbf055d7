#pragma once

#include "ringconnector.h"

#include <QObject>

#include <memory>
#include <optional>

// Mix-in of the controllers that run long ring operations: keeps the host
// awake from a connector's ringOperationsBegin to its ringOperationsEnd.
template<typename ControllerType>
struct EnableScreenSaverDisabler
{
    // `app` hands out the keep-awake lock (lockScreenSaver(), a movable scoped
    // lock). The connections and their lock holder live as long as `context`,
    // the controller; a lock still held then is released with the holder.
    template<typename LockSource>
    void attachConnector(QObject *context, RingConnector *connector, LockSource *app)
    {
        using Lock = decltype(app->lockScreenSaver());
        auto holder = std::make_shared<std::optional<Lock>>();
        QObject::connect(connector, &RingConnector::ringOperationsBegin, context, [holder, app] {
            // Take the new lock before the old one goes, so that the host
            // never has a moment without one.
            Lock fresh = app->lockScreenSaver();
            *holder = std::move(fresh);
        });
        QObject::connect(connector, &RingConnector::ringOperationsEnd, context, [holder] { holder->reset(); });
    }
};
