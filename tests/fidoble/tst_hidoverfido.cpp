// The HID proxy mode end to end: a host program talks CTAPHID to the app's
// virtual HID device (the socket back end), the HID source hands the requests
// to the proxy controller, and the FIDO-over-BLE transport carries them to the
// virtual ring's authenticator over the ring's FIDO GATT service. The hosts
// are programs we did not write: python3-fido2 and libfido2.

#include "../connectors/connectorworld.h"
#include "../fido/pythonclient.h"

#include "bluetooth/fidou2ftransport.h"
#include "brain.h"
#include "browser/browsersettings.h"
#include "controllers/fidocontroller.h"
#include "controllers/systemtraycontroller.h"
#include "desktop/hidbackend.h"
#include "desktop/hidsource.h"
#include "devices/fidoauthenticatorhandler.h"
#include "devices/sockethid.h"
#include "devices/virtualauthenticator.h"
#include "devices/virtualfidoservice.h"
#include "isolatedtestmain.h"
#include "persistentappstatestorage.h"
#include "status.h"
#include "watchdog.h"

#include <QApplication>
#include <QTemporaryDir>

#include <fido.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <thread>

using connectortest::World;
using vaxon::sim::VirtualAuthenticator;

namespace {

// The app as the HID mode runs it, on the virtual radio.
struct HidWorld
{
    QTemporaryDir dir;
    QString hidPath = dir.filePath(QStringLiteral("hid.sock"));
    World world;
    VirtualAuthenticator authenticator;
    vaxon::sim::FidoAuthenticatorHandler handler{&authenticator};
    Status status;
    vaxon::Watchdog watchdog;
    std::unique_ptr<Brain> brain;
    std::shared_ptr<SystemTrayController> tray;
    std::shared_ptr<FidoController> controller;
    std::shared_ptr<HidSource> source;

    HidWorld()
    {
        HidBackend::setFactory([path = hidPath](QObject *parent) { return new SocketHid(path, parent); });
        authenticator.setApproveAtOnce(true);
        world.ring->setAuthenticated(true);
        world.server->fido()->setHandler(&handler);
        world.pairWithTheRing();
        brain = std::make_unique<Brain>(status, *world.model, world.app, watchdog);
        tray = std::make_shared<SystemTrayController>(status, *world.model, world.app, *brain,
            std::make_shared<BrowserSettings>(PersistentAppStateStorage::instance()));
        tray->setProxyMode(SystemTrayController::HidOverFIDO);
        controller = std::make_shared<FidoController>(status, *world.model, world.app, *brain);
        controller->setFidoOverBleTransport(FidoU2FTransport::create(world.app, *world.model));
        source = std::make_shared<HidSource>(HidBackend::create(nullptr));
        controller->setHidSource(source);
    }

    ~HidWorld()
    {
        controller.reset();
        source.reset();
        tray.reset();
        brain.reset();
        // The transport and its channel are deleted on the event loop, before
        // the virtual radio goes.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        HidBackend::setFactory({});
    }

    SocketHid *hid() const { return static_cast<SocketHid *>(source->backend()); }
    bool deviceReady() const
    {
        return QTest::qWaitFor([this] { return hid()->isListening(); }, 5000);
    }
};

// libfido2 over the socket HID: raw 64-byte reports, without the report id
// byte libfido2 puts in front of each output report.
struct LibFidoIo
{
    static void *open(const char *path)
    {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path, sizeof(address.sun_path) - 1);
        if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0) {
            if (fd >= 0)
                ::close(fd);
            return nullptr;
        }
        return new int(fd);
    }
    static void close(void *handle)
    {
        ::close(*static_cast<int *>(handle));
        delete static_cast<int *>(handle);
    }
    static int read(void *handle, unsigned char *buffer, size_t length, int)
    {
        size_t got = 0;
        while (got < 64 && got < length) {
            const ssize_t n = ::recv(*static_cast<int *>(handle), buffer + got, 64 - got, 0);
            if (n <= 0)
                return -1;
            got += size_t(n);
        }
        reports().push_back(QByteArray(reinterpret_cast<const char *>(buffer), int(got)));
        return int(got);
    }
    static int write(void *handle, const unsigned char *buffer, size_t length)
    {
        if (length != 65 || buffer[0] != 0)
            return -1;
        written().push_back(QByteArray(reinterpret_cast<const char *>(buffer + 1), 64));
        return ::send(*static_cast<int *>(handle), buffer + 1, 64, MSG_NOSIGNAL) == 64 ? int(length) : -1;
    }
    // What went each way, read by the test thread after the host thread ended.
    static std::vector<QByteArray> &reports()
    {
        static std::vector<QByteArray> list;
        return list;
    }
    static std::vector<QByteArray> &written()
    {
        static std::vector<QByteArray> list;
        return list;
    }
};

struct LibFidoOutcome
{
    int open = -1;
    bool fido2 = false;
    uint8_t flags = 0;
    int makeCred = -1;
    int verifySelf = -1;
    QString format;
};

