// Connection flows of the connectors end to end: the real device, codec and
// channel against the virtual ring.

#include "connectorworld.h"
#include "../devices/devicestest.h"
#include "logcapture.h"

#include "connectors/ringpairingconnector.h"
#include "controlleridinternal.h"
#include "connectors/taskconnectors.h"
#include "enablescreensaverdisabler.h"
#include "protocol/protocolerrors.h"
#include "protocol/requests.h"
#include "ringconnectorwithaccessrequest.h"
#include "brain.h"
#include "status.h"
#include "watchdog.h"

using namespace connectortest;
using State = RingConnector::ConnectorState;
using AdType = Advertisement::Type;

namespace {

// Records what a connector announces.
struct Announcements
{
    // Each lambda uses the member QObject as its context. When the recorder is destroyed, its
    // connections go with it and can no longer write into freed lists.
    explicit Announcements(RingConnector &connector)
    {
        QObject::connect(&connector, &RingConnector::deviceConnected, &context,
                         [this](const Advertisement &a) { connected << a; });
        QObject::connect(&connector, &RingConnector::deviceDisconnected, &context, [this] { ++disconnected; });
        QObject::connect(&connector, &RingConnector::errorOccured, &context, [this](const Error &e) { errors << e; });
        QObject::connect(&connector, &RingConnector::ringOperationsBegin, &context, [this] { ++begins; });
        QObject::connect(&connector, &RingConnector::ringOperationsEnd, &context, [this] { ++ends; });
        QObject::connect(&connector, &RingConnector::connectingToDevice, &context,
                         [this](const QString &name) { connecting << name; });
        QObject::connect(&connector, &RingConnector::responseReceived, &context,
                         [this](const Response &r) { responses << r; });
    }

    QObject context;
    QList<Advertisement> connected;
    QList<Error> errors;
    QList<QString> connecting;
    QList<Response> responses;
    // Plain counters for the signals without arguments; the lists keep the payloads of the others.
    int disconnected = 0;
    int begins = 0;
    int ends = 0;
};

// A controller that executes the device-information answers.
class InfoController : public QObject, public dravik::protocol::DeviceInfoResponseHandler::CallbackExecutor
{
public:
    // Records the serial of each decoded device-info answer. Cases count the serials to tell
    // whether this handler ran.
    void executeGetInfoCallback(const deviceInfo_ResponseData &info) override
    {
        serials << QString::fromUtf8(reinterpret_cast<const char *>(info.serialNumber));
    }
    QStringList serials;
};

// A handler whose answers never make sense.
class FailingHandler : public dravik::protocol::ResponseHandler
{
public:
    // An empty executor type. registerResponseHandler<FailingHandler> is given a shared_ptr to it,
    // and the constructor takes it and ignores it.
    class CallbackExecutor
    {
    public:
        virtual ~CallbackExecutor() = default;
    };
    using Executor = CallbackExecutor;
    explicit FailingHandler(std::shared_ptr<CallbackExecutor>) {}
    // Throws on every answer. A deserialization_error and any other exception lead to different
    // error texts, and responseRouting checks both.
    void handle(const std::vector<uint8_t> &) override
    {
        if (decodeFailure)
            throw dravik::protocol::deserialization_error(22, 0, "test", "cut short");
        throw std::logic_error("unexpected answer");
    }
    // Static, so it applies to every instance; responseRouting sets it before each request, and
    // the order of those steps matters.
    static inline bool decodeFailure = true;
};

// Records which package's handler took an answer.
class RecordingHandler : public dravik::protocol::ResponseHandler
{
public:
    // The executor carries a label chosen by the case and the list of labels recorded. Registering
    // one executor per package shows which handler took each answer.
    class CallbackExecutor
    {
    public:
        virtual ~CallbackExecutor() = default;
        QList<int> taken;
        int package = 0;
    };
    explicit RecordingHandler(std::shared_ptr<CallbackExecutor> executor)
        : m_executor(std::move(executor))
    {
    }
    // Appends the executor's own label, so taken lists one entry per answer this handler received.
    void handle(const std::vector<uint8_t> &) override { m_executor->taken << m_executor->package; }

private:
    std::shared_ptr<CallbackExecutor> m_executor;
};

// Starts a flow and waits until the connector reports Authorized; false means the wait ran out
// first.
bool reachAuthorized(World &w, RingConnector &connector, const std::function<void()> &start)
{
    start();
    return World::waitForState(connector, State::Authorized);
}

auto anyRing()
{
    return [](const Advertisement &a) { return a.type() != AdType::None; };
}

// Builds the address a connector would see for a virtual device, from its name and its Bluetooth
// address.
vaxon::Address addressOf(const vaxon::sim::VirtualDevice &device)
{
    return vaxon::Address(device.name(), QBluetoothDeviceInfo(device.bluetoothAddress(), device.name(), 0));
}

// A ring of the registry whose pairing finished: named, bonded, its record stored.
vaxon::Ring *pairInRegistry(World &w, const vaxon::Address &address)
{
    // addDevice may return null, and the helper then passes null on; callers check it.
    vaxon::Ring *ring = w.devices->addDevice();
    if (!ring)
        return nullptr;
    ring->setName(address.name());
    ring->setBondAddress(address);
    // Saving the paired state writes the ring's record to the store, the way a finished pairing
    // would.
    ring->savePairedState();
    return ring;
}

} // namespace

class TestRingConnector : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init()
    {
        m_capture->clear();
        // A paired record left by one case would make the next one's
        // application start paired.
        devicestest::clearStore();
    }
    void firstTimeSetupRingIsAuthorizedAndAnswersPackageQuery();
    void apiVersionGate_data();
    void apiVersionGate();
    void teardowns_data();
    void teardowns();
    void flowStartWhileEarlierLinkIsUp();
    void requestsOnlyWhileConnected();
    void responseRouting();
    void receiverEndingTheFlowStopsTheHandler();
    void protectedOperationsAcknowledgementRouting();
    void deviceReportsAndTheFlow();
    void resetConnectorTakesOnlyTheBondedRingOnItsCharger();
    void recoveryStateQueryEndsWithoutConnecting();
    void powerOffWaitsForTheRingToLeaveItsCharger();
    void pairingThroughTheDiscoveryDialog();
    void foreignRingsAreIgnoredWhilePaired();
    void pairedRingFlowDealsOnlyWithItsOwnRing();
    void primaryRingFlowsActOnTheActivePairedRing();
    void oneLiveFlowPerDevice_data();
    void oneLiveFlowPerDevice();
    void removingTheDeviceEndsItsFlow();

