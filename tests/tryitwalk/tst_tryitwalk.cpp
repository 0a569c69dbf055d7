// The try-it mode walked as the README tells a new user to walk it: the
// program's own start (processMain with the try-it world that main() makes),
// the real main window, the virtual ring and stick driven through the
// "Virtual devices" window, the local web services. One test per flow, in
// the README's order, on one app start: the devices and pairings carry over
// from flow to flow, but each flow begins on the app's starting page (the
// first page in the stack, the Device tab, no popup, no dialog), so a flow
// that fails leaves the later ones their own start.

#include "walkdriver.h"

#include "appcore.h"
#include "appmain.h"
#include "devicemanager.h"
#include "ring.h"
#include "devices/ringprotocolresponder.h"
#include "devices/virtualdevice.h"
#include "devices/virtualupdatebootloader.h"
#include "processmain.h"
#include "staticqmlplugins.h"
#include "tryit/tryitworld.h"
#include "tryit/virtualdeviceswindow.h"

#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QImage>
#include <QPointer>
#include <QQuickItem>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQmlExpression>
#include <QTemporaryDir>

#include <unistd.h>

namespace {

const QString Ring = QStringLiteral("XJ3-0001");
const QString Stick = QStringLiteral("QLN-0001");

vaxon::sim::TryItWorld *g_world = nullptr;
AppCore *g_core = nullptr;
std::unique_ptr<WalkDriver> g_walk;

WalkDriver &walk()
{
    return *g_walk;
}

// Qt's warnings while the walk runs: a page or dialog that fails to load
// says so only there.
QStringList g_warnings;
QtMessageHandler g_previousHandler = nullptr;

void keepWarnings(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg || type == QtCriticalMsg)
        g_warnings << message;
    if (g_previousHandler)
        g_previousHandler(type, context, message);
}

// What the desktop was asked to open (its browser and mail program).
QList<QUrl> g_opened;
QString g_services;

class DesktopOpener : public QObject
{
    Q_OBJECT
public slots:
    void open(const QUrl &url) { g_opened << url; }
};

QStringList warningsMatching(const QString &pattern)
{
    return g_warnings.filter(QRegularExpression(pattern));
}

} // namespace

class TestTryItWalk : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void firstStartPairsTheExistingRing();
    void newRingSetUpUpdatesAndShowsItsFingerprint();
    void stickAsSecondDevice();
    void passkeysListedGroupedAndDeleted();
    void reportABugWithAPictureAndTheRingsLogs();
    void supportTabEntries();
    void shippingMode();
    void recovery();
    void factoryReset();
    void french();

private:
    vaxon::sim::VirtualDevice *ring() const { return g_world->ring(); }
    vaxon::sim::VirtualDevice *stick() const { return g_world->stick(); }
    bool goHome();
    // Back to the first page in the stack with its Device tab, popups and
    // dialogs closed, the virtual devices' switches in their resting state.
    bool toStartingPage();
    bool openSupportTab();
    bool passSplash();
    // Ring or stick, already set up or new: from the choice of the device
    // to its row in the list of found devices, "Connect".
    bool choosePairing(const QString &deviceOption, const QString &pathOption,
                       const vaxon::sim::VirtualDevice *device);
    // The button that starts the staged update, once "Time to update" shows.
    QQuickItem *waitForUpdateStart();
    // The staged update the app offers for the try-it ring's older firmware,
    // from "Let's do it!" to "Update Installed Successfully" and "Got it".
    bool runStagedUpdate();
    // The device the home page shows (its chip at the top of the Device tab).
    bool selectDevice(const vaxon::sim::VirtualDevice *device);
    // Back, or closed, with the page's own toolbar button.
    bool leavePage();
    bool leaveWithToolbar();
    // A picture of the window for the report, when VAXON_GRAB_DIR names a folder.
    void grab(const QString &name);
};

void TestTryItWalk::initTestCase()
{
    QVERIFY(g_world && g_core && mainWindow());
    QVERIFY(g_world->window());
    QVERIFY(QTest::qWaitForWindowExposed(mainWindow()));
}

void TestTryItWalk::init()
{
    WALK(toStartingPage());
}

