/*
 * Defines the connection states and a Connection value that pairs an advertisement with one of
 * those states, plus fmt formatting of it for logs. Q_GADGET and Q_ENUM expose the state and the
 * advertisement to the meta-object system, so QML and property reads see them without a QObject. A
 * Connection is handled by value, and two are equal only when both state and advertisement match.
 */
#pragma once

#include <QObject>

#include "advertisement.h"
#include "logging.h"

// The connection states of a device object.
class ConnectionTypes
{
    Q_GADGET
public:
    enum State {
        Disconnecting = 0,
        Disconnected = 1,
        Connecting = 2,
        Connected = 3,
    };
    Q_ENUM(State)
};

// Which advertisement a device is connected (or connecting) to, and in which
// state.
class Connection
{
    Q_GADGET
    Q_PROPERTY(ConnectionTypes::State state READ state CONSTANT)
    Q_PROPERTY(Advertisement advertisement READ advertisement CONSTANT)

public:
    // A default-made Connection is Disconnected, with a default-made advertisement.
    Connection() = default;
    Connection(const Advertisement &advertisement, ConnectionTypes::State state);

    Advertisement advertisement() const { return m_advertisement; }
    ConnectionTypes::State state() const { return m_state; }
    void setAdvertisement(const Advertisement &advertisement) { m_advertisement = advertisement; }
    void setState(ConnectionTypes::State state) { m_state = state; }
    Q_INVOKABLE bool isConnected() const { return m_state == ConnectionTypes::Connected; }

    friend bool operator==(const Connection &a, const Connection &b)
    {
        return a.m_state == b.m_state && a.m_advertisement == b.m_advertisement;
    }

private:
    Advertisement m_advertisement;
    ConnectionTypes::State m_state = ConnectionTypes::Disconnected;
};

// Registering the type lets a Connection be stored in a QVariant.
Q_DECLARE_METATYPE(Connection)

namespace vaxon {
// Log text of an advertisement: its type, name and Bluetooth address.
QString advertisementLogText(const Advertisement &advertisement);
} // namespace vaxon

template<>
struct fmt::formatter<Connection>
{
    // Takes no format options: parsing stops at once, so only a plain {} placeholder fits.
    constexpr auto parse(fmt::format_parse_context &ctx) { return ctx.begin(); }

    template<typename Context>
    auto format(const Connection &connection, Context &ctx) const -> decltype(ctx.out())
    {
        return fmt::format_to(ctx.out(), "Connection(State={}, {})", connection.state(),
                              vaxon::advertisementLogText(connection.advertisement()));
    }
};
