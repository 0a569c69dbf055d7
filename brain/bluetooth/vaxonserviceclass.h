#pragma once

#include <QObject>

namespace vaxon {
// The meta-object of namespace vaxon. Further enumerations of the namespace
// that Qt must know belong in this header (a namespace has one meta-object).
Q_NAMESPACE

// Which GATT service a link opens.
enum class VaxonServiceClass : int
{
    Vaxon = 0, // the ring's own service, normal operation
    Bootloader = 1, // the recovery service of a ring in recovery (bootloader) mode
};
Q_ENUM_NS(VaxonServiceClass)

} // namespace vaxon