bool TestTryItWalk::toStartingPage()
{
    // Popups of the main window, then the system's dialogs.
    for (QObject *object : mainWindow()->findChildren<QObject *>()) {
        if (object->inherits("QQuickPopup") && object->property("visible").toBool())
            QMetaObject::invokeMethod(object, "close");
    }
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *dialog = qobject_cast<QDialog *>(widget); dialog && dialog->isVisible())
            dialog->reject();
    }
    // Back page by page with each page's own back or close button, leaving
    // a flow still at work when the app asks.
    auto *stack = walk().waitFor(QStringLiteral("applicationStackView"), 5000);
    if (!stack)
        return false;
    const auto depth = [stack] { return stack->property("depth").toInt(); };
    for (int step = 0; step < 8 && depth() > 1; ++step) {
        const int before = depth();
        if (!leaveWithToolbar())
            break;
        if (QQuickItem *leave = walk().waitForText(QStringLiteral("Leave"), 500))
            walk().click(leave);
        (void)QTest::qWaitFor([&] { return depth() < before; }, 5000);
    }
    // A page the home page was replaced by (the passkey page, the update
    // page) goes back to it with its own back or close button.
    for (int step = 0; step < 8 && g_core->deviceManager().deviceCount() > 0
                        && !walk().isShown(QStringLiteral("homePage"));
         ++step) {
        const QString before = walk().onScreen();
        if (!leaveWithToolbar())
            break;
        if (QQuickItem *leave = walk().waitForText(QStringLiteral("Leave"), 500))
            walk().click(leave);
        (void)QTest::qWaitFor([&] { return walk().onScreen() != before; }, 5000);
    }
    // A page without a way back: the stack returns to its first page.
    if (depth() > 1) {
        qWarning("The flow before left %s; the stack returns to its first page", qPrintable(walk().onScreen()));
        QQmlExpression popToFirst(qmlContext(stack), stack, QStringLiteral("pop(get(0), 0)"));
        popToFirst.evaluate();
        if (popToFirst.hasError() || !walk().waitUntilSettled() || depth() > 1)
            return false;
    }
    walk().beginStep();
    for (const QString &device : {Ring, Stick}) {
        if (!walk().setSwitch(device, "finger", false) || !walk().setSwitch(device, "charger", false)
            || !walk().setSwitch(device, "power", true))
            return false;
    }
    // The home page opens on its Device tab.
    if (walk().isShown(QStringLiteral("homePage")))
        return goHome();
    return true;
}

bool TestTryItWalk::leaveWithToolbar()
{
    if (!walk().waitUntilSettled())
        return false;
    for (const QString &kind : {QStringLiteral("BackButtonComponent"), QStringLiteral("CloseButtonComponent")}) {
        if (QQuickItem *button = walk().waitForKind(kind, 500))
            return walk().click(button);
    }
    return false;
}

bool TestTryItWalk::passSplash()
{
    // "Welcome to" stays two seconds; its timer ends it now.
    QQuickItem *splash = walk().waitFor(QStringLiteral("splashScreen"));
    if (!splash)
        return false;
    if (auto *timer = splash->findChild<QObject *>(QStringLiteral("welcomeTimer"));
        timer && timer->property("running").toBool()) {
        QMetaObject::invokeMethod(timer, "stop");
        QMetaObject::invokeMethod(timer, "triggered");
    }
    return walk().click(QStringLiteral("letsGetStartedButton"));
}

bool TestTryItWalk::choosePairing(const QString &deviceOption, const QString &pathOption,
                                  const vaxon::sim::VirtualDevice *device)
{
    const QString continueButton = QStringLiteral("continueButton");
    if (!walk().onPage(QStringLiteral("ringTypeSelectionPage"), {deviceOption, continueButton, QStringLiteral("gotItButton")})
        || !walk().onPage(QStringLiteral("pathSelectionPage"), {pathOption, continueButton}))
        return false;
    // A device already set up is authenticated; a new one needs its PIN.
    const bool ok = pathOption == QStringLiteral("registeredDeviceOption")
        ? walk().onPage(QStringLiteral("ringAuthPage"), {QStringLiteral("nextButton"), QStringLiteral("nextButton")})
        : walk().onPage(QStringLiteral("findingYourPin"), {QStringLiteral("gotItButton"), QStringLiteral("doneButton")});
    if (!ok)
        return false;
    const QString row = QStringLiteral("deviceRow_") + device->bluetoothAddress().toString();
    return walk().clickInside(row, QStringLiteral("rowButton")) && walk().click(QStringLiteral("connectButton"));
}

QQuickItem *TestTryItWalk::waitForUpdateStart()
{
    const QStringList start{QStringLiteral("Let's do it!"), QStringLiteral("Update and reset the device")};
    QQuickItem *found = nullptr;
    (void)QTest::qWaitFor([&] {
        const QList<QQuickItem *> buttons = walk().seen([&](QQuickItem *item) {
            return item->objectName() == QStringLiteral("button1") && item->isEnabled()
                && start.contains(WalkDriver::textOf(item));
        });
        found = buttons.isEmpty() ? nullptr : buttons.constFirst();
        return found != nullptr;
    }, 120000);
    if (!found)
        walk().waitForText(QStringLiteral("Time to update"), 0);
    return found;
}