LibFidoOutcome runLibFido(const QString &path)
{
    LibFidoOutcome outcome;
    fido_init(0);
    fido_dev_t *device = fido_dev_new();
    const fido_dev_io_t io { LibFidoIo::open, LibFidoIo::close, LibFidoIo::read, LibFidoIo::write };
    fido_dev_set_io_functions(device, &io);
    outcome.open = fido_dev_open(device, path.toLocal8Bit().constData());
    if (outcome.open == FIDO_OK) {
        outcome.fido2 = fido_dev_is_fido2(device);
        outcome.flags = fido_dev_flags(device);
        fido_cred_t *credential = fido_cred_new();
        const unsigned char hash[32] = { 0x5a, 0x01, 0x02, 0x03 };
        const unsigned char user[] = "libfido2-user-id";
        fido_cred_set_type(credential, COSE_ES256);
        fido_cred_set_clientdata_hash(credential, hash, sizeof(hash));
        fido_cred_set_rp(credential, "example.com", "Example");
        fido_cred_set_user(credential, user, sizeof(user) - 1, "libfido2", "libfido2 user", nullptr);
        fido_cred_set_rk(credential, FIDO_OPT_TRUE);
        outcome.makeCred = fido_dev_make_cred(device, credential, nullptr);
        if (outcome.makeCred == FIDO_OK) {
            outcome.verifySelf = fido_cred_verify_self(credential);
            outcome.format = QString::fromLatin1(fido_cred_fmt(credential));
        }
        fido_cred_free(&credential);
        fido_dev_close(device);
    }
    fido_dev_free(&device);
    return outcome;
}

} // namespace

class TestHidOverFido : public QObject
{
    Q_OBJECT

private slots:
    void pythonHostOverHid();
    void libfido2Host();
};

void TestHidOverFido::pythonHostOverHid()
{
    HidWorld w;
    QVERIFY(FidoController::hidSupported());
    QCoreApplication::sendPostedEvents();
    QCOMPARE(w.controller->proxyMode(), SystemTrayController::HidOverFIDO);
    QVERIFY(w.deviceReady());
    QCOMPARE(w.hid()->reportDescriptor(), AbstractHid::fidoReportDescriptor());

    bool ok = false;
    const QByteArray output = runCtapClient({QStringLiteral("hid:") + w.hidPath, QStringLiteral("hid")}, ok);
    QVERIFY2(ok, output.constData());
    QCOMPARE(output.count("OK "), 10);
    // The CBOR requests went over the ring's FIDO service: getInfo (fido2's
    // own and the scenario's), makeCredential.
    QList<quint8> commands;
    for (const QByteArray &message : w.world.server->fido()->messages())
        commands << quint8(message.at(0));
    QVERIFY2(commands.count(0x04) >= 2 && commands.count(0x01) == 1, qPrintable(QString::number(commands.size())));
    QVERIFY(w.world.server->fido()->refusedFragments().isEmpty());
    QTRY_VERIFY(!w.source->hasSession());
    QCOMPARE(w.controller->requestState(), FidoController::Idle);
}

void TestHidOverFido::libfido2Host()
{
    HidWorld w;
    QCoreApplication::sendPostedEvents();
    QVERIFY(w.deviceReady());

    LibFidoIo::reports().clear();
    LibFidoIo::written().clear();
    std::atomic<bool> done { false };
    LibFidoOutcome outcome;
    std::thread host([&] {
        outcome = runLibFido(w.hidPath);
        done = true;
    });
    const bool finished = QTest::qWaitFor([&] { return done.load(); }, 120000);
    if (!finished)
        w.hid()->closeDevice(); // unblocks the host's read
    host.join();
    QVERIFY(finished);

    QCOMPARE(outcome.open, FIDO_OK);
    QVERIFY(outcome.fido2);
    QVERIFY(outcome.flags & FIDO_CAP_CBOR);
    QVERIFY(outcome.flags & FIDO_CAP_WINK);
    QCOMPARE(outcome.makeCred, FIDO_OK);
    QCOMPARE(outcome.verifySelf, FIDO_OK);
    QCOMPARE(outcome.format, QStringLiteral("packed"));

    // The open: INIT on the broadcast channel with an 8-byte nonce, answered
    // on that channel with the nonce, a fresh channel id and the capabilities.
    const auto &written = LibFidoIo::written();
    const auto &reports = LibFidoIo::reports();
    QVERIFY(!written.empty() && !reports.empty());
    QCOMPARE(written.front().left(7), QByteArray::fromHex("ffffffff860008"));
    const QByteArray init = reports.front();
    QCOMPARE(init.left(7), QByteArray::fromHex("ffffffff860011"));
    QCOMPARE(init.mid(7, 8), written.front().mid(7, 8));
    const QByteArray cid = init.mid(15, 4);
    QVERIFY(cid != QByteArray::fromHex("ffffffff") && cid != QByteArray::fromHex("00000000"));
    QCOMPARE(quint8(init.at(23)) & 0x04, 0x04);
    // Every later report uses that channel; the make-credential request was
    // longer than one report and went on in continuation packets.
    bool continuation = false;
    for (size_t i = 1; i < written.size(); ++i) {
        QCOMPARE(written[i].left(4), cid);
        continuation = continuation || quint8(written[i].at(4)) < 0x80;
    }
    QVERIFY(continuation);
    QList<quint8> commands;
    for (const QByteArray &message : w.world.server->fido()->messages())
        commands << quint8(message.at(0));
    QVERIFY(commands.contains(0x01));
    QVERIFY(w.world.server->fido()->messages().last().size() > 57);
}

VAXON_ISOLATED_TEST_MAIN(TestHidOverFido, QApplication, "VaxonTest")
#include "tst_hidoverfido.moc"