private:
    // How often connectors were handed an advertisement of `name` since the
    // capture was last cleared.
    int advertisementsSeen(const QString &name) const
    {
        // The marker ends with a comma so that one name does not also match a longer one. For
        // "XJ3-0002" the marker is "name=XJ3-0002,", which a line holding "name=XJ3-00021," does
        // not contain.
        const std::string marker = "name=" + name.toStdString() + ",";
        int count = 0;
        for (const std::string &text : m_capture->texts())
            if (text.find("Received advertisement") != std::string::npos && text.find(marker) != std::string::npos)
                ++count;
        return count;
    }

    std::shared_ptr<LogCapture> m_capture;
};

void TestRingConnector::initTestCase()
{
    // Same logger setup as the registry test: every level is captured, so advertisementsSeen and
    // log searches can read trace lines.
    QStandardPaths::setTestModeEnabled(true);
    m_capture = std::make_shared<LogCapture>();
    auto logger = std::make_shared<spdlog::logger>("test", m_capture);
    logger->set_level(spdlog::level::trace);
    spdlog::set_default_logger(logger);
}

void TestRingConnector::firstTimeSetupRingIsAuthorizedAndAnswersPackageQuery()
{
    World w;
    // A ring that is not set up and has been tapped advertises first-time setup, the only type
    // this flow connects to.
    w.ring->setSetUp(false);
    w.ring->tap(); // set-up mode
    QCOMPARE(w.ring->advertisedType(), AdType::FirstTimeSetup);
    auto connector = w.make<DiduRovuvuvOverazozi>();
    connector->setRequiredXj(3);
    Announcements seen(*connector);
    QList<dravik::protocol::PackageInfo> infos;
    connect(connector.get(), &DiduRovuvuvOverazozi::notifyExecuteQueryPackageCallback, this,
            [&](const dravik::protocol::PackageInfo &info) { infos << info; });

    // The new-ring flow with no preset target is expected to reach Authorized. Along the way it
    // stores the ring's bond address and a pairing timestamp on the model and learns an MTU above
    // zero.
    QVERIFY(reachAuthorized(w, *connector, [&] { connector->connectForNewRingSetup(std::nullopt); }));
    QCOMPARE(seen.connected.size(), 1);
    QCOMPARE(seen.connected.first().type(), AdType::FirstTimeSetup);
    QCOMPARE(connector->authState(), RingConnectorWithAccessRequest::Authorized);
    QVERIFY(connector->isAuthorizationFinished());
    QCOMPARE(connector->ringName(), w.ring->name());
    QVERIFY(w.model->bondAddress().isSameAddress(w.ringAddress()));
    QVERIFY(!w.model->pairingTs().isEmpty());
    QVERIFY(connector->mtu() > 0);

    // An empty optional means the request went out. The answer comes back through
    // notifyExecuteQueryPackageCallback, and the responder sees exactly one package-query request
    // whose decoded parameters name the setup package.
    QVERIFY(!connector->sendUnifiedProtocolRequest(
        0, dravik::protocol::package_query::buildQueryPackageRequest(commonDataTypes_PackageId_SETUP), 10));
    QTRY_COMPARE(infos.size(), 1);
    QVERIFY(infos.first().number > 0);
    QCOMPARE(w.responder.requestCount(commonDataTypes_PackageId_PACKAGE_QUERY), 1);
    const auto &sent = w.responder.requests().last();
    QVERIFY(sent.decoded);
    QCOMPARE(sent.decoded->member.packageQuery.params.params.package, commonDataTypes_PackageId_SETUP);
    QVERIFY(seen.errors.isEmpty());
    QCOMPARE(connector->connectorState(), State::Authorized);
}

void TestRingConnector::apiVersionGate_data()
{
    // Rows sit on both sides of the version gate: exactly "2.0.0" and a later revision pass,
    // "1.9.9" is below it, and a revision that does not parse is treated as legacy.
    QTest::addColumn<QByteArray>("softwareRevision");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("exactly 2.0.0") << QByteArray("2.0.0") << true;
    QTest::newRow("current") << QByteArray("6.1.0") << true;
    QTest::newRow("1.9.9") << QByteArray("1.9.9") << false;
    QTest::newRow("unparsable") << QByteArray("legacy") << false;
}

void TestRingConnector::apiVersionGate()
{
    QFETCH(QByteArray, softwareRevision);
    QFETCH(bool, accepted);
    World w;
    // The virtual server reports this revision. The connector compares it during the flow, before
    // announcing any device.
    w.server->softwareRevision = softwareRevision;
    auto connector = w.make<FidoConnector>();
    Announcements seen(*connector);
    w.ring->setAuthenticated(true);
    connector->connectToRing();
    if (accepted) {
        QVERIFY(World::waitForState(*connector, State::Authorized));
        QVERIFY(seen.errors.isEmpty());
        return;
    }
    // A rejected ring ends the flow with one ProtocolError. It is never announced as connected,
    // and the authorization state stays Nothing.
    QTRY_COMPARE(seen.errors.size(), 1);
    QCOMPARE(seen.errors.first().text(), QStringLiteral("Legacy rings not supported anymore"));
    QCOMPARE(seen.errors.first().errorCode(), VaxonError::ProtocolError);
    QCOMPARE(connector->connectorState(), State::Disconnected);
    QVERIFY(seen.connected.isEmpty());
    QCOMPARE(connector->authState(), RingConnectorWithAccessRequest::Nothing);
}

