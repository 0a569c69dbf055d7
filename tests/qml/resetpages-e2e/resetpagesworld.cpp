/*
 * Builds, for each "resetpages-e2e" test, a world of the simulated radio and ring plus the real
 * application objects, and lets QML steer and inspect it through ResetPagesWorld. prepare() tears
 * down the previous State, clears the stored settings, builds a new State with 0 to 2 paired rings
 * and publishes its objects on the engine's root context. The fault, deadline and unpair hooks act
 * on the current State, and the query methods read it, so prepare() must run first;
 * provideResetPagesWorld() calls it once with one ring when the engine starts.
 */
#include "resetpagesworld.h"

#include "../../connectors/connectorworld.h"

#include "bluetooth/bluetoothstatemanager.h"
#include "brain.h"
#include "codec.h"
#include "controller.h"
#include "controllers/resetcontroller.h"
#include "dialogmanager.h"
#include "persistentappstatestorage.h"
#include "qmltestsetup.h"
#include "status.h"
#include "watchdog.h"
#include "../shared/pagetranslations.h"

#include <QCoreApplication>
#include <QProcess>
#include <QQmlContext>
#include <QQmlEngine>
#include <QSqlQuery>

namespace {

constexpr quint64 SecondRingAddress = 0xC0FE00000002ull;

// The ring's command codec, whose clock decides when a request has timed out.
struct CodecOf : vaxon::Ring
{
    // The member pointer is taken through a type derived from Ring, which lets it be applied to
    // any plain Ring object.
    static Codec &of(vaxon::Ring &ring) { return (ring.*(&CodecOf::codec))(); }
};

// "system" selects the system package; every other name, "reset" or a typo, selects the reset
// package.
int packageOf(const QString &package)
{
    return package == QLatin1String("system") ? commonDataTypes_PackageId_SYSTEM : commonDataTypes_PackageId_RESET;
}

} // namespace

// Members are built in declaration order and destroyed in reverse, so brain is built after the
// status, world and watchdog it refers to.
struct ResetPagesWorld::State
{
    // Outlives the radio that holds the second ring.
    vaxon::sim::RingProtocolResponder secondResponder;
    connectortest::World world;
    Status status;
    vaxon::Watchdog watchdog;
    Brain brain{status, *world.model, world.app, watchdog};
    vaxon::sim::VirtualRing *secondRing = nullptr;
    std::shared_ptr<ResetController> controller;
    QList<vaxon::Ring *> paired;

    // Values above 2 act as 2; a negative count pairs nothing and leaves the virtual ring bonded,
    // unlike 0.
    explicit State(int pairedRings)
    {
        world.ring->setOnCharger(true);
        if (pairedRings >= 1) {
            vaxon::Ring *first = world.devices->addDevice();
            Controller::Pair(world.app, *first, world.ringAddress());
            paired << first;
        }
        if (pairedRings >= 2) {
            secondRing = world.radio.addDevice<vaxon::sim::VirtualRing>(QStringLiteral("XJ3-0002"), SecondRingAddress);
            secondRing->setBonded(true);
            secondRing->setOnCharger(true);
            auto *server = vaxon::sim::attachRingProtocol(*secondRing, secondResponder);
            server->serialNumber = "VX0002";
            vaxon::Ring *second = world.devices->addDevice();
            // The pairing address is built from the simulated ring's name and its protocol
            // server's device info.
            Controller::Pair(world.app, *second, vaxon::Address(secondRing->name(), server->deviceInfo()));
            paired << second;
            // Adding the second device must not leave it active; the first paired ring stays at
            // index 0.
            world.devices->setActiveDeviceIndex(0);
        }
        // With no paired rings, the virtual ring is also not bonded at the system level.
        if (pairedRings == 0)
            world.ring->setBonded(false);
        controller = std::make_shared<ResetController>(status, *world.model, world.app, brain);
        controller->construct();
        // The reboot after the acknowledgement and the system's unpair answer
        // come quickly here; the flow's own logic is unchanged.
        controller->findChild<QTimer *>(QStringLiteral("ResetAckGraceTimer"))->setInterval(300);
        controller->findChild<QTimer *>(QStringLiteral("BluetoothUnpairGraceTimer"))->setInterval(3000);
    }
};

ResetPagesWorld::ResetPagesWorld(QObject *parent)
    : QObject(parent)
{
}

