#pragma once

#include <QString>

// The folder where the single-instance lock and socket live: one folder of
// the user's own that every start of the user finds, whatever its TMPDIR.
namespace UserRuntimeFolder {

// $XDG_RUNTIME_DIR when it is a folder of the user's, closed to everyone
// else (0700), as the desktop session sets it up. Otherwise (unset, not
// 0700, a file, another user's) "<systemTemp>/<name>-<uid>", made 0700 when
// missing and used only when it is a real folder (not a link) of the user's;
// the system's temporary folder is fixed rather than taken from TMPDIR, since
// starts with different TMPDIRs must meet. Empty when neither can be had.
QString find(const QString &name, const QString &systemTemp = QStringLiteral("/tmp"));

} // namespace UserRuntimeFolder
