/*
 * Adapts a GattCentral connection to the FidoGattDevice, FidoGattService and
 * FidoGattCharacteristic interfaces, turning signal-based completion into per-request callbacks.
 * CentralFidoDevice owns the central, connects on demand, collects discovered service UUIDs and
 * holds service requests until discovery finishes or the link drops. CentralFidoService wraps one
 * GattService and holds characteristic requests until detail discovery ends.
 * CentralFidoCharacteristic matches read, write and descriptor signals to FIFO queues of handlers,
 * filtering by characteristic UUID. Each wrapper receives signals through its own context object,
 * which it releases on destruction, and results known at call time are posted through the event
 * loop rather than called inline.
 */
#include "bluetooth/platform/gattcentralfidolink.h"

#include "bluetooth/platform/gattcentral.h"

#include <QBluetoothAddress>
#include <QBluetoothDeviceInfo>
#include <QMap>
#include <QPointer>

#include <deque>
#include <map>

namespace vaxon::platform {

namespace {

// A QObject that receives the central's signals for a plain C++ owner. The
// owner disconnects it and deletes it later, so that no signal reaches a
// destroyed owner and an owner released inside a signal never deletes the
// object that is emitting.
QObject *newContext()
{
    // The context has no parent and lives on the creating thread; only releaseContext disposes of
    // it.
    return new QObject;
}

void releaseContext(QObject *context, QObject *sender)
{
    // The sender is null when the QPointer that held it has already been cleared; then there are
    // no connections to cut and only the deletion remains.
    if (sender)
        QObject::disconnect(sender, nullptr, context, nullptr);
    context->deleteLater();
}

// Completes later on the context's thread, as an asynchronous platform
// operation does.
void later(QObject *context, std::function<void()> call)
{
    // The functor runs on the context's thread from the event loop; if the context is deleted
    // first, the pending call is discarded along with its events.
    QMetaObject::invokeMethod(context, std::move(call), Qt::QueuedConnection);
}

template<typename Handler>
class HandlerList
{
public:
    quint64 add(Handler handler)
    {
        // Tokens start at 1 and only grow, so they are never reused and removing a stale token
        // cannot hit a newer handler. For example, the first add returns 1 and the second returns
        // 2.
        m_handlers.emplace(++m_next, std::move(handler));
        return m_next;
    }
    // Erasing an unknown or already-removed token is a no-op.
    void remove(quint64 token) { m_handlers.erase(token); }
    void clear() { m_handlers.clear(); }
    template<typename... Args>
    void call(Args &&...args) const
    {
        // A handler may remove itself or others while it runs.
        const auto copy = m_handlers;
        // Handlers run in token order, which is registration order. A handler removed during this
        // pass still receives this call through the copy, and one added during it waits until the
        // next call.
        for (const auto &[token, handler] : copy)
            handler(args...);
    }

private:
    std::map<quint64, Handler> m_handlers;
    quint64 m_next = 0;
};

// GattService signals carry any characteristic of the service, so each connection below filters by
// UUID. Completions are matched to the oldest pending request of their kind, which relies on the
// service reporting results in request order.
class CentralFidoCharacteristic final : public FidoGattCharacteristic
{
public:
    CentralFidoCharacteristic(GattService *service, const GattCharacteristic &characteristic)
        : m_service(service)
        , m_characteristic(characteristic)
        , m_context(newContext())
    {
        QObject::connect(service, &GattService::characteristicRead, m_context,
            [this](const GattCharacteristic &c, const QByteArray &value) {
                // A read result that arrives with no read pending is ignored.
                if (c.uuid != m_characteristic.uuid || m_reads.empty())
                    return;
                // The handler is popped before it runs, so a handler that issues another read
                // queues behind the remaining ones instead of being consumed by this result.
                auto done = std::move(m_reads.front());
                m_reads.pop_front();
                done(GattCommunicationStatus::Success, value);
            });
        QObject::connect(service, &GattService::characteristicWritten, m_context,
            [this](const GattCharacteristic &c, const QByteArray &) {
                if (c.uuid == m_characteristic.uuid)
                    finishWrite(GattCommunicationStatus::Success);
            });
        QObject::connect(service, &GattService::characteristicWriteFailed, m_context,
            [this](const GattCharacteristic &c, const QByteArray &) {
                if (c.uuid == m_characteristic.uuid)
                    finishWrite(GattCommunicationStatus::ProtocolError);
            });
        QObject::connect(service, &GattService::descriptorWritten, m_context,
            [this](const GattDescriptor &d, const QByteArray &) {
                // Descriptor writes are matched by their owning characteristic's UUID, not by the
                // descriptor's own UUID, so any descriptor write on this characteristic completes
                // the oldest notification-enable request.
                if (d.characteristicUuid != m_characteristic.uuid || m_cccdWrites.empty())
                    return;
                auto done = std::move(m_cccdWrites.front());
                m_cccdWrites.pop_front();
                done(GattCommunicationStatus::Success);
            });
        QObject::connect(service, &GattService::characteristicChanged, m_context,
            [this](const GattCharacteristic &c, const QByteArray &value) {
                if (c.uuid == m_characteristic.uuid)
                    m_valueHandlers.call(value);
            });
        QObject::connect(service, &GattService::stateChanged, m_context, [this](QLowEnergyService::ServiceState state) {
            // Once the service is invalidated, no further signals can answer the queued requests,
            // so all of them are failed now.
            if (state == QLowEnergyService::InvalidService)
                failPending();
        });
    }

