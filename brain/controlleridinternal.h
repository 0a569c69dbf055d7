#pragma once

#include <QObject>

namespace Constants {

// Who issued a command: the id under which each controller registers.
class ControllerIdInternal
{
    Q_GADGET
public:
    enum X {
        Unknown = 0,
        Reset = 1,
        Codec = 2,
        ReportIssue = 3,
        Fota = 4,
        Login = 5,
        Registration = 6,
        BackgroundUpdater = 7,
        NfcHID = 8,
        BleHID = 9,
        SysTray = 10,
        Fido = 11,
        FailureReport = 12,
        PairRing = 13,
        BugReport = 14,
        Navigation = 15,
        BundleUpdate = 16,
        Count__ = 17,
    };
    Q_ENUM(X)
};

} // namespace Constants
