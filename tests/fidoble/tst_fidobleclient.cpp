// python3-fido2 as an independent FIDO BLE client of the virtual ring: its
// own framing over the ring's GATT socket, judging the device side (the
// ring's reassembly, KEEPALIVE and answer fragments) without the app's
// channel.

#include "../fido/pythonclient.h"

#include "devices/fidoauthenticatorhandler.h"
#include "devices/fidogattsocket.h"
#include "devices/virtualauthenticator.h"
#include "devices/virtualfidoservice.h"
#include "devices/virtualgattserver.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace vaxon::sim;

class TestFidoBleClient : public QObject
{
    Q_OBJECT

private slots:
    void pythonClient_data();
    void pythonClient();
};

void TestFidoBleClient::pythonClient_data()
{
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<QByteArray>("controlPointLength");
    QTest::addColumn<bool>("fingerAwaited");
    QTest::addColumn<int>("checks");

    // controlPointLength is big-endian: 0x0200 is 512, 0x0014 is 20 and 0x00f4 is 244 bytes, as
    // the limit check below reads it.
    QTest::newRow("getInfo") << "info" << QByteArray::fromHex("0200") << false << 6;
    QTest::newRow("make credential and assertions, 20-byte fragments")
        << "register" << QByteArray::fromHex("0014") << false << 6;
    QTest::newRow("make credential, finger awaited") << "register" << QByteArray::fromHex("00f4") << true << 6;
    QTest::newRow("UV token, credential management") << "uvtoken" << QByteArray::fromHex("0200") << false << 11;
}

void TestFidoBleClient::pythonClient()
{
    QFETCH(QString, scenario);
    QFETCH(QByteArray, controlPointLength);
    QFETCH(bool, fingerAwaited);
    QFETCH(int, checks);

    // Each row gets its own ring and authenticator, with FidoAuthenticatorHandler set as the
    // ring's FIDO handler around that authenticator.
    VirtualGattServer ring(QBluetoothAddress(QStringLiteral("C0:FE:00:00:41:02")), QStringLiteral("XJ3-4102"));
    VirtualAuthenticator authenticator;
    // With fingerAwaited the authenticator waits for a user step, which the handler below supplies
    // 700 ms after each UpNeeded.
    authenticator.setApproveAtOnce(!fingerAwaited);
    FidoAuthenticatorHandler handler(&authenticator);
    ring.fido()->setHandler(&handler);
    ring.fido()->controlPointLength = controlPointLength;
    // The user puts the finger on the sensor and taps a while after the ring asked.
    connect(&authenticator, &VirtualAuthenticator::activityChanged, this,
        [&authenticator](VirtualAuthenticator::Activity activity) {
            if (activity != VirtualAuthenticator::Activity::UpNeeded)
                return;
            // The authenticator is the timer's context, so the step is not run if the
            // authenticator is gone first.
            QTimer::singleShot(700, &authenticator, [&authenticator] {
                authenticator.setFingerOnSensor(true);
                authenticator.tap();
            });
        });

    // The GATT socket listens on a file inside a temporary directory, and that path is handed to
    // the client with a "ble:" prefix.
    QTemporaryDir dir;
    FidoGattSocket socket(ring);
    QVERIFY(socket.listen(dir.filePath(QStringLiteral("fido.sock"))));
    bool ok = false;
    const QByteArray output = runCtapClient({QStringLiteral("ble:") + socket.path(), scenario}, ok);
    QVERIFY2(ok, output.constData());
    QCOMPARE(output.count("OK "), checks);

    // Rebuilds the length from its two bytes: 0x00 0x14 gives 20. Every received fragment must fit
    // it, and a fragment whose first byte is below 0x80 counts as a continuation; at 20 bytes at
    // least one must appear.
    const int limit = int((quint8(controlPointLength.at(0)) << 8) | quint8(controlPointLength.at(1)));
    QVERIFY(!ring.fido()->messages().isEmpty());
    QVERIFY(ring.fido()->refusedFragments().isEmpty());
    bool continued = false;
    for (const QByteArray &fragment : ring.fido()->fragments()) {
        QVERIFY(fragment.size() <= limit);
        continued = continued || quint8(fragment.at(0)) < 0x80;
    }
    if (limit == 20)
        QVERIFY(continued);
    // Answers go out in notifications of at most MTU - 3 bytes.
    bool keepAlive = false;
    // keepAlive means a notification equal to that exact four-byte value; it is required only when
    // the ring had to wait for the finger.
    for (const QByteArray &notification : ring.fido()->sentNotifications()) {
        QVERIFY(notification.size() <= ring.mtu - 3);
        keepAlive = keepAlive || notification == QByteArray::fromHex("82000102");
    }
    if (fingerAwaited)
        QVERIFY(keepAlive);
}

QTEST_MAIN(TestFidoBleClient)
#include "tst_fidobleclient.moc"