    ~CentralFidoCharacteristic() override { releaseContext(m_context, m_service); }

    QBluetoothUuid uuid() const override { return m_characteristic.uuid; }

    // BlueZ encrypts a bonded link by itself; nothing to ask for.
    bool requireEncryption() override { return true; }

    // The cache mode is ignored; the read always goes to the service.
    void readValue(GattCacheMode, ReadHandler done) override
    {
        if (!m_service) {
            later(m_context, [done] { done(GattCommunicationStatus::Unreachable, {}); });
            return;
        }
        // The handler is queued before the read is issued, so a service that emits
        // characteristicRead synchronously still finds it.
        m_reads.push_back(std::move(done));
        m_service->readCharacteristic(m_characteristic);
    }

    void writeValue(const QByteArray &value, GattWriteOption option, StatusHandler done) override
    {
        if (!m_service) {
            later(m_context, [done] { done(GattCommunicationStatus::Unreachable); });
            return;
        }
        // A write without response reports Success once it has been handed to the service; nothing
        // from the device confirms it.
        if (option == GattWriteOption::WriteWithoutResponse) {
            m_service->writeCharacteristic(m_characteristic, value, GattService::WriteMode::WithoutResponse);
            later(m_context, [done] { done(GattCommunicationStatus::Success); });
            return;
        }
        // As with reads, the handler is queued before the write so that a synchronous
        // characteristicWritten or characteristicWriteFailed finds it.
        m_writes.push_back(std::move(done));
        m_service->writeCharacteristic(m_characteristic, value, GattService::WriteMode::WithResponse);
    }

    void enableNotifications(StatusHandler done) override
    {
        // The CCCD is looked up in the descriptor list captured when this wrapper was created. If
        // discovery did not report one, the request fails with ProtocolError instead of being
        // sent.
        const GattDescriptor cccd
            = m_characteristic.descriptor(QBluetoothUuid(QBluetoothUuid::DescriptorType::ClientCharacteristicConfiguration));
        if (!m_service || !cccd.isValid()) {
            later(m_context, [done] { done(GattCommunicationStatus::ProtocolError); });
            return;
        }
        m_cccdWrites.push_back(std::move(done));
        m_service->writeDescriptor(cccd, QByteArray::fromHex("0100"));
    }

    quint64 addValueChangedHandler(ValueHandler handler) override { return m_valueHandlers.add(std::move(handler)); }
    void removeValueChangedHandler(quint64 token) override { m_valueHandlers.remove(token); }

private:
    // A write confirmation or failure with no write pending is dropped.
    void finishWrite(GattCommunicationStatus status)
    {
        if (m_writes.empty())
            return;
        auto done = std::move(m_writes.front());
        m_writes.pop_front();
        done(status);
    }