bool TestTryItWalk::runStagedUpdate()
{
    if (!walk().waitFor(QStringLiteral("mainOtaPage"), 60000))
        return false;
    // The first stages end with the same start button once more, for the
    // secure element's stage.
    const QStringList start{QStringLiteral("Let's do it!"), QStringLiteral("Update and reset the device")};
    const bool done = QTest::qWaitFor([&] {
        QQuickItem *button = walk().isShown(QStringLiteral("button1")) ? walk().waitFor(QStringLiteral("button1"), 0) : nullptr;
        if (button && button->isEnabled() && start.contains(WalkDriver::textOf(button)))
            walk().click(button);
        return walk().isShownText(QStringLiteral("Update Installed Successfully"));
    }, 480000);
    if (!done) {
        walk().waitForText(QStringLiteral("Update Installed Successfully"), 0);
        return false;
    }
    return walk().click(QStringLiteral("button1"));
}

bool TestTryItWalk::goHome()
{
    return walk().waitFor(QStringLiteral("homePage"), 30000) && walk().click(QStringLiteral("deviceTabButton"))
        && walk().waitFor(QStringLiteral("homePageRingTab"));
}

bool TestTryItWalk::openSupportTab()
{
    return walk().waitFor(QStringLiteral("homePage"), 30000) && walk().click(QStringLiteral("supportTabButton"))
        && walk().waitFor(QStringLiteral("supportList"));
}

bool TestTryItWalk::selectDevice(const vaxon::sim::VirtualDevice *device)
{
    if (!goHome())
        return false;
    const auto isActive = [&] {
        vaxon::Ring *active = g_core->currentRing();
        return active && active->bondAddress().deviceInfo().address() == device->bluetoothAddress();
    };
    // Each chip in turn, until the device's own is the active one.
    for (int index = 0; index < 2 && !isActive(); ++index) {
        if (walk().waitFor(QStringLiteral("deviceChip%1").arg(index), 2000)
            && !walk().clickInside(QStringLiteral("deviceChip%1").arg(index), QStringLiteral("chipArea")))
            return false;
        QTest::qWait(0);
    }
    return isActive() && goHome();
}

bool TestTryItWalk::leavePage()
{
    if (leaveWithToolbar())
        return true;
    for (const QString &name : {QStringLiteral("closeChatButton"), QStringLiteral("closeButton"),
                                QStringLiteral("mainButton"), QStringLiteral("doneButton")}) {
        if (QQuickItem *button = walk().waitFor(name, 500))
            return walk().click(button);
    }
    return false;
}

void TestTryItWalk::grab(const QString &name)
{
    const QByteArray folder = qgetenv("VAXON_GRAB_DIR");
    if (folder.isEmpty())
        return;
    walk().waitUntilSettled();
    QTest::qWait(200);
    walk().window()->grabWindow().save(QString::fromLocal8Bit(folder) + QLatin1Char('/') + name + QStringLiteral(".png"));
}

void TestTryItWalk::firstStartPairsTheExistingRing()
{
    walk().answerPinDialogsFor(Ring);
    WALK(passSplash());
    // Language, then the licence: both boxes ticked.
    WALK(walk().onPage(QStringLiteral("languageOnboarding"), {QStringLiteral("continueButton")}));
    WALK(walk().onPage(QStringLiteral("eulaPage"),
                       {QStringLiteral("licenceBox"), QStringLiteral("privacyBox"), QStringLiteral("continueButton")}));

    // The ring, a registered device; the list shows the virtual ring, then
    // the double tap the connecting screen asks for.
    WALK(choosePairing(QStringLiteral("ringOption"), QStringLiteral("registeredDeviceOption"), ring()));
    WALK(walk().waitFor(QStringLiteral("connectingRingXJ3Screen")));
    WALK(walk().waitForTextStarting(QStringLiteral("<font color=\"#D9D9D9D9\">While your device is pulsing Blue")));
    QCOMPARE(walk().deviceLabel(Ring, "light"), QStringLiteral("Light: pulsing blue"));
    WALK(walk().press(Ring, "doubleTap"));
    QCOMPARE(walk().deviceLabel(Ring, "light"), QStringLiteral("Light: solid white"));

    WALK(walk().onPage(QStringLiteral("allDonePage"), {QStringLiteral("mainButton")}, 60000));
    QVERIFY(ring()->isBonded());
    // Bonded, the ring has left its pairing mode.
    QVERIFY(!ring()->inPairingMode());

    // The ring runs older firmware than the release service offers: the
    // update is offered at once. With the ring switched off the search for
    // it is skipped; the update is walked with the new ring's set-up.
    WALK(walk().waitFor(QStringLiteral("mainOtaPage"), 60000));
    QQuickItem *startButton = waitForUpdateStart();
    WALK(startButton);
    WALK(walk().setSwitch(Ring, "power", false));
    WALK(walk().click(startButton));
    // "Skip update" while it searches, "Skip for now" once it gave up.
    WALK(walk().click(walk().waitForTextStarting(QStringLiteral("Skip "), 60000)));
    // While the app still tries to link, leaving is confirmed.
    if (QQuickItem *leave = walk().waitForText(QStringLiteral("Leave"), 1000))
        WALK(walk().click(leave));
    WALK(goHome());
    WALK(walk().setSwitch(Ring, "power", true));
    QCOMPARE(WalkDriver::textOf(walk().waitFor(QStringLiteral("deviceName"))), QStringLiteral("Vaxon Ring"));
}

