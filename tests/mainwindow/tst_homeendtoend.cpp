// The main window end to end: the app's real objects (app_main with AppCore
// and the real DesktopMain) on the virtual ring of the try-it world, with
// the store read back through the sqlite3 shell.

#include "../shell/shelltestmain.h"
#include "app.h"
#include "appcore.h"
#include "appmain.h"
#include "battery.h"
#include "controllers/batterystaterefresh.h"
#include "devicemanager.h"
#include "pairedringseed.h"
#include "persistentappstatestorage.h"
#include "ring.h"
#include "settings.h"
#include "storedsetting.h"
#include "tryit/tryitworld.h"
#include "devices/virtualdevice.h"

#include <QBluetoothDeviceInfo>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTimer>
#include <nlohmann/json.hpp>

namespace {

QQuickItem *stackView(QQmlApplicationEngine &engine)
{
    return engine.rootObjects().constFirst()->property("stackView").value<QQuickItem *>();
}

QString topPageName(QQmlApplicationEngine &engine)
{
    auto *page = stackView(engine)->property("currentItem").value<QQuickItem *>();
    return page ? page->objectName() : QString();
}

template<typename T = QQuickItem>
T *find(QObject *root, const char *name)
{
    return root ? root->findChild<T *>(QString::fromLatin1(name)) : nullptr;
}

QString textOf(QObject *root, const char *name)
{
    QObject *item = find<QObject>(root, name);
    return item ? item->property("text").toString() : QStringLiteral("<no %1>").arg(QLatin1String(name));
}

// Ends the splash page's welcome now instead of after its 2 s.
bool endWelcome(QQmlApplicationEngine &engine)
{
    auto *page = stackView(engine)->property("currentItem").value<QQuickItem *>();
    auto *timer = find<QObject>(page, "welcomeTimer");
    if (!timer)
        return false;
    QMetaObject::invokeMethod(timer, "stop");
    QMetaObject::invokeMethod(timer, "triggered");
    return true;
}

bool click(QObject *button)
{
    return button && QMetaObject::invokeMethod(button, "clicked");
}

} // namespace

class TestHomeEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void pairedRingShowsOnHomeThenUnpairs();
    void windowGeometryIsStored();

private:
    // Runs app_main; `check` runs once the root window is up, then the loop ends.
    void runApp(const std::function<void(QQmlApplicationEngine &, AppCore &)> &check);
};

void TestHomeEndToEnd::initTestCase()
{
    QQuickStyle::setStyle(QStringLiteral("Basic"));
}

