/*
 * Checks ClipboardProxy and the per-id controller registry. ClipboardProxy's setText, called by
 * name, replaces the system clipboard text, and each controller enters the registry when built. A
 * look-up after the holder is destroyed throws runtime_error and logs a message. A second
 * controller with the same id takes the slot, yet the older one's destruction still empties it,
 * and ids past the registry's range raise out_of_range. The fixture members build one shared set
 * of app objects that every controller takes by reference.
 */
#include "app.h"
#include "host/appscreensaver.h"
#include "host/recordingkeepawake.h"
#include "brain.h"
#include "controller.h"
#include "controllers/clipboardproxy.h"
#include "controllers/navigationcontroller.h"
#include "logcapture.h"
#include "idlelinks.h"
#include "ring.h"
#include "status.h"
#include "watchdog.h"

#include <QClipboard>
#include <QApplication>
#include <QGuiApplication>
#include <QtTest>

#include <spdlog/spdlog.h>

using Id = Constants::ControllerIdInternal;

class TestClipboardNavigation : public QObject
{
    Q_OBJECT

private slots:
    void clipboardTakesTheText_data();
    void clipboardTakesTheText();
    void navigationControllerHoldsItsIdWhileItLives();
    void registrySlotHoldsTheNewestAndEmptiesOnDestruction();
    void idsOutsideTheRegistryAreRefused();

private:
    // Members are built in declaration order, so each one here comes after every member it is
    // handed: the ring needs the app, scanner and channel, and the brain needs the ring.
    Status m_status;
    AppScreenSaver m_screenSaver{std::make_unique<RecordingKeepAwake>()};
    App m_app{m_screenSaver};
    IdleScanner m_scanner;
    IdleChannel m_channel;
    vaxon::Ring m_ring{m_app, m_scanner, m_channel};
    vaxon::Watchdog m_watchdog;
    Brain m_brain{m_status, m_ring, m_app, m_watchdog};
};

void TestClipboardNavigation::clipboardTakesTheText_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("plain") << QStringLiteral("VX-0042");
    QTest::newRow("unicode and lines") << QStringLiteral("Schlüssel\nzwei");
    QTest::newRow("empty") << QString();
}

void TestClipboardNavigation::clipboardTakesTheText()
{
    QFETCH(QString, text);
    // Seeding different text first makes a setText that did nothing fail, the empty row included.
    QGuiApplication::clipboard()->setText(QStringLiteral("previous"), QClipboard::Clipboard);
    ClipboardProxy proxy;
    QVERIFY(QMetaObject::invokeMethod(&proxy, "setText", Q_ARG(QString, text)));
    QCOMPARE(QGuiApplication::clipboard()->text(QClipboard::Clipboard), text);
}

void TestClipboardNavigation::navigationControllerHoldsItsIdWhileItLives()
{
    // The default logger is swapped for one that records into capture, so the message logged on
    // destruction can be looked for; the previous logger is put back at the end.
    auto capture = std::make_shared<LogCapture>();
    auto logger = std::make_shared<spdlog::logger>("capture", capture);
    auto previous = spdlog::default_logger();
    spdlog::set_default_logger(logger);

    // Held by shared_ptr because shared_from_this, checked below, needs shared ownership; building
    // it is what puts it in the registry.
    auto navigation = std::make_shared<NavigationController>(m_status, m_ring, m_app, m_brain);
    // The numeric id is pinned because the exception and log texts below carry it as 15.
    QCOMPARE(int(Id::Navigation), 15);
    QCOMPARE(Controller::getControllerById(Id::Navigation), navigation.get());
    QCOMPARE(navigation->shared_from_this(), navigation);
    QCOMPARE(navigation->controllerId(), Id::Navigation);

    navigation.reset();
    try {
        Controller::getControllerById(Id::Navigation);
        QFAIL("a look-up of a destroyed controller must throw");
    } catch (const std::runtime_error &e) {
        QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("Controller ID 15 deleted"));
    }
    const auto texts = capture->texts();
    QVERIFY(std::find(texts.begin(), texts.end(), "Controller 15 deleted. This would cause crash anyway") !=
            texts.end());
    spdlog::set_default_logger(previous);
}

void TestClipboardNavigation::registrySlotHoldsTheNewestAndEmptiesOnDestruction()
{
    auto older = std::make_unique<Controller>(Id::BugReport, m_status, m_ring, m_app, m_brain);
    auto newer = std::make_unique<Controller>(Id::BugReport, m_status, m_ring, m_app, m_brain);
    QCOMPARE(Controller::getControllerById(Id::BugReport), newer.get());
    // The older one's end empties the slot even though the newer one holds it.
    older.reset();
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, Controller::getControllerById(Id::BugReport));
}

void TestClipboardNavigation::idsOutsideTheRegistryAreRefused()
{
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, Controller::getControllerById(Id::Count__));
    QVERIFY_THROWS_EXCEPTION(std::out_of_range,
                             Controller(Id::X(17), m_status, m_ring, m_app, m_brain));
}

int main(int argc, char *argv[])
{
    // The ring registers its storage keys: the store goes to a folder of the
    // test's own.
    QTemporaryDir dataHome;
    qputenv("XDG_DATA_HOME", dataHome.path().toLocal8Bit());
    QApplication app(argc, argv);
    TestClipboardNavigation test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_clipboardnavigation.moc"
