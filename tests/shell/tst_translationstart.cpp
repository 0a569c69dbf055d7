// The program in French, the ring paired, with a translation file of the
// user's own in the data folder. A file that crashes the program (the built
// French file damaged as a disk damages it: the first page's texts crash the
// translation look-up) is set aside by the next start, which reaches its home
// page in French from the built-in translation; so is a file in use when the
// program crashed later on, or when a start drew its window and never its
// first page. A start killed before its window (the user, a logout) leaves the
// file where it is, and a file that does no harm stays in use start after
// start. Each start is the real process (processMain with the try-it world,
// as scripts/run starts it), a child of the test.

#include "appcore.h"
#include "appmain.h"
#include "childprogram.h"
#include "crashdumpsink.h"
#include "firstframegate.h"
#include "processmain.h"
#include "settings.h"
#include "staticqmlplugins.h"
#include "virtualringpairing.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <unistd.h>

namespace {

// The child's run, see TestTranslationStart::start().
constexpr const char *ChildVariable = "VAXON_TRANSLATIONSTART_CHILD";
constexpr const char *ReportVariable = "VAXON_TRANSLATIONSTART_REPORT";

void report(const QString &line)
{
    QFile file(qEnvironmentVariable(ReportVariable));
    if (file.open(QIODevice::Append))
        file.write(line.toUtf8() + '\n');
}

QString topPageName(QQmlApplicationEngine &engine)
{
    auto *stack = engine.rootObjects().constFirst()->property("stackView").value<QQuickItem *>();
    auto *page = stack ? stack->property("currentItem").value<QQuickItem *>() : nullptr;
    return page ? page->objectName() : QString();
}

// What the start logged about user translation files.
void reportTranslationLog()
{
    const QStringList lines = QString::fromUtf8(crashdumpSnapshot()).split(QStringLiteral("\r\n"));
    for (const QString &line : lines) {
        if (line.contains(QLatin1String("Translation vaxon_fr_CA.qm")))
            report(QStringLiteral("log ") + line);
    }
}

void killNow()
{
    ::kill(::getpid(), SIGKILL);
}

int runChild(int argc, char *argv[])
{
    const QString mode = qEnvironmentVariable(ChildVariable);
    vaxon::sim::TryItWorld *world = nullptr;
    ProcessOptions options;
    options.beforeAppMain = [&]() -> std::shared_ptr<void> {
        // After the language is loaded, before the window: as the user's
        // kill -9 or a logout can end a start.
        if (mode == QLatin1String("kill-before-window"))
            killNow();
        auto made = std::make_shared<vaxon::sim::TryItWorld>(false);
        made->ring()->setSetUp(true);
        world = made.get();
        return made;
    };
    options.appMain.showCriticalMessage = [](const QString &, const QString &text) { report("critical " + text); };
    options.appMain.beforeEventLoop = [&](QQmlApplicationEngine &engine, AppCore &core) {
        if (mode == QLatin1String("kill-after-window")) {
            // Ended once the window has drawn its first frame: the welcome,
            // before the first page.
            FirstFrameGate *gate = FirstFrameGate::instance();
            if (gate->isOpen())
                killNow();
            QObject::connect(gate, &FirstFrameGate::opened, gate, &killNow);
            return;
        }
        // The start's watch over its first page ends as that page is on the
        // screen; a crash after it is the crash note's alone to tell.
        bool firstPageShown = false;
        QObject::connect(FirstFrameGate::instance(), &FirstFrameGate::firstPageShown, &engine,
                         [&firstPageShown] { firstPageShown = true; });
        const auto exit = qScopeGuard([] {
            QMetaObject::invokeMethod(qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
        });
        if (mode == QLatin1String("pair")) {
            // The first start: French (the system's language), the licence
            // accepted, the ring paired.
            if (auto *settings = engine.rootContext()->contextProperty(QStringLiteral("settings")).value<Settings *>())
                settings->setLanguageOnboardingCompleted(true);
            core.app().setEulaAccepted(true);
            winrt_ble::setPinPrompt([&world] { return std::optional<QString>(world->ring()->pin()); });
            if (pairTheVirtualRing(core, *world))
                report(QStringLiteral("paired"));
            winrt_ble::setPinPrompt({});
            return;
        }
        if (QTest::qWaitFor([&] { return topPageName(engine) == QLatin1String("homePage"); }, 120000))
            report(QStringLiteral("home-page ") + QCoreApplication::translate("SystemTrayController", "Quit"));
        reportTranslationLog();
        if (mode == QLatin1String("crash-after-first-page")) {
            // A crash of the program's own well after its first page, the
            // file in use: the first page is on the screen, then the home
            // page has drawn a frame of its own.
            if (!QTest::qWaitFor([&] { return firstPageShown; }, 120000))
                return;
            auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
            if (!window || !QTest::qWaitForWindowExposed(window))
                return;
            bool drawn = false;
            QObject::connect(window, &QQuickWindow::frameSwapped, window, [&drawn] { drawn = true; });
            window->update();
            if (!QTest::qWaitFor([&] { return drawn; }, 120000))
                return;
            report(QStringLiteral("crashing after the first page"));
            volatile int *nowhere = reinterpret_cast<int *>(16);
            report(QString::number(*nowhere));
        }
    };
    return processMain(argc, argv, options);
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The built French file with every 53rd byte after its 16-byte header
// changed: it loads, and the look-up of a text reads past its tables.
QByteArray damaged(QByteArray bytes)
{
    for (qsizetype at = 16; at < bytes.size(); at += 53)
        bytes[at] = char(bytes.at(at) ^ 0xA5);
    return bytes;
}

// Every file below `from`, copied below `to` (the runtime folder and the
// report stay behind: they belong to one run).
bool copyTree(const QString &from, const QString &to)
{
    QDirIterator files(from, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        const QString relative = QDir(from).relativeFilePath(path);
        if (relative.startsWith(QLatin1String("run/")) || relative.startsWith(QLatin1String("report")))
            continue;
        const QString target = to + QLatin1Char('/') + relative;
        if (!QDir().mkpath(QFileInfo(target).absolutePath()) || !QFile::copy(path, target))
            return false;
    }
    return true;
}

} // namespace

class TestTranslationStart : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void userTranslationThatFailedARunIsSetAside_data();
    void userTranslationThatFailedARunIsSetAside();

private:
    struct Start
    {
        bool crashed = false;
        QStringList reported;
        QString output;
    };
    // mode: "pair" (the first start), "run" (to the home page),
    // "kill-before-window", "kill-after-window", "crash-after-first-page".
    Start start(const QTemporaryDir &home, const QString &mode);

    // What the first start, which paired the ring, left.
    QTemporaryDir m_paired;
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
    // A sanitizer's report from its start, and how the run ended.
    const QByteArray output = child.readAll();
    const qsizetype report = output.indexOf("ERROR: ");
    result.output = QString::fromUtf8((report >= 0 ? output.mid(report, 2500) + "\n...\n" : QByteArray())
                                      + output.right(2500));
    result.reported = QString::fromUtf8(readAll(reportPath)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return result;
}

void TestTranslationStart::initTestCase()
{
    QVERIFY(m_paired.isValid());
    const Start paired = start(m_paired, QStringLiteral("pair"));
    QVERIFY2(!paired.crashed && paired.reported.contains(QStringLiteral("paired")),
             qPrintable(paired.reported.join('|') + paired.output));
}

void TestTranslationStart::userTranslationThatFailedARunIsSetAside_data()
{
    // userFile: "damaged" (crashes the program) or "shipped" (a copy of the
    // built file, which does no harm).
    QTest::addColumn<QString>("userFile");
    QTest::addColumn<QString>("firstStart"); // the child's mode
    QTest::addColumn<bool>("firstCrashes");
    QTest::addColumn<bool>("setAside"); // by the second start

    QTest::newRow("a damaged file") << QStringLiteral("damaged") << QStringLiteral("run") << true << true;
    QTest::newRow("a crash on a later page") << QStringLiteral("shipped") << QStringLiteral("crash-after-first-page")
                                             << true << true;
    QTest::newRow("no first page after the window") << QStringLiteral("shipped")
                                                    << QStringLiteral("kill-after-window") << true << true;
    QTest::newRow("killed before its window") << QStringLiteral("shipped") << QStringLiteral("kill-before-window")
                                              << true << false;
    QTest::newRow("a file that does no harm") << QStringLiteral("shipped") << QStringLiteral("run") << false << false;
}

void TestTranslationStart::userTranslationThatFailedARunIsSetAside()
{
    QFETCH(QString, userFile);
    QFETCH(QString, firstStart);
    QFETCH(bool, firstCrashes);
    QFETCH(bool, setAside);

    QTemporaryDir home;
    QVERIFY(home.isValid());
    QVERIFY(copyTree(m_paired.path(), home.path()));
    const QString folder = home.filePath(QStringLiteral("data/Vaxon/Vaxon/translations"));
    QVERIFY(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/vaxon_fr_CA.qm");
    QByteArray bytes = readAll(QStringLiteral(VAXON_FRENCH_QM));
    QVERIFY(bytes.size() > 1000);
    if (userFile == QLatin1String("damaged"))
        bytes = damaged(bytes);
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(bytes), bytes.size());
    }
    const auto copies = [&folder] { return QDir(folder).entryList({QStringLiteral("vaxon_fr_CA.qm.*.damaged")}); };

    const Start first = start(home, firstStart);
    QVERIFY2(first.crashed == firstCrashes, qPrintable(first.reported.join('|') + first.output));
    if (firstStart == QLatin1String("run")) {
        // The damaged file crashes the start before its home page.
        QCOMPARE(first.reported.contains(QStringLiteral("home-page Quitter")), !firstCrashes);
    }
    if (firstStart == QLatin1String("crash-after-first-page"))
        QVERIFY2(first.reported.contains(QStringLiteral("crashing after the first page")),
                 qPrintable(first.reported.join('|') + first.output));
    QVERIFY(QFileInfo::exists(path));

    const Start second = start(home, QStringLiteral("run"));
    QVERIFY2(!second.crashed, qPrintable(second.reported.join('|') + second.output));
    QVERIFY2(second.reported.contains(QStringLiteral("home-page Quitter")),
             qPrintable(second.reported.join('|') + second.output));
    QCOMPARE(QFileInfo::exists(path), !setAside);
    const QStringList kept = copies();
    QCOMPARE(kept.size(), setAside ? 1 : 0);
    const QStringList setAsideLines = second.reported.filter(QStringLiteral("set aside as"));
    QCOMPARE(setAsideLines.size(), setAside ? 1 : 0);
    if (setAside) {
        QVERIFY2(setAsideLines.first().endsWith(kept.first()), qPrintable(setAsideLines.first()));
        QCOMPARE(readAll(folder + QLatin1Char('/') + kept.first()), bytes);
    }
}

int main(int argc, char *argv[])
{
    if (!qEnvironmentVariableIsEmpty(ChildVariable))
        return runChild(argc, argv);
    // Each row starts the program twice: Qt Test's watchdog gets CTest's
    // limit for the whole test.
    if (qEnvironmentVariableIsEmpty("QTEST_FUNCTION_TIMEOUT"))
        qputenv("QTEST_FUNCTION_TIMEOUT", "1200000");
    QCoreApplication application(argc, argv);
    TestTranslationStart test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_translationstart.moc"
