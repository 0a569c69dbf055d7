#pragma once

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QString>

#include "ordinarypermissions.h"

// What the store tests do to an SQLite file from outside the program, and
// how they read it: through the sqlite3 tool, which judges the file on its own.

// What the sqlite3 shell prints for the statement on the file at path;
// quoted: every value as an SQL literal (blobs in hex).
inline QString sqliteShell(const QString &path, const QString &statement, bool quoted = false)
{
    QProcess sqlite;
    QStringList arguments{path, statement};
    if (quoted)
        arguments.prepend(QStringLiteral("-quote"));
    sqlite.start(QStringLiteral("sqlite3"), arguments);
    sqlite.waitForFinished();
    return QString::fromUtf8(sqlite.readAllStandardOutput()).trimmed();
}

// Overwrites the bytes at offset of the file under open connections, and
// moves the file's change counter on, as another writer would: the
// connections read the file again instead of their cached pages.
inline bool damageUnderConnection(const QString &path, qint64 offset, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite) || !file.seek(offset) || file.write(bytes) != bytes.size())
        return false;
    QByteArray counter(4, '\0');
    if (!file.seek(24) || file.read(counter.data(), 4) != 4)
        return false;
    counter[3] = char(counter[3] + 1);
    return file.seek(24) && file.write(counter) == 4;
}

