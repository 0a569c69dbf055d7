#include "firstframegate.h"
#include "logcapture.h"
#include "settings.h"
#include "shelltestmain.h"

#include <QDir>
#include <QFile>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>

// The application object: start language, language switches in both
// directions, where translations come from, the mouse's back button.
class TestVaxonAppImpl : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void frenchSystemLocaleStartsInCanadianFrench();
    void settingsChangeReachesTheAppOnceWithoutLoopingBack();
    void sameLanguageEmitsNothing();
    void translationInTheDataFolderWinsOverTheResources();
    void translationThatKeptTheLastStartFromItsFirstPageIsSetAside_data();
    void translationThatKeptTheLastStartFromItsFirstPageIsSetAside();
    void backButtonNavigatesAndStillReachesItsReceiver();

private:
    VaxonAppImpl *app() const { return static_cast<VaxonAppImpl *>(qApp); }
    static QString quitText() { return QCoreApplication::translate("SystemTrayController", "Quit"); }
};

void TestVaxonAppImpl::initTestCase()
{
    QSettings().remove(QStringLiteral("language"));
    QCOMPARE(app()->currentLanguage(), QStringLiteral("en"));
}

void TestVaxonAppImpl::frenchSystemLocaleStartsInCanadianFrench()
{
    // main() of this test runs with LC_ALL=fr_FR.UTF-8 (see CMakeLists.txt).
    QVERIFY(QLocale::system().name().startsWith("fr"));
    QSignalSpy changed(app(), &VaxonAppImpl::languageChanged);
    app()->initLanguage();
    QCOMPARE(app()->currentLanguage(), QStringLiteral("fr_CA"));
    QCOMPARE(Settings::instance()->currentLanguage(), QStringLiteral("fr_CA"));
    QCOMPARE(QSettings().value("language").toString(), QStringLiteral("fr_CA"));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(quitText(), QStringLiteral("Quitter"));
}

void TestVaxonAppImpl::settingsChangeReachesTheAppOnceWithoutLoopingBack()
{
    QSignalSpy appChanged(app(), &VaxonAppImpl::languageChanged);
    QSignalSpy settingsChanged(Settings::instance(), &Settings::currentLanguageChanged);
    Settings::instance()->setCurrentLanguage(QStringLiteral("en"));
    QCOMPARE(app()->currentLanguage(), QStringLiteral("en"));
    QCOMPARE(appChanged.count(), 1);
    QCOMPARE(settingsChanged.count(), 1);
    QCOMPARE(quitText(), QStringLiteral("Quit"));

    // And from the app to the settings.
    app()->setLanguage(QStringLiteral("fr_CA"));
    QCOMPARE(Settings::instance()->currentLanguage(), QStringLiteral("fr_CA"));
    QCOMPARE(appChanged.count(), 2);
    QCOMPARE(settingsChanged.count(), 2);
}

void TestVaxonAppImpl::sameLanguageEmitsNothing()
{
    QSignalSpy changed(app(), &VaxonAppImpl::languageChanged);
    app()->setLanguage(app()->currentLanguage());
    Settings::instance()->setCurrentLanguage(app()->currentLanguage());
    QCOMPARE(changed.count(), 0);
}

void TestVaxonAppImpl::translationInTheDataFolderWinsOverTheResources()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + "/translations";
    QVERIFY(QDir().mkpath(folder));
    const QString target = folder + "/vaxon_fr_CA.qm";
    QFile::remove(target);
    QVERIFY(QFile::copy(QStringLiteral(VAXON_TEST_QM_FILE), target));

    app()->setLanguage(QStringLiteral("en"));
    app()->setLanguage(QStringLiteral("fr_CA"));
    QCOMPARE(quitText(), QStringLiteral("Quitter (dossier de l'application)"));

    // A language without a file anywhere keeps the source texts.
    app()->setLanguage(QStringLiteral("de"));
    QCOMPARE(quitText(), QStringLiteral("Quit"));
    QFile::remove(target);
    app()->setLanguage(QStringLiteral("en"));
}

void TestVaxonAppImpl::translationThatKeptTheLastStartFromItsFirstPageIsSetAside_data()
{
    // What happened after the first start loaded the user's French file:
    // "died" (it ended before its window: killed, a logout), "window" (it
    // drew its window and died before its first page, as a file that crashes
    // the first page makes it), "replaced" (that, and the user then put
    // another file in its place), "page" (it reached its first page).
    // Crashes later on are the crash note's (tst_translationstart).
    QTest::addColumn<QString>("firstStart");
    QTest::addColumn<bool>("setAside");
    QTest::addColumn<QString>("quit"); // the tray's Quit at the next start

    const QString userText = QStringLiteral("Quitter (dossier de l'application)");
    QTest::newRow("died before its window") << QStringLiteral("died") << false << userText;
    QTest::newRow("drew its window, not its first page") << QStringLiteral("window") << true << QStringLiteral("Quitter");
    QTest::newRow("that, and the file was replaced") << QStringLiteral("replaced") << false << userText;
    QTest::newRow("reached its first page") << QStringLiteral("page") << false << userText;
}

