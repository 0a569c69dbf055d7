#pragma once

#include <QDateTime>
#include <QString>

// A file the program cannot use is kept, not deleted: it is moved beside its
// place to "<file>.<yyyyMMdd-hhmmss>.damaged" (a second one within the same
// second gets "-2", "-3", ... before the suffix), for the user and for support.
namespace SetAsideFile {

inline constexpr const char *Suffix = ".damaged";

// The first name of that form that nothing (not even a dangling link) uses yet.
QString freeName(const QString &path, const QDateTime &now = QDateTime::currentDateTime());

// Moves what is at `path` (a file, a folder, or a link as the link itself) to
// freeName(path). Returns where it now is, or an empty string when the move
// failed (then `error`, if given, says why).
QString moveAside(const QString &path, QString *error = nullptr);

} // namespace SetAsideFile
