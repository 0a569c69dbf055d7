// The secure-element script updater against the virtual ring's secure element:
// the fixture script end to end (judged by python3-jwt and protoc), and the
// outcomes of scripts and of ring faults.

#include "ringlinkworld.h"

#include "../firmware/firmwaretest.h"

#include "isolatedtestmain.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

using namespace updatertest;
using State = FirmwareUpdaterInterface::UpdateState;

namespace {

// Encodes with the URL-safe alphabet and without trailing '=' padding, the form each of the three
// dot-separated parts of the token takes in makeScript.
QByteArray base64Url(const QByteArray &bytes)
{
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

// Runs the source through python3 -c, with the arguments arriving as sys.argv[1] onward, and waits
// up to 60 s. A non-zero exit only logs standard error as a warning, so callers see a failure as
// missing or short output lines.
QByteArray runPython(const QString &script, const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral("-c"), script} + arguments);
    process.waitForFinished(60000);
    if (process.exitCode() != 0)
        qWarning("python3: %s", process.readAllStandardError().constData());
    return process.readAllStandardOutput();
}

// Builds one command: the fixed five leading bytes, then major, minor and patch as one byte each,
// then 29 filler bytes, 37 bytes in all. plainItems passes 3, 1, 2, and the succeeding outcome
// rows expect the applet to read 3.1.2 afterwards.
QByteArray installApdu(int major, int minor, int patch)
{
    QByteArray apdu = QByteArray::fromHex("80E8000020");
    apdu.append(char(major));
    apdu.append(char(minor));
    apdu.append(char(patch));
    apdu.append(QByteArray(29, '\x5A'));
    return apdu;
}

// One script entry: data is the command as hex text, and sw goes into the JSON exactly as given.
// The default is the array ["9000"]; an undefined value leaves the sw key out entirely.
struct ScriptItem
{
    QString data;
    QJsonValue sw = QJsonArray{QStringLiteral("9000")};
};

// A script in the shipped form (not signed: the app checks no signature). The
// tag is the one the secure element recomputes, unless wrongTag.
QByteArray makeScript(const QList<ScriptItem> &items, bool wrongTag = false, int headerBytes = 35)
{
    // Decodes each item's hex and sums the byte counts. The sum goes into the header's length
    // bytes, and the decoded bytes feed the tag.
    QList<QByteArray> apdus;
    int length = 0;
    for (const ScriptItem &item : items) {
        apdus << QByteArray::fromHex(item.data.toLatin1());
        length += int(apdus.last().size());
    }
    // The header is laid out as four magic bytes, a protocol byte of 1, the script length
    // big-endian in two bytes, and a 12-byte nonce: 19 bytes before the tag. Example: plainItems'
    // commands are 13, 12, 37 and 4 bytes, so the length 66 is written as 0x00, 0x42.
    QByteArray header("VXSE");
    header.append(char(1));
    header.append(char(length >> 8));
    header.append(char(length & 0xFF));
    header.append(QByteArray(12, '\x11'));
    // The tag is computed over the 19 header bytes and the decoded commands, before it is
    // appended. wrongTag flips the lowest bit of its first byte so the ring's recomputation
    // disagrees.
    QByteArray tag = vaxon::sim::fixtures::secureElementTag(header, apdus);
    if (wrongTag)
        tag[0] = char(tag.at(0) ^ 0x01);
    header.append(tag);
    // left keeps at most headerBytes bytes, so the default 35 leaves 16 bytes after the 19 before
    // the tag. The "34-byte header" row cuts one more and expects the script not to load.
    header = header.left(headerBytes);
    QJsonArray array;
    for (const ScriptItem &item : items) {
        QJsonObject object{{QStringLiteral("data"), item.data}, {QStringLiteral("description"), QStringLiteral("step")}};
        if (!item.sw.isUndefined())
            object.insert(QStringLiteral("sw"), item.sw);
        array.append(object);
    }
    // The header travels as lower-case hex. The first token part is a fixed ES256 header and the
    // third is the encoded word "signature", so only the middle part varies between scripts.
    const QJsonObject payload{{QStringLiteral("header"), QString::fromLatin1(header.toHex())}, {QStringLiteral("items"), array}};
    return base64Url(R"({"alg":"ES256","typ":"JWT"})") + '.'
        + base64Url(QJsonDocument(payload).toJson(QJsonDocument::Compact)) + '.' + base64Url("signature");
}

