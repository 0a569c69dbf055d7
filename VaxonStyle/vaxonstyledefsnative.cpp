#include "vaxonstyledefsnative.h"

namespace vaxon {

// Function-local constants: safe to read from other static initialisers.
const QString &VaxonStyleDefsNative::neutralWhite()
{
    static const QString value = QStringLiteral("#F9FAFB");
    return value;
}

const QString &VaxonStyleDefsNative::neutralWhiteT85()
{
    static const QString value = QStringLiteral("#D9D9D9D9");
    return value;
}

} // namespace vaxon
