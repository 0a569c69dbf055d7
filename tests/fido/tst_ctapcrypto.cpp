/*
 * Checks the CTAP crypto helpers by running each one beside an outside tool and comparing hex
 * strings. The outside tools are the python oracle script and openssl, reached through
 * runPythonScript and runOracle. initTestCase captures the default logger once, and init clears it
 * before every test slot, so loggedLines shows only what the current test wrote. The data-driven
 * slots pair with their _data tables. Other slots check thrown messages and log lines, the
 * per-thread random generator, and how wipe treats shared and raw buffers.
 */
#include "QCrypto.h"
#include "ctap_crypto.h"
#include "hmac_drbg.h"
#include "testlog.h"
#include "oracle.h"

#include <QTest>
#include <QThread>

#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>

// The PIN/UV auth protocol crypto, judged by tools we did not write: python's
// cryptography (ECDH), python-fido2's PinProtocolV1/V2 (key derivation and the
// COSE key's canonical form) and openssl (AES-256-CBC, HMAC-SHA-256).

namespace {

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

// Splits the oracle's output into lines and drops the empty ones, so a trailing newline does not
// add a line and the size checks can expect exact counts.
QList<QByteArray> oracleLines(const QStringList &arguments)
{
    QList<QByteArray> lines = runPythonScript("crypto_oracle.py", arguments).split('\n');
    lines.removeAll(QByteArray());
    return lines;
}

// The text of the std::exception that `call` throws, or "no exception".
QString thrownText(const std::function<void()> &call)
{
    try {
        call();
    } catch (const std::exception &exception) {
        return QString::fromUtf8(exception.what());
    }
    // Only std::exception is caught here; an exception of any other type escapes and fails the
    // test as an error.
    return QStringLiteral("no exception");
}

// -nopad makes the ciphertext exactly as long as the plaintext, so the plaintext must be a whole
// number of 16-byte blocks; -K and -iv take raw hex, so openssl derives no key from a password.
QByteArray opensslEncrypt(const QByteArray &key, const QByteArray &iv, const QByteArray &plaintext)
{
    return runOracle("openssl", {"enc", "-aes-256-cbc", "-nopad", "-K", QString::fromLatin1(key.toHex()),
                                 "-iv", QString::fromLatin1(iv.toHex())},
                     plaintext);
}

} // namespace

class TestCtapCrypto : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void keyAgreementMatchesPythonCryptography();
    void keyDerivationMatchesFido2();
    void decryptMatchesOpenssl_data();
    void decryptMatchesOpenssl();
    void sizeAndErrorTable();
    void hmacMatchesOpenssl_data();
    void hmacMatchesOpenssl();
    void pinUvAuthParamLengthByProtocol();
    void coseKeyIsCanonical();
    void coseKeyRejected_data();
    void coseKeyRejected();
    void randomBytes();
    void randomBytesPerThread();
    void wipeZeroesEveryCopy();

private:
    QStringList loggedLines() { return ::loggedLines(*m_capture); }

    // Created once in initTestCase and cleared in init, so it outlives every test slot.
    std::shared_ptr<LogCapture> m_capture;
};

void TestCtapCrypto::initTestCase()
{
    m_capture = captureDefaultLogger();
}

void TestCtapCrypto::init()
{
    m_capture->clear();
}

