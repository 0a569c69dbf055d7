// Plays a ring that sends arbitrary Status notifications of the FIDO service:
// the input is cut into notifications by a length byte in front of each.
#include "bluetooth/fidoblereassembler.h"

#include <spdlog/sinks/null_sink.h>
#include <spdlog/spdlog.h>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const bool quiet = [] {
        spdlog::set_default_logger(spdlog::null_logger_mt("fuzz"));
        return true;
    }();
    (void)quiet;

    FidoBleReassembler reassembler;
    std::size_t at = 0;
    std::size_t received = 0;
    while (at < size) {
        const std::size_t length = std::min<std::size_t>(data[at], size - at - 1);
        const QByteArray value(reinterpret_cast<const char *>(data + at + 1), int(length));
        at += 1 + length;
        const FidoBleReassembler::Result result = reassembler.feed(value);
        switch (result.kind) {
        case FidoBleReassembler::Result::Message:
            // Never more than the length field can announce, never more than arrived.
            if (result.message.size() > 0xFFFF || std::size_t(result.message.size()) > size)
                std::abort();
            received += std::size_t(result.message.size());
            break;
        case FidoBleReassembler::Result::Failure:
            if (result.error.isEmpty())
                std::abort();
            reassembler.reset();
            break;
        case FidoBleReassembler::Result::Pending:
            break;
        }
    }
    (void)received;
    return 0;
}
