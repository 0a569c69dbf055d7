// The readers of the credential-management answers: the fields the sequence
// takes from each answer, the completion of relying-party entries, and
// answers that do not read.

#include "credentialsequence.h"

#include <QCborArray>
#include <QCborMap>
#include <QCborValue>
#include <QCryptographicHash>
#include <QtTest>

namespace {

// A successful CTAP answer: status byte 0 followed by the CBOR map.
QByteArray ok(const QCborMap &map)
{
    return QByteArray(1, '\0') + map.toCborValue().toCbor();
}

QCborMap coseKey(const QByteArray &x, const QByteArray &y)
{
    // A COSE EC2 key as CTAP key agreement uses it: kty 2, alg -25, crv 1 (P-256), x under -2 and
    // y under -3.
    return QCborMap { { 1, 2 }, { 3, -25 }, { -1, 1 }, { -2, x }, { -3, y } };
}

} // namespace

class TestCredentialSequence : public QObject
{
    Q_OBJECT

private slots:
    void deviceKey_data();
    void deviceKey();
    void relyingParties_data();
    void relyingParties();
    void credentials();
    void protocolChoice();
    void unreadableAnswers_data();
    void unreadableAnswers();
};

void TestCredentialSequence::deviceKey_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("present");
    QTest::addColumn<QByteArray>("x");

    const QByteArray x32(32, '\x11'), y32(32, '\x22');
    // 0x7f followed by x32, so dropping its first byte gives back x32.
    QByteArray x33 = QByteArray(1, '\x7f') + x32;
    QTest::newRow("32-byte coordinates") << ok({ { 1, coseKey(x32, y32) } }) << true << x32;
    QTest::newRow("31 bytes: left-padded")
        << ok({ { 1, coseKey(x32.left(31), y32) } }) << true << QByteArray(1, '\0') + x32.left(31);
    QTest::newRow("33 bytes: the first byte goes") << ok({ { 1, coseKey(x33, y32) } }) << true << x32;
    // The text keys "1", "-2" and "-3" are read as the integers 1, -2 and -3.
    QTest::newRow("text keys read as numbers")
        << ok({ { 1, QCborMap { { QStringLiteral("1"), 2 }, { QStringLiteral("-2"), x32 }, { QStringLiteral("-3"), y32 } } } })
        << true << x32;
    // With no y, the key still counts as present, but both coordinates come back empty.
    QTest::newRow("no Y") << ok({ { 1, QCborMap { { -2, x32 } } } }) << true << QByteArray();
    // With no key 1, keyPresent is false, yet readKeyAgreement still returns a value.
    QTest::newRow("no key 0x01") << ok({ { 2, coseKey(x32, y32) } }) << false << QByteArray();
}

void TestCredentialSequence::deviceKey()
{
    QFETCH(QByteArray, answer);
    QFETCH(bool, present);
    QFETCH(QByteArray, x);
    const auto key = CredentialSequence::readKeyAgreement(answer);
    QVERIFY(key);
    QCOMPARE(key->keyPresent, present);
    QCOMPARE(key->x, x);
    // y is expected to be empty exactly when x is expected to be empty.
    QCOMPARE(key->y.isEmpty(), x.isEmpty());
}

void TestCredentialSequence::relyingParties_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("queued");
    QTest::addColumn<QString>("rpId");
    QTest::addColumn<QByteArray>("rpIdHash");

    // The SHA-256 of "example.com", which completeRp supplies when only the id comes.
    const QByteArray hash = QCryptographicHash::hash("example.com", QCryptographicHash::Sha256);
    // With both an id and a hash, the given hash is kept even though it is not the id's SHA-256.
    // totalRPs and the unknown key 9 do not stop the read.
    QTest::newRow("id and hash, totalRPs and unknown keys")
        << ok({ { 3, QCborMap { { QStringLiteral("id"), QStringLiteral("example.com") }, { QStringLiteral("name"), QStringLiteral("Example") } } },
               { 4, QByteArray(32, '\x01') }, { 5, 2 }, { 9, QCborArray { 1, 2 } } })
        << true << "example.com" << QByteArray(32, '\x01');
    // A missing id is made from "rp_" and the first 8 hex digits of the hash.
    QTest::newRow("only a hash") << ok({ { 4, hash } }) << true << "rp_" + QString::fromLatin1(hash.toHex().left(8)) << hash;
    QTest::newRow("only an id") << ok({ { 3, QCborMap { { QStringLiteral("id"), QStringLiteral("example.com") } } } })
                                << true << "example.com" << hash;
    // With neither an id nor a hash, the entry is read but not queued.
    QTest::newRow("neither") << ok({ { 5, 1 } }) << false << QString() << QByteArray();
}