void TestRingConnector::teardowns_data()
{
    QTest::addColumn<QString>("situation");
    // Rows with an empty expected error end with a disconnection signal; the others end with
    // exactly one error and no disconnection signal.
    QTest::addColumn<QString>("expectedError"); // empty: a disconnection, not an error
    QTest::newRow("nothing found") << "nothing found" << "No device found";
    QTest::newRow("link lost while connecting") << "link lost while connecting" << "";
    QTest::newRow("link lost while authorized") << "link lost while authorized" << "";
    QTest::newRow("ring powered off") << "ring powered off" << "";
    QTest::newRow("controller destroyed mid-command")
        << "controller destroyed mid-command" << "Received exception. Please update your ring or application";
}

void TestRingConnector::teardowns()
{
    QFETCH(QString, situation);
    QFETCH(QString, expectedError);
    World w;
    w.ring->setAuthenticated(true);
    auto connector = w.make<FidoConnector>();
    Announcements seen(*connector);
    ScreenSaverSource screenSaver;
    QObject controllerContext;
    EnableScreenSaverDisabler<QObject> hold;
    // The hold is attached so every row can check that the keep-awake lock is taken once and
    // released however the flow ends.
    hold.attachConnector(&controllerContext, connector.get(), &screenSaver.app);
    auto controller = std::make_shared<InfoController>();
    connector->registerResponseHandler<dravik::protocol::DeviceInfoResponseHandler>(
        commonDataTypes_PackageId_DEVICE_INFO, controller);

    if (situation == "nothing found") {
        // The ring is silent, and the discovery timeout is set to 30. Firing the named timer
        // directly produces the "No device found" ending without waiting for the timeout.
        w.ring->setAdvertising(false);
        connector->setAnyDeviceDiscoveryTimeout(30);
        connector->connectToRing();
        QVERIFY(World::waitForState(*connector, State::Discovering));
        QCOMPARE(screenSaver.saver.lockCount(), 1);
        QVERIFY(fireTimer(*connector, "NothingFoundTimer"));
    } else if (situation == "link lost while connecting") {
        // Stalling service discovery keeps the flow in Connecting after the link is up, so the
        // dropped link lands mid-connection.
        w.server->faults().stallServiceDiscovery = true;
        connector->connectToRing();
        QVERIFY(World::waitForState(*connector, State::Connecting));
        QTRY_VERIFY(w.server->isConnected());
        w.server->dropLink();
    } else {
        QVERIFY(reachAuthorized(w, *connector, [&] { connector->connectToRing(); }));
        QCOMPARE(screenSaver.saver.lockCount(), 1);
        if (situation == "link lost while authorized") {
            w.server->dropLink();
        } else if (situation == "ring powered off") {
            w.ring->setPoweredOn(false);
        } else {
            // The request goes out and the executor is released before the answer arrives. The row
            // expects the "Received exception" error rather than a plain disconnection.
            QVERIFY(!connector->sendUnifiedProtocolRequest(
                0, dravik::protocol::device_info::buildGetInfoRequest(), 10));
            controller.reset();
        }
    }

    QTRY_COMPARE(connector->connectorState(), State::Disconnected);
    QTRY_COMPARE(seen.ends, 1);
    QCOMPARE(seen.begins, 1);
    QCOMPARE(screenSaver.saver.lockCount(), 0);
    // At most one device is announced: none when nothing was found or the link dropped while
    // connecting.
    QVERIFY(seen.connected.size() <= 1);
    if (expectedError.isEmpty()) {
        QCOMPARE(seen.disconnected, 1);
        QVERIFY(seen.errors.isEmpty());
    } else {
        QCOMPARE(seen.disconnected, 0);
        QCOMPARE(seen.errors.size(), 1);
        QCOMPARE(seen.errors.first().text(), expectedError);
    }
    // Every teardown resets authorization to Nothing, so the next flow starts clean.
    QCOMPARE(connector->authState(), RingConnectorWithAccessRequest::Nothing);

    // The next flow works.
    w.server->faults().stallServiceDiscovery = false;
    w.ring->setPoweredOn(true);
    w.ring->setAdvertising(true);
    QVERIFY(reachAuthorized(w, *connector, [&] { connector->connectToRing(); }));
    QCOMPARE(screenSaver.saver.lockCount(), 1);
    connector->disconnectFromDevice();
    QCOMPARE(screenSaver.saver.lockCount(), 0);
}

void TestRingConnector::flowStartWhileEarlierLinkIsUp()
{
    World w;
    w.ring->setAuthenticated(true);
    auto first = w.make<FidoConnector>();
    // The first connector is left Authorized, so its link is still up when the second one starts.
    QVERIFY(reachAuthorized(w, *first, [&] { first->connectToRing(); }));

    // A second connector starts while the device's link is still up: it asks
    // the device to drop the link, silently waits for that, pauses and then
    // searches anew.
    auto second = w.make<FidoConnector>();
    Announcements seen(*second);
    // Records each state announced through connectorStateChanges. States that are stored without
    // that signal never show up in this list.
    QList<State> states;
    connect(second.get(), &RingConnector::connectorStateChanges, this,
            [&] { states << second->connectorState(); });
    second->connectToRing();
    QVERIFY(World::waitForState(*second, State::WaitingForDeferredDisconnect));
    QVERIFY(!states.contains(State::WaitingForPreviousDisconnecting)); // stored without a signal
    QVERIFY(World::waitForState(*second, State::WaitingForDeferredDisconnect));
    // During the pause after the disconnect, the ConnectAfterDisconnectTimer runs; firing it ends
    // the pause at once.
    QVERIFY(second->findChild<QTimer *>(QStringLiteral("ConnectAfterDisconnectTimer"))->isActive());
    QVERIFY(fireTimer(*second, "ConnectAfterDisconnectTimer"));
    QVERIFY(World::waitForState(*second, State::Authorized));
    // The first four announced states are the expected sequence: waiting for the earlier
    // disconnect, the deferred wait, powering up and then discovery.
    QCOMPARE(states.mid(0, 4), (QList<State>{State::WaitingForPreviousDisconnected, State::WaitingForDeferredDisconnect,
                                            State::PoweringUp, State::Discovering}));
    QCOMPARE(seen.connected.size(), 1);
    QVERIFY(seen.errors.isEmpty());
    // Two connections in all: one for the first connector and one for the second, after the
    // earlier link went down.
    QCOMPARE(w.server->connectionCount(), 2);
}

