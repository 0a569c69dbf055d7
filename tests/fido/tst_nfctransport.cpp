/*
 * Tests the NFC transport against a simulated reader that relays to a virtual authenticator, with
 * no hardware. The transport gets its reader from a factory installed on NfcTransportDevice and
 * calls it when it is constructed, so each Rig sets the factory before making its transport, and
 * cleanup clears it again. A normal exchange runs in this order: activate, place the ring,
 * connectToTransport (which sends Init), then one CBOR or APDU frame. Answers and errors are
 * matched to the pending request by command number, and anything carrying another number is
 * dropped.
 */
#include "devices/simulatednfcreader.h"
#include "devices/virtualauthenticator.h"
#include "nfc/nfctransport.h"

#include <QCborArray>
#include <QCborMap>
#include <QCborValue>
#include <QSignalSpy>
#include <QtTest>

using vaxon::sim::SimulatedNfcReader;
using vaxon::sim::VirtualAuthenticator;

// The NFC transport on the simulated reader with the virtual ring on it.
class TestNfcTransport : public QObject
{
    Q_OBJECT

private slots:
    // Runs after every test function. Clearing the factory lets noReader build a transport with no
    // device, and it stops a later transport from calling a lambda that holds a Rig that is
    // already destroyed.
    void cleanup() { NfcTransportDevice::setFactory({}); }
    void exchanges_data();
    void exchanges();
    void noReader();
    void lateAnswersAreIgnored();
};

namespace {

// The authenticator is declared first so that it is destroyed last, after the transport whose
// reader points at it.
struct Rig
{
    VirtualAuthenticator authenticator;
    SimulatedNfcReader *reader = nullptr;
    std::unique_ptr<NfcTransport> transport;

    Rig()
    {
        // Lets exchanges finish without a simulated finger tap; lateAnswersAreIgnored turns this
        // off to keep an exchange waiting.
        authenticator.setApproveAtOnce(true);
        // Must be installed before the transport is constructed, because the transport calls it
        // from its constructor and the test checks reader right afterwards. The lambda captures
        // this, so a Rig must not be copied or moved.
        NfcTransportDevice::setFactory([this](QObject *parent) {
            reader = new SimulatedNfcReader(authenticator, parent);
            return reader;
        });
        transport = std::make_unique<NfcTransport>();
    }
};

// Turns an enum value into its key through Qt's meta-enum, e.g. Init gives "Init", so recorded
// messages can be compared with the sent column.
QString typeName(NfcTransportDevice::ApduType type)
{
    return QString::fromLatin1(QMetaEnum::fromType<NfcTransportDevice::ApduType>().valueToKey(type));
}

} // namespace

// The situation key picks the branch in exchanges. For example, "inactive" skips activate, so
// connect fails at once and the reader receives nothing.
void TestNfcTransport::exchanges_data()
{
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QStringList>("sent");     // message kinds the reader got
    QTest::addColumn<QByteArray>("answerHex"); // the start of the answer, or
    QTest::addColumn<QString>("error");        // the transport's error
    QTest::newRow("CBOR") << "cbor" << QStringList{"Init", "Cbor"} << QByteArray("00a5") << QString();
    QTest::newRow("MSG") << "msg" << QStringList{"Init", "Msg"} << QByteArray("6d00") << QString();
    QTest::newRow("reader error") << "error" << QStringList{"Init"} << QByteArray() << "Card lost";
    QTest::newRow("ring not on the reader") << "lifted" << QStringList{"Init"} << QByteArray() << "No ring on the reader";
    QTest::newRow("reader not ready") << "inactive" << QStringList{} << QByteArray() << "NFC reader not available yet";
    QTest::newRow("a request pending") << "busy" << QStringList{} << QByteArray()
                                       << "NFC reader request already in progress";
}

