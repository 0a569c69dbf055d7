#pragma once

// The identifier of one FIDO request: the client session it belongs to and
// the request's own number. Both numbers come from process-wide counters.

#include <QMetaType>
#include <QString>

#include <fmt/format.h>

class FidoCommandId
{
public:
    FidoCommandId() = default;
    FidoCommandId(qint64 session, qint64 command)
        : m_session(session)
        , m_command(command)
    {
    }

    // A new session with its first command.
    static FidoCommandId newSession();
    // The next command of the session of `id`; invalid when `id` is.
    static FidoCommandId nextCommand(const FidoCommandId &id);

    qint64 session() const { return m_session; }
    qint64 command() const { return m_command; }
    bool isValid() const { return m_session >= 0 && m_command >= 0; }

    bool operator==(const FidoCommandId &other) const = default;

    QString toString() const;

private:
    qint64 m_session = -1;
    qint64 m_command = -1;
};

Q_DECLARE_METATYPE(FidoCommandId)

template<>
struct fmt::formatter<FidoCommandId> : fmt::formatter<fmt::string_view>
{
    template<typename Context>
    auto format(const FidoCommandId &id, Context &ctx) const
    {
        const std::string text = fmt::format("Session {} Command {}", id.session(), id.command());
        return fmt::formatter<fmt::string_view>::format(text, ctx);
    }
};
