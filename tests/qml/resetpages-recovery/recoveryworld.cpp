/*
 * Sets up the "resetpages-recovery" tests: a fresh State per run holds the updater world, the
 * release service and a notification recorder. prepare() rebuilds that State, publishes its
 * application objects and waits until the ring sits in its recovery loader. The hooks then adjust
 * the controller that the page creates, inject release-service and bootloader faults, and report
 * what the ring runs.
 */
#include "recoveryworld.h"

#include "../../updaters/updaterworld.h"
#include "../../firmware/releaseworld.h"

#include "bluetooth/bluetoothstatemanager.h"
#include "components/firmwarecache.h"
#include "controllers/xj3recoverycontroller.h"
#include "dialogmanager.h"
#include "host/recordingnotificationmanager.h"
#include "qmltestsetup.h"
#include "../shared/pagetranslations.h"

#include <QCoreApplication>
#include <QQmlContext>
#include <QQmlEngine>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <algorithm>

// notifications is declared first, so it is built before the world and destroyed after it.
struct RecoveryWorld::State
{
    RecordingNotificationManager notifications;
    updatertest::World world{updatertest::bootloader(2, 1, 0), updatertest::firmware(6, 2, 0)};
    ReleaseWorld releases;

    // The new bootloader is staged and a power loss is armed for the swap, so the restart leaves
    // the ring in its recovery loader.
    State()
    {
        // Every run downloads afresh: no image from the cache of an earlier run.
        if (QSqlDatabase::contains(QString::fromLatin1(FirmwareCache::ConnectionName)))
            QSqlQuery(QSqlDatabase::database(QString::fromLatin1(FirmwareCache::ConnectionName)))
                .exec(QStringLiteral("DELETE FROM firmware_images"));
        world.bootloader->flash().staging = updatertest::bootloader(2, 2, 0);
        world.bootloader->faults().powerLossDuringSwap = true;
        world.bootloader->restart(true);
    }
};

RecoveryWorld::RecoveryWorld(QObject *parent)
    : QObject(parent)
{
}

RecoveryWorld::~RecoveryWorld()
{
    // Pending deferred deletes run before the manager finishes and the State goes.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    BluetoothStateManager::finish();
    m_state.reset();
}

bool RecoveryWorld::prepare()
{
    BluetoothStateManager::finish();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_state.reset();
    m_state = std::make_unique<State>();
    BluetoothStateManager::init();
    if (auto *engine = qobject_cast<QQmlEngine *>(parent())) {
        QQmlContext *context = engine->rootContext();
        context->setContextProperty(QStringLiteral("app"), &m_state->world.app);
        context->setContextProperty(QStringLiteral("ring"), m_state->world.model.get());
        context->setContextProperty(QStringLiteral("bluetoothStateManager"), BluetoothStateManager::instance());
    }
    // Returns false if the release service fails to start (then no wait happens) or the ring is
    // not in recovery within 10 s.
    return m_state->releases.start() && QTest::qWaitFor([this] { return ringInRecovery(); }, 10000);
}

bool RecoveryWorld::ringInRecovery() const
{
    // The ring counts as in recovery only when its bootloader reports recovery and it is
    // advertising.
    return m_state && m_state->world.bootloader->inRecovery() && m_state->world.ring->isAdvertising();
}

void RecoveryWorld::prepareController(QObject *object)
{
    auto *controller = qobject_cast<XJ3RecoveryController *>(object);
    // Any object that is not an XJ3 recovery controller is ignored.
    if (!controller)
        return;
    auto *uploader = qobject_cast<FirmwareUpdaterSTM32 *>(controller->updater());
    uploader->setDelays(updatertest::shortDelays());
    uploader->setTargetRing(m_state->world.model.get());
}

void RecoveryWorld::failNextMetadata()
{
    // The 404 is returned once for that release path; later requests are answered normally.
    m_state->releases.server->injectFault(failingOnce(QStringLiteral("/api/v2/channels/Stable+3/release"), 404));
}

void RecoveryWorld::failNextBootloaderStage(bool fail)
{
    m_state->world.bootloader->faults().noDropAfterBaseAddress = fail;
}

QStringList RecoveryWorld::releaseLog() const
{
    return m_state->releases.log();
}

void RecoveryWorld::setAdapterOn(bool on)
{
    m_state->world.radio.setHostMode(on ? QBluetoothLocalDevice::HostConnectable : QBluetoothLocalDevice::HostPoweredOff);
}

QString RecoveryWorld::firmwareOnRing() const
{
    // Empty while the ring is still in recovery; otherwise the firmware revision its responder
    // reports.
    return m_state->world.bootloader->inRecovery() ? QString() : m_state->world.responder.state().firmwareRevision;
}

namespace {

void provideRecoveryWorld(QQmlEngine *engine)
{
    const QStringList arguments = QCoreApplication::arguments();
    // The world is only created when an argument names the "/resetpages-recovery" area; tests call
    // prepare() themselves.
    if (!std::any_of(arguments.cbegin(), arguments.cend(),
                     [](const QString &argument) { return argument.contains(QLatin1String("/resetpages-recovery")); }))
        return;
    auto *world = new RecoveryWorld(engine);
    QQmlContext *context = engine->rootContext();
    context->setContextProperty(QStringLiteral("recoveryWorld"), world);
    context->setContextProperty(QStringLiteral("settings"), Settings::instance());
    context->setContextProperty(QStringLiteral("dialogManager"), DialogManager::instance());
    context->setContextProperty(QStringLiteral("EXTERNAL_RELEASE"), true);
    context->setContextProperty(QStringLiteral("ringPairController"), nullptr);
    context->setContextProperty(QStringLiteral("pageTranslations"), new PageTranslations(engine));
}

} // namespace

VAXON_QML_TEST_SETUP(provideRecoveryWorld);