void TestCtapCrypto::keyAgreementMatchesPythonCryptography()
{
    // Each part of the generated pair is expected to be 32 bytes: the private scalar and both
    // public coordinates.
    const EcdhKeyPair ours = ctap2_ecdh();
    QCOMPARE(ours.privateKey.size(), 32);
    QCOMPARE(ours.publicX.size(), 32);
    QCOMPARE(ours.publicY.size(), 32);

    // The oracle prints two lines: the "x y" public key it derives from our private key, then a
    // peer key and the shared secret as "x y secret".
    const QList<QByteArray> lines = oracleLines({"ecdh", QString::fromLatin1(ours.privateKey.toHex())});
    QCOMPARE(lines.size(), 2);
    // Our public key is the one python derives from our private key.
    QCOMPARE(lines[0], ours.publicX.toHex() + ' ' + ours.publicY.toHex());

    const QList<QByteArray> peer = lines[1].split(' ');
    QCOMPARE(peer.size(), 3);
    // Our computation with python's peer key must reach the secret python computed.
    QCOMPARE(ctap2_ecdh_compute(ours.privateKey, QByteArray::fromHex(peer[0]), QByteArray::fromHex(peer[1])).toHex(),
             peer[2]);

    // Both sides of two of our own pairs reach the same secret.
    const EcdhKeyPair other = ctap2_ecdh();
    // Two distinct pairs, so the symmetry check below is not comparing one key with itself.
    QVERIFY(other.privateKey != ours.privateKey);
    QCOMPARE(ctap2_ecdh_compute(ours.privateKey, other.publicX, other.publicY),
             ctap2_ecdh_compute(other.privateKey, ours.publicX, ours.publicY));
    QVERIFY(loggedLines().isEmpty());
}

void TestCtapCrypto::keyDerivationMatchesFido2()
{
    const EcdhKeyPair first = ctap2_ecdh();
    const EcdhKeyPair second = ctap2_ecdh();
    // Besides a real ECDH secret, the inputs cover empty, all-zero and 7-byte secrets, so the KDF
    // must agree with fido2 for inputs of any length.
    const QList<QByteArray> secrets{
        ctap2_ecdh_compute(first.privateKey, second.publicX, second.publicY),
        QByteArray(),
        QByteArray(32, '\0'),
        QByteArray(7, '\x5a'),
    };
    QStringList arguments{"kdf"};
    for (const QByteArray &secret : secrets)
        arguments << QString::fromLatin1(secret.toHex());
    // One output line per secret, each holding the protocol 1 key and then the protocol 2 keys, in
    // hex.
    const QList<QByteArray> lines = oracleLines(arguments);
    QCOMPARE(lines.size(), secrets.size());

    for (int index = 0; index < secrets.size(); ++index) {
        const QList<QByteArray> keys = lines[index].split(' ');
        // Without a protocol argument deriveKeys gives the 64-byte protocol 2 result compared with
        // keys[1].
        const QByteArray protocol2 = CtapCrypto::deriveKeys(secrets[index]);
        QCOMPARE(protocol2.size(), 64);
        QCOMPARE(protocol2.toHex(), keys[1]);
        // Protocol 1: SHA-256 of Z is the HMAC key and the AES key.
        QCOMPARE(CtapCrypto::deriveKeys(secrets[index], 1).toHex(), keys[0] + keys[0]);
    }
}

void TestCtapCrypto::decryptMatchesOpenssl_data()
{
    QTest::addColumn<QByteArray>("plaintext");
    QTest::addColumn<bool>("withIv");
    QTest::addColumn<int>("resultSize");

    QByteArray token(32, '\x11');
    // The last byte is set to 4 to look like a padding count; the rows expect 32 and 48-byte
    // inputs to stay whole regardless.
    token[31] = 4;
    QTest::newRow("48 bytes: IV and 32 bytes of ciphertext") << token << true << 32;
    QTest::newRow("32 bytes: zero IV, nothing removed") << token << false << 32;
    QByteArray padded(64, '\x22');
    padded[63] = 4;
    // A 64-byte plaintext is unpadded by its last byte: 4 leaves 60 bytes and 16 leaves 48, while
    // 17 exceeds one block and leaves all 64.
    QTest::newRow("64 bytes ending in 4 lose 4") << padded << false << 60;
    padded[63] = 16;
    QTest::newRow("64 bytes ending in 16 lose 16") << padded << false << 48;
    padded[63] = 17;
    QTest::newRow("64 bytes ending in 17 keep all") << padded << false << 64;
}