// A start of the app, as main() runs it, is initLanguage() on an app that
// has no language yet; its first window is the gate opening, its first page
// the gate's firstPageShown (with no window, at once after the opening).
void TestVaxonAppImpl::translationThatKeptTheLastStartFromItsFirstPageIsSetAside()
{
    QFETCH(QString, firstStart);
    QFETCH(bool, setAside);
    QFETCH(QString, quit);

    auto log = std::make_shared<LogCapture>();
    LoggerInitializer::addSink(log);
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + "/translations";
    QVERIFY(QDir().mkpath(folder));
    const QString target = folder + "/vaxon_fr_CA.qm";
    const auto copies = [&folder] { return QDir(folder).entryList({QStringLiteral("vaxon_fr_CA.qm.*.damaged")}); };
    const auto reachFirstPage = [] {
        FirstFrameGate::instance()->close();
        FirstFrameGate::instance()->open();
    };
    const auto drawWindowOnly = [] {
        FirstFrameGate::instance()->close();
        emit FirstFrameGate::instance()->opened();
    };
    // A new process: nothing loaded yet, French stored by the last run.
    const auto restart = [this] {
        app()->setLanguage(QStringLiteral("en"));
        QSettings().setValue(QStringLiteral("language"), QStringLiteral("fr_CA"));
        app()->initLanguage();
    };
    const auto cleanUp = qScopeGuard([&] {
        reachFirstPage();
        app()->setLanguage(QStringLiteral("en"));
        QFile::remove(target);
        for (const QString &name : copies())
            QFile::remove(folder + QLatin1Char('/') + name);
        LoggerInitializer::removeSink(log);
    });
    // The run before this one ended well.
    reachFirstPage();
    QFile::remove(target);
    QVERIFY(QFile::copy(QStringLiteral(VAXON_TEST_QM_FILE), target));

    restart();
    QCOMPARE(quitText(), QStringLiteral("Quitter (dossier de l'application)"));
    if (firstStart == QLatin1String("page")) {
        reachFirstPage();
    } else if (firstStart != QLatin1String("died")) {
        drawWindowOnly();
    }
    if (firstStart == QLatin1String("replaced")) {
        QFile file(target);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(file.fileTime(QFileDevice::FileModificationTime).addSecs(-3600),
                                 QFileDevice::FileModificationTime));
    }

    restart();
    QCOMPARE(quitText(), quit);
    QCOMPARE(QFileInfo::exists(target), !setAside);
    QCOMPARE(copies().size(), setAside ? 1 : 0);
    const auto setAsideLines = [&log] {
        QStringList lines;
        for (const std::string &text : log->texts()) {
            if (QString::fromStdString(text).contains(QLatin1String("kept the last start from its first page: set aside")))
                lines << QString::fromStdString(text);
        }
        return lines;
    };
    if (setAside) {
        QCOMPARE(setAsideLines(),
                 QStringList{QStringLiteral("Translation vaxon_fr_CA.qm from the data folder kept the last start from "
                                            "its first page: set aside as ")
                             + copies().first()});
    } else {
        QCOMPARE(setAsideLines(), QStringList());
    }

    // When that start dies too, with the shipped file, nothing more is set aside.
    if (setAside) {
        drawWindowOnly();
        restart();
        QCOMPARE(quitText(), quit);
        QCOMPARE(copies().size(), 1);
    }
}

void TestVaxonAppImpl::backButtonNavigatesAndStillReachesItsReceiver()
{
    QQuickWindow window;
    window.resize(100, 100);
    // An item that takes every button: the press travels on to it.
    struct ButtonItem : QQuickItem
    {
        int presses = 0;
        void mousePressEvent(QMouseEvent *event) override
        {
            ++presses;
            event->accept();
        }
    } item;
    item.setAcceptedMouseButtons(Qt::AllButtons);
    item.setSize(QSizeF(100, 100));
    item.setParentItem(window.contentItem());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    struct PressCounter : QObject
    {
        int presses = 0;
        bool eventFilter(QObject *, QEvent *event) override
        {
            presses += event->type() == QEvent::MouseButtonPress ? 1 : 0;
            return false;
        }
    } counter;
    window.installEventFilter(&counter);
    QSignalSpy back(app(), &VaxonAppImpl::navigateBackTriggered);

    QTest::mousePress(&window, Qt::BackButton, {}, QPoint(10, 10));
    QCOMPARE(back.count(), 1);
    QCOMPARE(counter.presses, 1);
    QCOMPARE(item.presses, 1);
    QTest::mouseRelease(&window, Qt::BackButton, {}, QPoint(10, 10));

    QTest::mousePress(&window, Qt::LeftButton, {}, QPoint(10, 10));
    QCOMPARE(back.count(), 1);
    QTest::mouseRelease(&window, Qt::LeftButton, {}, QPoint(10, 10));
}

VAXON_SHELL_TEST_MAIN(TestVaxonAppImpl)
#include "tst_vaxonappimpl.moc"
