#pragma once

// The app's side of the browser bridge as start-up wires it: browser settings,
// the service manager, the FIDO proxy controller with the browser source and
// both transports, in the tray mode given (the default one, the ring
// protocol, unless told otherwise). One virtual authenticator answers inside
// the ring protocol and on the ring's FIDO GATT service. The authenticator's
// user approves every request while `approve` is set.

#include "../connectors/connectorworld.h"
#include "../fido/controllerworld.h"

#include "bluetooth/fidou2ftransport.h"
#include "bluetooth/vaxonfidotransport.h"
#include "browser/browserfidosource.h"
#include "browser/browserservice.h"
#include "browser/browserservicemanager.h"
#include "browser/browsersettings.h"
#include "connectors/taskconnectors.h"
#include "controllers/fidocontroller.h"
#include "controllers/systemtraycontroller.h"
#include "devices/fidoauthenticatorhandler.h"
#include "devices/virtualauthenticator.h"
#include "devices/virtualfidoservice.h"
#include "devices/virtualgattserver.h"
#include "persistentappstatestorage.h"

struct BridgeWorld
{
    explicit BridgeWorld(SystemTrayController::ProxyMode mode = SystemTrayController::BrowserOverBle)
    {
        controllers.app.setPairState(App::Paired);
        vaxon::sim::attachAuthenticator(ringWorld.responder.state(), authenticator);
        ringWorld.server->fido()->setHandler(&fidoHandler);
        ringWorld.ring->setAuthenticated(true);
        ringWorld.pairWithTheRing();
        connector = ringWorld.make<FidoConnector>();
        transport = VaxonFidoTransport::create(ringWorld.app, connector);

        tray = std::make_shared<SystemTrayController>(controllers.status, controllers.ring, controllers.app,
                                                      controllers.brain, settings);
        tray->setProxyMode(mode);
        manager = std::make_unique<BrowserServiceManager>(settings);
        controller = std::make_shared<FidoController>(controllers.status, controllers.ring, controllers.app,
                                                      controllers.brain);
        controller->setRingTransport(transport);
        fidoTransport = FidoU2FTransport::create(ringWorld.app, *ringWorld.model);
        controller->setFidoOverBleTransport(fidoTransport);
        source = new BrowserFidoSource;
        controller->setBrowserSource(source);

        QObject::connect(&authenticator, &vaxon::sim::VirtualAuthenticator::activityChanged, &authenticator,
                         [this](vaxon::sim::VirtualAuthenticator::Activity activity) {
                             if (activity == vaxon::sim::VirtualAuthenticator::Activity::UpNeeded && approve) {
                                 authenticator.setFingerOnSensor(true);
                                 authenticator.tap();
                             }
                         },
                         Qt::QueuedConnection);
    }

    ~BridgeWorld()
    {
        controller.reset();
        fidoTransport.reset();
        // The FIDO-over-BLE channel is deleted on the event loop: before the
        // virtual radio goes.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    ControllerWorld controllers;
    connectortest::World ringWorld;
    vaxon::sim::VirtualAuthenticator authenticator;
    vaxon::sim::FidoAuthenticatorHandler fidoHandler{&authenticator};
    std::shared_ptr<FidoConnector> connector;
    std::shared_ptr<VaxonFidoTransport> transport;
    std::shared_ptr<FidoU2FTransport> fidoTransport;
    std::shared_ptr<BrowserSettings> settings = std::make_shared<BrowserSettings>(PersistentAppStateStorage::instance());
    std::shared_ptr<SystemTrayController> tray;
    std::unique_ptr<BrowserServiceManager> manager;
    std::shared_ptr<FidoController> controller;
    BrowserFidoSource *source = nullptr;
    bool approve = true;
};