void TestRingConnector::requestsOnlyWhileConnected()
{
    World w;
    w.ring->setAuthenticated(true);
    w.ring->setAdvertising(false);
    auto connector = w.make<FidoConnector>();
    const auto request = dravik::protocol::device_info::buildGetInfoRequest();

    // Not started, and Discovering: nothing goes out, and the caller hears why.
    auto refused = connector->sendUnifiedProtocolRequest(0, request, 10);
    QVERIFY(refused);
    QCOMPARE(refused->text(), QStringLiteral("Device is not connected"));
    connector->connectToRing();
    QVERIFY(World::waitForState(*connector, State::Discovering));
    // While still Discovering the call again returns an error. No frame reaches the server within
    // 50 ms.
    QVERIFY(connector->sendUnifiedProtocolRequest(0, request, 10));
    QTest::qWait(50);
    QCOMPARE(w.server->frames().size(), 0);

    // The command a request becomes.
    const Command command = RingConnector::makeCommand(3, request, 10);
    // makeCommand marks the controller as Unknown and copies the process id and the request's
    // package. A requested timeout of 10 comes out as 45, while 120 is kept as given.
    QCOMPARE(command.controller, int(Constants::ControllerIdInternal::Unknown));
    QCOMPARE(command.procId, 3);
    QCOMPARE(command.packageId, int(commonDataTypes_PackageId_DEVICE_INFO));
    QCOMPARE(command.timeout, 45);
    QCOMPARE(RingConnector::makeCommand(0, request, 120).timeout, 120);
}

void TestRingConnector::responseRouting()
{
    World w;
    w.ring->setAuthenticated(true);
    auto connector = w.make<FidoConnector>();
    Announcements seen(*connector);
    auto first = std::make_shared<InfoController>();
    auto second = std::make_shared<InfoController>();
    QVERIFY(reachAuthorized(w, *connector, [&] { connector->connectToRing(); }));

    // No handler for the package: the flow ends, but the page saw the answer.
    QVERIFY(!connector->sendUnifiedProtocolRequest(0, dravik::protocol::device_info::buildGetInfoRequest(), 10));
    QTRY_COMPARE(seen.errors.size(), 1);
    QCOMPARE(seen.errors.first().text(), QStringLiteral("Could not find response handler for package"));
    QCOMPARE(seen.responses.size(), 1);

    // A second registration replaces the first.
    connector->registerResponseHandler<dravik::protocol::DeviceInfoResponseHandler>(
        commonDataTypes_PackageId_DEVICE_INFO, first);
    connector->registerResponseHandler<dravik::protocol::DeviceInfoResponseHandler>(
        commonDataTypes_PackageId_DEVICE_INFO, second);
    // The earlier error ended the flow, so a new flow is started before every request that
    // follows.
    QVERIFY(reachAuthorized(w, *connector, [&] { connector->connectToRing(); }));
    QVERIFY(!connector->sendUnifiedProtocolRequest(0, dravik::protocol::device_info::buildGetInfoRequest(), 10));
    QTRY_COMPARE(second->serials.size(), 1);
    QCOMPARE(second->serials.first(), QString::fromUtf8(w.server->serialNumber));
    QVERIFY(first->serials.isEmpty());

    // Handlers that fail: bytes that do not decode, and any other exception.
    auto failing = std::make_shared<FailingHandler::Executor>();
    // A handler whose bytes do not decode ends the flow with "Please update your ring". Errors are
    // counted across the whole case, so they go 1, 2, 3.
    connector->registerResponseHandler<FailingHandler>(commonDataTypes_PackageId_DEVICE_INFO, failing);
    FailingHandler::decodeFailure = true;
    QVERIFY(!connector->sendUnifiedProtocolRequest(0, dravik::protocol::device_info::buildGetInfoRequest(), 10));
    QTRY_COMPARE(seen.errors.size(), 2);
    QCOMPARE(seen.errors.last().text(), QStringLiteral("Please update your ring"));
    QCOMPARE(connector->connectorState(), State::Disconnected);
    FailingHandler::decodeFailure = false;
    QVERIFY(reachAuthorized(w, *connector, [&] { connector->connectToRing(); }));
    QVERIFY(!connector->sendUnifiedProtocolRequest(0, dravik::protocol::device_info::buildGetInfoRequest(), 10));
    QTRY_COMPARE(seen.errors.size(), 3);
    // Any other exception thrown by a handler is reported with the more general text.
    QCOMPARE(seen.errors.last().text(), QStringLiteral("Received exception. Please update your ring or application"));
}

// A listener that ends the flow from inside responseReceived stops the answer from reaching the
// registered handler. Publication therefore comes before dispatch, and dispatch does not go on
// once the flow is over.
void TestRingConnector::receiverEndingTheFlowStopsTheHandler()
{
    World w;
    w.ring->setAuthenticated(true);
    auto connector = w.make<FidoConnector>();
    auto controller = std::make_shared<InfoController>();
    connector->registerResponseHandler<dravik::protocol::DeviceInfoResponseHandler>(
        commonDataTypes_PackageId_DEVICE_INFO, controller);
    QVERIFY(reachAuthorized(w, *connector, [&] { connector->connectToRing(); }));
    int published = 0;
    connect(connector.get(), &RingConnector::responseReceived, this, [&] {
        ++published;
        connector->disconnectFromDevice();
    });
    QVERIFY(!connector->sendUnifiedProtocolRequest(0, dravik::protocol::device_info::buildGetInfoRequest(), 10));
    QTRY_COMPARE(published, 1);
    // The short wait gives a late dispatch time to show up in the serials before the case checks
    // that there is none.
    QTest::qWait(50);
    QVERIFY(controller->serials.isEmpty());
    QCOMPARE(connector->connectorState(), State::Disconnected);
}