void TestCtapCrypto::decryptMatchesOpenssl()
{
    QFETCH(QByteArray, plaintext);
    QFETCH(bool, withIv);
    QFETCH(int, resultSize);

    const QByteArray key = QCrypto::randomBytes(32);
    // The row without an IV encrypts under a zero IV, so decrypt of a bare 32-byte token must
    // assume a zero IV.
    const QByteArray iv = withIv ? QCrypto::randomBytes(16) : QByteArray(16, '\0');
    const QByteArray ciphertext = opensslEncrypt(key, iv, plaintext);
    QCOMPARE(ciphertext.size(), plaintext.size());

    // Prepending the IV makes the 48-byte form; the other rows pass the ciphertext alone.
    const QByteArray decrypted = CtapCrypto::decrypt(withIv ? iv + ciphertext : ciphertext, key);
    QCOMPARE(decrypted.toHex(), plaintext.left(resultSize).toHex());
}

void TestCtapCrypto::sizeAndErrorTable()
{
    const QByteArray key(32, '\x01');
    const EcdhKeyPair pair = ctap2_ecdh();
    // Each case pairs a failing call with the exact exception text and the exact log lines it must
    // produce.
    const struct
    {
        const char *name;
        std::function<void()> call;
        QString thrown;
        QStringList logged;
    } cases[] = {
        {"40-byte token", [&] { CtapCrypto::decrypt(QByteArray(40, 'x'), key); },
         "Invalid encrypted token size (must be 32, 48, or multiple of 16)", {}},
        {"15-byte token", [&] { CtapCrypto::decrypt(QByteArray(15, 'x'), key); },
         "Invalid encrypted token size (must be at least 16 bytes)", {}},
        {"16-byte AES key", [&] { CtapCrypto::decrypt(QByteArray(32, 'x'), key.left(16)); },
         "AES key must be 32 bytes", {}},
        {"33-byte private key", [&] { ctap2_ecdh_compute(pair.privateKey + 'x', pair.publicX, pair.publicY); },
         "Invalid key sizes for ECDH", {}},
        {"31-byte peer X", [&] { ctap2_ecdh_compute(pair.privateKey, pair.publicX.left(31), pair.publicY); },
         "Invalid key sizes for ECDH", {}},
        {"peer point off the curve",
         [&] {
             QByteArray y = pair.publicY;
             // Changing one bit of Y while keeping X is expected to make the peer-key check fail.
             y[31] = char(y[31] ^ 1);
             ctap2_ecdh_compute(pair.privateKey, pair.publicX, y);
         },
         "Crypto operation failed: Check peer public key",
         {"error Check peer public key failed: ECP - Invalid private or public key (-19584)"}},
        {"zero private key", [&] { ctap2_ecdh_compute(QByteArray(32, '\0'), pair.publicX, pair.publicY); },
         "Crypto operation failed: Check private key",
         {"error Check private key failed: ECP - Invalid private or public key (-19584)"}},
    };
    for (const auto &entry : cases) {
        // Clearing before each case makes every comparison see only that case's log lines.
        m_capture->clear();
        QCOMPARE(thrownText(entry.call), entry.thrown);
        QCOMPARE(loggedLines(), entry.logged);
    }
    // Nothing logged above carries key material.
    QVERIFY(!loggedLines().join(' ').contains(QString::fromLatin1(pair.privateKey.toHex())));
}

void TestCtapCrypto::hmacMatchesOpenssl_data()
{
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("message");
    // openssl takes no empty key; HMAC pads a short key with zeros to the
    // 64-byte block, so 64 zero bytes give the same MAC.
    QTest::addColumn<QByteArray>("opensslKey");

    // An empty key is given to openssl as 64 zero bytes, which HMAC treats the same.
    QTest::newRow("empty key and message") << QByteArray() << QByteArray() << QByteArray(64, '\0');
    QTest::newRow("token over enumerateRPsBegin") << QByteArray(32, '\x11') << hex("02") << QByteArray(32, '\x11');
    // A 100-byte key exceeds the 64-byte block, so HMAC hashes it first; both sides get the same
    // 100 bytes.
    QTest::newRow("key longer than a block") << QByteArray(100, '\x7f') << QByteArray("message")
                                             << QByteArray(100, '\x7f');
    // A 5000-byte message spans many hash blocks.
    QTest::newRow("long message") << QByteArray("k") << QByteArray(5000, 'm') << QByteArray("k");
}

