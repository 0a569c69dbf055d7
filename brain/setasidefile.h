#pragma once

#include <QDateTime>
#include <QString>

// A file the program cannot use is kept, not deleted: it is moved beside its
// place to "<file>.<yyyyMMdd-hhmmss>.damaged" (a further one within the same
// second gets "-2", "-3", ... before the suffix), for the user and for support.
// Only the newest KeptCopies of one file are kept: moving another aside
// removes the older ones (with the files named after them, such as a store's
// journal), and the log says so. A copy that is a folder is never removed.
namespace SetAsideFile {

inline constexpr const char *Suffix = ".damaged";
inline constexpr int KeptCopies = 3;

// The name the next set-aside of `path` at `now` takes: the first of that
// second's names, or the one after the highest copy number that second
// already has, so that it always sorts as the newest.
QString freeName(const QString &path, const QDateTime &now = QDateTime::currentDateTime());

// Moves what is at `path` (a file, a folder, or a link as the link itself) to
// freeName(path, now), never over anything there (a set-aside made at the same
// moment elsewhere takes the next name), then removes the copies of `path`
// beyond the newest KeptCopies. Returns where it now is, or an empty string
// when the move failed (then `error`, if given, says why).
QString moveAside(const QString &path, QString *error = nullptr,
                  const QDateTime &now = QDateTime::currentDateTime());

} // namespace SetAsideFile
