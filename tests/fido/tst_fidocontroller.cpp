/*
 * Drives FidoController with recording sources (browser, HID) and transports (ring, FIDO over BLE,
 * NFC) that each append a text line for every call to one shared log. The test then compares that
 * log, the notifications raised and the final proxy mode. The mode is set on SystemTrayController,
 * and the controller only takes it up when posted events are processed, so the tests process them
 * explicitly. rules() plays a small script of steps, each a verb and a request label such as A1,
 * and emits the matching signal from the browser source or from the transport in force.
 */
#include "controllerworld.h"
#include "brain.h"
#include "browser/browsersettings.h"
#include "controllers/fidocontroller.h"
#include "controllers/systemtraycontroller.h"
#include "host/appscreensaver.h"
#include "host/recordingkeepawake.h"
#include "idlelinks.h"
#include "persistentappstatestorage.h"
#include "ring.h"
#include "status.h"
#include "sysnotify/notificationmanager.h"
#include "sysnotify/notificationobject.h"
#include "watchdog.h"

#include <QApplication>
#include <QtTest>

using Mode = SystemTrayController::ProxyMode;

namespace {

// A request source that records what the controller tells it.
class RecordingSource : public FidoControllerSource
{
    Q_OBJECT
public:
    // Keeps a reference to the caller's log, which must outlive the source.
    RecordingSource(QString name, QStringList &log)
        : m_name(std::move(name))
        , m_log(log)
    {
    }

    void replyToRequest(QByteArray cbor, FidoCommandId id) override
    {
        m_log << QStringLiteral("reply %1 %2").arg(label(id), QString::fromLatin1(cbor.toHex()));
        // With finishInReply set, the reply also ends the session from inside the controller's
        // reply call, as a source that closes as it answers would.
        if (finishInReply)
            emit sessionFinished(id);
    }
    void requestFailed(QString text, FidoCommandId id) override
    {
        m_log << QStringLiteral("failed %1 %2").arg(label(id), text);
    }
    void writeApduReply(QByteArray reply, FidoCommandId id) override
    {
        m_log << QStringLiteral("apdureply %1 %2").arg(label(id), QString::fromLatin1(reply.toHex()));
    }
    void start() override { m_log << m_name + QStringLiteral(" start"); }
    void stop() override { m_log << m_name + QStringLiteral(" stop"); }

    static QString label(const FidoCommandId &id)
    {
        // Turns hundreds of sessions into letters and appends the command number: session 100
        // command 1 gives A1, and session 200 command 3 gives B3.
        return QString(QChar('A' + int(id.session() / 100) - 1)) + QString::number(id.command());
    }

    // Set by the finishinreply step of rules().
    bool finishInReply = false;

private:
    QString m_name;
    QStringList &m_log;
};

// A transport that records what the controller asks of it.
class RecordingTransport : public FidoTransport
{
    Q_OBJECT
public:
    RecordingTransport(QString name, QStringList &log, bool apdu)
        : m_name(std::move(name))
        , m_log(log)
        , m_apdu(apdu)
    {
    }

    void connectToTransport(const FidoCommandId &id) override { record(QStringLiteral("connect"), id); }
    void disconnectFromTransport(const FidoCommandId &id) override { record(QStringLiteral("disconnect"), id); }
    void sendCborFrame(FidoControllerSource::CborType type, const QByteArray &, const FidoCommandId &id) override
    {
        // Logs the CBOR type as its integer value; the payload is not logged.
        record(QStringLiteral("cbor"), id, QString::number(int(type)));
    }
    void sendAPDUFrame(const APDU &apdu, const FidoCommandId &id) override
    {
        record(QStringLiteral("apdu"), id, QString::fromLatin1(apdu.bytes().toHex()));
    }
    // Lets rules() make the transport report itself unusable, in which case the controller fails
    // the request without connecting.
    bool isUsable() override { return usable; }
    void activate() override { m_log << m_name + QStringLiteral(" activate"); }
    void deactivate() override { m_log << m_name + QStringLiteral(" deactivate"); }
    // Fixed at construction: the ring and NFC transports support APDU and the FIDO-over-BLE one
    // does not.
    bool supportsApdu() override { return m_apdu; }

    bool usable = true;

private:
    void record(const QString &what, const FidoCommandId &id, const QString &extra = {})
    {
        // Lines read name, action, label and an optional extra, for example ring cbor A1 1.
        QString line = QStringLiteral("%1 %2 %3").arg(m_name, what, RecordingSource::label(id));
        if (!extra.isEmpty())
            line += QLatin1Char(' ') + extra;
        m_log << line;
    }

