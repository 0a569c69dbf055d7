// "Try again" on the staged update's failure page, in the real main window
// on the app's real objects, the try-it world's virtual ring and its local
// release service. A part of the secure-element script that an earlier run
// left, as long as the script but with one byte wrong, is refused by the
// service and removed: the update ends on "We lost connection". The person
// presses "Try again": the app asks the service for the script again, from
// its first byte, and the ring gets the new secure element.

#include "../shell/shelltestmain.h"
#include "../tryitwalk/walkdriver.h"
#include "appcore.h"
#include "appmain.h"
#include "devices/virtualdevice.h"
#include "pairedringseed.h"
#include "services/localwebservices.h"
#include "services/releaseservice.h"
#include "tryit/tryitworld.h"
#include "webservice/releaserequesters.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QQmlApplicationEngine>
#include <QQuickStyle>

namespace {

QByteArray catalogueFile(const char *name)
{
    QFile file(QDir(vaxon::sim::ReleaseService::fixtureFolder()).filePath(QString::fromLatin1(name)));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString md5Of(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

// The applet version the ring advertises (company data byte 6: 0x28 is 2.8).
int advertisedApplet(const vaxon::sim::VirtualDevice *ring)
{
    const QByteArray data = ring->manufacturerData();
    return data.size() > 6 ? quint8(data.at(6)) : -1;
}

// The update page's states in which a run has ended.
bool endState(const QString &state)
{
    return state == QLatin1String("UpdateSuccess") || state == QLatin1String("ConnectionLost")
        || state == QLatin1String("UpdateFailed") || state == QLatin1String("GeneralFailure")
        || state == QLatin1String("NoUpdateAvailable") || state == QLatin1String("AppOutOfDate");
}

} // namespace

class TestSecureElementRetry : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void tryAgainFetchesTheScriptAgain();

private:
    void runApp(const std::function<void(QQmlApplicationEngine &, AppCore &)> &check);
    // A picture of the window, when VAXON_GRAB_DIR names a folder.
    static void grab(WalkDriver &walk, const QString &name);
};

void TestSecureElementRetry::initTestCase()
{
    QQuickStyle::setStyle(QStringLiteral("Basic"));
}

void TestSecureElementRetry::runApp(const std::function<void(QQmlApplicationEngine &, AppCore &)> &check)
{
    AppMainOptions options;
    options.beforeEventLoop = [&](QQmlApplicationEngine &engine, AppCore &core) {
        check(engine, core);
        QMetaObject::invokeMethod(qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    };
    QCOMPARE(app_main(options), 0);
}

void TestSecureElementRetry::grab(WalkDriver &walk, const QString &name)
{
    const QByteArray folder = qgetenv("VAXON_GRAB_DIR");
    if (folder.isEmpty())
        return;
    walk.waitUntilSettled();
    const QString file = QString::fromLocal8Bit(folder) + QLatin1Char('/') + name + QStringLiteral(".png");
    walk.window()->grabWindow().save(file);
}

void TestSecureElementRetry::tryAgainFetchesTheScriptAgain()
{
    vaxon::sim::TryItWorld world(false);
    vaxon::sim::VirtualDevice *ring = world.ring();
    ring->setSetUp(true);
    QCOMPARE(advertisedApplet(ring), 0x28);
    const QByteArray script = catalogueFile("se-2.9.4.jwt");
    QVERIFY(!script.isEmpty());
    const QString scriptPath = QStringLiteral("/api/v2/binaryBlobs/") + md5Of(script);

    // First run: the ring paired earlier, bonded with this computer.
    runApp([&](QQmlApplicationEngine &, AppCore &core) {
        seedPairedRing(core, ring->name(), QStringLiteral("VX0001"), ring->bluetoothAddress());
    });
    ring->setBonded(true);

    runApp([&](QQmlApplicationEngine &, AppCore &) {
        WalkDriver walk(mainWindow(), nullptr);
        QVERIFY(QTest::qWaitForWindowExposed(walk.window()));
        // The part an earlier run left in the release client's folder: as
        // long as the script, one byte in its middle wrong.
        auto *client = qobject_cast<ReleaseRequestersImpl *>(ReleaseRequesters::instance());
        QVERIFY(client);
        const QDir folder(client->cacheFolder());
        QByteArray wrong = script;
        wrong[wrong.size() / 2] = char(wrong[wrong.size() / 2] ^ 0x01);
        {
            QFile part(folder.filePath(QStringLiteral("blob-25-%1.part").arg(md5Of(script))));
            QVERIFY(part.open(QIODevice::WriteOnly));
            QCOMPARE(part.write(wrong), wrong.size());
        }

        // The Device tab's "Check for updates", then the update with the
        // secure element's stage.
        QVERIFY2(walk.click(QStringLiteral("detailsUpdateButton"), 60000), qPrintable(walk.failure()));
        QQuickItem *page = walk.waitFor(QStringLiteral("mainOtaPage"), 60000);
        QVERIFY2(page, qPrintable(walk.failure()));
        QVERIFY2(walk.clickText(QStringLiteral("Update and reset the device"), 120000),
                 qPrintable(walk.failure()));

        // The bootloader and the firmware go in; the script never came.
        QVERIFY2(walk.waitForText(QStringLiteral("We lost connection"), 480000),
                 qPrintable(walk.failure()));
        grab(walk, QStringLiteral("secureelementretry-failure"));
        QCOMPARE(page->property("state").toString(), QStringLiteral("ConnectionLost"));
        const auto refused = world.services().requestsTo(scriptPath);
        QCOMPARE(refused.size(), 1);
        QCOMPARE(refused.first().header("Range"), "bytes=" + QByteArray::number(script.size()) + '-');
        QCOMPARE(folder.entryList({QStringLiteral("*.part")}, QDir::Files), QStringList());
        QCOMPARE(advertisedApplet(ring), 0x28);

        // "Try again": the page runs the stage anew until it ends.
        QStringList states;
        QObject watching;
        QObject::connect(page, &QQuickItem::stateChanged, &watching,
                         [&states](const QString &state) { states << state; });
        QVERIFY2(walk.clickText(QStringLiteral("Try again")), qPrintable(walk.failure()));
        QVERIFY2(QTest::qWaitFor([&] { return !states.isEmpty() && endState(states.last()); }, 480000),
                 qPrintable(states.join(QStringLiteral(", "))));
        grab(walk, QStringLiteral("secureelementretry-after"));
        const auto asked = world.services().requestsTo(scriptPath);
        QVERIFY2(asked.size() == 2,
                 qPrintable(QStringLiteral("%1 requests for the script; the page went through %2")
                                .arg(asked.size())
                                .arg(states.join(QStringLiteral(", ")))));
        QCOMPARE(asked.last().header("Range"), QByteArray());
        QCOMPARE(states.last(), QStringLiteral("UpdateSuccess"));
        QVERIFY(walk.waitForText(QStringLiteral("Update Installed Successfully")));
        QTRY_COMPARE(advertisedApplet(ring), 0x29);
    });
}

VAXON_SHELL_TEST_MAIN(TestSecureElementRetry)
#include "tst_secureelementretry.moc"
