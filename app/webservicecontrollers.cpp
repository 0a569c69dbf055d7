/*
 * Builds the sign-in and registration controllers on the primary ring, runs each one's init right
 * after making it, and gives the pages raw pointers to them while the shared pointers here keep
 * ownership.
 */
#include "webservicecontrollers.h"

#include "controllers/logincontroller.h"
#include "controllers/registrationcontroller.h"

#include <QQmlContext>

WebServiceControllers::WebServiceControllers(Status &status, vaxon::Ring &primaryRing, App &app, Brain &brain)
{
    m_login = std::make_shared<LoginController>(status, primaryRing, app, brain);
    m_login->onControllerInit();
    m_registration = std::make_shared<RegistrationController>(status, primaryRing, app, brain);
    m_registration->onControllerInit();
}

// Released in the reverse of their making: registration first, then login.
WebServiceControllers::~WebServiceControllers()
{
    m_registration.reset();
    m_login.reset();
}

void WebServiceControllers::setRootContext(QQmlContext &context) const
{
    context.setContextProperty(QStringLiteral("loginController"), m_login.get());
    context.setContextProperty(QStringLiteral("registrationController"), m_registration.get());
}
