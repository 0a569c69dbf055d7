#pragma once

// Helpers of the ring-log tests: the independent judges of the bytes we
// write (the sqlite3 shell, python3-cbor2, protoc) and a few fixtures.

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QtTest>

namespace ringlogtest {

// Runs a program with input on stdin; returns its stdout (empty on failure,
// reported through QTest).
inline QByteArray run(const QString &program, const QStringList &arguments, const QByteArray &input = {})
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted(10000)) {
        qWarning("%s did not start", qPrintable(program));
        return {};
    }
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(60000) || process.exitCode() != 0) {
        qWarning("%s failed: %s", qPrintable(program), process.readAllStandardError().constData());
        return {};
    }
    return process.readAllStandardOutput();
}

// The sqlite3 shell's answer to one statement (list mode, "|" between columns).
inline QString sqlite(const QString &dbPath, const QString &statement)
{
    return QString::fromUtf8(run(QStringLiteral("sqlite3"), {dbPath, statement})).trimmed();
}

// protoc's raw decoding of one message, on one line with single spaces.
inline QString decodeRaw(const QByteArray &message)
{
    const QString text = QString::fromUtf8(run(QStringLiteral("protoc"), {QStringLiteral("--decode_raw")}, message));
    return text.simplified();
}

} // namespace ringlogtest