    void failPending()
    {
        // The queues are swapped out before any handler runs, so iteration is not disturbed and
        // requests that handlers issue from inside go into fresh queues instead of being failed
        // here.
        auto reads = std::exchange(m_reads, {});
        auto writes = std::exchange(m_writes, {});
        auto cccd = std::exchange(m_cccdWrites, {});
        for (auto &done : reads)
            done(GattCommunicationStatus::Unreachable, {});
        for (auto &done : writes)
            done(GattCommunicationStatus::Unreachable);
        for (auto &done : cccd)
            done(GattCommunicationStatus::Unreachable);
    }

    // This pointer becomes null once the GattService is deleted, for example by
    // CentralFidoService's destructor; every request method checks for that.
    QPointer<GattService> m_service;
    GattCharacteristic m_characteristic;
    QObject *m_context;
    std::deque<ReadHandler> m_reads;
    std::deque<StatusHandler> m_writes;
    std::deque<StatusHandler> m_cccdWrites;
    // Notification handlers, called with each characteristicChanged value for this UUID.
    HandlerList<ValueHandler> m_valueHandlers;
};

// Owns one GattService and schedules its deletion on destruction. It keeps one characteristic
// wrapper per UUID, so repeated getCharacteristics calls hand back the same shared objects with
// their handlers and queues intact.
class CentralFidoService final : public FidoGattService
{
public:
    CentralFidoService(GattService *service)
        : m_service(service)
        , m_uuid(service->serviceUuid())
        , m_context(newContext())
    {
        // The end of detail discovery, or invalidation, resolves every queued getCharacteristics
        // request at once.
        QObject::connect(service, &GattService::stateChanged, m_context, [this](QLowEnergyService::ServiceState state) {
            if (state == QLowEnergyService::RemoteServiceDiscovered)
                finish(GattCommunicationStatus::Success);
            else if (state == QLowEnergyService::InvalidService)
                finish(GattCommunicationStatus::Unreachable);
        });
    }

    ~CentralFidoService() override
    {
        releaseContext(m_context, m_service);
        // The GattService is deleted later, not immediately; its deletion clears the QPointers
        // held by this service's characteristic wrappers.
        if (m_service)
            m_service->deleteLater();
    }

    QBluetoothUuid uuid() const override { return m_uuid; }

    void getCharacteristics(GattCacheMode, CharacteristicsHandler done) override
    {
        // A service that is gone or invalid fails the request with Unreachable, posted rather than
        // called inline.
        if (!m_service || m_service->state() == QLowEnergyService::InvalidService) {
            later(m_context, [done] { done(GattCommunicationStatus::Unreachable, {}); });
            return;
        }
        // The waiter is queued first, then the state is checked. Already discovered posts a
        // finish. Plain RemoteService starts full discovery. A discovery already under way needs
        // nothing more, because its stateChanged resolves the waiter.
        m_waiting.push_back(std::move(done));
        if (m_service->state() == QLowEnergyService::RemoteServiceDiscovered)
            later(m_context, [this] { finish(GattCommunicationStatus::Success); });
        else if (m_service->state() == QLowEnergyService::RemoteService)
            m_service->discoverDetails();
    }

private:
    // The list is built once and given to every waiter. A failure, or a service that is already
    // gone, gives an empty list.
    void finish(GattCommunicationStatus status)
    {
        QList<FidoGattCharacteristicPtr> characteristics;
        if (status == GattCommunicationStatus::Success && m_service) {
            for (const GattCharacteristic &c : m_service->characteristics()) {
                // operator[] inserts an empty pointer for a new UUID, which is filled once here.
                // Wrappers that already exist are reused, so their notification handlers survive
                // repeated calls.
                auto &held = m_characteristics[c.uuid];
                if (!held)
                    held = std::make_shared<CentralFidoCharacteristic>(m_service, c);
                characteristics << held;
            }
        }
        auto waiting = std::exchange(m_waiting, {});
        for (auto &done : waiting)
            done(status, characteristics);
    }

