// Reassembly of ring-service responses from notifications. Input: a sequence
// of notifications, each one length byte followed by that many bytes.
#include "bluetooth/framing.h"
#include "fuzzsupport.h"

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    vaxon::framing::ResponseAssembler assembler;
    std::size_t at = 0;
    while (at < size) {
        const std::size_t length = std::min<std::size_t>(data[at], size - at - 1);
        const QByteArray notification = fuzzsupport::bytes(data + at + 1, length);
        at += 1 + length;
        if (const auto payload = assembler.append(notification)) {
            // A complete response framed again gives the same payload back.
            const auto framed = vaxon::framing::frameRequest(*payload);
            if (framed && framed->mid(vaxon::framing::kHeaderSize) != *payload)
                __builtin_trap();
        }
    }
    (void)vaxon::framing::frameRequest(fuzzsupport::bytes(data, size));
    return 0;
}
