#pragma once

#include <memory>

class App;
class Brain;
class QQmlContext;
class ResetController;
class Status;
namespace vaxon {
class Ring;
}

// The device-care controllers the shell owns: the one factory-reset
// controller of the run. The shipping-mode controller and the battery
// refresh are QML elements of the "brain" module that their pages create.
class DeviceCareWiring
{
public:
    DeviceCareWiring(Status &status, vaxon::Ring &ring, App &app, Brain &brain);
    ~DeviceCareWiring();

    // Publishes "resetController" to the pages.
    void publish(QQmlContext &context) const;
    ResetController &resetController() const { return *m_resetController; }

private:
    std::shared_ptr<ResetController> m_resetController;
};
