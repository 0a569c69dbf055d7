#pragma once

#include <QBindable>

// What the background-task manager asks of the host: whether it is on
// external power and whether an unmetered network is available.
class BgTaskManagerPlatformHelpers
{
public:
    virtual ~BgTaskManagerPlatformHelpers() = default;

    virtual QBindable<bool> bindableExternalPower() = 0;
    virtual bool externalPower() = 0;
    virtual QBindable<bool> bindableUnmeteredNetwork() = 0;
    virtual bool unmeteredNetwork() = 0;
};
