/*
 * Builds the run's one factory-reset controller from the core services and lends it to the pages.
 */
#include "devicecarewiring.h"

#include "controllers/resetcontroller.h"

#include <QQmlContext>

DeviceCareWiring::DeviceCareWiring(Status &status, vaxon::Ring &ring, App &app, Brain &brain)
    : m_resetController(std::make_shared<ResetController>(status, ring, app, brain))
{
    m_resetController->construct();
}

DeviceCareWiring::~DeviceCareWiring() = default;

void DeviceCareWiring::publish(QQmlContext &context) const
{
    // The context gets a raw pointer, so this wiring must outlive the engine's use of it.
    context.setContextProperty(QStringLiteral("resetController"), m_resetController.get());
}
