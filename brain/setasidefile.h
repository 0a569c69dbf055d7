#pragma once

#include <QDateTime>
#include <QString>

// A file the program cannot use is kept, not deleted: it is moved beside its
// place to "<file>.<yyyyMMdd-hhmmss>.<n>.damaged", for the user and for
// support. The time stamp (local time) is for people; <n> numbers the copies
// of one file in the order they were made, which a clock or time zone set
// back does not change. Only the newest KeptCopies of one file are kept:
// moving another aside removes the older ones (with SQLite's "-wal", "-shm"
// and "-journal" files beside them), and the log says so. Copies named
// "<file>.<yyyyMMdd-hhmmss>[-<n>].damaged" by older versions count as older
// than every numbered one. A copy that is a folder is never removed.
namespace SetAsideFile {

inline constexpr const char *Suffix = ".damaged";
inline constexpr int KeptCopies = 3;

// The name the next set-aside of `path` at `now` takes: numbered one after
// the highest number its copies have, so that it sorts as the newest.
QString freeName(const QString &path, const QDateTime &now = QDateTime::currentDateTime());

// Moves what is at `path` (a file, a folder, or a link as the link itself) to
// freeName(path, now), never over anything there (a set-aside made at the same
// moment elsewhere takes the next name), then removes the copies of `path`
// beyond the newest KeptCopies. Returns where it now is, or an empty string
// when the move failed (then `error`, if given, says why).
QString moveAside(const QString &path, QString *error = nullptr,
                  const QDateTime &now = QDateTime::currentDateTime());

} // namespace SetAsideFile