void TestTryItWalk::newRingSetUpUpdatesAndShowsItsFingerprint()
{
    // The app forgets the ring (Device tab, "Unpair the device"), and the
    // ring is made new in "Virtual devices".
    WALK(goHome());
    WALK(walk().click(QStringLiteral("unpairRow")));
    WALK(walk().click(QStringLiteral("unpairConfirmButton")));
    WALK(walk().onPage(QStringLiteral("ringUnpairedPage"), {QStringLiteral("mainButton")}));
    WALK(walk().press(Ring, "factoryReset"));
    QCOMPARE(walk().deviceLabel(Ring, "setUpState"), QStringLiteral("New: not set up"));
    WALK(passSplash());

    WALK(choosePairing(QStringLiteral("ringOption"), QStringLiteral("newDeviceOption"), ring()));
    WALK(walk().waitForText(QStringLiteral("Please tap the fingerprint sensor")));
    const int pinsBefore = walk().pinDialogsAnswered();
    WALK(walk().press(Ring, "tap"));
    QCOMPARE(walk().deviceLabel(Ring, "light"), QStringLiteral("Light: pulsing white"));

    // The system's PIN dialog took the ring's PIN; then the ring is put on,
    // and the left index finger chosen.
    WALK(walk().waitFor(QStringLiteral("putOnYourRingFTS"), 60000));
    QVERIFY(walk().pinDialogsAnswered() > pinsBefore);
    WALK(walk().clickInside(QStringLiteral("putOnYourRingFTS"), QStringLiteral("mainButton")));
    WALK(walk().onPage(QStringLiteral("fingerprintScanSelector"),
                       {QStringLiteral("handFrame0"), QStringLiteral("fingerFrame3"), QStringLiteral("scanButton")}));
    WALK(walk().waitFor(QStringLiteral("fingerprintScanPage")));

    // One touch per image the ring asks for; one bad touch on the way
    // shows the page's warning and is not counted.
    auto *responder = ring()->protocolResponderAs<vaxon::sim::RingProtocolResponder>();
    QVERIFY(responder);
    for (int image = 0; image < 25; ++image) {
        QVERIFY2(QTest::qWaitFor([&] { return responder->holdsRequest(); }, 30000),
                 qPrintable(QStringLiteral("image %1 never asked for; on screen: %2").arg(image).arg(walk().onScreen())));
        if (image == 3) {
            WALK(walk().press(Ring, "badTouch"));
            WALK(walk().waitFor(QStringLiteral("scanWarning")));
            QVERIFY(QTest::qWaitFor([&] { return responder->holdsRequest(); }, 30000));
        }
        WALK(walk().press(Ring, "touchSensor"));
        (void)QTest::qWaitFor([&] { return !responder->holdsRequest(); }, 5000);
    }

    // Stored; the all-done page, then the staged update the release service
    // offers for the ring's older firmware.
    WALK(walk().onPage(QStringLiteral("allDonePage"), {QStringLiteral("mainButton")}, 120000));
    WALK(runStagedUpdate());
    WALK(goHome());
    QQuickItem *saved = walk().waitFor(QStringLiteral("savedFingerprintsRow"));
    WALK(saved);
    QCOMPARE(saved->property("itemValue").toString(), QStringLiteral("Left Index"));
}

void TestTryItWalk::stickAsSecondDevice()
{
    // Device tab, "Add second device": the stick, already set up.
    walk().answerPinDialogsFor(Stick);
    WALK(goHome());
    WALK(walk().click(QStringLiteral("addSecondDeviceRow")));
    WALK(choosePairing(QStringLiteral("stickOption"), QStringLiteral("registeredDeviceOption"), stick()));
    WALK(walk().waitFor(QStringLiteral("connectingRingXJ3Screen")));
    WALK(walk().press(Stick, "doubleTap"));
    WALK(walk().onPage(QStringLiteral("allDonePage"), {QStringLiteral("mainButton")}, 60000));
    QVERIFY(stick()->isBonded());
    WALK(goHome());
    QCOMPARE(g_core->deviceManager().deviceCount(), 2);
}