void TestCtapCrypto::hmacMatchesOpenssl()
{
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, message);
    QFETCH(QByteArray, opensslKey);

    const QByteArray output = runOracle("openssl", {"dgst", "-sha256", "-mac", "HMAC", "-macopt",
                                                    "hexkey:" + QString::fromLatin1(opensslKey.toHex())},
                                        message);
    // openssl prints the MAC after "= ", so the hex is what follows that marker.
    const QByteArray expected = output.mid(output.indexOf("= ") + 2).trimmed();
    // 64 hex characters are the 32 bytes of an HMAC-SHA-256.
    QCOMPARE(expected.size(), 64);
    QCOMPARE(QCrypto::HMACSign(key, message).toHex(), expected);
}

void TestCtapCrypto::pinUvAuthParamLengthByProtocol()
{
    const QByteArray token(32, '\x11');
    const QByteArray mac = QCrypto::HMACSign(token, hex("02"));
    QCOMPARE(CtapCrypto::pinUvAuthParam(token, hex("02"), 2), mac);
    // Protocol 2 sends the whole 32-byte HMAC; protocol 1 sends its first 16 bytes.
    QCOMPARE(CtapCrypto::pinUvAuthParam(token, hex("02"), 1), mac.left(16));
}

void TestCtapCrypto::coseKeyIsCanonical()
{
    const EcdhKeyPair pair = ctap2_ecdh();
    const QByteArray cose = CtapCrypto::encodeCosePublicKey(pair);
    // 78 bytes is an 11-byte map and field header, 32 bytes of X, a 3-byte header for key -3, and
    // 32 bytes of Y.
    QCOMPARE(cose.size(), 78);
    QCOMPARE(cose.left(11).toHex(), QByteArray("a501020338182001215820"));
    QCOMPARE(cose.mid(11, 32), pair.publicX);
    QCOMPARE(cose.mid(43, 3).toHex(), QByteArray("225820"));
    QCOMPARE(cose.mid(46), pair.publicY);

    // fido2 writes the same key in the same CTAP canonical order.
    const QList<QByteArray> lines = oracleLines({"cose", QString::fromLatin1(cose.toHex())});
    // The oracle prints its own re-encoding of the key, then the decoded pairs.
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines[0], cose.toHex());
    QCOMPARE(lines[1], "1=2 3=-25 -1=1 -2=" + pair.publicX.toHex() + " -3=" + pair.publicY.toHex());

    QByteArray x;
    QByteArray y;
    // Round trip: the extracted coordinates must equal those encoded.
    QVERIFY(CtapCrypto::extractCosePublicKey(cose, x, y));
    QCOMPARE(x, pair.publicX);
    QCOMPARE(y, pair.publicY);
}

void TestCtapCrypto::coseKeyRejected_data()
{
    QTest::addColumn<QByteArray>("cose");
    QTest::addColumn<QString>("logged");

    const QByteArray x(32, '\x0a');
    const QByteArray y(32, '\x0b');
    // A two-entry map whose X byte string is 31 bytes long, so decoding succeeds and the size
    // check rejects it.
    QTest::newRow("31-byte x") << hex("a221581f") + x.left(31) + hex("225820") + y
                               << "error Invalid coordinate sizes - X: 31, Y: 32";
    // A one-element array rather than a map, so decoding fails.
    QTest::newRow("not a map") << hex("8101") << "error Failed to decode COSE key CBOR";
    QTest::newRow("no x") << hex("a1225820") + y << "error COSE key missing X coordinate (key -2)";
    QTest::newRow("no y") << hex("a1215820") + x << "error COSE key missing Y coordinate (key -3)";
}

