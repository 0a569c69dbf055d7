#pragma once

#include <QString>

// A folder of the user's own, closed to everyone else (0700): what the user's
// processes keep in it (a lock, a local socket) no other user can reach,
// replace or take away. Also built into the browser proxy program, which has
// no logger: what is wrong is handed back for the caller to log.
namespace PrivateFolder {

// Makes the folder (its parent must exist) or takes the one that is there
// when it is a real folder (not a link) of the user's, closing it to others
// if it was left open. False, with why it cannot be used (its name only, no
// path), when it cannot be made or is not the user's.
bool make(const QString &folder, QString *why = nullptr);

} // namespace PrivateFolder
