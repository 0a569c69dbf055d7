#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

// The real program on the simulated world with a fresh data folder: the main
// window loads on the shell's real root context and runs its start sequence
// up to the splash page's start button.
class TestDesktopMain : public QObject
{
    Q_OBJECT

private slots:
    void firstStartReachesTheStartButton();

private:
    QString logText() const;
    QTemporaryDir m_home;
};

QString TestDesktopMain::logText() const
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

void TestDesktopMain::firstStartReachesTheStartButton()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", m_home.path());
    env.insert("XDG_DATA_HOME", m_home.path() + "/data");
    env.insert("XDG_CONFIG_HOME", m_home.path() + "/config");
    env.insert("XDG_CACHE_HOME", m_home.path() + "/cache");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("QTWEBENGINE_DISABLE_SANDBOX", "1");
    env.insert("VAXON_SIMULATION", "1");

    QProcess app;
    app.setProcessEnvironment(env);
    app.setProcessChannelMode(QProcess::MergedChannels);
    app.start(QStringLiteral(VAXON_APP_PATH), {});
    QVERIFY(app.waitForStarted());
    QByteArray output;
    auto seen = [&](const char *line) {
        output += app.readAll();
        return logText().contains(QLatin1String(line)) || output.contains(line);
    };
    QVERIFY2(QTest::qWaitFor([&] { return seen("ApplicationWindow Component.onCompleted"); }, 120000),
             output.constData());
    // The splash page's welcome ends after 2 s; nothing is paired yet.
    QVERIFY2(QTest::qWaitFor([&] { return seen("App not paired. Let's get started"); }, 60000),
             output.constData());
    QVERIFY2(!seen("App is paired"), output.constData());
    const QString all = logText() + QString::fromUtf8(output);
    // The window's QML runs without a warning on the real root context.
    for (const char *fault : {"ReferenceError", "TypeError", "is not a type", "Cannot assign", "Unable to assign"})
        QVERIFY2(!all.contains(QLatin1String(fault)), qPrintable(all.section(QLatin1String(fault), 0, 0).right(400) + fault));

    // The web engine's libraries are not loaded for a page that shows no
    // web content.
    QFile maps(QStringLiteral("/proc/%1/maps").arg(app.processId()));
    QVERIFY(maps.open(QIODevice::ReadOnly));
    QVERIFY(!maps.readAll().contains("libQt6WebEngineCore"));

    app.kill();
    app.waitForFinished(30000);
}

QTEST_MAIN(TestDesktopMain)
#include "tst_desktopmain.moc"