    QString m_name;
    QStringList &m_log;
    bool m_apdu;
};

FidoCommandId idOf(const QString &label)
{
    // Inverse of RecordingSource::label: B1 becomes session 200, command 1.
    return FidoCommandId((label.at(0).unicode() - 'A' + 1) * 100, label.mid(1).toLongLong());
}

} // namespace

// The proxy controller's rules against recording sources and transports.
class TestFidoController : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void modeApplication_data();
    void modeApplication();
    void rules_data();
    void rules();
    void createsTheRingTransportForTheRingModes();

private:
    QStringList notificationsShown() const;
    void makeController(Mode mode);

    ControllerWorld m_world;
    Status &m_status = m_world.status;
    App &m_app = m_world.app;
    vaxon::Ring &m_ring = m_world.ring;
    Brain &m_brain = m_world.brain;
    // Setting its proxy mode is how each test changes the controller's mode.
    std::shared_ptr<SystemTrayController> m_tray;
    std::shared_ptr<FidoController> m_controller;
    QStringList m_log;
    // Handed to the controller as a raw pointer, unlike the HID source.
    RecordingSource *m_browser = nullptr;
    std::shared_ptr<RecordingSource> m_hid;
    std::shared_ptr<RecordingTransport> m_ringTransport;
    std::shared_ptr<RecordingTransport> m_fidoTransport;
    RecordingTransport *m_nfcTransport = nullptr;
    // Undelivered notification count taken when the controller was made, so notificationsShown
    // reports only later ones.
    int m_notificationsBefore = 0;
};

QStringList TestFidoController::notificationsShown() const
{
    // Reads the undelivered list of the Win32 notification manager instance.
    auto *manager = qobject_cast<SysNotify::NotificationManagerWin32 *>(SysNotify::NotificationManager::instance());
    QStringList texts;
    const auto all = manager->undelivered();
    // Takes the newest notifications beyond the baseline. With 3 before and 5 now, since is 2 and
    // the last two are listed; the max keeps the start at 0 when the list holds fewer entries.
    const qsizetype since = manager->undeliveredCount() - m_notificationsBefore;
    for (qsizetype i = std::max<qsizetype>(0, all.size() - since); i < all.size(); ++i)
        texts << all.at(i).notificationId() + QStringLiteral(": ") + all.at(i).description();
    return texts;
}

void TestFidoController::init()
{
    // Creates a fresh tray for each test, with browser settings from the persistent state storage.
    m_tray = std::make_shared<SystemTrayController>(m_status, m_ring, m_app, m_brain,
                                                    std::make_shared<BrowserSettings>(PersistentAppStateStorage::instance()));
}

void TestFidoController::cleanup()
{
    // Drops the controller before the sources and transports it was given, then clears the log for
    // the next row.
    m_controller.reset();
    m_hid.reset();
    m_ringTransport.reset();
    m_fidoTransport.reset();
    m_tray.reset();
    m_log.clear();
}

void TestFidoController::makeController(Mode mode)
{
    // The mode goes on the tray before the controller exists; the controller starts at None and
    // only picks the mode up on the next event-loop turn.
    m_tray->setProxyMode(mode);
    m_controller = std::make_shared<FidoController>(m_status, m_ring, m_app, m_brain);
    m_browser = new RecordingSource(QStringLiteral("browser"), m_log);
    m_hid = std::make_shared<RecordingSource>(QStringLiteral("hid"), m_log);
    m_ringTransport = std::make_shared<RecordingTransport>(QStringLiteral("ring"), m_log, true);
    m_fidoTransport = std::make_shared<RecordingTransport>(QStringLiteral("fido"), m_log, false);
    m_nfcTransport = new RecordingTransport(QStringLiteral("nfc"), m_log, true);
    m_controller->setBrowserSource(m_browser);
    m_controller->setHidSource(m_hid);
    m_controller->setRingTransport(m_ringTransport);
    m_controller->setFidoOverBleTransport(m_fidoTransport);
    m_controller->setNfcTransport(m_nfcTransport);
    auto *manager = qobject_cast<SysNotify::NotificationManagerWin32 *>(SysNotify::NotificationManager::instance());
    // Baseline for notificationsShown.
    m_notificationsBefore = manager->undeliveredCount();
}