void TestCredentialSequence::relyingParties()
{
    QFETCH(QByteArray, answer);
    QFETCH(bool, queued);
    QFETCH(QString, rpId);
    QFETCH(QByteArray, rpIdHash);
    auto entry = CredentialSequence::readRp(answer);
    QVERIFY(entry);
    // completeRp fills in the missing half and returns whether the entry is queued.
    QCOMPARE(CredentialSequence::completeRp(*entry), queued);
    QCOMPARE(entry->rpId, rpId);
    QCOMPARE(entry->rpIdHash, rpIdHash);
}

void TestCredentialSequence::credentials()
{
    const QCborMap user { { QStringLiteral("id"), QByteArray("u-1") }, { QStringLiteral("name"), QStringLiteral("alice") },
        { QStringLiteral("displayName"), QStringLiteral("Alice A") } };
    const QCborMap descriptor { { QStringLiteral("id"), QByteArray(48, '\x33') }, { QStringLiteral("type"), QStringLiteral("public-key") } };
    // Keys as in CTAP credential management: 6 user, 7 credential descriptor, 8 public key, 9
    // totalCredentials, 10 credProtect.
    auto entry = CredentialSequence::readCredential(
        ok({ { 6, user }, { 7, descriptor }, { 8, coseKey(QByteArray(32, 'x'), QByteArray(32, 'y')) }, { 9, 3 }, { 10, 1 } }));
    QVERIFY(entry);
    QCOMPARE(entry->userName, QStringLiteral("alice"));
    QCOMPARE(entry->displayName, QStringLiteral("Alice A"));
    QCOMPARE(entry->userHandle, QByteArray("u-1"));
    QCOMPARE(entry->credentialId, QByteArray(48, '\x33'));
    QCOMPARE(entry->totalCredentials, std::optional<quint64>(3));
    // Without a descriptor id: nothing to list, and no count when none came.
    entry = CredentialSequence::readCredential(ok({ { 6, user }, { 7, QCborMap { { QStringLiteral("type"), QStringLiteral("public-key") } } } }));
    QVERIFY(entry);
    QVERIFY(entry->credentialId.isEmpty());
    QVERIFY(!entry->totalCredentials);
}

void TestCredentialSequence::protocolChoice()
{
    using CredentialSequence::chooseProtocol;
    // Worked cases: {1,2} with 2 gives 2, {1} with 2 gives 1, {3} with 1 gives 1, and an empty
    // list falls back to the second argument, 2.
    QCOMPARE(chooseProtocol({ 1, 2 }, 2), quint8(2));
    QCOMPARE(chooseProtocol({ 1 }, 2), quint8(1));
    QCOMPARE(chooseProtocol({ 3 }, 1), quint8(1));
    QCOMPARE(chooseProtocol({}, 2), quint8(2));
    // getInfo read whole: booleans in the options do not stop it.
    const auto info = CredentialSequence::readInfo(ok({ { 1, QCborArray { QStringLiteral("FIDO_2_1") } },
        { 4, QCborMap { { QStringLiteral("uv"), true } } }, { 6, QCborArray { 1 } }, { 12, false } }));
    QVERIFY(info && info->pinUvAuthProtocols);
    QCOMPARE(*info->pinUvAuthProtocols, (QList<quint64> { 1 }));
    // Options given as a boolean instead of a map still read, with no protocols. The arrow assumes
    // readInfo returns a value here.
    QVERIFY(!CredentialSequence::readInfo(ok({ { 4, true } }))->pinUvAuthProtocols);
}

void TestCredentialSequence::unreadableAnswers_data()
{
    QTest::addColumn<QByteArray>("answer");
    // A valid relying-party answer. The truncated row cuts its last 5 bytes.
    const QByteArray good = ok({ { 3, QCborMap { { QStringLiteral("id"), QStringLiteral("example.com") } } }, { 4, QByteArray(32, '\x01') } });
    QTest::newRow("status byte only") << QByteArray(1, '\0');
    QTest::newRow("not a map") << QByteArray::fromHex("00820102");
    QTest::newRow("truncated") << good.left(good.size() - 5);
    QTest::newRow("2^32 entries declared") << QByteArray::fromHex("00bbffffffff0301");
    QTest::newRow("text key at the top") << QByteArray::fromHex("00a1616101");
    QTest::newRow("key above 31 bits") << QByteArray::fromHex("00a11a8000000001");
    QTest::newRow("hash as a number") << QByteArray::fromHex("00a10401");
}

void TestCredentialSequence::unreadableAnswers()
{
    QFETCH(QByteArray, answer);
    QVERIFY(!CredentialSequence::readRp(answer));
    // "hash as a number" only breaks readRp, because key 4 has the wrong type for it.
    // readCredential and readEncryptedToken may accept that answer.
    QVERIFY(!CredentialSequence::readCredential(answer) || answer == QByteArray::fromHex("00a10401"));
    bool present = false;
    QVERIFY(!CredentialSequence::readEncryptedToken(answer, present) || answer == QByteArray::fromHex("00a10401"));
    // present must stay false for every row.
    QVERIFY(!present);
}

QTEST_GUILESS_MAIN(TestCredentialSequence)
#include "tst_credentialsequence.moc"