// Four commands, with secondSw as the status words expected of the second. The outcome rows pass
// lower-case hex or a bare string here to test how status words are matched.
QList<ScriptItem> plainItems(const QJsonValue &secondSw = QJsonArray{QStringLiteral("9000")})
{
    return {{QStringLiteral("00A4040008A000000151000000")}, {QStringLiteral("80E60C000801020304050607"), secondSw},
        {QString::fromLatin1(installApdu(3, 1, 2).toHex())}, {QStringLiteral("80F00000")}};
}

} // namespace

// Each test builds its own RingLinkWorld, drives its seUpdater, and reads back what the virtual
// secure element received and executed.
class TestSecureElementUpdater : public QObject
{
    Q_OBJECT

private slots:
    void fixtureScriptEndToEnd();
    void outcomes_data();
    void outcomes();
    void resetStopsTheScriptBetweenCommands();
};

// Judges the shipped fixture token three ways: python3-jwt's reading against the updater's parsed
// header and items, a full run against the virtual secure element, and protoc's reading of the
// header request. Afterwards a fresh probe of the ring must report the new applet.
void TestSecureElementUpdater::fixtureScriptEndToEnd()
{
    const QByteArray token = fixtureFile("se-2.9.4.jwt");
    QVERIFY(!token.isEmpty());

    // python3-jwt reads the token unverified to our loader's header and items,
    // and verifies its ES256 signature under the test key.
    const QString script = QStringLiteral(
        "import sys, json, jwt\n"
        "from cryptography.hazmat.primitives.asymmetric import ec\n"
        "token = open(sys.argv[1]).read().strip()\n"
        "key = ec.EllipticCurvePublicKey.from_encoded_point(ec.SECP256R1(), open(sys.argv[2], 'rb').read())\n"
        "jwt.decode(token, key, algorithms=['ES256'])\n"
        "p = jwt.decode(token, options={'verify_signature': False})\n"
        "print(p['header'].upper())\n"
        "for i in p['items']:\n"
        "    print(i['data'].upper(), i.get('description', ''), ','.join(i.get('sw', [])))\n");
    const QString folder = vaxon::sim::ReleaseService::fixtureFolder();
    const QList<QByteArray> lines = runPython(script,
        {QDir(folder).filePath(QStringLiteral("se-2.9.4.jwt")), QDir(folder).filePath(QStringLiteral("image-signing-test-key.pub"))})
                                        .trimmed()
                                        .split('\n');
    // One line of header hex plus one line per item, so five lines means four items. On a
    // mismatch, the joined output becomes the failure message.
    QVERIFY2(lines.size() == 5, lines.join('|').constData());

    RingLinkWorld w;
    QVERIFY(w.seUpdater->loadSecureElementJsonFile(FirmwareImage(token)));
    const SecureElementScriptHeader &header = w.seUpdater->scriptHeader();
    // Reassembles the parsed header in makeScript's order (magic, protocol, length high then low,
    // nonce, tag), so its upper-case hex must match python's. A field parsed with the wrong width
    // or byte order changes the text.
    QCOMPARE((header.magic + char(header.protocol) + char(header.scriptLength >> 8) + char(header.scriptLength & 0xFF)
                 + header.nonce + header.tag)
                 .toHex()
                 .toUpper(),
        lines.at(0));
    const auto &items = w.seUpdater->scriptItems();
    QCOMPARE(items.size(), 4);
    for (int i = 0; i < items.size(); ++i) {
        // python's print separates its three values with single spaces even when a value is empty.
        // An item without a description or status words therefore still compares with both spaces
        // present.
        const QByteArray expected = items.at(i).data.toHex().toUpper() + ' ' + items.at(i).description.toUtf8() + ' '
            + items.at(i).expectedStatusWords.join(QLatin1Char(',')).toUtf8();
        QCOMPARE(expected, lines.at(i + 1));
    }

    w.seUpdater->startUpdate(w.ringAddress(), FirmwareImage(token), FirmwareMeta());
    QVERIFY(w.seFinished());
    QCOMPARE(w.seUpdater->updateState(), State::Success);
    // Exactly these three states in this order: a repeated state or a retry through Connecting
    // would lengthen the list.
    QCOMPARE(w.seStates, (QList<State>{State::Connecting, State::Uploading, State::Success}));
    QCOMPARE(w.seUpdater->updateProgress(), 1.0f);
    // apduRequests counts requests by procId: one with id 3, which carries the header fields
    // decoded below, and one with id 0 per script item.
    QCOMPARE(w.apduRequests(3), 1);
    QCOMPARE(w.apduRequests(0), 4);
    QCOMPARE(w.secureElement->headersReceived(), 1);
    QCOMPARE(w.secureElement->executed().size(), 4);

    // protoc with our message definitions reads the header fields.
    QByteArray setHeader;
    // Keeps the last recorded request that decoded as an APDU package with procId 3; its encoded
    // bytes are what protoc reads.
    for (const auto &request : w.responder.requests()) {
        if (request.decoded && request.decoded->packageId == commonDataTypes_PackageId_APDU
            && request.decoded->member.apduCommands.procId == 3)
            setHeader = request.encoded;
    }
    // A trailing zero byte is dropped before protoc parses the bytes as a Request message.
    if (setHeader.endsWith('\0'))
        setHeader.chop(1);
    // The .proto files are read from the source tree named by VAXON_SOURCE_DIR, so this part of
    // the test depends on that variable.
    const QString protoDir = qEnvironmentVariable("VAXON_SOURCE_DIR") + QStringLiteral("/brain/protocol/proto");
    QProcess protoc;
    protoc.start(QStringLiteral("protoc"), {QStringLiteral("--decode=unifiedProtocol.Request"), QStringLiteral("-I"), protoDir,
                                               protoDir + QStringLiteral("/unifiedProtocol.proto")});
    QVERIFY(protoc.waitForStarted());
    protoc.write(setHeader);
    protoc.closeWriteChannel();
    QVERIFY(protoc.waitForFinished());
    const QString decoded = QString::fromUtf8(protoc.readAllStandardOutput());
    // The package is accepted whether protoc prints the enum by name or by number.
    QVERIFY2(decoded.contains(QStringLiteral("packageId: APDU")) || decoded.contains(QStringLiteral("packageId: 2")),
        qPrintable(decoded));
    QVERIFY2(decoded.contains(QStringLiteral("procId: 3")), qPrintable(decoded));
    QVERIFY2(decoded.contains(QStringLiteral("magic: \"VXSE\"")), qPrintable(decoded));
    QVERIFY2(decoded.contains(QStringLiteral("protocol: 1")), qPrintable(decoded));
    QVERIFY2(decoded.contains(QStringLiteral("script_length: %1").arg(header.scriptLength)), qPrintable(decoded));

    // The ring advertises and reports the new applet version.
    QCOMPARE(w.secureElement->appletVersion().text(), QStringLiteral("2.9.4"));
    QCOMPARE(quint8(w.ring->manufacturerData().at(6)), quint8(0x29));
    // Our own disconnect after Success replays nothing.
    QTRY_VERIFY(w.connector->isDisconnected());
    // The wait gives any replay time to show: a second header would raise headersReceived to 2.
    QTest::qWait(300);
    QCOMPARE(w.secureElement->headersReceived(), 1);

    InstalledComponentVersions result;
    // The world's ring record is not marked paired: a connection clears its
    // transient data, the bond address with it.
    w.model->setBondAddress(w.ringAddress());
    w.probe.begin(w.connector, *w.model, [&](const InstalledComponentVersions &v) { result = v; }, true);
    QTRY_VERIFY_WITH_TIMEOUT(!w.probe.isActive(), 20000);
    // fromGetInfo false means the versions were not read from the ring; the probe's status text
    // then becomes the failure message.
    QVERIFY2(result.fromGetInfo, qPrintable(w.probe.statusText()));
    QCOMPARE(result.fidoAppletVersion, QStringLiteral("2.9"));
    QCOMPARE(result.componentVersions.value(QStringLiteral("3:1")), QStringLiteral("2.9.4"));
    QCOMPARE(result.firmwareVersion, QStringLiteral("6.4.0"));
    QCOMPARE(result.bootloaderVersion, QStringLiteral("2.2.0"));
}

