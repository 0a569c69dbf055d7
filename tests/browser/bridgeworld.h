#pragma once

// The app's side of the browser bridge as start-up wires it: browser settings,
// the service manager, the FIDO proxy controller with the browser source, in
// the tray's default mode, over the ring transport to the virtual ring and its
// authenticator. The authenticator's user approves every request while
// `approve` is set.

#include "../connectors/connectorworld.h"
#include "../fido/controllerworld.h"

#include "bluetooth/vaxonfidotransport.h"
#include "browser/browserfidosource.h"
#include "browser/browserservice.h"
#include "browser/browserservicemanager.h"
#include "browser/browsersettings.h"
#include "connectors/taskconnectors.h"
#include "controllers/fidocontroller.h"
#include "controllers/systemtraycontroller.h"
#include "devices/virtualauthenticator.h"
#include "persistentappstatestorage.h"

struct BridgeWorld
{
    BridgeWorld()
    {
        controllers.app.setPairState(App::Paired);
        vaxon::sim::attachAuthenticator(ringWorld.responder.state(), authenticator);
        ringWorld.ring->setAuthenticated(true);
        ringWorld.pairWithTheRing();
        connector = ringWorld.make<FidoConnector>();
        transport = VaxonFidoTransport::create(ringWorld.app, connector);

        tray = std::make_shared<SystemTrayController>(controllers.status, controllers.ring, controllers.app,
                                                      controllers.brain, settings);
        tray->setProxyMode(SystemTrayController::BrowserOverBle); // the default mode
        manager = std::make_unique<BrowserServiceManager>(settings);
        controller = std::make_shared<FidoController>(controllers.status, controllers.ring, controllers.app,
                                                      controllers.brain);
        controller->setRingTransport(transport);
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

    ControllerWorld controllers;
    connectortest::World ringWorld;
    vaxon::sim::VirtualAuthenticator authenticator;
    std::shared_ptr<FidoConnector> connector;
    std::shared_ptr<VaxonFidoTransport> transport;
    std::shared_ptr<BrowserSettings> settings = std::make_shared<BrowserSettings>(PersistentAppStateStorage::instance());
    std::shared_ptr<SystemTrayController> tray;
    std::unique_ptr<BrowserServiceManager> manager;
    std::shared_ptr<FidoController> controller;
    BrowserFidoSource *source = nullptr;
    bool approve = true;
};
