/*
 * Hands out request identifiers from two process-wide atomic counters. Every session draws from
 * the same command counter, so command numbers rise across all sessions instead of restarting in
 * each one.
 */
#include "fidocommandid.h"

#include <atomic>

namespace {
std::atomic<qint64> sessionCounter{1};
std::atomic<qint64> commandCounter{1};

const int registered = qRegisterMetaType<FidoCommandId>();
} // namespace

FidoCommandId FidoCommandId::newSession()
{
    const qint64 session = sessionCounter.fetch_add(1);
    const qint64 command = commandCounter.fetch_add(1);
    return FidoCommandId(session, command);
}

FidoCommandId FidoCommandId::nextCommand(const FidoCommandId &id)
{
    // A default identifier, with both numbers at -1, stays invalid rather than gaining a fresh
    // number.
    if (id.session() < 0 || id.command() < 0)
        return FidoCommandId();
    return FidoCommandId(id.session(), commandCounter.fetch_add(1));
}

QString FidoCommandId::toString() const
{
    return QStringLiteral("Session %1 Command %2").arg(m_session).arg(m_command);
}