// Each row gives the script, then the virtual secure element's fault settings (-1 in rows that do
// not use that fault; drops is how many times the link drops), the final state, the headers the
// ring received, and the applet version afterwards.
void TestSecureElementUpdater::outcomes_data()
{
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<int>("swAtItem");
    QTest::addColumn<int>("refuseAtItem");
    QTest::addColumn<int>("dropAfterItem");
    QTest::addColumn<int>("drops");
    QTest::addColumn<int>("powerLossAfterItem");
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("headers");
    QTest::addColumn<QString>("version");

    const QByteArray plain = makeScript(plainItems());
    const QString oldVersion = QStringLiteral("2.8");
    const QString newVersion = QStringLiteral("3.1.2");
    // Ring answers and link faults: a failure is never replayed and keeps the old applet.
    QTest::newRow("6A80 at item 3") << plain << 3 << -1 << -1 << 0 << -1 << int(State::Failure) << 1 << oldVersion;
    QTest::newRow("status failure") << plain << -1 << 2 << -1 << 0 << -1 << int(State::Failure) << 1 << oldVersion;
    QTest::newRow("wrong tag") << makeScript(plainItems(), true) << -1 << -1 << -1 << 0 << -1 << int(State::Failure) << 1
                               << oldVersion;
    // A single drop after the second command makes the run send its header again and still
    // succeed. The "third drop" row drops three times and ends in Failure with three headers.
    QTest::newRow("drop after APDU 2") << plain << -1 << -1 << 2 << 1 << -1 << int(State::Success) << 2 << newVersion;
    QTest::newRow("third drop") << plain << -1 << -1 << 1 << 3 << -1 << int(State::Failure) << 3 << oldVersion;
    QTest::newRow("power loss after APDU 2") << plain << -1 << -1 << -1 << 0 << 2 << int(State::Success) << 2
                                             << newVersion;
    // Status words: lower case never matches; a single string is ignored (9000 required).
    QTest::newRow("lower-case sw") << makeScript(plainItems(QJsonArray{QStringLiteral("6a80")})) << 2 << -1 << -1 << 0
                                   << -1 << int(State::Failure) << 1 << oldVersion;
    QTest::newRow("string sw") << makeScript(plainItems(QStringLiteral("6A80"))) << -1 << -1 << -1 << 0 << -1
                               << int(State::Success) << 1 << newVersion;
    // An empty script still sends its header and ends in Success, but installs nothing, so the
    // version stays 2.8 and progress must stay 0.
    QTest::newRow("empty items") << makeScript({}) << -1 << -1 << -1 << 0 << -1 << int(State::Success) << 1 << oldVersion;
    // Scripts that do not load: nothing is sent.
    QTest::newRow("34-byte header") << makeScript(plainItems(), false, 34) << -1 << -1 << -1 << 0 << -1
                                    << int(State::Failure) << 0 << oldVersion;
    // The JSON keeps the text as written, so the loader sees the non-hex characters and refuses
    // the script before sending anything.
    auto badHex = plainItems();
    badHex[1].data = QStringLiteral("80E6ZZ");
    QTest::newRow("bad hex") << makeScript(badHex) << -1 << -1 << -1 << 0 << -1 << int(State::Failure) << 0 << oldVersion;
    auto longApdu = plainItems();
    // 1025 bytes, written as 2050 hex characters: one byte more than 1024. The row expects this to
    // keep the script from loading.
    longApdu[1].data = QString::fromLatin1(QByteArray(1025, '\x01').toHex());
    QTest::newRow("1025-byte APDU") << makeScript(longApdu) << -1 << -1 << -1 << 0 << -1 << int(State::Failure) << 0
                                    << oldVersion;
}

