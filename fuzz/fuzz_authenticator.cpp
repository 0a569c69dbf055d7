// Feeds arbitrary bytes, as the app or a client could send them, to the
// virtual authenticator: through its APDU-package routing and as CTAP
// requests, with every user step approved at once.
#include "devices/ringprotocolstate.h"
#include "devices/virtualauthenticator.h"

#include <spdlog/sinks/null_sink.h>
#include <spdlog/spdlog.h>

#include <QCoreApplication>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const bool quiet = [] {
        spdlog::set_default_logger(spdlog::null_logger_mt("fuzz"));
        return true;
    }();
    (void)quiet;

    // One authenticator across inputs, so that tokens and credentials made by
    // one input meet the requests of later ones.
    static vaxon::sim::VirtualAuthenticator authenticator;
    static vaxon::sim::RingProtocolState state;
    static const bool attached = [] {
        authenticator.setApproveAtOnce(true);
        vaxon::sim::attachAuthenticator(state, authenticator);
        return true;
    }();
    (void)attached;

    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    if (!bytes.isEmpty() && (bytes.at(0) & 0x80)) {
        // Half the inputs go through the ring's APDU package.
        const QByteArray apdu = bytes.mid(1);
        if (state.fido->takesRequest(apdu) && state.fido->start(apdu)) {
            const auto answer = state.fido->takeAnswer();
            if (!answer || answer->isEmpty())
                std::abort();
        }
        return 0;
    }
    bool answered = false;
    authenticator.request(bytes.mid(1), [&answered](const QByteArray &reply) {
        if (reply.isEmpty())
            std::abort();
        answered = true;
    });
    if (!answered)
        std::abort();
    return 0;
}
