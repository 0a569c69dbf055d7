#pragma once

#include "address.h"
#include "controlleridinternal.h"
#include "error.h"
#include "propertymonitor.h"

#include <QObject>
#include <QVariant>

#include <optional>

class App;
class Brain;
class Status;
namespace vaxon {
class Ring;
}

// Base of the application's controllers: each has a fixed id, under which a
// process-wide registry finds the one constructed last while it lives.
class Controller : public QObject, public PropertyMonitor
{
    Q_OBJECT
public:
    static constexpr int RegistrySize = 17;

    Controller(Constants::ControllerIdInternal::X id, Status &status, vaxon::Ring &ring, App &app, Brain &brain);
    ~Controller() override;

    // The live controller registered under the id; throws when there is none
    // (std::runtime_error) or the id is out of range (std::out_of_range).
    static Controller *getControllerById(Constants::ControllerIdInternal::X id);

    Constants::ControllerIdInternal::X controllerId() const { return m_id; }

    // Stores a newly paired ring: its address record, name and bond address,
    // its paired state, and the application's pair state. An empty address
    // wipes the ring's stored record instead and returns the error.
    static std::optional<Error> Pair(App &app, vaxon::Ring &ring, vaxon::Address address);

    // A hook for derived controllers; the base ignores the event.
    virtual void controllerEvent(QVariant event);

protected:
    const Constants::ControllerIdInternal::X m_id;
    Status &m_status;
    vaxon::Ring &m_ring;
    App &m_app;
    Brain &m_brain;
};