void TestRingConnector::protectedOperationsAcknowledgementRouting()
{
    World w;
    w.ring->setAuthenticated(true);
    auto connector = w.make<FidoConnector>();
    Announcements seen(*connector);
    // Each executor carries a label: 22 for the device-info handler and 29 for the
    // protected-operations handler. The taken lists then show which handler received each answer.
    auto info = std::make_shared<RecordingHandler::CallbackExecutor>();
    info->package = 22;
    auto protectedOps = std::make_shared<RecordingHandler::CallbackExecutor>();
    protectedOps->package = 29;
    connector->registerResponseHandler<RecordingHandler>(commonDataTypes_PackageId_DEVICE_INFO, info);
    QVERIFY(reachAuthorized(w, *connector, [&] { connector->connectToRing(); }));

    const Command deviceInfo = RingConnector::makeCommand(0, dravik::protocol::device_info::buildGetInfoRequest(), 10);
    const Command reset = RingConnector::makeCommand(0, dravik::protocol::reset::buildResetRequest(), 10);
    // Without a package-29 handler an acknowledgement ends the flow, naming
    // the command's own package.
    connector->device_response(Response(deviceInfo, QByteArray("\x01"), 1, std::nullopt));
    QCOMPARE(seen.errors.size(), 1);
    QCOMPARE(seen.errors.first().text(), QStringLiteral("Could not find response handler for package"));

    connector->registerResponseHandler<RecordingHandler>(commonDataTypes_PackageId_PROTECTED_OPERATIONS, protectedOps);
    QVERIFY(reachAuthorized(w, *connector, [&] { connector->connectToRing(); }));
    // After registration, the response with 1 as its third argument goes to the label-29 handler.
    // The one with 0 goes to the device-info handler, as does the reset whose last argument is a
    // device-info command, giving taken lists of {29} and {22, 22}.
    connector->device_response(Response(deviceInfo, QByteArray("\x01"), 1, std::nullopt));
    connector->device_response(Response(deviceInfo, QByteArray("\x01"), 0, std::nullopt));
    // A follow-up command routes by its own package (22 here), not the one in flight.
    connector->device_response(Response(reset, QByteArray("\x01"), 0, deviceInfo));
    QCOMPARE(protectedOps->taken, QList<int>{29});
    QCOMPARE(info->taken, (QList<int>{22, 22}));
    QCOMPARE(seen.errors.size(), 1);

    // Bootloader links only publish their answers.
    connector->setServiceClass(vaxon::VaxonServiceClass::Bootloader);
    connector->device_response(Response(reset, QByteArray("\x01"), 0, std::nullopt));
    QCOMPARE(seen.errors.size(), 1);
    QCOMPARE(info->taken.size(), 2);
    QCOMPARE(seen.responses.size(), 5);
}

void TestRingConnector::deviceReportsAndTheFlow()
{
    World w;
    w.ring->setAuthenticated(true);
    w.ring->setAdvertising(false);
    auto connector = w.make<FidoConnector>();
    Announcements seen(*connector);

    // Before any flow a device error is only logged.
    connector->device_error(Error(VaxonError::BluetoothConnectionError, QStringLiteral("old link"), QString()));
    QVERIFY(seen.errors.isEmpty());
    QCOMPARE(connector->connectorState(), State::Disconnected);

    // The radio failing ends a running search.
    connector->connectToRing();
    QVERIFY(World::waitForState(*connector, State::Discovering));
    // No link exists yet while discovering, so the MTU is still 0.
    QCOMPARE(connector->mtu(), 0);
    // A power-state failure of the radio ends the running search with a BluetoothNotEnabled error
    // and one end of ring operations.
    connector->device_powerStateChanged(vaxon::Device::Fail);
    QCOMPARE(seen.errors.size(), 1);
    QCOMPARE(seen.errors.first().text(), QStringLiteral("Bluetooth not accessible"));
    QCOMPARE(seen.errors.first().errorCode(), VaxonError::BluetoothNotEnabled);
    QCOMPARE(seen.ends, 1);

    // A device error while searching ends the flow with that error.
    connector->connectToRing();
    QVERIFY(World::waitForState(*connector, State::Discovering));
    // A device error during a search ends the flow with that same error text and clears the ring
    // name.
    connector->device_error(Error(VaxonError::BluetoothConnectionError, QStringLiteral("radio lost"), QString()));
    QCOMPARE(seen.errors.size(), 2);
    QCOMPARE(seen.errors.last().text(), QStringLiteral("radio lost"));
    QCOMPARE(connector->connectorState(), State::Disconnected);
    QCOMPARE(connector->ringName(), QString());
}

void TestRingConnector::resetConnectorTakesOnlyTheBondedRingOnItsCharger()
{
    World w;
    // A second ring that is not bonded sits on its charger, while the bonded ring is off its
    // charger. Only the bonded one may be taken, and only on the charger.
    auto *stranger = w.radio.addDevice<vaxon::sim::VirtualRing>(QStringLiteral("XJ3-0002"), 0xC0FE00000002ull);
    stranger->setOnCharger(true);
    w.ring->setOnCharger(false);
    w.pairWithTheRing();
    auto connector = w.make<ResetConnector>();
    Announcements seen(*connector);
    QList<AdType> skipped;
    connect(connector.get(), &RingConnector::ringFoundButSkipping, this, [&](AdType type) { skipped << type; });

    // In paired-ring mode the bonded ring, while off its charger, is reported as skipped with its
    // RegisteredBattery type. The hints ask for the charger, and no connection is made.
    connector->connectForFactoryReset(ResetConnector::PairedRing);
    QVERIFY(World::waitForState(*connector, State::Discovering));
    QTRY_VERIFY(skipped.contains(AdType::RegisteredBattery));
    QCOMPARE(connector->connectorHint(), QStringLiteral("<b>Please connect device<br/>to a charge cable</b>"));
    QCOMPARE(connector->extraHint(), QStringLiteral("If already on charger, please disconnect and reconnect it"));
    QCOMPARE(w.server->connectionCount(), 0);

    // Once the bonded ring is put on its charger, it advertises RegisteredShore and the flow
    // reaches Authorized. The extra hint is cleared.
    w.ring->setOnCharger(true);
    QVERIFY(World::waitForState(*connector, State::Authorized));
    QCOMPARE(seen.connected.first().getAddress().name(), w.ring->name());
    QCOMPARE(seen.connected.first().type(), AdType::RegisteredShore);
    QCOMPARE(connector->extraHint(), QString());

    // Without a paired ring the user picks one; the paired search before must
    // not leave the list closed. Only the rings on their chargers can be picked.
    w.app.setPairState(App::Unpaired);
    connector->connectForFactoryReset(ResetConnector::AnyRing);
    QVERIFY(connector->discoveryDialogNeeded());
    QTRY_COMPARE(connector->discoveryModel()->ringCount(), 2);
    // Rings are listed under their Bluetooth address string, and the bonded ring, which is on its
    // charger, can be picked.
    const auto listed = connector->discoveryModel()->findBySelectableName(w.ringAddress().address());
    QVERIFY(listed);
    QVERIFY(connector->discoveryModel()->isConnectable(*listed));
    connector->disconnectFromDevice();
}