void TestNfcTransport::exchanges()
{
    QFETCH(QString, situation);
    QFETCH(QStringList, sent);
    QFETCH(QByteArray, answerHex);
    QFETCH(QString, error);

    Rig rig;
    QVERIFY(rig.reader);
    QVERIFY(rig.transport->isUsable());
    QVERIFY(rig.transport->supportsApdu());
    QSignalSpy connected(rig.transport.get(), &FidoTransport::transportConnected);
    QSignalSpy errors(rig.transport.get(), &FidoTransport::transportError);
    QSignalSpy cbor(rig.transport.get(), &FidoTransport::cborResponseReceived);
    QSignalSpy apdu(rig.transport.get(), &FidoTransport::apduResponseReceived);

    if (situation != "inactive") {
        rig.transport->activate();
        QCOMPARE(rig.reader->activations(), 1);
        QCOMPARE(rig.reader->readerState(), NfcTransportDevice::WaitingForDevice);
    }
    if (situation != "lifted")
        rig.reader->placeRing(true);

    const FidoCommandId id = FidoCommandId::newSession();
    if (situation == "busy") {
        rig.transport->connectToTransport(FidoCommandId::newSession());
        errors.clear();
        connected.clear();
    }
    rig.transport->connectToTransport(id);
    // These two failures are reported synchronously by connectToTransport, before any message
    // reaches the reader.
    if (situation == "inactive" || situation == "busy") {
        QCOMPARE(errors.size(), 1);
        QCOMPARE(errors.first().at(1).toString(), error);
        QVERIFY(connected.isEmpty());
        QVERIFY(rig.reader->sent().isEmpty());
        return;
    }
    // Connect succeeds even with the ring lifted. That failure, like the reader error, only shows
    // up on the frame that follows Init, which is why sent holds only Init in both rows.
    QCOMPARE(connected.size(), 1);
    if (situation == "error")
        rig.reader->failNext(QStringLiteral("Card lost"));
    // The same 5-byte APDU as the U2F row of the ring-transport test; its answer begins 6d00.
    if (situation == "msg")
        rig.transport->sendAPDUFrame(APDU(QByteArray::fromHex("0003000000")), id);
    else
        rig.transport->sendCborFrame(FidoControllerSource::RawCBor, QByteArray::fromHex("04"), id);

    if (error.isEmpty()) {
        // The answer arrives through the event loop, so QTRY polls for it instead of checking
        // once.
        QTRY_COMPARE(cbor.size() + apdu.size(), 1);
        const QList<QVariant> got = cbor.isEmpty() ? apdu.first() : cbor.first();
        QCOMPARE(got.at(0).value<FidoCommandId>(), id);
        QCOMPARE(got.at(1).toByteArray().left(2).toHex(), answerHex);
    } else {
        QTRY_COMPARE(errors.size(), 1);
        QCOMPARE(errors.first().at(0).value<FidoCommandId>(), id);
        QCOMPARE(errors.first().at(1).toString(), error);
    }
    // An answer or an error clears the pending request, so the next connect is not refused as
    // busy.
    QVERIFY(!rig.transport->pendingRequest().isValid());
    QStringList kinds;
    // Every message carries the command number of id. Only Init goes without a payload.
    for (const auto &message : rig.reader->sent()) {
        kinds << typeName(message.type);
        QCOMPARE(message.requestId, id.command());
        QCOMPARE(message.payload.has_value(), message.type != NfcTransportDevice::Init);
    }
    QCOMPARE(kinds, sent);

    rig.transport->deactivate();
    QCOMPARE(rig.reader->readerState(), NfcTransportDevice::ReaderDisconnected);
}

// With the factory cleared there is no device. Connect and send each emit "not supported", while
// activate emits nothing, which gives two errors.
void TestNfcTransport::noReader()
{
    NfcTransport transport;
    QVERIFY(!transport.device());
    QVERIFY(!transport.isUsable());
    QSignalSpy errors(&transport, &FidoTransport::transportError);
    const FidoCommandId id = FidoCommandId::newSession();
    transport.connectToTransport(id);
    transport.sendCborFrame(FidoControllerSource::RawCBor, QByteArray::fromHex("04"), id);
    transport.activate(); // nothing to activate
    QCOMPARE(errors.size(), 2);
    for (const auto &error : errors)
        QCOMPARE(error.at(1).toString(), QStringLiteral("NFC reader not supported"));
}

void TestNfcTransport::lateAnswersAreIgnored()
{
    Rig rig;
    rig.transport->activate();
    rig.reader->placeRing(true);
    QSignalSpy cbor(rig.transport.get(), &FidoTransport::cborResponseReceived);
    QSignalSpy errors(rig.transport.get(), &FidoTransport::transportError);

    // An answer and an error with another request number are ignored.
    const FidoCommandId id = FidoCommandId::newSession();
    rig.transport->connectToTransport(id);
    // Fakes another request's answer and error by emitting the reader's own signals with command
    // number plus one.
    emit rig.reader->apduResponseReceived(id.command() + 1, NfcTransportDevice::Cbor, 0x9000, QByteArray(1, '\0'));
    emit rig.reader->errorOccured(id.command() + 1, QStringLiteral("stale"));
    // Delivers anything the emits queued before the spies are checked.
    QCoreApplication::processEvents();
    QVERIFY(cbor.isEmpty());
    QVERIFY(errors.isEmpty());
    QVERIFY(rig.transport->pendingRequest() == id);

    // An abort leaves the exchange running on the reader; its answer finds no
    // request and is dropped.
    rig.authenticator.setApproveAtOnce(false);
    // A makeCredential waits for the finger.
    const QCborMap rp{{QStringLiteral("id"), QStringLiteral("example.com")}};
    const QCborMap user{{QStringLiteral("id"), QByteArray("u1")}};
    const QCborMap alg{{QStringLiteral("alg"), -7}, {QStringLiteral("type"), QStringLiteral("public-key")}};
    // A makeCredential map with keys 1 to 4 and a 32-byte hash. The 0x01 byte put in front of its
    // CBOR is the command byte.
    const QCborMap request{{1, QByteArray(32, 'h')}, {2, rp}, {3, user}, {4, QCborArray{alg}}};
    rig.transport->sendCborFrame(FidoControllerSource::MakeCredential,
                                 QByteArray(1, '\x01') + QCborValue(request).toCbor(), id);
    // Two messages mean Init and the CBOR frame have both reached the reader, which is now waiting
    // for presence.
    QTRY_COMPARE(rig.reader->sent().size(), 2);
    rig.transport->disconnectFromTransport(id);
    QVERIFY(!rig.transport->pendingRequest().isValid());
    QCoreApplication::processEvents();
    QVERIFY(cbor.isEmpty());
    QVERIFY(errors.isEmpty());
    QCOMPARE(rig.authenticator.activity(), VirtualAuthenticator::Activity::UpNeeded);
    // Finishing the exchange makes the reader answer, but with no pending request the transport
    // emits nothing.
    rig.authenticator.setFingerOnSensor(true);
    rig.authenticator.tap();
    QCoreApplication::processEvents();
    QVERIFY(cbor.isEmpty());
    QVERIFY(errors.isEmpty());
}

QTEST_GUILESS_MAIN(TestNfcTransport)
#include "tst_nfctransport.moc"
