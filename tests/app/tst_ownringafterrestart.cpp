// The task flows of the running program after a restart: the user's paired
// ring comes back from the store, and each flow the program makes for its
// primary ring links to that ring only, never to a stranger's ring or to the
// unpaired stick in range.

#include "../shell/shelltestmain.h"
#include "app.h"
#include "appcore.h"
#include "bluetooth/pairing.h"
#include "bluetooth/vaxonfidotransport.h"
#include "connectors/taskconnectors.h"
#include "controller.h"
#include "controlleridinternal.h"
#include "controllers/fidocommandid.h"
#include "controllers/fidocontroller.h"
#include "controllers/poweroffcontroller.h"
#include "controllers/resetcontroller.h"
#include "controllers/uploadringlogscontroller.h"
#include "devicemanager.h"
#include "devices/ringprotocollink.h"
#include "devices/ringprotocolresponder.h"
#include "devices/virtualdevice.h"
#include "devices/virtualgattserver.h"
#include "logcapture.h"
#include "loggerinitializer.h"
#include "ring.h"
#include "tryit/tryitworld.h"

#include <QBluetoothDeviceInfo>
#include <nlohmann/json.hpp>

#include <memory>

namespace {

// The flows that act on the user's own ring.
enum class Task { Fido, ShippingMode, Reset, LogDownload, StateQuery };
// Where the user's ring is while the flow starts.
enum class UserRing { Away, NotInTheWantedState };

} // namespace

Q_DECLARE_METATYPE(Task)
Q_DECLARE_METATYPE(UserRing)

namespace {

using vaxon::sim::VirtualDevice;
using vaxon::sim::VirtualGattServer;

constexpr quint64 StrangerAddress = 0xC0FFEE000777ull;

int linksTo(const VirtualDevice *device)
{
    return device->gattServerAs<VirtualGattServer>()->connectionCount();
}

vaxon::Address addressOf(const VirtualDevice &device)
{
    return vaxon::Address(device.name(), QBluetoothDeviceInfo(device.bluetoothAddress(), device.name(), 0));
}

// A device that advertises what the flow looks for: set up, on the charger
// or off it, authenticated or not.
void putInState(VirtualDevice &device, bool authenticated, bool onCharger)
{
    device.setSetUp(true);
    device.setAuthenticated(authenticated);
    device.setOnCharger(onCharger);
    device.setAdvertising(true);
}

// One task flow of the app core, started and ended as its page does it.
class TaskFlow
{
public:
    TaskFlow(Task task, AppCore &core)
        : m_task(task)
        , m_core(core)
    {
    }

    ~TaskFlow() { end(); }

    void start()
    {
        switch (m_task) {
        case Task::Fido:
            m_fidoRequest = FidoCommandId::newSession();
            fidoTransport()->connectToTransport(m_fidoRequest);
            return;
        case Task::ShippingMode:
            m_powerOff = std::make_unique<PowerOffController>();
            m_powerOff->requestPowerOff();
            return;
        case Task::Reset:
            resetController()->beginResetFlow();
            return;
        case Task::LogDownload:
            m_logs = std::make_unique<UploadRingLogsController>();
            m_logs->downloadLogs();
            return;
        case Task::StateQuery:
            // As the updater asks for the ring it updates.
            m_stateQuery = std::make_shared<StateQueryConnector>(m_core.app(), m_core.primaryRing());
            m_stateQuery->baseConstruct();
            m_stateQuery->requestStateQuery(m_core.currentRing()->bondAddress());
            return;
        }
    }

    RingConnector *connector() const
    {
        switch (m_task) {
        case Task::Fido: return fidoTransport()->connector();
        case Task::ShippingMode: return m_powerOff ? m_powerOff->connector() : nullptr;
        case Task::Reset: return resetController()->connector();
        case Task::LogDownload: return m_logs ? m_logs->connector() : nullptr;
        case Task::StateQuery: return m_stateQuery.get();
        }
        return nullptr;
    }

    void end()
    {
        switch (m_task) {
        case Task::Fido:
            if (m_fidoRequest.isValid())
                fidoTransport()->disconnectFromTransport(m_fidoRequest);
            m_fidoRequest = FidoCommandId();
            return;
        case Task::ShippingMode:
            if (m_powerOff)
                m_powerOff->cancel();
            m_powerOff.reset();
            return;
        case Task::Reset:
            resetController()->endResetFlow();
            return;
        case Task::LogDownload:
            if (m_logs)
                m_logs->cancelWithReason(QStringLiteral("test ends"));
            m_logs.reset();
            return;
        case Task::StateQuery:
            if (m_stateQuery)
                m_stateQuery->disconnectFromDevice();
            m_stateQuery.reset();
            return;
        }
    }

private:
    VaxonFidoTransport *fidoTransport() const
    {
        return dynamic_cast<VaxonFidoTransport *>(m_core.fidoController().ringTransport());
    }

    static ResetController *resetController()
    {
        return dynamic_cast<ResetController *>(Controller::getControllerById(Constants::ControllerIdInternal::Reset));
    }

    Task m_task;
    AppCore &m_core;
    FidoCommandId m_fidoRequest;
    std::unique_ptr<PowerOffController> m_powerOff;
    std::unique_ptr<UploadRingLogsController> m_logs;
    std::shared_ptr<StateQueryConnector> m_stateQuery;
};

} // namespace

class TestOwnRingAfterRestart : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void flowsReachOnlyTheUsersRing_data();
    void flowsReachOnlyTheUsersRing();