void TestRingConnector::powerOffWaitsForTheRingToLeaveItsCharger()
{
    World w;
    w.pairWithTheRing();
    w.ring->setOnCharger(true);
    auto connector = w.make<PowerOffConnector>();
    // Before any flow the hint asks for the ring's Bluetooth to be switched on.
    QCOMPARE(connector->connectorHint(), QStringLiteral("Please activate the ring's Bluetooth"));

    // Unlike the reset flow, power-off waits while the ring is on its charger: the hint asks for
    // it to be taken off, and no connection is made.
    connector->requestSys();
    QVERIFY(World::waitForState(*connector, State::Discovering));
    QTRY_COMPARE(connector->connectorHint(), QStringLiteral("Please disconnect ring from charger"));
    QCOMPARE(w.server->connectionCount(), 0);

    w.ring->setOnCharger(false);
    QVERIFY(World::waitForState(*connector, State::Authorized));
    // The ring off its charger advertises RegisteredBattery, and this flow connects to that.
    QCOMPARE(connector->lastAdvertisement().type(), AdType::RegisteredBattery);
    QCOMPARE(connector->connectorHint(), QString());
}

void TestRingConnector::recoveryStateQueryEndsWithoutConnecting()
{
    World w;
    w.pairWithTheRing();
    // A ring in recovery mode that carries its data in the advertisement lets the state query
    // finish from the advertisement alone.
    w.ring->setRecoveryAdvertisesData(true);
    w.ring->setRecoveryMode(true);
    auto connector = w.make<StateQueryConnector>();
    Announcements seen(*connector);
    const vaxon::Address target(w.ring->name(), w.server->deviceInfo());

    connector->requestStateQuery(target);
    QTRY_COMPARE(seen.ends, 1);
    QCOMPARE(connector->connectorState(), State::Disconnected);
    // The 100 ms wait gives a late connection attempt time to show up. None may appear: no
    // connecting signal, no server connection, and no advertisement kept.
    QTest::qWait(100);
    QVERIFY(seen.connecting.isEmpty());
    QCOMPARE(w.server->connectionCount(), 0);
    QCOMPARE(connector->lastAdvertisement().type(), AdType::None);
    QVERIFY(seen.errors.isEmpty());
}

void TestRingConnector::pairingThroughTheDiscoveryDialog()
{
    World w;
    w.ring->setSetUp(true);
    auto connector = w.make<DiduRovuvuvOverazozi>();
    connector->setRequiredXj(3);
    Announcements seen(*connector);
    QList<vaxon::Address> awaited;
    connect(connector.get(), &RingConnector::willBeConnectingToAddress, this,
            [&](const vaxon::Address &a) { awaited << a; });

    // The dialog flow lists every ring it finds, under its address string. The ring here is
    // already set up, so it advertises RegisteredBattery.
    connector->connectForRingPairingWithDialog();
    QVERIFY(connector->discoveryDialogNeeded());
    QTRY_COMPARE(connector->discoveryModel()->ringCount(), 1);
    const QString selectable = w.ringAddress().address();
    QVERIFY(connector->discoveryModel()->containsSelectableName(selectable));
    QCOMPARE(connector->discoveryModel()->findBySelectableName(selectable)->type(), AdType::RegisteredBattery);

    // An unknown name is ignored, and the dialog stays open.
    connector->discoveryDialogItemChosen(QStringLiteral("no such ring"));
    QVERIFY(connector->discoveryDialogNeeded());
    // Choosing the listed ring closes the dialog and announces the target address once. The ring
    // is not yet in pairing mode, so the flow keeps discovering and asks for a tap through the
    // extra hint.
    connector->discoveryDialogItemChosen(selectable);
    QVERIFY(!connector->discoveryDialogNeeded());
    QCOMPARE(awaited.size(), 1); // not connectable yet: waits for pairing mode
    QCOMPARE(connector->connectorState(), State::Discovering);
    QTRY_COMPARE(connector->extraHint(), QStringLiteral("NEED_TAP"));

    // A double tap makes the ring advertise Pairing, and the flow then connects to it and reaches
    // Authorized.
    w.ring->doubleTap();
    QVERIFY(World::waitForState(*connector, State::Authorized));
    QCOMPARE(seen.connected.first().type(), AdType::Pairing);
    QVERIFY(seen.errors.isEmpty());
}

