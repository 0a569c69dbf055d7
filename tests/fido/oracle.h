#pragma once

#include <QByteArray>
#include <QDebug>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// Runs an independent tool (the system's python3 with cbor2 and fido2, or
// openssl) and returns its standard output, or an empty array after a warning
// when it fails.
inline QByteArray runOracle(const QString &program, const QStringList &arguments,
                            const QByteArray &input = {})
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted(30000)) {
        qWarning() << program << "did not start";
        return {};
    }
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0) {
        qWarning() << program << arguments << process.readAllStandardError();
        return {};
    }
    return process.readAllStandardOutput();
}

// A python script of this folder, run by the system's python3.
inline QByteArray runPythonScript(const QString &script, const QStringList &arguments = {},
                                  const QByteArray &input = {})
{
    const QString path = qEnvironmentVariable("VAXON_SOURCE_DIR") + QStringLiteral("/tests/fido/") + script;
    return runOracle(QStringLiteral("/usr/bin/python3"), QStringList{path} + arguments, input);
}