void TestSecureElementUpdater::outcomes()
{
    QFETCH(QByteArray, script);
    QFETCH(int, swAtItem);
    QFETCH(int, refuseAtItem);
    QFETCH(int, dropAfterItem);
    QFETCH(int, drops);
    QFETCH(int, powerLossAfterItem);
    QFETCH(int, state);
    QFETCH(int, headers);
    QFETCH(QString, version);

    RingLinkWorld w;
    // Faults are set before startUpdate so they apply from the very first command.
    auto &faults = w.secureElement->faults();
    faults.statusWordAtItem = swAtItem;
    faults.refuseAtItem = refuseAtItem;
    faults.dropAfterItem = dropAfterItem;
    faults.dropTimes = drops;
    faults.powerLossAfterItem = powerLossAfterItem;
    // On every ring state change after a power loss, while the ring is not advertising, the applet
    // must still read 2.8. A single other reading clears the flag for good.
    bool oldVersionDuringOutage = true;
    QObject::connect(w.ring, &vaxon::sim::VirtualDevice::stateChanged, w.ring, [&] {
        if (w.secureElement->powerLosses() > 0 && !w.ring->isAdvertising())
            oldVersionDuringOutage = oldVersionDuringOutage && w.secureElement->appletVersion().text() == "2.8";
    });

    w.seUpdater->startUpdate(w.ringAddress(), FirmwareImage(script), FirmwareMeta());
    QVERIFY(w.seFinished());
    QCOMPARE(int(w.seUpdater->updateState()), state);
    QTRY_VERIFY(w.connector->isDisconnected());
    QTest::qWait(300); // nothing replays after the end
    QCOMPARE(w.secureElement->headersReceived(), headers);
    // Each header goes out as one procId 3 request, so this count must equal headers received. A
    // header sent but lost, or received twice, breaks the match.
    QCOMPARE(w.apduRequests(3), headers);
    QCOMPARE(w.secureElement->appletVersion().text(), version);
    // A script that fails to load must produce no request of any kind.
    if (headers == 0)
        QCOMPARE(w.responder.requests().size(), 0);
    if (powerLossAfterItem > 0) {
        QCOMPARE(w.secureElement->powerLosses(), 1);
        QVERIFY(oldVersionDuringOutage);
    }
    if (script == makeScript({}))
        QCOMPARE(w.seUpdater->updateProgress(), 0.0f);
}

