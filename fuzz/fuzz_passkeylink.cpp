// Feeds arbitrary Status notifications, as the ring could send them over the
// passkey link, to the link's receive path: framed and unframed answers,
// KEEPALIVE frames, continuation fragments. The input is a sequence of
// notifications, each preceded by its length byte; the clock moves 700 ms
// between notifications, so framed answers also run into the time-out.
#include "passkeystatusreassembler.h"

#include <spdlog/sinks/null_sink.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const bool quiet = [] {
        spdlog::set_default_logger(spdlog::null_logger_mt("fuzz"));
        return true;
    }();
    (void)quiet;

    qint64 now = 0;
    PasskeyStatusReassembler reassembler([&now] { return now; });
    std::size_t position = 0;
    while (position < size) {
        const std::size_t length = data[position++];
        const std::size_t taken = std::min(length, size - position);
        reassembler.receive(QByteArray(reinterpret_cast<const char *>(data + position), qsizetype(taken)));
        position += taken;
        now += 700;
    }
    return 0;
}
