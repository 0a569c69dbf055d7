/*
 * Builds a Connection from an advertisement and a state, and renders an advertisement as one log
 * line: its numeric type, its address's name and its address.
 */
#include "connection.h"

Connection::Connection(const Advertisement &advertisement, ConnectionTypes::State state)
    : m_advertisement(advertisement)
    , m_state(state)
{
}

namespace vaxon {

QString advertisementLogText(const Advertisement &advertisement)
{
    return QStringLiteral("Advertisement(type=%1, name=%2, address=%3)")
        .arg(static_cast<int>(advertisement.type()))
        .arg(advertisement.getAddress().name(), advertisement.address());
}

} // namespace vaxon