// Leaving the update resets the updater while a command is with the ring:
// its answer sends nothing more.
void TestSecureElementUpdater::resetStopsTheScriptBetweenCommands()
{
    // Captures log lines so the wait below can look for the stop message.
    FirmwareLogs logs;
    RingLinkWorld w;
    int sentAtReset = -1;
    // Resets from inside the progress signal the first time progress rises above 0, recording how
    // many item commands had gone out by then.
    QObject::connect(w.seUpdater.get(), &FirmwareUpdaterInterface::updateProgressChanged, w.seUpdater.get(), [&] {
        // The first command has just gone out.
        if (sentAtReset < 0 && w.seUpdater->updateProgress() > 0) {
            sentAtReset = w.apduRequests(0);
            w.seUpdater->resetUpdate();
        }
    });
    w.seUpdater->startUpdate(w.ringAddress(), FirmwareImage(fixtureFile("se-2.9.4.jwt")), FirmwareMeta());
    // Until the answer to that command came back, or a further command went out.
    QVERIFY(QTest::qWaitFor(
        [&] {
            // The wait ends at the stop message or at a second command. A reset that did not hold
            // therefore fails the count checks rather than timing out.
            return logs.contains(spdlog::level::info, "Secure element run stopped; no further commands are sent")
                || w.apduRequests(0) > 1;
        },
        60000));
    QVERIFY(sentAtReset >= 0);
    QCOMPARE(w.apduRequests(0), 1);
    QCOMPARE(w.secureElement->executed().size(), 1);
    // A reset returns the updater to Nothing, not Failure, and the applet stays unchanged.
    QCOMPARE(w.seUpdater->updateState(), State::Nothing);
    QCOMPARE(w.secureElement->appletVersion().text(), QStringLiteral("2.8"));
}

VAXON_ISOLATED_TEST_MAIN(TestSecureElementUpdater, QApplication, "VaxonTest")

#include "tst_secureelementupdater.moc"
