#pragma once

// The controllers of the maker's web services that the pages reach: the
// organisation sign-in ("loginController") and the ring registration check
// ("registrationController"). Made at start-up on the primary ring, after the
// update controllers and before the navigation controller, and destroyed in
// the reverse order.

#include <memory>

class App;
class Brain;
class LoginController;
class QQmlContext;
class RegistrationController;
class Status;
namespace vaxon {
class Ring;
}

class WebServiceControllers
{
public:
    WebServiceControllers(Status &status, vaxon::Ring &primaryRing, App &app, Brain &brain);
    ~WebServiceControllers();
    WebServiceControllers(const WebServiceControllers &) = delete;
    WebServiceControllers &operator=(const WebServiceControllers &) = delete;

    void setRootContext(QQmlContext &context) const;

    LoginController &login() const { return *m_login; }
    RegistrationController &registration() const { return *m_registration; }

private:
    std::shared_ptr<LoginController> m_login;
    std::shared_ptr<RegistrationController> m_registration;
};