void TestTryItWalk::passkeysListedGroupedAndDeleted()
{
    // On each device, on its charger: the list after the finger on the
    // sensor, grouped by site; one passkey deleted. The ring was made new
    // earlier in the walk, which erased its passkeys: its listing completes
    // with none.
    struct Case
    {
        QString device;
        vaxon::sim::VirtualDevice *virtualDevice;
        QString site;
        int before;
    };
    const QList<Case> cases{{Ring, ring(), QString(), 0},
                            {Stick, stick(), QStringLiteral("example.org"), 2}};
    const QString askForFinger = QStringLiteral("Place finger on device to authenticate");
    // While the page asks for the finger, the device is tapped as a person
    // taps again when nothing happens: a tap before the device waits for
    // one is not counted.
    const auto tapWhileAsked = [&](const QString &name, const std::function<bool()> &done) {
        return QTest::qWaitFor([&] {
            if (walk().isShownText(askForFinger))
                walk().press(name, "tap");
            QTest::qWait(300);
            return done();
        }, 120000);
    };
    // The count the page shows ("3 passkey(s) stored on your device"), or
    // -1 while it shows none.
    const auto count = [] {
        const QQuickItem *text = walk().waitFor(QStringLiteral("countText"), 0);
        return text ? WalkDriver::textOf(text).split(QLatin1Char(' ')).first().toInt() : -1;
    };
    for (const Case &device : cases) {
        WALK(selectDevice(device.virtualDevice));
        WALK(walk().setSwitch(device.device, "charger", true));
        WALK(walk().click(QStringLiteral("passkeyRow")));
        WALK(walk().waitFor(QStringLiteral("passkeyManagement")));
        // The finger goes on the sensor when the page asks for it.
        WALK(walk().waitForText(askForFinger, 60000));
        WALK(walk().setSwitch(device.device, "finger", true));
        if (device.before == 0) {
            QVERIFY2(tapWhileAsked(device.device,
                                   [&] { return walk().isShownText(QStringLiteral("No passkeys stored on your device")); }),
                     qPrintable(device.device + QStringLiteral(": ") + walk().onScreen()));
            WALK(walk().setSwitch(device.device, "finger", false));
            WALK(walk().setSwitch(device.device, "charger", false));
            WALK(walk().click(walk().waitForKind(QStringLiteral("BackButtonComponent"))));
            continue;
        }
        const QString group = QStringLiteral("group_") + device.site;
        QVERIFY2(tapWhileAsked(device.device, [&] { return walk().isShown(group); }),
                 qPrintable(device.device + QStringLiteral(": ") + walk().onScreen()));
        QCOMPARE(count(), device.before);
        // A group folds and unfolds on its header.
        QQuickItem *groupPane = walk().waitFor(group);
        if (groupPane->property("expanded").toBool()) {
            WALK(walk().clickInside(group, QStringLiteral("groupHeader")));
            QTRY_VERIFY(!groupPane->property("expanded").toBool());
        }
        WALK(walk().clickInside(group, QStringLiteral("groupHeader")));
        // Unfolded once the group says so and its rows have ended their
        // animation. A starved run lays the page out late, and the list may
        // make its group anew meanwhile: the group is looked up on each try,
        // and the limit is generous.
        QString unfolding = QStringLiteral("no group");
        const bool unfolded = QTest::qWaitFor([&] {
            QQuickItem *pane = walk().waitFor(group, 0);
            QPointer<QQuickItem> rows = pane ? WalkDriver::shownInside(pane, QStringLiteral("passkeyArea")) : nullptr;
            if (!rows) {
                unfolding = pane ? QStringLiteral("no rows shown") : QStringLiteral("no group");
                return false;
            }
            const bool expanded = pane->property("expanded").toBool();
            const qreal height = rows->height();
            QTest::qWait(50);
            if (!rows) {
                unfolding = QStringLiteral("rows made anew");
                return false;
            }
            unfolding = QStringLiteral("expanded %1, rows %2 high").arg(expanded).arg(rows->height());
            return expanded && height > 0 && height == rows->height();
        }, 60000);
        QVERIFY2(unfolded, qPrintable(QStringLiteral("the group never unfolded: ") + unfolding));
        WALK(walk().clickInside(group, QStringLiteral("deletePasskeyButton")));
        WALK(walk().click(QStringLiteral("confirmDeleteButton")));
        // The deletion asks for the finger once more.
        QVERIFY2(tapWhileAsked(device.device, [&] { return count() == device.before - 1; }), qPrintable(walk().onScreen()));
        WALK(walk().setSwitch(device.device, "finger", false));
        WALK(walk().setSwitch(device.device, "charger", false));
        WALK(walk().click(walk().waitForKind(QStringLiteral("BackButtonComponent"))));
    }
}

