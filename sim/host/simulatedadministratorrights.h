#pragma once

// Administrator rights as a test sets them: the answer of the membership test
// and the outcome of the next elevation, with a record of every restart asked
// for.

#include "host/administratorrights.h"

#include <QStringList>

namespace vaxon::sim {

class SimulatedAdministratorRights : public AdministratorRights
{
public:
    bool administrator = false;
    ElevationResult nextElevation{Elevation::Cancelled, ErrorCancelled};

    bool isRunningAsAdministrator() override
    {
        ++checks;
        return administrator;
    }
    ElevationResult restartElevated(const QString &program) override
    {
        restarts << program;
        return nextElevation;
    }

    int checks = 0;
    QStringList restarts;
};

} // namespace vaxon::sim