void TestFidoController::modeApplication_data()
{
    QTest::addColumn<int>("mode");
    // Each row lists the log in a fixed order: browser, hid, nfc, ring, fido, each started or
    // stopped, activated or deactivated.
    QTest::addColumn<QStringList>("calls");
    // The APDU flags are true only where the active source runs over the ring or NFC, whose
    // transports support APDU.
    QTest::addColumn<bool>("browserApdu");
    QTest::addColumn<bool>("hidApdu");
    // None is the controller's starting mode: nothing to change.
    QTest::newRow("None") << int(Mode::None) << QStringList{} << false << false;
    QTest::newRow("browser over the ring")
        << int(Mode::BrowserOverBle)
        << QStringList{"browser start", "hid stop", "nfc deactivate", "ring activate", "fido deactivate"} << true
        << false;
    QTest::newRow("browser over NFC")
        << int(Mode::BrowserOverNfc)
        << QStringList{"browser start", "hid stop", "nfc activate", "ring deactivate", "fido deactivate"} << true
        << false;
    QTest::newRow("HID over the ring")
        << int(Mode::HidOverBle)
        << QStringList{"browser stop", "hid start", "nfc deactivate", "ring activate", "fido deactivate"} << false
        << true;
    QTest::newRow("browser over FIDO")
        << int(Mode::BrowserOverFIDO)
        << QStringList{"browser start", "hid stop", "nfc deactivate", "ring deactivate", "fido activate"} << false
        << false;
    QTest::newRow("HID over FIDO")
        << int(Mode::HidOverFIDO)
        << QStringList{"browser stop", "hid start", "nfc deactivate", "ring deactivate", "fido activate"} << false
        << false;
}

void TestFidoController::modeApplication()
{
    QFETCH(int, mode);
    QFETCH(QStringList, calls);
    QFETCH(bool, browserApdu);
    QFETCH(bool, hidApdu);

    // The stored mode takes effect on the next turn of the event loop.
    makeController(Mode(mode));
    // Construction and the setters must cause no calls at all.
    QVERIFY(m_log.isEmpty());
    QCOMPARE(m_controller->proxyMode(), Mode::None);
    // Delivers the posted mode change; only now do the start, stop, activate and deactivate calls
    // appear.
    QCoreApplication::sendPostedEvents();
    QCOMPARE(int(m_controller->proxyMode()), mode);
    QCOMPARE(m_log, calls);
    QCOMPARE(m_browser->advertiseAPDU(), browserApdu);
    QCOMPARE(m_hid->advertiseAPDU(), hidApdu);
}

