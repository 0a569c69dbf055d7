#pragma once

namespace vaxon {

// True in the external release flavour, which hides developer pages and controls.
// The shell publishes it to QML as "EXTERNAL_RELEASE".
constexpr bool isExternalRelease()
{
#ifdef VAXON_EXTERNAL_RELEASE
    return true;
#else
    return false;
#endif
}

} // namespace vaxon
