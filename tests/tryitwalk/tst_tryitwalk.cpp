// The try-it mode walked as the README tells a new user to walk it: the
// program's own start (processMain with the try-it world that main() makes),
// the real main window, the virtual ring and stick driven through the
// "Virtual devices" window, the local web services. One test per flow, in
// the README's order, on one app start: each flow begins where the one
// before left the app.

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
#include <QDir>
#include <QImage>
#include <QQmlApplicationEngine>
#include <QTemporaryDir>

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
    bool openSupportTab();
    bool passSplash();
    // The staged update the app offers for the try-it ring's older firmware,
    // from "Let's do it!" to "Update Installed Successfully" and "Got it".
    bool runStagedUpdate();
    // The device the home page shows (its chip at the top of the Device tab).
    bool selectDevice(const vaxon::sim::VirtualDevice *device);
    // Back, or closed, with the page's own toolbar button.
    bool leavePage();
    // A picture of the window for the report, when VAXON_GRAB_DIR names a folder.
    void grab(const QString &name);
};

void TestTryItWalk::initTestCase()
{
    QVERIFY(g_world && g_core && mainWindow());
    QVERIFY(g_world->window());
    QVERIFY(QTest::qWaitForWindowExposed(mainWindow()));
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

bool TestTryItWalk::runStagedUpdate()
{
    if (!walk().waitFor(QStringLiteral("mainOtaPage"), 60000))
        return false;
    const QStringList start{QStringLiteral("Let's do it!"), QStringLiteral("Update and reset the device")};
    const bool done = QTest::qWaitFor([&] {
        QQuickItem *button = walk().isShown(QStringLiteral("button1")) ? walk().waitFor(QStringLiteral("button1"), 0) : nullptr;
        if (button && button->isEnabled() && start.contains(WalkDriver::textOf(button)))
            walk().click(button);
        return walk().isShownText(QStringLiteral("Update Installed Successfully"));
    }, 480000);
    if (!done) {
        walk().waitFor(QStringLiteral("Update Installed Successfully"), 0);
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
    vaxon::Ring *active = g_core->currentRing();
    if (active && active->bondAddress().deviceInfo().address() == device->bluetoothAddress())
        return true;
    // The other device's chip.
    for (int index = 0; index < 2; ++index) {
        QQuickItem *chip = walk().waitFor(QStringLiteral("deviceChip%1").arg(index), 2000);
        if (!chip)
            continue;
        if (!walk().click(chip->findChild<QQuickItem *>(QStringLiteral("chipArea"))))
            return false;
        QTest::qWait(0);
        active = g_core->currentRing();
        if (active && active->bondAddress().deviceInfo().address() == device->bluetoothAddress())
            return goHome();
    }
    return false;
}

bool TestTryItWalk::leavePage()
{
    if (!walk().waitUntilSettled())
        return false;
    for (const QString &kind : {QStringLiteral("BackButtonComponent"), QStringLiteral("CloseButtonComponent")}) {
        if (QQuickItem *button = walk().waitForKind(kind, 500))
            return walk().click(button);
    }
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
    WALK(walk().waitFor(QStringLiteral("languageOnboarding")));
    WALK(walk().click(QStringLiteral("continueButton")));
    WALK(walk().waitFor(QStringLiteral("eulaPage")));
    WALK(walk().click(QStringLiteral("licenceBox")));
    WALK(walk().click(QStringLiteral("privacyBox")));
    WALK(walk().click(QStringLiteral("continueButton")));

    // The ring, a registered device.
    WALK(walk().waitFor(QStringLiteral("ringTypeSelectionPage")));
    WALK(walk().click(QStringLiteral("ringOption")));
    WALK(walk().click(QStringLiteral("continueButton")));
    WALK(walk().click(QStringLiteral("gotItButton")));
    WALK(walk().waitFor(QStringLiteral("pathSelectionPage")));
    WALK(walk().click(QStringLiteral("registeredDeviceOption")));
    WALK(walk().click(QStringLiteral("continueButton")));
    WALK(walk().waitFor(QStringLiteral("ringAuthPage")));
    WALK(walk().click(QStringLiteral("nextButton")));
    WALK(walk().click(QStringLiteral("nextButton")));

    // The list shows the virtual ring; "Connect", then the double tap the
    // connecting screen asks for.
    const QString row = QStringLiteral("deviceRow_") + ring()->bluetoothAddress().toString();
    WALK(walk().waitFor(row));
    WALK(walk().click(walk().waitFor(row)->findChild<QQuickItem *>(QStringLiteral("rowButton"))));
    WALK(walk().click(QStringLiteral("connectButton")));
    WALK(walk().waitFor(QStringLiteral("connectingRingXJ3Screen")));
    WALK(walk().waitForTextStarting(QStringLiteral("<font color=\"#D9D9D9D9\">While your device is pulsing Blue")));
    QCOMPARE(walk().deviceLabel(Ring, "light"), QStringLiteral("Light: pulsing blue"));
    WALK(walk().press(Ring, "doubleTap"));
    QCOMPARE(walk().deviceLabel(Ring, "light"), QStringLiteral("Light: solid white"));

    WALK(walk().waitFor(QStringLiteral("allDonePage"), 60000));
    QVERIFY(ring()->isBonded());
    // Bonded, the ring has left its pairing mode.
    QVERIFY(!ring()->inPairingMode());
    WALK(walk().click(QStringLiteral("mainButton")));
    // The ring runs older firmware than the release service offers.
    WALK(runStagedUpdate());
    WALK(goHome());
    QCOMPARE(WalkDriver::textOf(walk().waitFor(QStringLiteral("deviceName"))), QStringLiteral("Vaxon Ring"));
}

void TestTryItWalk::newRingSetUpUpdatesAndShowsItsFingerprint()
{
    QSKIP("walked up to the hand and finger choice; driving that choice is not written yet");
    // The app forgets the ring (Device tab, "Unpair the device"), and the
    // ring is made new in "Virtual devices".
    WALK(goHome());
    WALK(walk().click(QStringLiteral("unpairRow")));
    WALK(walk().click(QStringLiteral("unpairConfirmButton")));
    WALK(walk().waitFor(QStringLiteral("ringUnpairedPage")));
    WALK(walk().click(QStringLiteral("mainButton")));
    WALK(walk().press(Ring, "factoryReset"));
    QCOMPARE(walk().deviceLabel(Ring, "setUpState"), QStringLiteral("New: not set up"));
    WALK(passSplash());

    WALK(walk().waitFor(QStringLiteral("ringTypeSelectionPage")));
    WALK(walk().click(QStringLiteral("ringOption")));
    WALK(walk().click(QStringLiteral("continueButton")));
    WALK(walk().click(QStringLiteral("gotItButton")));
    WALK(walk().waitFor(QStringLiteral("pathSelectionPage")));
    WALK(walk().click(QStringLiteral("newDeviceOption")));
    WALK(walk().click(QStringLiteral("continueButton")));
    WALK(walk().waitFor(QStringLiteral("findingYourPin")));
    WALK(walk().click(QStringLiteral("gotItButton")));
    WALK(walk().click(QStringLiteral("doneButton")));

    const QString row = QStringLiteral("deviceRow_") + ring()->bluetoothAddress().toString();
    WALK(walk().waitFor(row));
    WALK(walk().click(walk().waitFor(row)->findChild<QQuickItem *>(QStringLiteral("rowButton"))));
    WALK(walk().click(QStringLiteral("connectButton")));
    WALK(walk().waitForText(QStringLiteral("Please tap the fingerprint sensor")));
    const int pinsBefore = walk().pinDialogsAnswered();
    WALK(walk().press(Ring, "tap"));
    QCOMPARE(walk().deviceLabel(Ring, "light"), QStringLiteral("Light: pulsing white"));

    // The system's PIN dialog took the ring's PIN; then the hand and finger.
    WALK(walk().waitFor(QStringLiteral("putOnYourRingFTS"), 60000));
    QVERIFY(walk().pinDialogsAnswered() > pinsBefore);
    QQuickItem *putOn = walk().waitFor(QStringLiteral("putOnYourRingFTS"));
    QVERIFY(putOn);
    WALK(walk().click(putOn->findChild<QQuickItem *>(QStringLiteral("mainButton"))));
    WALK(walk().waitFor(QStringLiteral("fingerprintScanSelector")));
    WALK(walk().click(QStringLiteral("scanButton")));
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
    WALK(walk().waitFor(QStringLiteral("allDonePage"), 120000));
    WALK(walk().click(QStringLiteral("mainButton")));
    WALK(runStagedUpdate());
    WALK(goHome());
    QVERIFY(walk().waitFor(QStringLiteral("savedFingerprintsRow")));
}

void TestTryItWalk::stickAsSecondDevice()
{
    QSKIP("not walked yet: follows the set-up flow");
    // Device tab, "Add a second device": the stick, already set up.
    walk().answerPinDialogsFor(Stick);
    WALK(goHome());
    WALK(walk().click(QStringLiteral("addSecondDeviceRow")));
    WALK(walk().waitFor(QStringLiteral("ringTypeSelectionPage")));
    WALK(walk().click(QStringLiteral("stickOption")));
    WALK(walk().click(QStringLiteral("continueButton")));
    WALK(walk().click(QStringLiteral("gotItButton")));
    WALK(walk().waitFor(QStringLiteral("pathSelectionPage")));
    WALK(walk().click(QStringLiteral("registeredDeviceOption")));
    WALK(walk().click(QStringLiteral("continueButton")));
    WALK(walk().waitFor(QStringLiteral("ringAuthPage")));
    WALK(walk().click(QStringLiteral("nextButton")));
    WALK(walk().click(QStringLiteral("nextButton")));
    const QString row = QStringLiteral("deviceRow_") + stick()->bluetoothAddress().toString();
    WALK(walk().waitFor(row));
    WALK(walk().click(walk().waitFor(row)->findChild<QQuickItem *>(QStringLiteral("rowButton"))));
    WALK(walk().click(QStringLiteral("connectButton")));
    WALK(walk().waitFor(QStringLiteral("connectingRingXJ3Screen")));
    WALK(walk().press(Stick, "doubleTap"));
    WALK(walk().waitFor(QStringLiteral("allDonePage"), 60000));
    QVERIFY(stick()->isBonded());
    WALK(walk().click(QStringLiteral("mainButton")));
    WALK(goHome());
    QCOMPARE(g_core->deviceManager().deviceCount(), 2);
}

void TestTryItWalk::passkeysListedGroupedAndDeleted()
{
    QSKIP("not walked yet: follows the stick flow");
    // On each device: the list after the finger on the sensor, grouped by
    // site; one passkey deleted.
    struct Case
    {
        QString device;
        vaxon::sim::VirtualDevice *virtualDevice;
        QString site;
        int before;
    };
    const QList<Case> cases{{Ring, ring(), QStringLiteral("example.com"), 3},
                            {Stick, stick(), QStringLiteral("example.org"), 2}};
    for (const Case &device : cases) {
        WALK(goHome());
        WALK(selectDevice(device.virtualDevice));
        WALK(walk().click(QStringLiteral("passkeyRow")));
        WALK(walk().waitFor(QStringLiteral("passkeyManagement")));
        WALK(walk().setSwitch(device.device, "finger", true));
        WALK(walk().press(device.device, "tap"));
        const QString group = QStringLiteral("group_") + device.site;
        QVERIFY2(walk().waitFor(group, 120000), qPrintable(walk().failure() + device.device));
        QCOMPARE(WalkDriver::textOf(walk().waitFor(QStringLiteral("countText"))).split(QLatin1Char(' ')).first().toInt(),
                 device.before);
        WALK(walk().click(walk().waitFor(group)->findChild<QQuickItem *>(QStringLiteral("groupHeader"))));
        WALK(walk().click(QStringLiteral("deletePasskeyButton")));
        WALK(walk().click(QStringLiteral("confirmDeleteButton")));
        WALK(walk().press(device.device, "tap"));
        QVERIFY2(QTest::qWaitFor([&] {
            return WalkDriver::textOf(walk().waitFor(QStringLiteral("countText"), 1000)).split(QLatin1Char(' ')).first().toInt()
                == device.before - 1;
        }, 120000), qPrintable(walk().onScreen()));
        WALK(walk().setSwitch(device.device, "finger", false));
        WALK(walk().click(walk().waitForKind(QStringLiteral("BackButtonComponent"))));
    }
}

void TestTryItWalk::reportABugWithAPictureAndTheRingsLogs()
{
    QSKIP("not walked yet: follows the passkey flow");
    WALK(openSupportTab());
    WALK(walk().clickText(QStringLiteral("Report a bug")));
    QQuickItem *editor = walk().waitFor(QStringLiteral("descriptionEditor"));
    WALK(editor);
    WALK(walk().click(editor));
    for (const QChar character : QStringLiteral("The ring blinks red twice."))
        QTest::keyClick(walk().window(), character.toLatin1());
    WALK(walk().click(QStringLiteral("continueButton")));
    // The ring's logs come from the ring on its charger.
    WALK(walk().setSwitch(Ring, "charger", true));
    WALK(walk().click(QStringLiteral("uploadRingLogsButton")));
    WALK(walk().click(QStringLiteral("prepareContinueButton")));
    WALK(walk().waitFor(QStringLiteral("attachmentListPage"), 120000));
    WALK(walk().waitForTextStarting(QStringLiteral("Ring logs:")));

    // The picture: the file dialog opens on the pictures folder, where the
    // picture is picked and opened.
    g_warnings.clear();
    WALK(walk().click(QStringLiteral("chooseFileButton")));
    WALK(walk().waitForText(QStringLiteral("screenshot.png")));
    QVERIFY2(warningsMatching(QStringLiteral("Failed to load.*FileDialog")).isEmpty(),
             qPrintable(g_warnings.join(QLatin1Char('\n'))));
    WALK(walk().clickText(QStringLiteral("screenshot.png")));
    WALK(walk().clickText(QStringLiteral("Open")));
    WALK(walk().waitForText(QStringLiteral("screenshot.png")));
    WALK(walk().click(QStringLiteral("sendReportButton")));
    WALK(walk().waitFor(QStringLiteral("issueUploadSuccessPage"), 120000));
    QVERIFY(walk().waitForTextStarting(QStringLiteral("Your Ticket ID is")));
}

void TestTryItWalk::supportTabEntries()
{
    QSKIP("not walked yet");
    // Each entry opens its page (left again with its back or close button)
    // or hands its address to the desktop.
    struct Entry
    {
        QString text;
        QString page; // the page in front, or empty
        QString address; // the opened address's start, or empty
    };
    const QList<Entry> entries{
        {QStringLiteral("What is my device doing?"), QStringLiteral("ledQuiz"), {}},
        {QStringLiteral("Device light legend"), QStringLiteral("lightLegend"), {}},
        {QStringLiteral("How to start using my device?"), QStringLiteral("howToStartUsingYourRing"), {}},
        {QStringLiteral("How to log in with my device?"), {}, g_services + QStringLiteral("/integrations")},
        {QStringLiteral("How to charge my device?"), QStringLiteral("chargeTutorial"), {}},
        {QStringLiteral("Symbols legend"), QStringLiteral("symbolsLegend"), {}},
        {QStringLiteral("Contact us"), {}, QStringLiteral("mailto:")},
        {QStringLiteral("Go to Vaxon website"), {}, g_services + QStringLiteral("/")},
    };
    for (const Entry &entry : entries) {
        WALK(openSupportTab());
        g_opened.clear();
        WALK(walk().clickText(entry.text));
        if (!entry.address.isEmpty()) {
            QVERIFY2(QTest::qWaitFor([&] { return !g_opened.isEmpty(); }, 10000), qPrintable(entry.text));
            QVERIFY2(g_opened.constLast().toString().startsWith(entry.address), qPrintable(g_opened.constLast().toString()));
            continue;
        }
        QVERIFY2(walk().waitFor(entry.page), qPrintable(entry.text + QStringLiteral(": ") + walk().failure()));
        WALK(leavePage());
    }
    // "Hey! Need help?": the support web page from the local web services.
    WALK(openSupportTab());
    WALK(walk().click(QStringLiteral("supportChatButton")));
    WALK(walk().waitFor(QStringLiteral("supportChat")));
    WALK(leavePage());
    WALK(walk().waitFor(QStringLiteral("supportList")));
}

void TestTryItWalk::shippingMode()
{
    QSKIP("not walked yet");
    // Off its charger, "Continue" switches the ring off.
    WALK(walk().setSwitch(Ring, "charger", false));
    WALK(goHome());
    WALK(selectDevice(ring()));
    WALK(openSupportTab());
    WALK(walk().clickText(QStringLiteral("Enter Shipping Mode")));
    WALK(walk().waitFor(QStringLiteral("shippingIntroPage")));
    WALK(walk().click(QStringLiteral("continueButton")));
    WALK(walk().waitFor(QStringLiteral("shippingSuccessPage"), 120000));
    QVERIFY(!ring()->isPoweredOn());
    WALK(leavePage());
    // Switched on again in "Virtual devices".
    WALK(walk().setSwitch(Ring, "power", true));
    QVERIFY(ring()->isPoweredOn());
}

void TestTryItWalk::recovery()
{
    QSKIP("not walked yet");
    // The ring waits in its recovery loader; "Vaxon Recovery" installs a
    // firmware and the ring starts it.
    WALK(walk().press(Ring, "recoveryLoader"));
    QTRY_VERIFY_WITH_TIMEOUT(ring()->inRecoveryMode(), 10000);
    QCOMPARE(walk().deviceLabel(Ring, "light"), QStringLiteral("Light: purple"));
    WALK(openSupportTab());
    WALK(walk().clickText(QStringLiteral("Vaxon Recovery")));
    WALK(walk().click(QStringLiteral("letsDoItButton")));
    WALK(walk().click(QStringLiteral("confirmButton")));
    WALK(walk().waitForText(QStringLiteral("Update Installed Successfully"), 600000));
    QTRY_VERIFY_WITH_TIMEOUT(!ring()->inRecoveryMode(), 30000);
    WALK(leavePage());
}

void TestTryItWalk::factoryReset()
{
    QSKIP("not walked yet");
    // The Device tab's "Factory reset" on the ring, on its charger.
    WALK(walk().setSwitch(Ring, "charger", true));
    WALK(goHome());
    WALK(selectDevice(ring()));
    WALK(walk().click(QStringLiteral("factoryResetRow")));
    WALK(walk().waitFor(QStringLiteral("factoryResetIntro")));
    WALK(walk().click(QStringLiteral("connectButton")));
    WALK(walk().waitForText(QStringLiteral("Factory reset complete!"), 120000));
    QTRY_VERIFY(!ring()->isSetUp());
}

void TestTryItWalk::french()
{
    QSKIP("not walked yet");
    // Device tab, "Language": Français (Canada); the pages follow; then
    // back to English.
    WALK(goHome());
    WALK(walk().click(QStringLiteral("languageRow")));
    WALK(walk().click(QStringLiteral("languageButton_fr_CA")));
    WALK(walk().click(walk().waitForKind(QStringLiteral("BackButtonComponent"))));
    WALK(walk().waitFor(QStringLiteral("homePage")));
    // The Device tab's texts that the catalogue holds turn French.
    WALK(walk().waitForText(QStringLiteral("Détails")));
    WALK(walk().waitForText(QStringLiteral("Paramètres")));
    grab(QStringLiteral("french-home"));
    WALK(walk().click(QStringLiteral("supportTabButton")));
    WALK(walk().waitFor(QStringLiteral("supportList")));
    grab(QStringLiteral("french-support"));
    WALK(walk().click(QStringLiteral("deviceTabButton")));
    WALK(walk().click(QStringLiteral("languageRow")));
    WALK(walk().click(QStringLiteral("languageButton_en")));
    WALK(walk().click(walk().waitForKind(QStringLiteral("BackButtonComponent"))));
    WALK(walk().waitFor(QStringLiteral("homePage")));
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
