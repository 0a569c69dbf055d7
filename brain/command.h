#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QObject>

#include <optional>

#include "logging.h"
#include "unifiedProtocol.pb.h"

// One request for a device: who issued it, its package and procedure, the
// request as built and as encoded, its time-out and the trace of the place
// that created it. Encoded once, when it is made.
class Command
{
    Q_GADGET
public:
    // Encodes the request; an encoder exception leaves the constructor.
    Command(int controller, int procId, const unifiedProtocol_Request &request, int timeout);
    Command();

    int controller = 0;
    int packageId = 0;
    int procId = -1;
    std::optional<unifiedProtocol_Request> request;
    QByteArray encodedRequest;
    int timeout = 60; // seconds
    QDateTime deadline; // UTC; set when the codec queues the command
    QByteArray trace;
};

Q_DECLARE_METATYPE(Command)

namespace vaxon::commandformat {
// The controller id as "Constants::ControllerIdInternal::<key>" (or the number).
QByteArray controllerName(int controller);
} // namespace vaxon::commandformat

template<>
struct fmt::formatter<Command>
{
    constexpr auto parse(fmt::format_parse_context &ctx) { return ctx.begin(); }

    template<typename Context>
    auto format(const Command &command, Context &ctx) const -> decltype(ctx.out())
    {
        // Requests may carry keys and encrypted grants: only their length is
        // ever logged, never their bytes.
        return fmt::format_to(ctx.out(), "Command(Controller={}, PackageId={}, ProcId={}, Request={} bytes)",
                              vaxon::commandformat::controllerName(command.controller).constData(), command.packageId,
                              command.procId, command.encodedRequest.size());
    }
};

template<>
struct fmt::formatter<QList<Command>>
{
    constexpr auto parse(fmt::format_parse_context &ctx) { return ctx.begin(); }

    template<typename Context>
    auto format(const QList<Command> &commands, Context &ctx) const -> decltype(ctx.out())
    {
        auto out = ctx.out();
        bool first = true;
        for (const Command &command : commands) {
            if (!first)
                out = fmt::format_to(out, ", ");
            first = false;
            out = fmt::format_to(out, "{}", command);
        }
        return out;
    }
};
