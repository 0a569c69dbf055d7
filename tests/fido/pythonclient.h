#pragma once

#include <QProcess>
#include <QtTest>

// Runs tests/fido/ctap_client.py with /usr/bin/python3 while this thread's
// event loop keeps serving the virtual devices the script talks to. Returns
// the script's output; `ok` tells whether it ended with exit code 0.
inline QByteArray runCtapClient(const QStringList &arguments, bool &ok)
{
    const QString path = qEnvironmentVariable("VAXON_SOURCE_DIR") + QStringLiteral("/tests/fido/ctap_client.py");
    QProcess process;
    process.start(QStringLiteral("/usr/bin/python3"), QStringList{path} + arguments);
    ok = process.waitForStarted(30000)
        && QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 120000)
        && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    const QByteArray output = process.readAllStandardOutput();
    if (!ok)
        qWarning().noquote() << output << process.readAllStandardError();
    return output;
}
