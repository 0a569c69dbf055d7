#pragma once

// The passkey link's GATT client in the simulated world: the central adapter
// over the simulated GATT central and the virtual ring's FIDO service, with
// the outcomes the link branches on available on demand (a write refused, an
// access request denied, an operation that never completes, a connection
// status change) and counters of what the link asked for.

#include "bluetooth/platform/fidogattlink.h"

#include <QList>
#include <QSet>

#include <memory>

namespace vaxon::sim {

class SimulatedFidoGattLink
{
public:
    // Operations whose completion can be held back (a stalled wait).
    enum class Operation
    {
        OpenDevice,
        Session,
        Services,
        ServicesForUuid,
        Access,
        Characteristics,
        Read,
        InitWrite,
    };

    struct Hooks
    {
        QSet<Operation> stalled;
        // Status of every write with response (the initial fragment).
        platform::GattCommunicationStatus writeWithResponseStatus = platform::GattCommunicationStatus::Success;
        platform::DeviceAccessStatus access = platform::DeviceAccessStatus::Allowed;
        // The device reports Connected when it is opened.
        bool connectedAtOnce = false;
        // What the link asked for.
        int devicesOpened = 0;
        int sessions = 0;
        int serviceRequests = 0;
        int accessRequests = 0;
        int closes = 0;
        QList<QByteArray> writesWithResponse;
        QList<QByteArray> writesWithoutResponse;
        int cccdWrites = 0;
    };

    // Installs the factory process-wide; the destructor restores the default.
    SimulatedFidoGattLink();
    ~SimulatedFidoGattLink();

    Hooks &hooks() { return *m_hooks; }
    // Reports a connection status to the handlers of the newest open device.
    void reportStatus(platform::BluetoothConnectionStatus status);

private:
    std::shared_ptr<Hooks> m_hooks = std::make_shared<Hooks>();
    struct Devices;
    std::shared_ptr<Devices> m_devices;
};

} // namespace vaxon::sim