private:
    // How often connectors were handed an advertisement of `name` since the
    // capture was last cleared.
    int advertisementsSeen(const QString &name)
    {
        const std::string marker = "name=" + name.toStdString() + ",";
        int count = 0;
        for (const std::string &text : m_capture->texts())
            count += text.find("Received advertisement") != std::string::npos && text.find(marker) != std::string::npos;
        return count;
    }

    std::shared_ptr<LogCapture> m_capture = std::make_shared<LogCapture>();
};

void TestOwnRingAfterRestart::initTestCase()
{
    LoggerInitializer::addSink(m_capture);
}

void TestOwnRingAfterRestart::cleanupTestCase()
{
    LoggerInitializer::removeSink(m_capture);
}

void TestOwnRingAfterRestart::flowsReachOnlyTheUsersRing_data()
{
    QTest::addColumn<Task>("task");
    QTest::addColumn<UserRing>("userRing");
    // The state the flow looks for; the stranger's ring and the stick
    // advertise it from the start.
    QTest::addColumn<bool>("authenticated");
    QTest::addColumn<bool>("onCharger");

    QTest::newRow("FIDO transport") << Task::Fido << UserRing::NotInTheWantedState << true << false;
    QTest::newRow("shipping mode (power-off)") << Task::ShippingMode << UserRing::Away << true << false;
    QTest::newRow("factory reset") << Task::Reset << UserRing::NotInTheWantedState << false << true;
    QTest::newRow("log download") << Task::LogDownload << UserRing::Away << false << true;
    QTest::newRow("state query") << Task::StateQuery << UserRing::Away << false << true;
}

void TestOwnRingAfterRestart::flowsReachOnlyTheUsersRing()
{
    QFETCH(Task, task);
    QFETCH(UserRing, userRing);
    QFETCH(bool, authenticated);
    QFETCH(bool, onCharger);

    vaxon::sim::RingProtocolResponder strangerSide;
    vaxon::sim::TryItWorld world(false);
    world.radio().setAdvertisingInterval(20);
    VirtualDevice *ring = world.ring();
    VirtualDevice *stick = world.stick();
    auto *stranger = world.radio().addDevice<vaxon::sim::VirtualRing>(QStringLiteral("XJ3-0777"), StrangerAddress);
    vaxon::sim::attachRingProtocol(*stranger, strangerSide);
    const vaxon::Address ownAddress = addressOf(*ring);
    // The user's ring is bonded with this computer since its pairing; no
    // flow here may start a system pairing, with it or any other device.
    ring->setBonded(true);
    int pinPrompts = 0;
    winrt_ble::setPinPrompt([&pinPrompts] {
        ++pinPrompts;
        return std::optional<QString>();
    });
    struct PromptGone
    {
        ~PromptGone() { winrt_ble::setPinPrompt({}); }
    } promptGone;
    // What the app cores hand to deleteLater goes while the world still
    // exists, as at the end of a run of the program.
    struct DeferredDeletesFirst
    {
        ~DeferredDeletesFirst() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
    } deferredDeletesFirst;

    // First run: the ring paired and stored as a finished pairing leaves it.
    {
        AppCore core;
        vaxon::Ring &primary = core.primaryRing();
        nlohmann::json record;
        primary.do_to_json(record);
        record["m_name"] = ring->name().toStdString();
        record["m_serialNumber"] = "VX0001";
        primary.do_from_json(record);
        primary.setBondAddress(ownAddress);
        primary.savePairedState();
        core.app().setPairState(App::Paired);
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // The restart: the registry holds the ring from the store.
    AppCore core;
    vaxon::Ring *own = core.deviceManager().activeDevice();
    QVERIFY(own && own->isPaired());
    QVERIFY(own->bondAddress().isSameAddress(ownAddress));
    QVERIFY(core.app().isPaired());

    // The user's ring is away or advertises what the flow does not take; a
    // stranger's ring and the stick advertise what it takes.
    if (userRing == UserRing::Away)
        ring->setAdvertising(false);
    else
        putInState(*ring, !authenticated, !onCharger);
    putInState(*stranger, authenticated, onCharger);
    putInState(*stick, authenticated, onCharger);

    TaskFlow flow(task, core);
    m_capture->clear();
    flow.start();
    RingConnector *connector = flow.connector();
    QVERIFY(connector);
    QTRY_COMPARE(connector->connectorState(), RingConnector::Discovering);
    // Each advertiser reached the flow twice: the first one was judged.
    QTRY_VERIFY_WITH_TIMEOUT(advertisementsSeen(stranger->name()) >= 2 && advertisementsSeen(stick->name()) >= 2,
                             15000);
    QCOMPARE(connector->connectorState(), RingConnector::Discovering);
    QCOMPARE(linksTo(stranger), 0);
    QCOMPARE(linksTo(stick), 0);
    QCOMPARE(linksTo(ring), 0);
    QVERIFY(own->bondAddress().isSameAddress(ownAddress));

    // The user's ring comes back as the flow wants it: the flow links to it.
    putInState(*ring, authenticated, onCharger);
    QTRY_VERIFY_WITH_TIMEOUT(linksTo(ring) > 0, 20000);
    QCOMPARE(linksTo(stranger), 0);
    QCOMPARE(linksTo(stick), 0);
    QVERIFY(own->bondAddress().isSameAddress(ownAddress));
    QCOMPARE(pinPrompts, 0);
    flow.end();
}

VAXON_SHELL_TEST_MAIN(TestOwnRingAfterRestart)
#include "tst_ownringafterrestart.moc"