void TestFidoController::rules_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("usable");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<QStringList>("notifications");
    QTest::addColumn<int>("finalMode");

    // Tray steps take the raw enum value; the rows show 5 reaching BrowserOverFIDO, 1
    // BrowserOverBle and 0 None.
    const int ring = int(Mode::BrowserOverBle);
    const int fido = int(Mode::BrowserOverFIDO);
    // What A2 gets while A1, in the same session, is still waiting.
    const QString busy = QStringLiteral("failed A2 Authentication already in progress");

    QTest::newRow("mode None refuses")
        << int(Mode::None) << true << QStringList{"req A1"}
        << QStringList{"failed A1 Authentication disabled by user"}
        << QStringList{"fido-error: Authentication disabled by user"} << int(Mode::None);
    QTest::newRow("transport not usable")
        << ring << false << QStringList{"req A1"} << QStringList{"failed A1 Authenticator not connectable"}
        << QStringList{"fido-error: Authenticator not connectable"} << ring;
    // A request connects first, and the CBOR frame goes out only on transportConnected; the
    // transport's answer then reaches the source as a reply.
    QTest::newRow("CBOR request answered")
        << ring << true << QStringList{"req A1", "connected A1", "answer A1"}
        << QStringList{"ring connect A1", "ring cbor A1 1", "reply A1 00a0"} << QStringList{} << ring;
    QTest::newRow("APDU request answered")
        << ring << true << QStringList{"apdu A1", "connected A1", "apduanswer A1"}
        << QStringList{"ring connect A1", "ring apdu A1 0003000000", "apdureply A1 9000"} << QStringList{} << ring;
    // The controller still passes the APDU to the FIDO transport, even though that transport
    // reports no APDU support.
    QTest::newRow("APDU to a transport without APDU is still handed over")
        << fido << true << QStringList{"apdu A1", "connected A1"}
        << QStringList{"fido connect A1", "fido apdu A1 0003000000"} << QStringList{} << fido;
    QTest::newRow("a request in progress")
        << ring << true << QStringList{"req A1", "req A2", "connected A1", "answer A1"}
        << QStringList{"ring connect A1", busy, "ring cbor A1 1", "reply A1 00a0"} << QStringList{} << ring;
    // Once A1 is answered, session A stays open: B1 is refused, while A2 in the same session goes
    // ahead.
    QTest::newRow("another session while one is open")
        << ring << true << QStringList{"req A1", "connected A1", "answer A1", "req B1", "req A2"}
        << QStringList{"ring connect A1", "ring cbor A1 1", "reply A1 00a0",
                       "failed B1 Another authentication already in progress", "ring connect A2"}
        << QStringList{} << ring;
    QTest::newRow("session end frees the controller")
        << ring << true << QStringList{"req A1", "connected A1", "answer A1", "finish A1", "req B1"}
        << QStringList{"ring connect A1", "ring cbor A1 1", "reply A1 00a0", "ring connect B1"} << QStringList{}
        << ring;
    QTest::newRow("failure closes the session")
        << ring << true << QStringList{"req A1", "error A1", "req B1"}
        << QStringList{"ring connect A1", "failed A1 Broken link", "ring connect B1"}
        << QStringList{"fido-error: Broken link"} << ring;
    QTest::newRow("link dropped")
        << ring << true << QStringList{"req A1", "connected A1", "drop A1"}
        << QStringList{"ring connect A1", "ring cbor A1 1", "failed A1 Authenticator disconnected during operation"}
        << QStringList{"fido-error: Authenticator disconnected during operation"} << ring;
    QTest::newRow("abort closes the session")
        << ring << true << QStringList{"req A1", "abort A1", "req B1"}
        << QStringList{"ring connect A1", "ring disconnect A1", "ring connect B1"} << QStringList{} << ring;
    // Signals carrying an identifier other than the one in progress, here A9, change nothing.
    QTest::newRow("stale identifiers change nothing")
        << ring << true
        << QStringList{"req A1", "connected A9", "answer A9", "error A9", "abort A9", "connected A1", "answer A1"}
        << QStringList{"ring connect A1", "ring cbor A1 1", "reply A1 00a0"} << QStringList{} << ring;
    QTest::newRow("a second connected signal sends nothing more")
        << ring << true << QStringList{"req A1", "connected A1", "connected A1", "answer A1"}
        << QStringList{"ring connect A1", "ring cbor A1 1", "reply A1 00a0"} << QStringList{} << ring;
    // Tray 5 is held back while A1 is open. Because the reply itself ends the session, the next
    // turn applies the mode, and B1 then goes over FIDO.
    QTest::newRow("mode change deferred, applied after an answer that ends the session")
        << ring << true
        << QStringList{"finishinreply", "req A1", "tray 5", "turn", "connected A1", "answer A1", "turn", "req B1"}
        << QStringList{"ring connect A1",  "ring cbor A1 1",  "reply A1 00a0",    "browser start", "hid stop",
                       "nfc deactivate",   "ring deactivate", "fido activate",    "fido connect B1"}
        << QStringList{} << fido;
    // Here finish A1 comes separately after the answer, and the next turn applies nothing, so B1
    // still goes over the ring. The mode only changes on the turn after B1's error.
    QTest::newRow("mode change not applied by a session end alone")
        << ring << true
        << QStringList{"req A1", "tray 5", "turn", "connected A1", "answer A1", "finish A1", "turn", "req B1",
                       "error B1", "turn"}
        << QStringList{"ring connect A1", "ring cbor A1 1", "reply A1 00a0", "ring connect B1", "failed B1 Broken link",
                       "browser start", "hid stop", "nfc deactivate", "ring deactivate", "fido activate"}
        << QStringList{"fido-error: Broken link"} << fido;
    // An abort disconnects the transport and ends the session, so the following turn applies None.
    QTest::newRow("mode change after an abort")
        << ring << true << QStringList{"req A1", "tray 0", "turn", "abort A1", "turn"}
        << QStringList{"ring connect A1", "ring disconnect A1", "browser stop", "hid stop", "nfc deactivate",
                       "ring deactivate", "fido deactivate"}
        << QStringList{} << int(Mode::None);
    // The tray returns to the mode in force before the session ends, so nothing is reapplied after
    // the error.
    QTest::newRow("tray back at the mode in force")
        << ring << true << QStringList{"req A1", "tray 5", "turn", "tray 1", "turn", "error A1", "turn"}
        << QStringList{"ring connect A1", "failed A1 Broken link"} << QStringList{"fido-error: Broken link"} << ring;
}

