#include "ringprotocollink.h"

#include <QPointer>

#include <memory>
#include <utility>

#include "ringprotocolresponder.h"
#include "virtualdevice.h"
#include "virtualupdatebootloader.h"
#include "virtualgattserver.h"

namespace vaxon::sim {

namespace {

// Runs `f` after everything already queued on the server's thread, and after
// what gets queued before control returns to the event loop.
void afterQueued(QObject *context, std::function<void()> f)
{
    QMetaObject::invokeMethod(
        context, [context, f] { QMetaObject::invokeMethod(context, f, Qt::QueuedConnection); }, Qt::QueuedConnection);
}

} // namespace

void setRingSerial(VirtualGattServer &server, RingProtocolResponder &responder, const QString &serial)
{
    server.serialNumber = serial.toUtf8();
    responder.state().serialNumber = serial;
}

void attachRingProtocol(VirtualGattServer &server, RingProtocolResponder &responder)
{
    RingProtocolState &state = responder.state();
    state.serialNumber = QString::fromUtf8(server.serialNumber);
    state.firmwareRevision = QString::fromUtf8(server.firmwareRevision);
    state.protocolRevision = QString::fromUtf8(server.softwareRevision);

    QPointer<VirtualGattServer> guardedServer(&server);
    QPointer<RingProtocolResponder> guardedResponder(&responder);
    server.setRequestHandler([guardedServer, guardedResponder](const QByteArray &payload) -> std::optional<QByteArray> {
        if (!guardedResponder || !guardedServer)
            return std::nullopt;
        const auto drop = [guardedServer] {
            if (guardedServer)
                guardedServer->dropLink();
        };
        const RingProtocolResponder::Reply reply = guardedResponder->respondToFrame(payload);
        switch (reply.action) {
        case RingProtocolResponder::Action::Silence:
        case RingProtocolResponder::Action::Hold:
            return std::nullopt;
        case RingProtocolResponder::Action::DropLink:
            QMetaObject::invokeMethod(guardedServer.data(), drop, Qt::QueuedConnection);
            return std::nullopt;
        case RingProtocolResponder::Action::Answer:
            if (reply.dropLinkAfter)
                afterQueued(guardedServer.data(), drop);
            return reply.bytes;
        }
        return std::nullopt;
    });
}

VirtualGattServer *attachRingProtocol(VirtualDevice &device, RingProtocolResponder &responder)
{
    VirtualGattServer *server = device.gattServerAs<VirtualGattServer>();
    if (!server)
        server = VirtualGattServer::attachTo(&device);
    // One serial number in Device Information and in the device's answers.
    server->serialNumber = device.serialNumber().toUtf8();
    attachRingProtocol(*server, responder);
    device.setProtocolResponder(&responder);
    // Each device reports its own radio's address in its information answer.
    responder.state().macAddress = device.bluetoothAddress().toString();

    // The device's set-up state is the one its advertisement shows; the
    // answers read and change that same state.
    QPointer<VirtualDevice> setUpOwner(&device);
    RingProtocolState &state = responder.state();
    state.setUpReader = [setUpOwner] { return setUpOwner && setUpOwner->isSetUp(); };
    state.setUpWriter = [setUpOwner](bool on) {
        if (setUpOwner)
            setUpOwner->setSetUp(on);
    };
    // A factory reset from the device itself (its button): the firmware
    // forgets its set-up, enrolment and logs and restarts, so an open link
    // goes down.
    QPointer<VirtualGattServer> resetServer(server);
    QPointer<RingProtocolResponder> resetResponder(&responder);
    QObject::connect(&device, &VirtualDevice::factoryResetDone, server, [resetServer, resetResponder] {
        if (resetResponder)
            resetResponder->factoryReset();
        if (resetServer && resetServer->isConnected())
            resetServer->dropLink();
    });
    // Images are taken when the finger touches the sensor; the answer goes
    // out from the server's thread like every other answer.
    state.enrolmentNeedsTouch = true;
    QPointer<VirtualGattServer> touchServer(server);
    QPointer<RingProtocolResponder> touchResponder(&responder);
    QObject::connect(&device, &VirtualDevice::userAction, server, [touchServer, touchResponder](VirtualDevice::Action action) {
        if (action != VirtualDevice::Action::SensorTouch || !touchServer || !touchResponder)
            return;
        const RingProtocolResponder::Reply reply = touchResponder->releaseHeldRequest();
        switch (reply.action) {
        case RingProtocolResponder::Action::Answer:
            touchServer->sendAnswer(reply.bytes);
            if (reply.dropLinkAfter)
                afterQueued(touchServer.data(), [touchServer] {
                    if (touchServer)
                        touchServer->dropLink();
                });
            break;
        case RingProtocolResponder::Action::DropLink:
            touchServer->dropLink();
            break;
        case RingProtocolResponder::Action::Silence:
        case RingProtocolResponder::Action::Hold:
            break;
        }
    }, Qt::QueuedConnection);
    // Shipping mode lasts until the ring is switched on again: it then
    // starts its firmware anew and answers as before.
    QPointer<RingProtocolResponder> powerResponder(&responder);
    auto switchedOff = std::make_shared<bool>(!device.isPoweredOn());
    QObject::connect(&device, &VirtualDevice::stateChanged, server, [guarded = QPointer<VirtualDevice>(&device), powerResponder, switchedOff] {
        if (!guarded || !powerResponder)
            return;
        if (!guarded->isPoweredOn()) {
            *switchedOff = true;
        } else if (std::exchange(*switchedOff, false)
                   && powerResponder->state().mode == RingProtocolState::Mode::ShippingMode) {
            powerResponder->state().mode = RingProtocolState::Mode::Normal;
        }
    });
    // What the firmware does to the ring itself once a request is carried
    // out: a factory reset leaves it not set up; shipping mode switches it
    // off once its answer is on the way.
    QPointer<VirtualDevice> guardedDevice(&device);
    QPointer<VirtualGattServer> guardedServer(server);
    responder.setPerformedHook([guardedDevice, guardedServer](int package) {
        if (!guardedDevice || !guardedServer)
            return;
        if (package == commonDataTypes_PackageId_RESET) {
            QMetaObject::invokeMethod(
                guardedServer.data(), [guardedDevice] {
                    if (guardedDevice)
                        guardedDevice->setSetUp(false);
                }, Qt::QueuedConnection);
        } else if (package == commonDataTypes_PackageId_UPDATE) {
            // The firmware hands over to its update bootloader, when the ring has one.
            if (auto *bootloader = guardedDevice->findChild<VirtualUpdateBootloader *>())
                bootloader->restartRequested();
        } else if (package == commonDataTypes_PackageId_SYSTEM) {
            afterQueued(guardedServer.data(), [guardedDevice] {
                if (guardedDevice)
                    guardedDevice->setPoweredOn(false);
            });
        }
    });
    return server;
}

} // namespace vaxon::sim