void TestTryItWalk::reportABugWithAPictureAndTheRingsLogs()
{
    WALK(selectDevice(ring()));
    WALK(openSupportTab());
    WALK(walk().clickInList(QStringLiteral("supportList"), QStringLiteral("entry:Report a bug"),
                            QStringLiteral("descriptionEditor")));
    WALK(walk().click(QStringLiteral("descriptionEditor")));
    for (const QChar character : QStringLiteral("The ring blinks red twice."))
        QTest::keyClick(walk().window(), character.toLatin1());
    WALK(walk().click(QStringLiteral("continueButton")));
    // The ring's logs come from the ring on its charger.
    WALK(walk().setSwitch(Ring, "charger", true));
    WALK(walk().onPage(QStringLiteral("uploadLogsQuestionPage"),
                       {QStringLiteral("uploadRingLogsButton"), QStringLiteral("prepareContinueButton")}));
    WALK(walk().waitFor(QStringLiteral("attachmentListPage"), 120000));
    // Listed beside the application's logs: the logs fetched from the ring
    // (raw when the log service does not translate them).
    QVERIFY2(QTest::qWaitFor([] {
        return !walk().seen([](QQuickItem *item) {
            const QString text = WalkDriver::textOf(item);
            return text.startsWith(QStringLiteral("Ring logs:")) || text.startsWith(QStringLiteral("Raw ring logs:"));
        }).isEmpty();
    }, 20000), qPrintable(walk().onScreen()));

    // The picture: the file dialog opens on the pictures folder, where the
    // picture is picked and opened.
    g_warnings.clear();
    WALK(walk().click(QStringLiteral("chooseFileButton")));
    WALK(walk().waitForText(QStringLiteral("screenshot.png")));
    QVERIFY2(warningsMatching(QStringLiteral("Failed to load.*FileDialog")).isEmpty(),
             qPrintable(g_warnings.join(QLatin1Char('\n'))));
    WALK(walk().clickText(QStringLiteral("screenshot.png")));
    WALK(walk().clickText(QStringLiteral("Open")));
    WALK(walk().waitFor(QStringLiteral("userRow")));
    QCOMPARE(WalkDriver::textOf(walk().waitFor(QStringLiteral("userRowName"))), QStringLiteral("screenshot.png"));
    WALK(walk().click(QStringLiteral("sendReportButton")));
    WALK(walk().waitFor(QStringLiteral("issueUploadSuccessPage"), 120000));
    WALK(walk().waitFor(QStringLiteral("successTicketText")));
    WALK(walk().setSwitch(Ring, "charger", false));
    WALK(walk().click(QStringLiteral("gotItButton")));
}

void TestTryItWalk::supportTabEntries()
{
    // Each entry opens its page (left again with its back or close button)
    // or hands its address to the desktop.
    struct Entry
    {
        QString name;
        QString page; // the page in front, or empty
        QString address; // the opened address's start, or empty
    };
    const QList<Entry> entries{
        {QStringLiteral("entry:LED_QUIZ"), QStringLiteral("ledQuiz"), {}},
        {QStringLiteral("entry:PAT_LEGEND"), QStringLiteral("ziveZarududEdidezIziv"), {}},
        {QStringLiteral("entry:HOW_TO_START"), QStringLiteral("registrationTutorial"), {}},
        {QStringLiteral("entry:HOW_TO_LOGIN"), {}, g_services + QStringLiteral("/integrations")},
        {QStringLiteral("entry:HOW_TO_CHARGE"), QStringLiteral("chargeTutorial"), {}},
        {QStringLiteral("entry:SYM_LEGEND"), QStringLiteral("symbolsLegend"), {}},
        {QStringLiteral("entry:Contact us"), {}, QStringLiteral("mailto:")},
        {QStringLiteral("entry:Go to Vaxon website"), {}, g_services + QStringLiteral("/")},
    };
    for (const Entry &entry : entries) {
        WALK(openSupportTab());
        g_opened.clear();
        if (entry.address.isEmpty())
            WALK(walk().clickInList(QStringLiteral("supportList"), entry.name, entry.page));
        else
            WALK(walk().clickInList(QStringLiteral("supportList"), entry.name, [] { return !g_opened.isEmpty(); },
                                    QStringLiteral("the desktop's browser or mail program")));
        if (!entry.address.isEmpty()) {
            QVERIFY2(QTest::qWaitFor([&] { return !g_opened.isEmpty(); }, 10000), qPrintable(entry.name));
            QVERIFY2(g_opened.constLast().toString().startsWith(entry.address), qPrintable(g_opened.constLast().toString()));
            continue;
        }
        QVERIFY2(walk().waitFor(entry.page), qPrintable(entry.name + QStringLiteral(": ") + walk().failure()));
        WALK(leavePage());
    }
    // "Hey! Need help?": the support web page from the local web services.
    WALK(openSupportTab());
    WALK(walk().click(QStringLiteral("supportChatButton")));
    WALK(walk().waitFor(QStringLiteral("jiraWidget")));
    // A person's click inside the page once it has loaded: the press and
    // release travel on from the window to the web engine's own receivers.
    QQuickItem *webPage = walk().waitFor(QStringLiteral("webPage"));
    WALK(webPage);
    QVERIFY2(QTest::qWaitFor([webPage] { return !webPage->property("loading").toBool()
                                                && webPage->property("loadProgress").toInt() == 100; }, 60000),
             "the support web page did not load");
    const QPointF inPage = webPage->mapToScene(QPointF(webPage->width() / 2, webPage->height() / 2));
    QTest::mouseClick(walk().window(), Qt::LeftButton, Qt::NoModifier, inPage.toPoint());
    QTest::qWait(500);
    WALK(walk().waitFor(QStringLiteral("jiraWidget")));
    WALK(leavePage());
    WALK(walk().waitFor(QStringLiteral("supportList")));
}