void TestRingConnector::foreignRingsAreIgnoredWhilePaired()
{
    World w;
    // The stranger is authenticated and would pass the connector's filter, while the paired ring
    // stays silent.
    auto *stranger = w.radio.addDevice<vaxon::sim::VirtualRing>(QStringLiteral("XJ3-0002"), 0xC0FE00000002ull);
    stranger->setAuthenticated(true);
    w.ring->setAdvertising(false);
    w.pairWithTheRing();
    auto connector = w.make<FidoConnector>();
    int skipped = 0;
    connect(connector.get(), &RingConnector::advertisementDiscoveredButSkip, this, [&] { ++skipped; });
    m_capture->clear();
    const auto logged = [&](const std::string &text) {
        for (const auto &line : m_capture->texts())
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    };

    // A ring in no registry slot never reaches the filter, though the filter
    // would take it.
    connector->connectToRing();
    QVERIFY(World::waitForState(*connector, State::Discovering));
    // A ring in no registry slot is dropped before the filter runs. The log line appears, the skip
    // signal never fires, and the model's battery keeps an empty advertisement.
    QTRY_VERIFY(logged("Ignore advertisement XJ3-0002 as we are paired to"));
    QCOMPARE(skipped, 0);
    QVERIFY(w.model->battery()->lastAdvertisement().getAddress().name().isEmpty());
    QCOMPARE(connector->connectorState(), State::Discovering);
    connector->disconnectFromDevice();

    // The same ring as the second paired ring of the registry: that ring's
    // battery hears it, not the connector's.
    QBluetoothDeviceInfo strangerInfo(stranger->bluetoothAddress(), stranger->name(), 0);
    // Two devices are added, so the second lands at index 1, as checked next, and is bonded to the
    // stranger.
    QVERIFY(w.devices->addDevice());
    vaxon::Ring *second = w.devices->addDevice();
    QVERIFY(second);
    QCOMPARE(second->deviceIndex(), 1);
    second->setBondAddress(vaxon::Address(stranger->name(), strangerInfo));
    // The filter rejects everything, so the flow keeps discovering. The stranger's advertisement
    // is routed to the matching registry ring's battery, not to the connector's own ring, and the
    // rejection raises the skip signal.
    connector->connectToDevice([](const Advertisement &) { return false; });
    QTRY_COMPARE(second->battery()->lastAdvertisement().getAddress().name(), stranger->name());
    QVERIFY(w.model->battery()->lastAdvertisement().getAddress().name().isEmpty());
    QVERIFY(logged("Routing advertisement XJ3-0002 from connector ring index 0 to matched device index 1"));
    QTRY_VERIFY(skipped > 0);
    connector->disconnectFromDevice();
}

void TestRingConnector::pairedRingFlowDealsOnlyWithItsOwnRing()
{
    // The user's ring sits in the second slot and is away; the first slot's
    // ring and a stranger's ring advertise what the flow's filter takes.
    World w;
    auto *other = w.radio.addDevice<vaxon::sim::VirtualRing>(QStringLiteral("XJ3-0002"), 0xC0FE00000002ull);
    auto *stranger = w.radio.addDevice<vaxon::sim::VirtualRing>(QStringLiteral("XJ3-0009"), 0xC0FE00000009ull);
    for (vaxon::sim::VirtualDevice *device : {static_cast<vaxon::sim::VirtualDevice *>(other),
                                              static_cast<vaxon::sim::VirtualDevice *>(stranger),
                                              static_cast<vaxon::sim::VirtualDevice *>(w.ring)})
        device->setAuthenticated(true);
    w.ring->setAdvertising(false);
    w.app.setPairState(App::Paired);
    // The other ring goes into slot 0 and the user's ring into slot 1. Both are authenticated, but
    // the user's ring is silent for now.
    vaxon::Ring *first = pairInRegistry(w, addressOf(*other));
    vaxon::Ring *second = pairInRegistry(w, w.ringAddress());
    QVERIFY(first && second);
    QCOMPARE(second->deviceIndex(), 1);
    // A snapshot of slot 1's stored record, compared later to show that discovery did not rewrite
    // it.
    const QByteArray storedRecord = devicestest::store()->querySettings(QStringLiteral("ring.1.state.cbor"));
    QVERIFY(!storedRecord.isEmpty());

    // The connector is built directly on the slot-1 ring, so the flow's own ring is the user's;
    // baseConstruct runs before the flow starts.
    auto connector = std::make_shared<FidoConnector>(w.app, *second);
    connector->baseConstruct();
    Announcements seen(*connector);
    connector->connectToRing();
    QVERIFY(World::waitForState(*connector, State::Discovering));
    // Each advertiser reached the flow twice: the first one was judged.
    QTRY_VERIFY(advertisementsSeen(stranger->name()) >= 2 && advertisementsSeen(other->name()) >= 2);
    QCOMPARE(connector->connectorState(), State::Discovering);
    QVERIFY(seen.connecting.isEmpty());
    // The other paired ring's battery hears that ring; the flow's ring heard
    // nobody, and its record is as stored.
    QCOMPARE(first->battery()->lastAdvertisement().getAddress().name(), other->name());
    QVERIFY(second->battery()->lastAdvertisement().getAddress().name().isEmpty());
    QVERIFY(second->bondAddress().isSameAddress(w.ringAddress()));
    // No property sync of the flow's ring is pending, so nothing is waiting to rewrite its record.
    QVERIFY(!second->findChild<QTimer *>(vaxon::Ring::PropertySyncTimerName)->isActive());
    QCOMPARE(devicestest::store()->querySettings(QStringLiteral("ring.1.state.cbor")), storedRecord);

    w.ring->setAdvertising(true);
    QVERIFY(World::waitForState(*connector, State::Authorized));
    // Once the user's ring advertises, it is the only ring the flow connects to, and both bond
    // addresses stay as paired.
    QCOMPARE(seen.connecting, QList<QString>{w.ring->name()});
    QVERIFY(second->bondAddress().isSameAddress(w.ringAddress()));
    QVERIFY(first->bondAddress().isSameAddress(addressOf(*other)));
    connector->disconnectFromDevice();
}

