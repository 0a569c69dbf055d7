#pragma once

#include <QString>
#include <QStringList>

// The folder where the app's local sockets live (the single-instance peer's
// and the browser channel's): one folder of the user's own, closed to
// everyone else, that every start of the user and the browser proxy find
// whatever their TMPDIR, and that no other user can make or take first.
// Also built into the browser proxy program, which has no logger: what was
// passed over is handed back for the caller to log.
namespace UserRuntimeFolder {

// The name of the folder the app and the browser proxy share when the
// session has no runtime folder.
inline constexpr char AppFolderName[] = "vaxon-desktop-app";

// The longest name of a socket put in the folder: with it, the socket's
// path fits the 107 bytes a local socket's address holds.
inline constexpr int LongestEntryName = 40;

// $XDG_RUNTIME_DIR when it is a folder of the user's, closed to everyone
// else (0700), as the desktop session sets it up. Otherwise (unset, not
// 0700, a file, another user's) "<name>" in the user's cache folder, a
// private folder (PrivateFolder) no other user can make first; when that
// cannot be had (its path too long for a socket, say),
// "<systemTemp>/<name>-<uid>", private too. The system's temporary folder is
// fixed rather than taken from TMPDIR, since starts with different TMPDIRs
// must meet. Empty when none can be had. `passedOver` gets why each folder
// that is there, or was set, was not used (names only, no paths).
QString find(const QString &name, const QString &systemTemp = QStringLiteral("/tmp"),
             QStringList *passedOver = nullptr);

} // namespace UserRuntimeFolder
