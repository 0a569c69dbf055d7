#pragma once

// Leaves the core as a finished first start with a ring paired earlier:
// the primary ring's stored record names the virtual ring and its bond, the
// app is paired, both agreements are accepted and the language is chosen.
// For programs that start the real core on the try-it world at its home page.

#include "app.h"
#include "appcore.h"
#include "ring.h"
#include "settings.h"

#include <QBluetoothAddress>
#include <QBluetoothDeviceInfo>

#include <nlohmann/json.hpp>

inline void seedPairedRing(AppCore &core, const QString &name, const QString &serial, const QBluetoothAddress &address)
{
    vaxon::Ring &ring = core.primaryRing();
    nlohmann::json record;
    ring.do_to_json(record);
    record["m_name"] = name.toStdString();
    record["m_serialNumber"] = serial.toStdString();
    ring.do_from_json(record);
    ring.setBondAddress(vaxon::Address(name, QBluetoothDeviceInfo(address, name, 0)));
    ring.savePairedState();
    core.app().setPairState(App::Paired);
    core.app().setEulaAccepted(true);
    core.app().setTosAccepted(true);
    Settings::instance()->setLanguageOnboardingCompleted(true);
}
