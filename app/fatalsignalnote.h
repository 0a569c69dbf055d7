#pragma once

#include <QByteArray>
#include <QString>

// A note that the process leaves behind when it dies of a fatal signal (a
// crash: SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT): while armed, the handler
// writes the given text to the given file, then hands the signal on to the
// action that was there before (the default one, or a sanitizer's report).
// A process that ends in any other way (normally, SIGTERM, SIGKILL) leaves
// no note. The handlers are installed on the first arm().
namespace FatalSignalNote {

void arm(const QString &path, const QByteArray &text);
void disarm();

} // namespace FatalSignalNote
