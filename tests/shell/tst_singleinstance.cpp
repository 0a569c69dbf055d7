#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

// Two starts of the real program on one data folder: the second hands over
// to the first and ends.
class TestSingleInstance : public QObject
{
    Q_OBJECT

private slots:
    void secondStartHandsOverAndEnds();

private:
    QProcessEnvironment environment() const;
    QString logText() const;
    static bool holdsFile(qint64 pid, const QString &fileName);

    QTemporaryDir m_home;
};

QProcessEnvironment TestSingleInstance::environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", m_home.path());
    env.insert("XDG_DATA_HOME", m_home.path() + "/data");
    env.insert("XDG_CONFIG_HOME", m_home.path() + "/config");
    env.insert("XDG_CACHE_HOME", m_home.path() + "/cache");
    env.insert("QTWEBENGINE_DISABLE_SANDBOX", "1");
    env.remove("VAXON_SIMULATION");
    return env;
}

// Everything the instances wrote to their log files.
QString TestSingleInstance::logText() const
{
    QString text;
    QDirIterator files(m_home.path() + "/data", QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (file.fileName().contains("/logs/") && file.open(QIODevice::ReadOnly))
            text += QString::fromUtf8(file.readAll());
    }
    return text;
}

bool TestSingleInstance::holdsFile(qint64 pid, const QString &fileName)
{
    QDirIterator descriptors(QStringLiteral("/proc/%1/fd").arg(pid), QDir::Files | QDir::System | QDir::NoDotAndDotDot);
    while (descriptors.hasNext()) {
        descriptors.next();
        if (descriptors.fileInfo().symLinkTarget().endsWith(fileName))
            return true;
    }
    return false;
}

void TestSingleInstance::secondStartHandsOverAndEnds()
{
    QProcess first;
    first.setProcessEnvironment(environment());
    first.setProcessChannelMode(QProcess::ForwardedChannels);
    first.start(QStringLiteral(VAXON_APP_PATH), {});
    QVERIFY(first.waitForStarted());
    QVERIFY2(QTest::qWaitFor([&] { return logText().contains("Starting app in main"); }, 120000),
             "the first instance did not start");
    QVERIFY(QTest::qWaitFor([&] { return holdsFile(first.processId(), "appstate_v2.db"); }, 30000));

    QProcess second;
    second.setProcessEnvironment(environment());
    second.setProcessChannelMode(QProcess::ForwardedChannels);
    second.start(QStringLiteral(VAXON_APP_PATH), {});
    QVERIFY(second.waitForStarted());
    QVERIFY(second.waitForFinished(120000));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);

    QVERIFY2(QTest::qWaitFor([&] { return logText().contains("Another start asked for the main window"); }, 30000),
             "the running instance did not hear the second start");
    QCOMPARE(logText().count("Starting app in main"), 1);
    QVERIFY(holdsFile(first.processId(), "appstate_v2.db"));

    first.terminate();
    QVERIFY(first.waitForFinished(60000));
}

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
