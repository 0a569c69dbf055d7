// Bytes another local process writes to the running instance's socket: the
// frame reader must never read past what it was given, and a complete frame
// must account for exactly its header and text.
#include "singleinstanceframe.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    constexpr qint32 limit = 64 * 1024;
    const auto decoded = SingleInstanceFrame::decode(bytes, limit);
    if (decoded.status == SingleInstanceFrame::Status::Complete &&
        (decoded.consumed != 4 + decoded.length || decoded.consumed > bytes.size() || decoded.length > limit))
        std::abort();
    return 0;
}