void TestHomeEndToEnd::runApp(const std::function<void(QQmlApplicationEngine &, AppCore &)> &check)
{
    AppMainOptions options;
    options.beforeEventLoop = [&](QQmlApplicationEngine &engine, AppCore &core) {
        check(engine, core);
        QMetaObject::invokeMethod(qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    };
    QCOMPARE(app_main(options), 0);
}

void TestHomeEndToEnd::pairedRingShowsOnHomeThenUnpairs()
{
    vaxon::sim::TryItWorld world(false);
    vaxon::sim::VirtualDevice *virtualRing = world.ring();
    virtualRing->setBatteryLevel(73);
    virtualRing->setOnCharger(true);
    virtualRing->setSetUp(true);
    const QString ringName = virtualRing->name();
    const QString serial = QStringLiteral("VX0001");

    // First run: the store as a finished pairing leaves it (the ring's
    // identity and bond in slot 0, paired, both agreements accepted, the
    // language chosen).
    runApp([&](QQmlApplicationEngine &, AppCore &core) {
        seedPairedRing(core, ringName, serial, virtualRing->bluetoothAddress());
    });
    QCOMPARE(storedSettingValue(QStringLiteral("prefs.eulaAccepted")), QStringLiteral("true"));

    // Second run: the window opens on the home page's device tab.
    runApp([&](QQmlApplicationEngine &engine, AppCore &core) {
        QTRY_VERIFY(topPageName(engine) == QStringLiteral("homePage") || endWelcome(engine));
        QTRY_COMPARE(topPageName(engine), QStringLiteral("homePage"));
        QCOMPARE(stackView(engine)->property("depth").toInt(), 1);
        auto *home = stackView(engine)->property("currentItem").value<QQuickItem *>();
        QCOMPARE(home->property("selectedTab").toInt(), 0);
        QObject *tab = find(home, "homePageRingTab");
        QVERIFY(tab);
        QCOMPARE(textOf(tab, "deviceName"), QStringLiteral("Vaxon Ring"));
        QCOMPARE(textOf(find(tab, "serialNumberRow"), "valueLabel"), serial);

        // The battery refresh scans while the home page is in front and
        // feeds the ring's advertisements to its battery.
        emit core.app().applicationStateChanged(Qt::ApplicationActive);
        auto *refresh = qobject_cast<BatteryStateRefresh *>(
            engine.rootObjects().constFirst()->property("batteryRefresh").value<QObject *>());
        QVERIFY(refresh);
        QCOMPARE(refresh->ringDevice(), core.currentRing());
        QTRY_VERIFY(refresh->isScanning());
        QTRY_COMPARE_WITH_TIMEOUT(textOf(tab, "statusText"), QStringLiteral("Connected"), 10000);
        QTRY_COMPARE(textOf(tab, "levelLabel"), QStringLiteral("<b>73%</b>"));
        QVERIFY(find(tab, "levelPill")->isVisible());

        // The ring goes silent. Its last advertisement ages past the
        // connected window, and the battery's decay timer (fired now rather
        // than after its seconds) turns the state to disconnected.
        virtualRing->setAdvertising(false);
        vaxon::Battery *battery = core.currentRing()->battery();
        auto *decay = battery->findChild<QTimer *>(vaxon::Battery::LastChargingUpdateTimerName);
        QVERIFY(decay);
        // An advertisement still on its way when the radio went quiet may
        // arrive after the ageing: age again until the tab shows the decay.
        const auto ageAndDecay = [&] {
            Advertisement last = battery->lastAdvertisement();
            if (last.timestamp().isValid() && last.timestamp().secsTo(QDateTime::currentDateTimeUtc()) < 60) {
                last.setTimestamp(last.timestamp().addSecs(-60));
                battery->setLastAdvertisement(last);
            }
            decay->start(0);
            return true;
        };
        QTRY_VERIFY(ageAndDecay() && textOf(tab, "statusText") == QStringLiteral("Disconnected"));
        QVERIFY(!find(tab, "levelPill")->isVisible());

        // Unpairing through the sheet: "Device unpaired", then the splash.
        QVERIFY(click(find<QObject>(tab, "unpairRow")));
        QObject *popup = find<QObject>(tab, "tabUnpairPopup");
        QVERIFY(popup);
        QTRY_VERIFY(popup->property("opened").toBool());
        QObject *confirm = find<QObject>(popup->property("contentItem").value<QObject *>(), "unpairConfirmButton");
        QVERIFY(click(confirm));
        QTRY_COMPARE(topPageName(engine), QStringLiteral("ringUnpairedPage"));
        QTRY_VERIFY(!refresh->isScanning()); // the home page is gone
        QVERIFY(!core.app().isPaired());
        QCOMPARE(core.deviceManager().deviceCount(), 0);
        auto *unpaired = stackView(engine)->property("currentItem").value<QQuickItem *>();
        QCOMPARE(unpaired->property("mainTitle").toString(), QStringLiteral("Device unpaired"));
        QTRY_VERIFY(!stackView(engine)->property("busy").toBool());
        QVERIFY(click(find<QObject>(unpaired, "mainButton")));
        QTRY_COMPARE(topPageName(engine), QStringLiteral("splashScreen"));
        QTRY_VERIFY(!stackView(engine)->property("busy").toBool());
        QTRY_VERIFY(endWelcome(engine));
        auto *splash = stackView(engine)->property("currentItem").value<QQuickItem *>();
        QObject *start = find<QObject>(splash, "letsGetStartedButton");
        QTRY_VERIFY(start && start->property("visible").toBool());
        QVERIFY(click(start));
        // The licence was accepted before: straight to the pairing flow.
        QTRY_COMPARE(topPageName(engine), QStringLiteral("pairDeviceFlow"));
    });
    QCOMPARE(storedSettingValue(QStringLiteral("prefs.tosAccepted")), QStringLiteral("false"));
    QCOMPARE(storedSettingValue(QStringLiteral("prefs.eulaAccepted")), QStringLiteral("true"));
}

void TestHomeEndToEnd::windowGeometryIsStored()
{
    vaxon::sim::TryItWorld world(false);
    runApp([&](QQmlApplicationEngine &, AppCore &) {
        QQuickWindow *window = mainWindow();
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        window->resize(512, 700);
        // Saved 500 ms after the last change.
        QTRY_COMPARE(storedSettingValue(QStringLiteral("qmlprefs.desktopWindow.width")), QStringLiteral("512"));
        QCOMPARE(storedSettingValue(QStringLiteral("qmlprefs.desktopWindow.height")), QStringLiteral("700"));
        QVERIFY(!storedSettingValue(QStringLiteral("qmlprefs.desktopWindow.x")).isEmpty());
        QVERIFY(!storedSettingValue(QStringLiteral("qmlprefs.desktopWindow.y")).isEmpty());
    });
    // The next start takes the stored size.
    runApp([&](QQmlApplicationEngine &, AppCore &) {
        QQuickWindow *window = mainWindow();
        QVERIFY(window);
        QTRY_COMPARE(window->width(), 512);
        QCOMPARE(window->height(), 700);
    });
}

VAXON_SHELL_TEST_MAIN(TestHomeEndToEnd)
#include "tst_homeendtoend.moc"
