// The program started in French with a translation file of the user's own
// in the data folder: a file that keeps a start from its first window (a
// damaged one crashes the first page) is set aside by the next start, which
// opens its window on the shipped translation; a file that does no harm stays
// in use start after start. Each start is the real process (processMain with
// the try-it world, as scripts/run starts it), a child of the test.

#include "appcore.h"
#include "appmain.h"
#include "childprogram.h"
#include "firstframegate.h"
#include "processmain.h"
#include "staticqmlplugins.h"
#include "tryit/tryitworld.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <unistd.h>

namespace {

// "run": the program as it is; "die": it ends before its first window.
constexpr const char *ChildVariable = "VAXON_TRANSLATIONSTART_CHILD";
constexpr const char *ReportVariable = "VAXON_TRANSLATIONSTART_REPORT";

void report(const QString &line)
{
    QFile file(qEnvironmentVariable(ReportVariable));
    if (file.open(QIODevice::Append))
        file.write(line.toUtf8() + '\n');
}

int runChild(int argc, char *argv[])
{
    const bool die = qEnvironmentVariable(ChildVariable) == QLatin1String("die");
    ProcessOptions options;
    options.beforeAppMain = [die]() -> std::shared_ptr<void> {
        // As a crash on the first page would: after the language is loaded,
        // before anything is drawn, with no clean-up.
        if (die)
            ::kill(::getpid(), SIGKILL);
        return std::make_shared<vaxon::sim::TryItWorld>(false);
    };
    options.appMain.showCriticalMessage = [](const QString &, const QString &text) { report("critical " + text); };
    options.appMain.beforeEventLoop = [](QQmlApplicationEngine &, AppCore &) {
        const auto exit = qScopeGuard([] {
            QMetaObject::invokeMethod(qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
        });
        if (QTest::qWaitFor([] { return FirstFrameGate::instance()->isOpen(); }, 120000))
            report(QStringLiteral("window ") + QCoreApplication::translate("SystemTrayController", "Quit"));
    };
    return processMain(argc, argv, options);
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The shipped French file with bytes changed all over it, the same ones at
// every run.
QByteArray scrambled(QByteArray bytes)
{
    QRandomGenerator random(78);
    for (int i = 0; i < 64; ++i) {
        const qsizetype at = 16 + qsizetype(random.bounded(quint32(bytes.size() - 16)));
        bytes[at] = char(random.bounded(256));
    }
    return bytes;
}

} // namespace

class TestTranslationStart : public QObject
{
    Q_OBJECT

private slots:
    void userTranslationThatStopsAStartIsSetAside_data();
    void userTranslationThatStopsAStartIsSetAside();

private:
    struct Start
    {
        bool crashed = false;
        QStringList reported;
        QString output;
    };
    Start start(const QTemporaryDir &home, const QString &mode);
};

TestTranslationStart::Start TestTranslationStart::start(const QTemporaryDir &home, const QString &mode)
{
    const QString reportPath = home.filePath(QStringLiteral("report"));
    QFile::remove(reportPath);
    QProcessEnvironment env = childProgramEnvironment(home);
    env.insert(QString::fromLatin1(ChildVariable), mode);
    env.insert(QString::fromLatin1(ReportVariable), reportPath);
    // A French system: the first start chooses Canadian French.
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("fr_FR.UTF-8"));
    env.insert(QStringLiteral("LANG"), QStringLiteral("fr_FR.UTF-8"));
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {});
    Start result;
    if (!child.waitForStarted() || !child.waitForFinished(240000)) {
        child.kill();
        child.waitForFinished();
        result.crashed = true;
        result.output = QStringLiteral("the program did not end");
        return result;
    }
    result.crashed = child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0;
    result.output = QString::fromUtf8(child.readAll().right(3000));
    result.reported = QString::fromUtf8(readAll(reportPath)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return result;
}

void TestTranslationStart::userTranslationThatStopsAStartIsSetAside_data()
{
    // userFile: "shipped" (a copy of the shipped French file) or "scrambled"
    // (that copy with bytes changed: the first start may crash or not).
    QTest::addColumn<QString>("userFile");
    QTest::addColumn<QString>("firstStart"); // the child's mode
    QTest::addColumn<bool>("setAside");      // set aside by the second start

    QTest::newRow("a file that stops the first start") << QStringLiteral("shipped") << QStringLiteral("die") << true;
    QTest::newRow("a scrambled file") << QStringLiteral("scrambled") << QStringLiteral("run") << false;
    QTest::newRow("a file that does no harm") << QStringLiteral("shipped") << QStringLiteral("run") << false;
}

void TestTranslationStart::userTranslationThatStopsAStartIsSetAside()
{
    QFETCH(QString, userFile);
    QFETCH(QString, firstStart);
    QFETCH(bool, setAside);

    QTemporaryDir home;
    QVERIFY(home.isValid());
    const QString folder = home.filePath(QStringLiteral("data/Vaxon/Vaxon/translations"));
    QVERIFY(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/vaxon_fr_CA.qm");
    QByteArray bytes = readAll(QStringLiteral(VAXON_FRENCH_QM));
    QVERIFY(bytes.size() > 1000);
    if (userFile == QLatin1String("scrambled"))
        bytes = scrambled(bytes);
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(bytes), bytes.size());
    }
    const auto copies = [&folder] { return QDir(folder).entryList({QStringLiteral("vaxon_fr_CA.qm.*.damaged")}); };

    const Start first = start(home, firstStart);
    if (firstStart == QLatin1String("run") && userFile == QLatin1String("shipped"))
        QVERIFY2(!first.crashed && first.reported.contains(QStringLiteral("window Quitter")), qPrintable(first.output));
    // A start that crashed on the scrambled file leaves it to the next.
    const bool stopped = first.crashed || first.reported.filter(QStringLiteral("window ")).isEmpty();
    setAside = setAside || stopped;
    qInfo() << "first start reached its window:" << !stopped;

    const Start second = start(home, QStringLiteral("run"));
    QVERIFY2(!second.crashed, qPrintable(second.output));
    QVERIFY2(!second.reported.filter(QStringLiteral("window ")).isEmpty(),
             qPrintable(second.reported.join('|') + second.output));
    if (setAside)
        QCOMPARE(second.reported, QStringList{QStringLiteral("window Quitter")});
    QCOMPARE(QFileInfo::exists(path), !setAside);
    const QStringList kept = copies();
    QCOMPARE(kept.size(), setAside ? 1 : 0);
    if (setAside)
        QCOMPARE(readAll(folder + QLatin1Char('/') + kept.first()), bytes);
}

int main(int argc, char *argv[])
{
    if (!qEnvironmentVariableIsEmpty(ChildVariable))
        return runChild(argc, argv);
    QCoreApplication application(argc, argv);
    TestTranslationStart test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_translationstart.moc"