void TestCtapCrypto::coseKeyRejected()
{
    QFETCH(QByteArray, cose);
    QFETCH(QString, logged);

    QByteArray x;
    QByteArray y;
    QVERIFY(!CtapCrypto::extractCosePublicKey(cose, x, y));
    // Each rejection writes exactly one error line.
    QCOMPARE(loggedLines(), QStringList{logged});
}

void TestCtapCrypto::randomBytes()
{
    // A size of zero yields an empty array rather than an error.
    QVERIFY(QCrypto::randomBytes(0).isEmpty());
    const QByteArray first = QCrypto::randomBytes(1024);
    QCOMPARE(first.size(), 1024);
    QVERIFY(first != QCrypto::randomBytes(1024));
    QVERIFY(loggedLines().isEmpty());

    // 1025 is one past the 1024 bytes drawn above; a negative size and INT_MAX must fail the same
    // way.
    for (int size : {1025, -1, std::numeric_limits<int>::max()}) {
        m_capture->clear();
        QCOMPARE(thrownText([size] { QCrypto::randomBytes(size); }), QStringLiteral("Could not randomize buffer"));
        const QStringList lines = loggedLines();
        // The first two lines must be the two critical messages; further lines are allowed.
        QVERIFY(lines.size() >= 2);
        QCOMPARE(lines[0], QStringLiteral("critical Could not create random bytes"));
        QCOMPARE(lines[1], QStringLiteral("critical Throwing exception: Could not randomize buffer"));
    }
}

void TestCtapCrypto::randomBytesPerThread()
{
    QCrypto::randomBytes(16);
    // The generator's address on this thread, compared below with the worker thread's.
    const hmac_drbg *mine = &hmac_drbg::forCurrentThread();
    const hmac_drbg *theirs = nullptr;
    QByteArray theirBytes;
    // The lambda writes through references; the reads come only after wait returns.
    QThread *thread = QThread::create([&] {
        theirBytes = QCrypto::randomBytes(32);
        theirs = &hmac_drbg::forCurrentThread();
    });
    thread->start();
    QVERIFY(thread->wait(30000));
    delete thread;
    QVERIFY(theirs && theirs != mine);
    QCOMPARE(theirBytes.size(), 32);
    // Bytes from the worker's generator must differ from a new draw on this thread.
    QVERIFY(theirBytes != QCrypto::randomBytes(32));
}

void TestCtapCrypto::wipeZeroesEveryCopy()
{
    QByteArray token(32, '\x11');
    // The copy shares token's buffer, so wipe's zeroing shows through it even after token itself
    // is emptied.
    const QByteArray shared = token; // e.g. a copy inside a request builder
    CtapCrypto::wipe(token);
    QVERIFY(token.isEmpty());
    QCOMPARE(shared, QByteArray(32, '\0'));

    static const char readOnly[] = "not ours";
    // fromRawData points at static memory that wipe must not write: raw is emptied and the text
    // stays intact.
    QByteArray raw = QByteArray::fromRawData(readOnly, 8);
    CtapCrypto::wipe(raw);
    QVERIFY(raw.isEmpty());
    QCOMPARE(QByteArray(readOnly), QByteArray("not ours"));

    EcdhKeyPair pair = ctap2_ecdh();
    const QByteArray privateCopy = pair.privateKey;
    // wipe empties all three fields and zeroes the private key's buffer, which privateCopy shares.
    pair.wipe();
    QVERIFY(pair.privateKey.isEmpty() && pair.publicX.isEmpty() && pair.publicY.isEmpty());
    QCOMPARE(privateCopy, QByteArray(32, '\0'));
}

// Runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestCtapCrypto)
#include "tst_ctapcrypto.moc"