    QPointer<GattService> m_service;
    QBluetoothUuid m_uuid;
    QObject *m_context;
    std::deque<CharacteristicsHandler> m_waiting;
    QMap<QBluetoothUuid, FidoGattCharacteristicPtr> m_characteristics;
};

// Owns one central created for a numeric address. The connection starts lazily, from openSession
// or from the first service request. The wrapper tracks status for its registered handlers and
// caches one service wrapper per UUID until the link drops.
class CentralFidoDevice final : public FidoGattDevice
{
public:
    explicit CentralFidoDevice(quint64 address)
        : m_address(address)
        , m_context(newContext())
    {
        // The device info is built from the address alone, with an empty name and class 0, and is
        // marked low energy.
        QBluetoothDeviceInfo info(QBluetoothAddress(address), QString(), 0);
        info.setCoreConfigurations(QBluetoothDeviceInfo::LowEnergyCoreConfiguration);
        // The central is parented to the context, so it is destroyed when the context's deferred
        // deletion runs.
        m_central = GattCentral::create(info, m_context);
        QObject::connect(m_central, &GattCentral::connected, m_context, [this] {
            setStatus(BluetoothConnectionStatus::Connected);
            // Service discovery starts as soon as the link is up, so service requests resolve
            // without further calls.
            m_central->discoverServices();
        });
        QObject::connect(m_central, &GattCentral::serviceDiscovered, m_context,
            [this](const QBluetoothUuid &uuid) {
                // Duplicate UUIDs are skipped. The list is not cleared on link loss, so it
                // accumulates across reconnections.
                if (!m_serviceUuids.contains(uuid))
                    m_serviceUuids << uuid;
            });
        QObject::connect(m_central, &GattCentral::discoveryFinished, m_context, [this] {
            m_servicesKnown = true;
            finishServiceRequests(GattCommunicationStatus::Success);
        });
        QObject::connect(m_central, &GattCentral::disconnected, m_context, [this] { linkDown(); });
        // Errors cause teardown only while the controller is unconnected or still connecting,
        // which is a failed connection attempt. Errors on a live link are left to the disconnected
        // signal.
        QObject::connect(m_central, &GattCentral::errorOccurred, m_context, [this](QLowEnergyController::Error) {
            if (m_central->state() == QLowEnergyController::UnconnectedState
                || m_central->state() == QLowEnergyController::ConnectingState)
                linkDown();
        });
    }

    ~CentralFidoDevice() override
    {
        // Service wrappers are dropped first, so they schedule their GattService deletions while
        // the central still exists.
        m_services.clear();
        // Signals are cut before disconnecting, so a disconnected signal cannot call linkDown on
        // this object while it is being destroyed.
        QObject::disconnect(m_central, nullptr, m_context, nullptr);
        m_central->disconnectFromDevice();
        releaseContext(m_context, m_central);
    }

    quint64 address() const override { return m_address; }
    BluetoothConnectionStatus connectionStatus() const override { return m_status; }
    quint64 addConnectionStatusHandler(StatusHandler handler) override { return m_statusHandlers.add(std::move(handler)); }
    void removeConnectionStatusHandler(quint64 token) override { m_statusHandlers.remove(token); }

    // The session only starts the connection and reports true at once, without waiting for it to
    // come up.
    void openSession(SessionHandler done) override
    {
        connect();
        later(m_context, [done] { done(true); });
    }

    void getGattServices(GattCacheMode, ServicesHandler done) override
    {
        whenServicesKnown([this, done](GattCommunicationStatus status) {
            QList<FidoGattServicePtr> services;
            if (status == GattCommunicationStatus::Success)
                for (const QBluetoothUuid &uuid : std::as_const(m_serviceUuids))
                    if (auto service = serviceFor(uuid))
                        services << service;
            done(status, services);
        });
    }

