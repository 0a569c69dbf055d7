// The maintenance pages' end-to-end world: the real update controller on the
// bundle update's world (a paired virtual ring on bootloader 2.1.9, firmware
// 6.4.0 and secure element 2.8; the local release service offering bundle
// 6.5.0 with bootloader 2.2.0 and secure element 2.9.4), published under the
// root-context names the pages read. One world per test file.
#include <QCoreApplication>
#include <QQmlContext>
#include <QQmlEngine>

#include "../../updaters/bundleworld.h"
#include "dialogmanager.h"
#include "qmltestsetup.h"

namespace {

class MaintenancePagesWorld : public QObject
{
    Q_OBJECT

public:
    explicit MaintenancePagesWorld(QObject *parent) : QObject(parent)
    {
        m_started = m_world.startService();
        if (m_started)
            m_world.makeController();
    }
    ~MaintenancePagesWorld() override
    {
        if (m_world.controller)
            m_world.controller->finishFirmwareUpdateCheck();
    }

    QObject *controller() const { return m_world.controller.get(); }
    QObject *app() { return &m_world.app; }
    QObject *ring() const { return m_world.model.get(); }

    Q_INVOKABLE bool started() const { return m_started; }
    Q_INVOKABLE bool ringInUpdateMode() const { return m_world.bootloader->inUpdateMode(); }
    Q_INVOKABLE QString ringFirmware() const { return m_world.responder.state().firmwareRevision; }
    Q_INVOKABLE QString ringBootloader() const { return m_world.responder.state().bootloaderVersion; }
    Q_INVOKABLE QString ringSecureElement() const
    {
        const auto version = m_world.secureElement->appletVersion();
        return QStringLiteral("%1.%2").arg(version.major).arg(version.minor);
    }
    // Image chunks the ring's update bootloader has received so far.
    Q_INVOKABLE int chunksWritten() const { return int(m_world.bootloader->dataWrites().size()); }
    Q_INVOKABLE int keepAwakeLocks() const { return m_world.saver.lockCount(); }
    Q_INVOKABLE int bootloaderCompletions() const { return m_world.bootloaderCompletions; }
    // Secure-element script headers the ring received: one per upload run.
    Q_INVOKABLE int secureElementUploads() const { return m_world.setHeaders(); }
    Q_INVOKABLE void putRingOnCharger(bool on) { m_world.ring->setOnCharger(on); }

private:
    updatertest::BundleWorld m_world;
    bool m_started = false;
};

void provideMaintenancePagesWorld(QQmlEngine *engine)
{
    if (!QCoreApplication::arguments().join(QLatin1Char(' ')).contains(QLatin1String("/maintenancepages-e2e")))
        return;
    auto *world = new MaintenancePagesWorld(engine);
    QQmlContext *context = engine->rootContext();
    context->setContextProperty(QStringLiteral("maintenanceWorld"), world);
    context->setContextProperty(QStringLiteral("bundleUpdateController"), world->controller());
    context->setContextProperty(QStringLiteral("app"), world->app());
    context->setContextProperty(QStringLiteral("ring"), world->ring());
    context->setContextProperty(QStringLiteral("settings"), Settings::instance());
    context->setContextProperty(QStringLiteral("dialogManager"), DialogManager::instance());
    context->setContextProperty(QStringLiteral("EXTERNAL_RELEASE"), true);
}

} // namespace

VAXON_QML_TEST_SETUP(provideMaintenancePagesWorld);

#include "maintenancepagesworld.moc"