void TestRingConnector::primaryRingFlowsActOnTheActivePairedRing()
{
    // The controllers make their connectors for the primary ring that Brain
    // holds: blank, never loaded from the store.
    World w;
    w.ring->setAuthenticated(true);
    Status status;
    vaxon::Watchdog watchdog;
    // Brain is built on the world's model, which stands for the blank primary ring; the check at
    // the end shows the flow leaves it untouched.
    Brain brain{status, *w.model, w.app, watchdog};
    auto connector = w.make<FidoConnector>();
    Announcements seen(*connector);

    // Paired, but no ring of the registry is: nothing to look for.
    w.app.setPairState(App::Paired);
    connector->connectToRing();
    // With no paired ring in the registry, the flow ends at once with "No paired device". It never
    // begins ring operations, so no keep-awake lock is taken.
    QCOMPARE(connector->connectorState(), State::Disconnected);
    QCOMPARE(seen.errors.size(), 1);
    QCOMPARE(seen.errors.first().text(), QStringLiteral("No paired device"));
    QCOMPARE(seen.begins, 0);

    // With the user's ring paired in the registry the flow acts on that ring.
    vaxon::Ring *paired = pairInRegistry(w, w.ringAddress());
    QVERIFY(paired);
    QVERIFY(reachAuthorized(w, *connector, [&] { connector->connectToRing(); }));
    // The flow acts on the registry's ring: that ring observes the connector and reports
    // Connected, while the model's bond address stays empty.
    QVERIFY(paired->isObservedBy(connector.get()));
    QCOMPARE(paired->connection().state(), ConnectionTypes::Connected);
    QVERIFY(w.model->bondAddress().isEmpty());
    connector->disconnectFromDevice();
}

void TestRingConnector::oneLiveFlowPerDevice_data()
{
    // Each row pairs a live flow with an earlier connector on the same device: one that was never
    // started and is destroyed, and one whose search is still running.
    QTest::addColumn<QString>("other");
    QTest::newRow("an idle connector is destroyed") << QStringLiteral("idle connector destroyed");
    QTest::newRow("a stale search times out") << QStringLiteral("stale search");
}

void TestRingConnector::oneLiveFlowPerDevice()
{
    QFETCH(QString, other);
    World w;
    w.ring->setAuthenticated(true);
    ScreenSaverSource screenSaver;
    QObject controllerContext;
    EnableScreenSaverDisabler<QObject> hold;
    auto earlier = w.make<FidoConnector>();
    // Both connectors share one hold context, so the lock count shows how many of their flows keep
    // the screen awake.
    hold.attachConnector(&controllerContext, earlier.get(), &screenSaver.app);
    Announcements earlierSeen(*earlier);
    if (other == QLatin1String("stale search")) {
        // The earlier flow searches while the ring is silent.
        w.ring->setAdvertising(false);
        // With the ring silent and a short timeout, the earlier flow is left searching and holds
        // one lock.
        earlier->setAnyDeviceDiscoveryTimeout(30);
        earlier->connectToRing();
        QVERIFY(World::waitForState(*earlier, State::Discovering));
        QCOMPARE(screenSaver.saver.lockCount(), 1);
    }

    auto live = w.make<FidoConnector>();
    hold.attachConnector(&controllerContext, live.get(), &screenSaver.app);
    Announcements liveSeen(*live);
    auto info = std::make_shared<InfoController>();
    live->registerResponseHandler<dravik::protocol::DeviceInfoResponseHandler>(commonDataTypes_PackageId_DEVICE_INFO,
                                                                              info);
    live->connectToRing();
    // The later flow takes the device over; the ring shows up only then.
    QVERIFY(World::waitForState(*live, State::Discovering));
    w.ring->setAdvertising(true);
    QVERIFY(World::waitForState(*live, State::Authorized));

    if (other == QLatin1String("idle connector destroyed")) {
        // Destroying the idle earlier connector does not disturb the live flow. Its later link
        // drop then ends with one disconnection and releases the lock.
        earlier.reset();
        // The live flow hears its link drop and lets go of its hold.
        w.server->dropLink();
        QTRY_COMPARE(live->connectorState(), State::Disconnected);
        QCOMPARE(liveSeen.disconnected, 1);
        QCOMPARE(screenSaver.saver.lockCount(), 0);
        return;
    }

    // The earlier flow's search ended when the device was taken over; its
    // time-out, had it still been running, switches nothing off.
    fireTimer(*earlier, "NothingFoundTimer");
    QTRY_COMPARE(earlier->connectorState(), State::Disconnected);
    QCOMPARE(earlierSeen.errors.size(), 1);
    QCOMPARE(earlierSeen.ends, 1);
    QVERIFY(!live->sendUnifiedProtocolRequest(0, dravik::protocol::device_info::buildGetInfoRequest(), 10));
    QTRY_COMPARE(info->serials.size(), 1);
    QCOMPARE(live->connectorState(), State::Authorized);
    QVERIFY(liveSeen.errors.isEmpty());
    // One lock remains: the earlier flow released its lock when it ended, and the live flow still
    // holds its own.
    QCOMPARE(screenSaver.saver.lockCount(), 1);
    live->disconnectFromDevice();
    QCOMPARE(screenSaver.saver.lockCount(), 0);
}

void TestRingConnector::removingTheDeviceEndsItsFlow()
{
    World w;
    // The ring stays silent, so the flow is still searching when its device is removed.
    w.ring->setAdvertising(false);
    w.app.setPairState(App::Paired);
    vaxon::Ring *paired = pairInRegistry(w, w.ringAddress());
    QVERIFY(paired);
    auto connector = std::make_shared<FidoConnector>(w.app, *paired);
    connector->baseConstruct();
    ScreenSaverSource screenSaver;
    QObject controllerContext;
    EnableScreenSaverDisabler<QObject> hold;
    hold.attachConnector(&controllerContext, connector.get(), &screenSaver.app);
    Announcements seen(*connector);
    connector->connectToRing();
    QVERIFY(World::waitForState(*connector, State::Discovering));
    QCOMPARE(screenSaver.saver.lockCount(), 1);

    // Removing slot 0 ends its flow at once: one error, one end of ring operations and the lock
    // released, all checked without waiting.
    QVERIFY(w.devices->removeDevice(0));
    QCOMPARE(connector->connectorState(), State::Disconnected);
    QCOMPARE(seen.errors.size(), 1);
    QCOMPARE(seen.errors.first().text(), QStringLiteral("The device was removed"));
    QCOMPARE(seen.ends, 1);
    QCOMPARE(screenSaver.saver.lockCount(), 0);
    // The registry deletes the removed ring on the event loop: before the
    // world's channel goes.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

VAXON_DEVICES_TEST_MAIN(TestRingConnector)
#include "tst_ringconnector.moc"