    void getGattServicesForUuid(const QBluetoothUuid &uuid, GattCacheMode, ServicesHandler done) override
    {
        whenServicesKnown([this, uuid, done](GattCommunicationStatus status) {
            QList<FidoGattServicePtr> services;
            // A UUID the device never reported yields Success with an empty list.
            if (status == GattCommunicationStatus::Success && m_serviceUuids.contains(uuid))
                if (auto service = serviceFor(uuid))
                    services << service;
            done(status, services);
        });
    }

    // The system asks the user nothing for a bonded BLE device.
    void requestAccess(AccessHandler done) override
    {
        later(m_context, [done] { done(DeviceAccessStatus::Allowed); });
    }

    void close() override
    {
        // Handlers are cleared first, so the forced Disconnected status is set silently. m_closed
        // then blocks any later reconnect, and pending service requests fail synchronously.
        m_statusHandlers.clear();
        m_closed = true;
        m_central->disconnectFromDevice();
        m_status = BluetoothConnectionStatus::Disconnected;
        finishServiceRequests(GattCommunicationStatus::Unreachable);
    }

private:
    void connect()
    {
        // Only an unconnected controller is told to connect; connecting or connected states need
        // nothing.
        if (!m_closed && m_central->state() == QLowEnergyController::UnconnectedState)
            m_central->connectToDevice();
    }

    void whenServicesKnown(std::function<void(GattCommunicationStatus)> done)
    {
        if (m_closed) {
            later(m_context, [done] { done(GattCommunicationStatus::Unreachable); });
            return;
        }
        // Both flags are required: linkDown clears m_servicesKnown, so a request after a reconnect
        // waits for the fresh discovery.
        if (m_servicesKnown && m_status == BluetoothConnectionStatus::Connected) {
            later(m_context, [done] { done(GattCommunicationStatus::Success); });
            return;
        }
        // A request made while connected but before discoveryFinished just waits here, because
        // connect() does nothing in that state.
        m_serviceRequests.push_back(std::move(done));
        connect();
    }

    void finishServiceRequests(GattCommunicationStatus status)
    {
        // The queue is swapped out first, so a completion that issues another request queues it
        // for the next round.
        auto requests = std::exchange(m_serviceRequests, {});
        for (auto &done : requests)
            done(status);
    }

    FidoGattServicePtr serviceFor(const QBluetoothUuid &uuid)
    {
        // A failed creation leaves an empty entry in the map, and that entry is retried on the
        // next call for the same UUID.
        auto &held = m_services[uuid];
        if (!held) {
            GattService *service = m_central->createServiceObject(uuid, m_context);
            if (!service)
                return {};
            held = std::make_shared<CentralFidoService>(service);
        }
        return held;
    }

    void linkDown()
    {
        m_servicesKnown = false;
        // Dropping the wrappers schedules deletion of their GattService objects, whose
        // characteristic wrappers then see a null service.
        m_services.clear();
        finishServiceRequests(GattCommunicationStatus::Unreachable);
        setStatus(BluetoothConnectionStatus::Disconnected);
    }

    void setStatus(BluetoothConnectionStatus status)
    {
        // A repeated status is not reported; for example, Disconnected after close() reaches no
        // handler, both because of this check and because the handlers were cleared.
        if (m_status == status)
            return;
        m_status = status;
        m_statusHandlers.call(status);
    }

    quint64 m_address;
    QObject *m_context;
    GattCentral *m_central = nullptr;
    BluetoothConnectionStatus m_status = BluetoothConnectionStatus::Disconnected;
    HandlerList<StatusHandler> m_statusHandlers;
    QList<QBluetoothUuid> m_serviceUuids;
    bool m_servicesKnown = false;
    // Set only by close() and never cleared, so a closed device stays unusable.
    bool m_closed = false;
    std::deque<std::function<void(GattCommunicationStatus)>> m_serviceRequests;
    QMap<QBluetoothUuid, FidoGattServicePtr> m_services;
};

} // namespace

void openCentralFidoDevice(quint64 address, FidoGattLink::DeviceHandler done)
{
    // The handler is called synchronously, before this function returns, with a device that has
    // not started connecting.
    done(std::make_shared<CentralFidoDevice>(address));
}

} // namespace vaxon::platform
