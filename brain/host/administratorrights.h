#pragma once

// Administrator rights of the running program: the membership test and the
// restart with elevation. On Linux the FIDO link needs no more rights than
// the program's other Bluetooth use, so the test answers true and the GUI is
// never restarted as root (a networked GUI running as root would be the
// unsafe form).

#include <QString>

#include <cstdint>

class AdministratorRights
{
public:
    enum class Elevation
    {
        Started, // the elevated instance is starting; this one should quit
        Cancelled, // the user declined the prompt
        Failed, // the system refused; errorCode says why
    };
    struct ElevationResult
    {
        Elevation outcome = Elevation::Failed;
        std::uint32_t errorCode = 0;
    };
    // The system's code of a declined prompt.
    static constexpr std::uint32_t ErrorCancelled = 1223;
    // The code reported where the platform offers no elevation.
    static constexpr std::uint32_t ErrorNotSupported = 50;

    virtual ~AdministratorRights() = default;
    virtual bool isRunningAsAdministrator() = 0;
    // Starts `program` elevated, with no arguments.
    virtual ElevationResult restartElevated(const QString &program) = 0;

    // The process-wide rights (the platform's own unless one was installed).
    static AdministratorRights *instance();
    // Installs `rights` (not owned); null restores the platform's own.
    static void install(AdministratorRights *rights);
};

class PlatformAdministratorRights : public AdministratorRights
{
public:
    bool isRunningAsAdministrator() override;
    ElevationResult restartElevated(const QString &program) override;
};
