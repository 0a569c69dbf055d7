#include "fidowiring.h"

#include "bluetooth/fidou2ftransport.h"
#include "controllers/fidocontroller.h"
#include "desktop/hidbackend.h"
#include "desktop/hidsource.h"

void wireFidoSourcesAndTransports(FidoController &controller, App &app, vaxon::Ring &ring)
{
    controller.setFidoOverBleTransport(FidoU2FTransport::create(app, ring));
    // Without virtual HID the tray offers no HID mode, and no source is made.
    if (FidoController::hidSupported())
        controller.setHidSource(std::make_shared<HidSource>(HidBackend::create(nullptr)));
}
