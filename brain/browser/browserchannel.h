#pragma once

// What the app and the native-messaging proxy program agree on: where the
// app's browser channel listens, and the largest message either side takes.
// The proxy program is built without the core library: it compiles the
// runtime folder's sources itself.

#include "userruntimefolder.h"

#include <QString>
#include <QStringList>

namespace BrowserChannel {

// A local socket in the user's runtime folder ($XDG_RUNTIME_DIR, else a
// private folder of the user's: UserRuntimeFolder), so that each user's app
// has its own and no other user can reach it by the path or keep it from
// listening. Empty when the user has no such folder; `passedOver` gets why
// folders were not used.
inline QString serverName(QStringList *passedOver = nullptr)
{
    const QString folder = UserRuntimeFolder::find(QString::fromLatin1(UserRuntimeFolder::AppFolderName),
                                                   QStringLiteral("/tmp"), passedOver);
    return folder.isEmpty() ? QString() : folder + QStringLiteral("/vaxon-app-browser.sock");
}

// The largest message the channel accepts, and the largest a browser takes
// from a native-messaging host before it closes the port.
inline constexpr quint32 MaxMessageSize = 1024 * 1024;

// The length prefix before every message.
inline constexpr int LengthSize = 4;

} // namespace BrowserChannel
