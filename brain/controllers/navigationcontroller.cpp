/*
 * Constructs the controller with the Navigation id; the destructor is defaulted, with nothing to
 * release.
 */
#include "controllers/navigationcontroller.h"

NavigationController::NavigationController(Status &status, vaxon::Ring &ring, App &app, Brain &brain)
    : Controller(Constants::ControllerIdInternal::Navigation, status, ring, app, brain)
{
}

NavigationController::~NavigationController() = default;
