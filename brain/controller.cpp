#include "controller.h"

#include "logging.h"
#include "tracecontext.h"

#include <QPointer>

#include <array>
#include <stdexcept>

namespace {

std::array<QPointer<Controller>, Controller::RegistrySize> &registry()
{
    static std::array<QPointer<Controller>, Controller::RegistrySize> controllers;
    return controllers;
}

void checkRange(Constants::ControllerIdInternal::X id)
{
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

} // namespace

Controller::Controller(Constants::ControllerIdInternal::X id, Status &status, vaxon::Ring &ring, App &app,
                       Brain &brain)
    : m_id(checkedId(id))
    , m_status(status)
    , m_ring(ring)
    , m_app(app)
    , m_brain(brain)
{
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