ResetPagesWorld::~ResetPagesWorld()
{
    // The world is destroyed before the Bluetooth state manager finishes; the last step runs
    // pending deleteLater() calls so nothing from this world outlives it.
    m_state.reset();
    BluetoothStateManager::finish();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QObject *ResetPagesWorld::virtualRing() const
{
    return m_state ? m_state->world.ring : nullptr;
}

QString ResetPagesWorld::virtualRingId() const
{
    return m_state ? m_state->world.ring->bluetoothAddress().toString() : QString();
}

void ResetPagesWorld::prepare(int pairedRings)
{
    // Finishing the manager, dropping the old State and running the deferred deletes all happen
    // before the settings rows are deleted and the new world is built, so nothing from the last
    // test sees the new one.
    BluetoothStateManager::finish();
    m_state.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QSqlQuery(PersistentAppStateStorage::instance()->database).exec(QStringLiteral("DELETE FROM settings"));
    m_state = std::make_unique<State>(pairedRings);
    BluetoothStateManager::init();
    publish();
}

void ResetPagesWorld::publish()
{
    // Publishing only happens when the world's parent is a QQmlEngine; with another parent nothing
    // is set.
    auto *engine = qobject_cast<QQmlEngine *>(parent());
    if (!engine)
        return;
    QQmlContext *context = engine->rootContext();
    context->setContextProperty(QStringLiteral("app"), &m_state->world.app);
    context->setContextProperty(QStringLiteral("ring"), m_state->world.model.get());
    context->setContextProperty(QStringLiteral("resetController"), m_state->controller.get());
    context->setContextProperty(QStringLiteral("bluetoothStateManager"), BluetoothStateManager::instance());
}

void ResetPagesWorld::injectFault(const QString &fault, const QString &package)
{
    using Fault = vaxon::sim::RingProtocolResponder::Fault;
    // "refuse" gives an error status, "silence" no answer, and any other word, "drop" included, a
    // dropped link.
    const Fault kind = fault == QLatin1String("refuse")    ? Fault::ErrorStatus
                       : fault == QLatin1String("silence") ? Fault::Silence
                                                           : Fault::DropLink;
    m_state->world.responder.injectFault(kind, 1, packageOf(package));
}

int ResetPagesWorld::requestCount(const QString &package) const
{
    return m_state->world.responder.requestCount(packageOf(package));
}

void ResetPagesWorld::holdSystemUnpair()
{
    m_state->world.ring->setPairingBehaviour(vaxon::sim::VirtualDevice::PairingBehaviour::Hang);
    // 600000 ms keeps the flow waiting for ten minutes, so a test can watch it hold.
    m_state->controller->findChild<QTimer *>(QStringLiteral("BluetoothUnpairGraceTimer"))->setInterval(600000);
}

void ResetPagesWorld::passRequestDeadlines()
{
    // The clock runs one hour ahead of real time, so deadlines measured against it count as
    // passed.
    for (vaxon::Ring *ring : m_state->paired)
        CodecOf::of(*ring).setClock([] { return QDateTime::currentDateTimeUtc().addSecs(3600); });
}

int ResetPagesWorld::deviceCount() const
{
    return m_state->world.devices->deviceCount();
}

bool ResetPagesWorld::isPaired() const
{
    return m_state->world.app.isPaired();
}

bool ResetPagesWorld::ringIsSetUp(int index) const
{
    // Index 0 is the first virtual ring; any other index is the second ring, false when there is
    // none.
    return index == 0 ? m_state->world.ring->isSetUp() : m_state->secondRing && m_state->secondRing->isSetUp();
}

QStringList ResetPagesWorld::storedDeviceKeys() const
{
    // The sqlite3 command-line tool reads the database file directly, so the list shows what is on
    // disk.
    QProcess sqlite;
    sqlite.start(QStringLiteral("sqlite3"), {PersistentAppStateStorage::instance()->database.databaseName(),
                                             QStringLiteral("select id from settings order by id")});
    // After 30 s, or on a nonzero exit, the list holds one entry with sqlite3's error text, so a
    // failing test shows the cause.
    if (!sqlite.waitForFinished(30000) || sqlite.exitCode() != 0)
        return {QStringLiteral("<sqlite3 failed: %1>").arg(QString::fromUtf8(sqlite.readAllStandardError()))};
    QStringList keys;
    for (const QString &line : QString::fromUtf8(sqlite.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        // Only the device address keys are kept; other rows and the trailing empty line are
        // dropped.
        if (line.endsWith(QLatin1String(".deviceaddress.cbor")))
            keys << line;
    }
    return keys;
}

QString ResetPagesWorld::storedDeviceId(int index) const
{
    // An index at or past the number of paired rings gives an empty string.
    return index < m_state->paired.size() ? m_state->paired.at(index)->serialNumber() : QString();
}

namespace {

void provideResetPagesWorld(QQmlEngine *engine)
{
    const QStringList arguments = QCoreApplication::arguments();
    // The world is only created when an argument names the "/resetpages-e2e" area.
    if (!std::any_of(arguments.cbegin(), arguments.cend(),
                     [](const QString &argument) { return argument.contains(QLatin1String("/resetpages-e2e")); }))
        return;
    auto *world = new ResetPagesWorld(engine);
    QQmlContext *context = engine->rootContext();
    context->setContextProperty(QStringLiteral("resetWorld"), world);
    context->setContextProperty(QStringLiteral("settings"), Settings::instance());
    context->setContextProperty(QStringLiteral("dialogManager"), DialogManager::instance());
    context->setContextProperty(QStringLiteral("EXTERNAL_RELEASE"), true);
    context->setContextProperty(QStringLiteral("ringPairController"), nullptr);
    context->setContextProperty(QStringLiteral("pageTranslations"), new PageTranslations(engine));
    // One paired ring is the starting world, so its objects are already published when the first
    // page loads.
    world->prepare(1);
}

} // namespace

VAXON_QML_TEST_SETUP(provideResetPagesWorld);
