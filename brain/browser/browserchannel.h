#pragma once

// What the app and the native-messaging proxy program agree on: where the
// app's browser channel listens, and the largest message either side takes.
// Header-only: the proxy program is built without the core library.

#include <QStandardPaths>
#include <QString>

namespace BrowserChannel {

// A local socket in the user's runtime folder ($XDG_RUNTIME_DIR), so that each
// user's app has its own and no other user can reach it by the path.
inline QString serverName()
{
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation)
        + QStringLiteral("/vaxon-app-browser.sock");
}

// The largest message the channel accepts, and the largest a browser takes
// from a native-messaging host before it closes the port.
inline constexpr quint32 MaxMessageSize = 1024 * 1024;

// The length prefix before every message.
inline constexpr int LengthSize = 4;

} // namespace BrowserChannel
