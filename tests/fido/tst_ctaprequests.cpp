#include "QCrypto.h"
#include "ctap_cbor.h"
#include "ctap_crypto.h"
#include "oracle.h"

#include <QCryptographicHash>
#include <QTest>

// The credential-management requests as the app builds them, byte for byte
// against what python-fido2's CredentialManagement sends with the same
// pinUvAuthToken (32 x 0x11), under PIN/UV auth protocols 1 and 2.
// record_credman.py captures python-fido2's requests with a recording device.

namespace {

const QByteArray Token(32, '\x11');
const QByteArray CredentialId = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f");

QByteArray rpIdHash()
{
    return QCryptographicHash::hash("example.com", QCryptographicHash::Sha256);
}

QByteArray subCommandByte(quint8 subCommand)
{
    return QByteArray(1, char(subCommand));
}

// The requests of one listing and one deletion, built as the sequence builds
// them: the pinUvAuthParam over the sub-command byte and its encoded
// parameters, cut to the protocol's length.
QByteArray appRequest(const QByteArray &name, int protocol)
{
    const auto pp = quint8(protocol);
    if (name == "enumerateRPsBegin" || name == "enumerateRPsGetNextRP"
        || name == "enumerateCredentialsGetNextCredential") {
        const quint8 subCommand = name == "enumerateRPsBegin" ? 2 : name == "enumerateRPsGetNextRP" ? 3 : 5;
        return CtapCbor::buildCredentialManagementRequest(
            subCommand, {}, CtapCrypto::pinUvAuthParam(Token, subCommandByte(subCommand), protocol), pp);
    }
    if (name == "enumerateCredentialsBegin") {
        const CtapCbor::IntMap params{{1, CtapCbor::encodeByteString(rpIdHash())}};
        const QByteArray message = subCommandByte(4) + CtapCbor::encodeMap(params);
        return CtapCbor::buildCredentialManagementRequest(4, params, CtapCrypto::pinUvAuthParam(Token, message, protocol),
                                                          pp);
    }
    const CtapCbor::TextMap descriptor{{"id", CtapCbor::encodeByteString(CredentialId)},
                                       {"type", CtapCbor::encodeTextString("public-key")}};
    const CtapCbor::IntMap params{{2, CtapCbor::encodeMapStringKeys(descriptor)}};
    const QByteArray message = subCommandByte(6) + CtapCbor::encodeMap(params);
    // The whole HMAC goes in: the builder cuts it to the protocol's length.
    return CtapCbor::buildDeleteCredentialRequest(params, QCrypto::HMACSign(Token, message), pp);
}

} // namespace

class TestCtapRequests : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void sameBytesAsFido2_data();
    void sameBytesAsFido2();
    void getNextCarriesAuthParam_data();
    void getNextCarriesAuthParam();

private:
    // "<protocol> <request>" to python-fido2's request bytes.
    QHash<QByteArray, QByteArray> m_fido2;
};

void TestCtapRequests::initTestCase()
{
    const QByteArray output = runPythonScript("record_credman.py");
    for (const QByteArray &line : output.split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() == 3)
            m_fido2.insert(fields[0] + ' ' + fields[1], QByteArray::fromHex(fields[2]));
    }
    QCOMPARE(m_fido2.size(), 10);
}

void TestCtapRequests::sameBytesAsFido2_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<int>("protocol");
    for (int protocol : {1, 2})
        for (const char *name : {"enumerateRPsBegin", "enumerateCredentialsBegin", "deleteCredential"})
            QTest::addRow("%s, protocol %d", name, protocol) << QByteArray(name) << protocol;
}

void TestCtapRequests::sameBytesAsFido2()
{
    QFETCH(QByteArray, name);
    QFETCH(int, protocol);

    const QByteArray fido2 = m_fido2.value(QByteArray::number(protocol) + ' ' + name);
    QVERIFY(!fido2.isEmpty());
    QCOMPARE(appRequest(name, protocol).toHex(), fido2.toHex());
}

void TestCtapRequests::getNextCarriesAuthParam_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<int>("protocol");
    QTest::addColumn<QByteArray>("fido2Sends");
    QTest::addColumn<QByteArray>("appPrefix");
    QTest::addColumn<int>("paramLength");
    QTest::newRow("enumerateRPsGetNextRP, protocol 1")
        << QByteArray("enumerateRPsGetNextRP") << 1 << QByteArray("0aa10103") << QByteArray("0aa30103030104") << 16;
    QTest::newRow("enumerateRPsGetNextRP, protocol 2")
        << QByteArray("enumerateRPsGetNextRP") << 2 << QByteArray("0aa10103") << QByteArray("0aa30103030204") << 32;
    QTest::newRow("enumerateCredentialsGetNextCredential, protocol 2")
        << QByteArray("enumerateCredentialsGetNextCredential") << 2 << QByteArray("0aa10105")
        << QByteArray("0aa30105030204") << 32;
}

void TestCtapRequests::getNextCarriesAuthParam()
{
    // python-fido2 sends the GetNext sub-commands without authentication; the
    // app sends a pinUvAuthParam with them, over the sub-command byte alone.
    QFETCH(QByteArray, name);
    QFETCH(int, protocol);
    QFETCH(QByteArray, fido2Sends);
    QFETCH(QByteArray, appPrefix);
    QFETCH(int, paramLength);

    QCOMPARE(m_fido2.value(QByteArray::number(protocol) + ' ' + name).toHex(), fido2Sends);
    const QByteArray request = appRequest(name, protocol);
    QCOMPARE(request.left(7).toHex(), appPrefix);
    const quint8 subCommand = quint8(request.at(3));
    const QByteArray param = CtapCbor::encodeByteString(
        QCrypto::HMACSign(Token, subCommandByte(subCommand)).left(paramLength));
    QCOMPARE(request.mid(7).toHex(), param.toHex());
}

QTEST_GUILESS_MAIN(TestCtapRequests)
#include "tst_ctaprequests.moc"
