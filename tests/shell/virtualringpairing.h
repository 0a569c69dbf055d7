#pragma once

#include "appcore.h"
#include "bluetooth/pairing.h"
#include "controllers/ringdiscoverymodel.h"
#include "controllers/ringpaircontroller.h"
#include "devices/virtualdevice.h"
#include "ring.h"
#include "ringconnector.h"
#include "app.h"
#include "tryit/tryitworld.h"

#include <QSignalSpy>
#include <QTest>

// The pairing flow's pages for a ring that is already set up, as a person
// walks them, then the ring chosen in the list: in the program's own process,
// on the try-it world it runs on.
inline bool pairTheVirtualRing(AppCore &core, vaxon::sim::TryItWorld &world)
{
    RingPairController &flow = core.ringPairController();
    QSignalSpy paired(&flow, &RingPairController::pairingComplete);
    flow.beginFlow();
    flow.setSelectedXj(3);
    flow.ringXjSelected();
    flow.pairNewRingIntroNext();
    flow.existingRingSetup();
    flow.startRingPairingXJ3();
    flow.connectForPairing();
    world.ring()->doubleTap();
    RingDiscoveryModel *model = flow.pairingConnector()->discoveryModel();
    const QString ringId = world.ring()->bluetoothAddress().toString();
    if (!QTest::qWaitFor([&] { return model->containsSelectableName(ringId); }, 30000))
        return false;
    flow.discoveryDialogItemChosen(ringId);
    return QTest::qWaitFor([&] { return !paired.isEmpty(); }, 60000) && core.app().isPaired();
}