void TestTryItWalk::shippingMode()
{
    // Off its charger, "Continue" switches the ring off.
    WALK(walk().setSwitch(Ring, "charger", false));
    WALK(selectDevice(ring()));
    WALK(openSupportTab());
    WALK(walk().clickInList(QStringLiteral("supportList"), QStringLiteral("entry:Enter Shipping Mode"),
                            QStringLiteral("shippingIntroPage")));
    WALK(walk().onPage(QStringLiteral("shippingIntroPage"), {QStringLiteral("continueButton")}));
    WALK(walk().waitFor(QStringLiteral("shippingSuccessPage"), 120000));
    QTRY_VERIFY_WITH_TIMEOUT(!ring()->isPoweredOn(), 10000);
    WALK(leavePage());
    // Switched on again in "Virtual devices".
    WALK(walk().setSwitch(Ring, "power", true));
    QVERIFY(ring()->isPoweredOn());
}

void TestTryItWalk::recovery()
{
    // The ring waits in its recovery loader; "Vaxon Recovery" writes the
    // bootloader and then the firmware of the stored channels. Five seconds
    // after the firmware's write is confirmed the page returns to the support
    // list by itself, while the ring restarts into the firmware it was given.
    WALK(walk().press(Ring, "recoveryLoader"));
    QTRY_VERIFY_WITH_TIMEOUT(ring()->inRecoveryMode(), 10000);
    QCOMPARE(walk().deviceLabel(Ring, "light"), QStringLiteral("Light: purple"));
    WALK(openSupportTab());
    WALK(walk().clickInList(QStringLiteral("supportList"), QStringLiteral("entry:Vaxon Recovery"),
                            QStringLiteral("xJ3RecoveryMode")));
    QPointer<QQuickItem> recoveryPage = walk().waitFor(QStringLiteral("xJ3RecoveryMode"));
    WALK(recoveryPage);
    QPointer<QObject> controller = recoveryPage->property("recoveryController").value<QObject *>();
    WALK(controller);
    WALK(walk().waitFor(QStringLiteral("recoveryWelcomePage")));
    grab(QStringLiteral("recovery-welcome"));
    WALK(walk().onPage(QStringLiteral("recoveryWelcomePage"), {QStringLiteral("letsDoItButton")}));

    // What the update screen shows, in order, and the version it writes.
    QPointer<QQuickItem> updateScreen = walk().waitFor(QStringLiteral("otaForRecoveryScreen"));
    WALK(updateScreen);
    QStringList shown{updateScreen->state()};
    QString written;
    // The connection ends with this function, also when a check returns early.
    QObject listening;
    connect(updateScreen, &QQuickItem::stateChanged, &listening, [&](const QString &state) {
        shown << state;
        if (controller)
            written = controller->property("flashingVersion").toString();
    });
    QTRY_VERIFY_WITH_TIMEOUT(shown.contains(QStringLiteral("UpdateInProgress")) || !recoveryPage, 600000);
    grab(QStringLiteral("recovery-writing"));
    QTRY_VERIFY_WITH_TIMEOUT(!recoveryPage, 600000);
    WALK(walk().waitFor(QStringLiteral("supportList")));
    QVERIFY2(shown.contains(QStringLiteral("UpdateInProgress")), qPrintable(shown.join(u',')));
    QVERIFY2(!shown.contains(QStringLiteral("UpdateFailed")) && !shown.contains(QStringLiteral("GeneralFailure")),
             qPrintable(shown.join(u',')));
    QVERIFY2(shown.endsWith(QStringLiteral("ConfirmingUpdate")) || shown.endsWith(QStringLiteral("UpdateSuccess")),
             qPrintable(shown.join(u',')));

    // The ring left its loader and runs the firmware that was written.
    QTRY_VERIFY_WITH_TIMEOUT(!ring()->inRecoveryMode(), 30000);
    const auto running = ring()->firmwareVersion();
    QVERIFY(!written.isEmpty());
    // The screen names both writes: "<bootloader> (Bootloader) + <firmware> (Firmware)".
    const QString firmware = QStringLiteral("%1.%2.%3 (Firmware)").arg(running.major).arg(running.minor).arg(running.patch);
    QVERIFY2(written.endsWith(firmware), qPrintable(written));
    QTRY_COMPARE_WITH_TIMEOUT(walk().deviceLabel(Ring, "light") == QStringLiteral("Light: purple"), false, 10000);
    grab(QStringLiteral("recovery-done"));
    WALK(goHome());
}

