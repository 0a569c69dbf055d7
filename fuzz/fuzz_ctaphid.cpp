// Plays a host that writes arbitrary CTAPHID reports, with the owner answering
// requests and time passing as the input says.
//
// Input: records of one control byte and one 64-byte report. Control byte:
// bits 0-1 what the owner does after the report (nothing, answer the CBOR
// request, answer the MSG request, let 300 ms pass); bits 2-7 the length of
// the answer in units of 61 bytes (up to 3,843, or 7,610 when all are set so
// that an answer too long for CTAPHID is tried too).
#include "desktop/FidoPacketSequencer.h"

#include <spdlog/sinks/null_sink.h>
#include <spdlog/spdlog.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const bool quiet = [] {
        spdlog::set_default_logger(spdlog::null_logger_mt("fuzz"));
        return true;
    }();
    (void)quiet;

    std::int64_t now = 0;
    std::size_t reportsSent = 0;
    FidoPacketSequencer sequencer;
    sequencer.now = [&now] { return now; };
    sequencer.send_frame = [&reportsSent](const QByteArray &report) {
        if (report.size() != U2FHID_FRAME::Size)
            std::abort();
        ++reportsSent;
        return true;
    };
    sequencer.cbor_receiver = [](const QByteArray &request) {
        if (request.size() > FidoPacketSequencer::MaxMessageSize)
            std::abort();
        return !request.isEmpty() && request.at(0) != 0;
    };
    sequencer.msg_receiver = [](std::uint32_t cid, const QByteArray &apdu) {
        if (cid == 0 || apdu.size() > FidoPacketSequencer::MaxMessageSize)
            std::abort();
        return true;
    };
    sequencer.apdu_query = [] { return true; };

    constexpr std::size_t RecordSize = 1 + U2FHID_FRAME::Size;
    for (std::size_t at = 0; at + RecordSize <= size; at += RecordSize) {
        const std::uint8_t control = data[at];
        U2FHID_FRAME frame;
        std::memcpy(frame.bytes, data + at + 1, sizeof frame.bytes);
        sequencer.processPacket(&frame);

        const int units = control >> 2;
        const int length = units == 63 ? FidoPacketSequencer::MaxMessageSize + 1 : units * 61;
        const QByteArray answer(length, static_cast<char>(control));
        switch (control & 0x03) {
        case 1:
            sequencer.writeCborResponse(answer);
            break;
        case 2:
            sequencer.writeMsgResponse(answer);
            break;
        case 3:
            now += 300;
            break;
        default:
            break;
        }
    }
    // Never more reports than the longest answers could need.
    if (reportsSent > (size / RecordSize + 1) * 130)
        std::abort();
    return 0;
}
