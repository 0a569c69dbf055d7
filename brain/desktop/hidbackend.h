#pragma once

// Which virtual HID back end this run uses, and with it whether the machine
// supports HID authenticators (the HID proxy modes are offered only then):
// /dev/uhid where it opens for writing, an installed factory where the
// simulated world provides one, DummyHid elsewhere.

#include "desktop/abstracthid.h"

#include <functional>

namespace HidBackend {

using Factory = std::function<AbstractHid *(QObject *parent)>;

bool isSupported();
// A new back end owned by parent; DummyHid when HID is not supported.
AbstractHid *create(QObject *parent);
// Replaces the process-wide choice; an empty function restores it.
void setFactory(Factory factory);

} // namespace HidBackend
