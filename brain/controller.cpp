/*
 * Keeps a process-wide table of live controllers, indexed by id, and stores the result of pairing
 * a ring. The id is range-checked before any member is set up. The constructor then puts the
 * controller in its slot, replacing any earlier holder, and lookups throw for a bad id or an empty
 * slot. Pair writes the ring's state in one transaction inside one property-update group, then
 * informs the ring's listeners, the advertisement cache and the application.
 */
#include "controller.h"

#include "advertisementcache.h"
#include "app.h"
#include "logging.h"
#include "persistentappstatestorage.h"
#include "ring.h"
#include "tracecontext.h"

#include <QCoreApplication>
#include <QPointer>
#include <QProperty>

#include <array>
#include <stdexcept>

namespace {

// A function-local static is built on first use, so it exists before any constructor registers.
// Each QPointer slot turns null by itself once its controller is destroyed.
std::array<QPointer<Controller>, Controller::RegistrySize> &registry()
{
    static std::array<QPointer<Controller>, Controller::RegistrySize> controllers;
    return controllers;
}

void checkRange(Constants::ControllerIdInternal::X id)
{
    // With RegistrySize 17, ids 0 to 16 pass and Count__ (17) is refused.
    if (int(id) < 0 || int(id) >= Controller::RegistrySize)
        VAXON_THROW(std::out_of_range(fmt::format("Controller id {} out of range", int(id))));
}

// Checks the id before any member is set up, so nothing is registered for a
// refused id.
Constants::ControllerIdInternal::X checkedId(Constants::ControllerIdInternal::X id)
{
    checkRange(id);
    return id;
}

// Ends a property-update group also when the body throws, so bindable
// properties are never left holding back their notifications.
class PropertyUpdateGroup
{
public:
    PropertyUpdateGroup() { Qt::beginPropertyUpdateGroup(); }
    ~PropertyUpdateGroup() { Qt::endPropertyUpdateGroup(); }
    PropertyUpdateGroup(const PropertyUpdateGroup &) = delete;
    PropertyUpdateGroup &operator=(const PropertyUpdateGroup &) = delete;
};

} // namespace

Controller::Controller(Constants::ControllerIdInternal::X id, Status &status, vaxon::Ring &ring, App &app,
                       Brain &brain)
    : m_id(checkedId(id))
    , m_status(status)
    , m_ring(ring)
    , m_app(app)
    , m_brain(brain)
{
    // A second controller with the same id replaces the first in the slot, so lookups return the
    // newest one.
    registry()[std::size_t(m_id)] = this;
}

Controller::~Controller()
{
    // A newer controller of the same id may have taken the slot meanwhile; it
    // stays findable while it lives.
    QPointer<Controller> &slot = registry()[std::size_t(m_id)];
    if (slot.data() == this || slot.isNull())
        slot = nullptr;
}

void Controller::controllerEvent(QVariant) {}

Controller *Controller::getControllerById(Constants::ControllerIdInternal::X id)
{
    checkRange(id);
    Controller *controller = registry()[std::size_t(id)].data();
    if (!controller) {
        SPDLOG_CRITICAL("Controller {} deleted. This would cause crash anyway", int(id));
        VAXON_THROW(std::runtime_error(fmt::format("Controller ID {} deleted", int(id))));
    }
    return controller;
}

std::optional<Error> Controller::Pair(App &app, vaxon::Ring &ring, vaxon::Address address)
{
    VAXON_TRACE_SCOPE();
    SPDLOG_INFO("Call pair for device index {}", ring.deviceIndex());
    const std::shared_ptr<PersistentAppStateStorage> store = PersistentAppStateStorage::instance();
    const QString scope = ring.storageScope();

    // A default-constructed address wipes everything stored under the ring's scope and returns the
    // error. The ring's properties and the application's pair state are left as they were.
    if (address == vaxon::Address()) {
        store->clearScope(scope);
        return Error(VaxonError::EncryptionError,
                     QCoreApplication::translate("Controller", "Pairing failed, invalid address"), QString());
    }

    SPDLOG_INFO("Save address = {} to scope {}", address, scope);
    {
        PropertyUpdateGroup group;
        store->runInTransaction([&] {
            store->saveCBor(scope + QStringLiteral(".deviceaddress.cbor"), address);
            ring.setName(address.name());
            ring.setBondAddress(address);
            ring.savePairedState();
        });
    }
    // Emitted after the group has ended, so receivers read the name, bond address and paired state
    // already updated together.
    emit ring.nameChanged(ring.name());
    if (AdvertisementCache *cache = AdvertisementCache::instance())
        cache->setPairedDeviceName(ring.name());
    app.setPairState(App::Paired);
    return std::nullopt;
}