void TestFidoController::rules()
{
    QFETCH(int, mode);
    QFETCH(bool, usable);
    QFETCH(QStringList, steps);
    QFETCH(QStringList, calls);
    QFETCH(QStringList, notifications);
    QFETCH(int, finalMode);

    makeController(Mode(mode));
    // Applies the starting mode and clears the calls it caused, so the log holds only the effects
    // of the steps.
    QCoreApplication::sendPostedEvents();
    m_log.clear();
    m_ringTransport->usable = usable;
    m_fidoTransport->usable = usable;

    for (const QString &step : steps) {
        const QString verb = step.section(QLatin1Char(' '), 0, 0);
        const QString arg = step.section(QLatin1Char(' '), 1);
        // Transport signals come from the transport of the mode in force at each step, which
        // switches to FIDO once a deferred change lands.
        RecordingTransport *transport = m_ringTransport.get();
        if (m_controller->proxyMode() == Mode::BrowserOverFIDO)
            transport = m_fidoTransport.get();
        // Each verb either emits a source or transport signal with the label turned into an
        // identifier, changes the tray mode (tray), or processes posted events (turn).
        if (verb == QLatin1String("req"))
            emit m_browser->requestReceived(FidoControllerSource::MakeCredential, QByteArray("\x01\xa0", 2), idOf(arg));
        else if (verb == QLatin1String("apdu"))
            emit m_browser->apduReceived(APDU(QByteArray::fromHex("0003000000")), idOf(arg));
        else if (verb == QLatin1String("abort"))
            emit m_browser->requestAborted(idOf(arg));
        else if (verb == QLatin1String("finish"))
            emit m_browser->sessionFinished(idOf(arg));
        else if (verb == QLatin1String("finishinreply"))
            m_browser->finishInReply = true;
        else if (verb == QLatin1String("connected"))
            emit transport->transportConnected(idOf(arg));
        else if (verb == QLatin1String("answer"))
            emit transport->cborResponseReceived(idOf(arg), QByteArray::fromHex("00a0"));
        else if (verb == QLatin1String("apduanswer"))
            emit transport->apduResponseReceived(idOf(arg), QByteArray::fromHex("9000"));
        else if (verb == QLatin1String("error"))
            emit transport->transportError(idOf(arg), QStringLiteral("Broken link"));
        else if (verb == QLatin1String("drop"))
            emit transport->transportDisconnected(idOf(arg));
        else if (verb == QLatin1String("tray"))
            m_tray->setProxyMode(Mode(arg.toInt()));
        else if (verb == QLatin1String("turn"))
            QCoreApplication::sendPostedEvents();
        else
            QFAIL(qPrintable(QStringLiteral("unknown step ") + step));
    }
    QCOMPARE(m_log, calls);
    QCOMPARE(notificationsShown(), notifications);
    QCOMPARE(int(m_controller->proxyMode()), finalMode);
    // Checked on every row, including rows without a failure.
    QCOMPARE(m_controller->failureNotification()->title(), QStringLiteral("Vaxon Authenticator"));
}

void TestFidoController::createsTheRingTransportForTheRingModes()
{
    // Without a paired application the ring transport refuses, so the
    // controller answers "Authenticator not connectable".
    m_tray->setProxyMode(Mode::BrowserOverBle);
    auto controller = std::make_shared<FidoController>(m_status, m_ring, m_app, m_brain);
    // In a ring mode the controller creates its own ring transport, and that transport supports
    // APDU.
    QVERIFY(controller->ringTransport());
    QVERIFY(controller->ringTransport()->supportsApdu());
    QVERIFY(!controller->ringTransport()->isUsable());
    auto *source = new RecordingSource(QStringLiteral("browser"), m_log);
    controller->setBrowserSource(source);
    QCoreApplication::sendPostedEvents();
    QCOMPARE(m_log, QStringList{"browser start"});
    // Session 100 command 1 appears as A1 in the log.
    emit source->requestReceived(FidoControllerSource::RawCBor, QByteArray(1, '\x04'), FidoCommandId(100, 1));
    QCOMPARE(m_log.last(), QStringLiteral("failed A1 Authenticator not connectable"));
}

VAXON_FIDO_TRAY_TEST_MAIN(TestFidoController)

#include "tst_fidocontroller.moc"
