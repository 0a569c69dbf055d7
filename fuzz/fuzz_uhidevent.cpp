// Plays the kernel's side of /dev/uhid: one read's bytes, decoded as the
// virtual HID device reads them.
#include "desktop/uhidevent.h"

#include <linux/uhid.h>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const auto event = uhid::decode(data, size);
    if (event && event->kind == UhidKernelEvent::Kind::Output && event->data.size() > UHID_DATA_MAX)
        std::abort();
    return 0;
}
