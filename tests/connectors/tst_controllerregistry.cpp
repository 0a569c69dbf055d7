// Controller ids, the record of the active connector and the keep-awake hold.

#include "connectorworld.h"

#include "app.h"
#include "brain.h"
#include "connectortracking.h"
#include "controller.h"
#include "enablescreensaverdisabler.h"
#include "idlelinks.h"
#include "logcapture.h"
#include "ring.h"
#include "status.h"
#include "watchdog.h"

using Id = Constants::ControllerIdInternal::X;
using namespace connectortest;

namespace {

struct Core
{
    Status status;
    CountingScreenSaver saver;
    App app{saver};
    IdleScanner scanner;
    IdleChannel channel;
    vaxon::Ring ring{app, scanner, channel};
    vaxon::Watchdog watchdog;
    Brain brain{status, ring, app, watchdog};
};

class PlainController : public Controller
{
public:
    PlainController(Id id, Core &core)
        : Controller(id, core.status, core.ring, core.app, core.brain)
    {
    }
};

class NoRingSide : public StandInConnectorRing
{
public:
    NoRingSide()
        : StandInConnectorRing(nullptr)
    {
    }
};

} // namespace

class TestControllerRegistry : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void registryFindsTheLiveController();
    void outOfRangeIds();
    void olderControllerLeavesTheNewerOneRegistered();
    void connectorTracking();
    void keepAwakeHold();

private:
    QStringList criticalLines();
    std::shared_ptr<LogCapture> m_capture;
};

void TestControllerRegistry::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    m_capture = std::make_shared<LogCapture>();
    auto logger = std::make_shared<spdlog::logger>("test", m_capture);
    logger->set_level(spdlog::level::trace);
    spdlog::set_default_logger(logger);
}

QStringList TestControllerRegistry::criticalLines()
{
    QStringList lines;
    for (const auto &line : m_capture->lines())
        if (line.level == spdlog::level::critical)
            lines << QString::fromStdString(line.text);
    return lines;
}

void TestControllerRegistry::registryFindsTheLiveController()
{
    Core core;
    {
        PlainController login(Id::Login, core);
        QCOMPARE(Controller::getControllerById(Id::Login), &login);
    }
    try {
        Controller::getControllerById(Id::Login);
        QFAIL("a destroyed controller was found");
    } catch (const std::runtime_error &error) {
        QCOMPARE(QString::fromUtf8(error.what()), QStringLiteral("Controller ID 5 deleted"));
    }
    QVERIFY(criticalLines().contains(QStringLiteral("Controller 5 deleted. This would cause crash anyway")));
}

void TestControllerRegistry::outOfRangeIds()
{
    Core core;
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, Controller::getControllerById(Id::Count__));
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, PlainController(Id(17), core));
    PlainController last(Id::BundleUpdate, core);
    QCOMPARE(Controller::getControllerById(Id::BundleUpdate), &last);
}

void TestControllerRegistry::olderControllerLeavesTheNewerOneRegistered()
{
    Core core;
    auto older = std::make_unique<PlainController>(Id::SysTray, core);
    PlainController newer(Id::SysTray, core);
    QCOMPARE(Controller::getControllerById(Id::SysTray), &newer);
    older.reset();
    QCOMPARE(Controller::getControllerById(Id::SysTray), &newer);
}

void TestControllerRegistry::connectorTracking()
{
    auto side = std::make_shared<NoRingSide>();
    auto first = std::make_shared<RingConnector>(side);
    auto second = std::make_shared<RingConnector>(side);
    m_capture->clear();

    ConnectorTracking::activateConnector(first.get());
    QVERIFY(criticalLines().isEmpty());
    QVERIFY(ConnectorTracking::isAnotherConnectorActive(second.get()));
    QVERIFY(!ConnectorTracking::isAnotherConnectorActive(first.get()));

    // Never refused, but loud: ten lines, then the new one is recorded.
    ConnectorTracking::activateConnector(second.get());
    QCOMPARE(criticalLines().size(), 10);
    QVERIFY(criticalLines().first().startsWith(QStringLiteral("Another connector is already active ? (")));
    QVERIFY(ConnectorTracking::isAnotherConnectorActive(first.get()));
    m_capture->clear();
    ConnectorTracking::activateConnector(second.get());
    QCOMPARE(criticalLines().size(), 10);

    ConnectorTracking::deactivateConnector(first.get()); // not the recorded one
    QVERIFY(ConnectorTracking::isAnotherConnectorActive(first.get()));
    second.reset(); // a destroyed connector reads as none
    QVERIFY(!ConnectorTracking::isAnotherConnectorActive(first.get()));
    ConnectorTracking::activateConnector(first.get());
    ConnectorTracking::deactivateConnector(first.get());
    QVERIFY(!ConnectorTracking::isAnotherConnectorActive(nullptr));
}

void TestControllerRegistry::keepAwakeHold()
{
    auto connector = std::make_shared<RingConnector>(std::make_shared<NoRingSide>());
    ScreenSaverSource screenSaver;
    auto controller = std::make_unique<QObject>();
    EnableScreenSaverDisabler<QObject> hold;
    hold.attachConnector(controller.get(), connector.get(), &screenSaver.app);

    emit connector->ringOperationsBegin();
    QCOMPARE(screenSaver.saver.lockCount(), 1);
    emit connector->ringOperationsBegin(); // a new lock replaces the old one
    QCOMPARE(screenSaver.saver.lockCount(), 1);
    emit connector->ringOperationsEnd();
    QCOMPARE(screenSaver.saver.lockCount(), 0);
    emit connector->ringOperationsEnd();
    QCOMPARE(screenSaver.saver.lockCount(), 0);

    // Two controllers hold their own locks; the controller's end releases its.
    ScreenSaverSource shared;
    QObject other;
    hold.attachConnector(controller.get(), connector.get(), &shared.app);
    hold.attachConnector(&other, connector.get(), &shared.app);
    emit connector->ringOperationsBegin();
    QCOMPARE(shared.saver.lockCount(), 2);
    controller.reset();
    QCOMPARE(shared.saver.lockCount(), 1);
    emit connector->ringOperationsEnd();
    QCOMPARE(shared.saver.lockCount(), 0);
}

QTEST_MAIN(TestControllerRegistry)
#include "tst_controllerregistry.moc"