void TestTryItWalk::factoryReset()
{
    // The Device tab's "Factory reset" on the ring, on its charger; the
    // stick stays paired, so the app stays on the home page.
    WALK(walk().setSwitch(Ring, "charger", true));
    WALK(selectDevice(ring()));
    WALK(walk().click(QStringLiteral("factoryResetRow")));
    WALK(walk().onPage(QStringLiteral("factoryResetIntro"), {QStringLiteral("connectButton")}));
    WALK(walk().waitForText(QStringLiteral("Factory reset complete!"), 120000));
    QTRY_VERIFY(!ring()->isSetUp());
    WALK(walk().setSwitch(Ring, "charger", false));
    WALK(leavePage());
    WALK(goHome());
}

void TestTryItWalk::french()
{
    // Device tab, "Language": Français (Canada); the pages follow; then
    // back to English.
    const auto chooseLanguage = [this](const QString &button) {
        return goHome() && walk().click(QStringLiteral("languageRow")) && walk().click(button)
            && walk().click(walk().waitForKind(QStringLiteral("BackButtonComponent")))
            && walk().waitFor(QStringLiteral("homePage"));
    };
    WALK(chooseLanguage(QStringLiteral("languageButton_fr_CA")));
    // The Device tab's texts that the catalogue holds turn French.
    WALK(walk().waitForText(QStringLiteral("Détails")));
    WALK(walk().waitForText(QStringLiteral("Paramètres")));
    grab(QStringLiteral("french-home"));
    WALK(walk().click(QStringLiteral("supportTabButton")));
    WALK(walk().waitFor(QStringLiteral("supportList")));
    grab(QStringLiteral("french-support"));
    WALK(chooseLanguage(QStringLiteral("languageButton_en")));
    WALK(walk().waitForText(QStringLiteral("Details")));
}

int main(int argc, char *argv[])
{
    // A first start: a home, data, settings, runtime and temporary folder
    // of the walk's own (the single-instance lock lives in the last).
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    for (const char *folder : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR", "TMPDIR"}) {
        const QString path = home.path() + QLatin1Char('/') + QLatin1String(folder);
        QDir().mkpath(path);
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv(folder, path.toUtf8());
    }
    // The picture a person attaches to a bug report, in their pictures folder.
    QDir().mkpath(home.path() + QStringLiteral("/Pictures"));
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    picture.save(home.path() + QStringLiteral("/Pictures/screenshot.png"));

    // As scripts/run does: Chromium refuses its sandbox to root (test
    // machines, containers), and the support web page opens in the walk.
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");

    // The flows share one app start and its test functions; Qt Test's
    // watchdog gets the same limit as CTest's for the whole walk.
    if (qEnvironmentVariableIsEmpty("QTEST_FUNCTION_TIMEOUT"))
        qputenv("QTEST_FUNCTION_TIMEOUT", "900000");

    int result = 1;
    ProcessOptions options;
    // The world that main() makes in the try-it mode.
    options.beforeAppMain = []() -> std::shared_ptr<void> {
        auto world = std::make_shared<vaxon::sim::TryItWorld>();
        g_world = world.get();
        g_previousHandler = qInstallMessageHandler(keepWarnings);
        g_services = world->services().baseUrl();
        return world;
    };
    options.appMain.beforeEventLoop = [&](QQmlApplicationEngine &, AppCore &core) {
        g_core = &core;
        DesktopOpener opener;
        for (const char *scheme : {"http", "https", "mailto"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &opener, "open");
        g_walk = std::make_unique<WalkDriver>(mainWindow(), g_world ? g_world->window() : nullptr);
        TestTryItWalk test;
        QTEST_SET_MAIN_SOURCE_PATH
        result = QTest::qExec(&test, argc, argv);
        g_walk.reset();
        QMetaObject::invokeMethod(qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    };
    processMain(argc, argv, options);
    return result;
}

#include "tst_tryitwalk.moc"
