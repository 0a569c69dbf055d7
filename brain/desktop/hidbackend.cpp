/*
 * Picks the virtual HID back end: an installed factory wins, then /dev/uhid when it is writable,
 * otherwise DummyHid.
 */
#include "desktop/hidbackend.h"

#include "desktop/uhidhid.h"

namespace HidBackend {

namespace {
Factory &installed()
{
    // Starts empty, and an empty factory sends create() to the built-in choices.
    static Factory factory;
    return factory;
}
} // namespace

bool isSupported()
{
    return installed() || UhidHid::isAvailable();
}

AbstractHid *create(QObject *parent)
{
    if (installed())
        return installed()(parent);
    if (UhidHid::isAvailable())
        return new UhidHid(UhidHid::deviceFileFactory(), parent);
    return new DummyHid(parent);
}

void setFactory(Factory factory)
{
    installed() = std::move(factory);
}

} // namespace HidBackend
