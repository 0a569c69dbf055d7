/*
 * Checks the program's shared constants and helpers against fixed expectations, such as Bluetooth
 * UUIDs, the access-request version floor, ring scope names, browser registry keys, data
 * directories, the firmware cache schema, the per-thread random generator and how mbedTLS failures
 * become errors. initTestCase must run first, because the directory check expects the names it
 * sets in the path. Data-driven tests get their rows through QFETCH and QTEST.
 */
#include "constants.h"
#include "error.h"
#include "hmac_drbg.h"
#include "defaultloggercapture.h"
#include "mbedtlserror.h"
#include "semanticversion.h"

#include <QCoreApplication>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <thread>

class TestConstants : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void uuidsCompareAsUuids_data();
    void uuidsCompareAsUuids();
    void deviceInformationIsThreeStrings();
    void accessRequestFloor_data();
    void accessRequestFloor();
    void ringScopes();
    void registryKeys_data();
    void registryKeys();
    void logDirectoryIsInsideAppData();
    void firmwareCacheSchemaIsRepeatable();
    void randomGeneratorPerThread();
    void randomBytesOfAnySize();
    void mbedtlsFailureIsEncryptionError();
};

void TestConstants::initTestCase()
{
    // appDataDirectory ends with these two names, which logDirectoryIsInsideAppData checks as
    // "VaxonTest/tst_constants".
    QCoreApplication::setOrganizationName(QStringLiteral("VaxonTest"));
    QCoreApplication::setApplicationName(QStringLiteral("tst_constants"));
}

void TestConstants::uuidsCompareAsUuids_data()
{
    // Each row pairs a constant with its text in upper case, lower case or braces; QBluetoothUuid
    // parses every form, so equality is tested on the value, not the spelling.
    QTest::addColumn<QBluetoothUuid>("constant");
    QTest::addColumn<QString>("otherCase");
    QTest::newRow("ring service, upper case") << Constants::RingServiceUuid
                                              << "AD34B93B-4A63-4179-B109-AF48BF101001";
    QTest::newRow("recovery data") << Constants::RecoveryDataCharacteristicUuid
                                   << "{BD34B93B-4A63-4179-B109-AF48BF100002}";
    QTest::newRow("update confirmation, lower case") << Constants::UpdateConfirmationCharacteristicUuid
                                                     << "0000fe23-8e22-4541-9d4c-21edae82ed19";
    QTest::newRow("fido control point") << QBluetoothUuid(Constants::FidoControlPointUuid)
                                        << "f1d0fff1-deaa-ecee-b42f-c9ba7ed623bb";
    QTest::newRow("ring data") << Constants::RingDataCharacteristicUuid << "AD34B93B-4A63-4179-B109-AF48BF100002";
    QTest::newRow("recovery service") << Constants::RecoveryServiceUuid << "BD34B93B-4A63-4179-B109-AF48BF101001";
    QTest::newRow("fido status") << QBluetoothUuid(Constants::FidoStatusUuid) << "f1d0fff2-deaa-ecee-b42f-c9ba7ed623bb";
    QTest::newRow("fido control point length") << QBluetoothUuid(Constants::FidoControlPointLengthUuid)
                                               << "f1d0fff3-deaa-ecee-b42f-c9ba7ed623bb";
    QTest::newRow("update service") << Constants::UpdateServiceUuid << "0000fe20-cc7a-482a-984a-7f2ed5b3e58f";
    QTest::newRow("update base address") << Constants::UpdateBaseAddressCharacteristicUuid
                                         << "0000FE22-8E22-4541-9D4C-21EDAE82ED19";
    QTest::newRow("update raw data") << Constants::UpdateRawDataCharacteristicUuid
                                     << "0000FE24-8E22-4541-9D4C-21EDAE82ED19";
}

void TestConstants::uuidsCompareAsUuids()
{
    QFETCH(QBluetoothUuid, constant);
    QFETCH(QString, otherCase);
    // Text that fails to parse also gives a null UUID, so a null constant could match a bad
    // string; a non-null constant rules that out.
    QVERIFY(!constant.isNull());
    QCOMPARE(QBluetoothUuid(otherCase), constant);
}

void TestConstants::deviceInformationIsThreeStrings()
{
    // A set makes the order irrelevant, but a repeated id would shrink it below three entries, so
    // duplicates fail too.
    QSet<quint16> ids;
    for (const QBluetoothUuid &uuid : Constants::DeviceInformationCharacteristics) {
        bool ok = false;
        // toUInt16 sets ok only for a UUID with a 16-bit short form, so a full 128-bit id fails
        // here.
        ids.insert(uuid.toUInt16(&ok));
        QVERIFY(ok);
    }
    QCOMPARE(ids, (QSet<quint16>{0x2A28, 0x2A26, 0x2A25}));
}

void TestConstants::accessRequestFloor_data()
{
    QTest::addColumn<QByteArray>("apiVersion");
    QTest::addColumn<bool>("passes");
    QTest::newRow("exactly") << QByteArray("2.0.0") << true;
    QTest::newRow("newer minor") << QByteArray("2.3.0") << true;
    QTest::newRow("older") << QByteArray("1.9.7") << false;
    QTest::newRow("unparsable") << QByteArray("garbage") << false;
}

void TestConstants::accessRequestFloor()
{
    QFETCH(QByteArray, apiVersion);
    const vaxon::SemanticVersion floor(Constants::MinimumAccessRequestApiVersion);
    // Passing means not below the floor, so the "exactly" row at 2.0.0 passes. The unparsable row
    // expects failure, so a version that does not parse must order below the floor.
    QTEST(!(vaxon::SemanticVersion(apiVersion) < floor), "passes");
}

void TestConstants::ringScopes()
{
    // Index 0 gives the bare scope, and later indices add ".n": index 1 gives "ring.1".
    QCOMPARE(Constants::ringScope(0), QStringLiteral("ring"));
    QCOMPARE(Constants::ringScope(1), QStringLiteral("ring.1"));
    QCOMPARE(Constants::RingScopeKeys,
             (QStringList{"ring.deviceaddress.cbor", "ring.state.cbor", "ring.state"}));
}

void TestConstants::registryKeys_data()
{
    // browser is an index. Rows 0, 1 and 6 share one key, and rows 4 and 5 share another, the only
    // rows with extensions true. Indices 7, 8 and -1 each give an empty key and false, so
    // out-of-range input yields empty values.
    QTest::addColumn<int>("browser");
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("extensions");
    const QString chrome = QStringLiteral(
        "HKEY_CURRENT_USER\\Software\\Google\\Chrome\\NativeMessagingHosts\\com.vaxonring.app_browser");
    const QString mozilla =
        QStringLiteral("HKEY_CURRENT_USER\\Software\\Mozilla\\NativeMessagingHosts\\com.vaxonring.app_browser");
    QTest::newRow("Brave") << 0 << chrome << false;
    QTest::newRow("Chrome") << 1 << chrome << false;
    QTest::newRow("Chromium") << 2
                              << "HKEY_CURRENT_USER\\Software\\Chromium\\NativeMessagingHosts\\com.vaxonring.app_browser"
                              << false;
    QTest::newRow("Edge") << 3
                          << "HKEY_CURRENT_USER\\Software\\Microsoft\\Edge\\NativeMessagingHosts\\com.vaxonring.app_browser"
                          << false;
    QTest::newRow("Firefox") << 4 << mozilla << true;
    QTest::newRow("Tor") << 5 << mozilla << true;
    QTest::newRow("Vivaldi") << 6 << chrome << false;
    QTest::newRow("custom") << 7 << QString() << false;
    QTest::newRow("out of range") << 8 << QString() << false;
    QTest::newRow("negative") << -1 << QString() << false;
}

void TestConstants::registryKeys()
{
    QFETCH(int, browser);
    QTEST(Constants::nativeMessagingRegistryKey(browser), "key");
    QTEST(Constants::usesAllowedExtensions(browser), "extensions");
}

void TestConstants::logDirectoryIsInsideAppData()
{
    const QString appData = Constants::appDataDirectory();
    QVERIFY(appData.endsWith(QLatin1String("VaxonTest/tst_constants")));
    // The expected log path keeps its trailing slash.
    QCOMPARE(Constants::logDirectory(), appData + QStringLiteral("/logs/"));
}

void TestConstants::firmwareCacheSchemaIsRepeatable()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(Constants::FirmwareCacheFileName);
    // The same statements run twice on one file. The second run succeeds with the tables already
    // present, and its counts show the first run's row is still there.
    for (int run = 0; run < 2; ++run) {
        {
            // The connection lives in an inner block, so db and query are gone before
            // removeDatabase; removing a named connection still in use makes Qt warn.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("cache"));
            db.setDatabaseName(path);
            QVERIFY(db.open());
            QSqlQuery query(db);
            QVERIFY2(query.exec(Constants::FirmwareImagesTableStatement), qPrintable(query.lastError().text()));
            QVERIFY2(query.exec(Constants::FirmwareMetadataTableStatement), qPrintable(query.lastError().text()));
            QVERIFY(query.exec(QStringLiteral(
                "INSERT INTO firmware_images(image_id, image_type, contents, downloaded_at) VALUES (1, 2, 3, 4)")));
            QVERIFY(query.exec(QStringLiteral("SELECT COUNT(*), MAX(id) FROM firmware_images")));
            QVERIFY(query.next());
            QCOMPARE(query.value(0).toInt(), run + 1); // rows of the first open are kept
            // MAX(id) equal to the count shows ids 1 then 2 across the reopen, with no gaps.
            QCOMPARE(query.value(1).toInt(), run + 1);
        }
        QSqlDatabase::removeDatabase(QStringLiteral("cache"));
    }

    QProcess sqlite;
    sqlite.start(QStringLiteral("sqlite3"), {path, QStringLiteral("PRAGMA table_info(firmware_images); "
                                                                  "PRAGMA table_info(firmware_metadata);")});
    QVERIFY(sqlite.waitForFinished());
    QCOMPARE(QString::fromUtf8(sqlite.readAllStandardOutput()),
             QStringLiteral("0|id|INTEGER|0||1\n"
                            "1|image_id|INTEGER|1||0\n"
                            "2|image_type|INTEGER|1||0\n"
                            "3|downloaded_at|INTEGER|1||0\n"
                            "4|contents|INTEGER|1||0\n"
                            "0|image_version|TEXT|1||1\n"
                            "1|downloaded_at|INTEGER|1||0\n"
                            "2|serialized_data|BLOB|1||0\n"));
}

void TestConstants::randomGeneratorPerThread()
{
    // Two calls on one thread return the same object.
    hmac_drbg *mine = &hmac_drbg::forCurrentThread();
    QCOMPARE(&hmac_drbg::forCurrentThread(), mine);

    hmac_drbg *generators[2] = {};
    QByteArray bytes[2];
    auto draw = [&](int index) {
        generators[index] = &hmac_drbg::forCurrentThread();
        for (int i = 0; i < 200; ++i)
            bytes[index] += generators[index]->randomBytes(32);
    };
    // Each thread records its own generator's address and makes 200 draws of 32 bytes. The checks
    // after the joins compare those addresses with the main thread's and the two outputs with each
    // other.
    std::thread first(draw, 0);
    std::thread second(draw, 1);
    first.join();
    second.join();

    QVERIFY(generators[0] != mine);
    QVERIFY(generators[1] != mine);
    QVERIFY(bytes[0] != bytes[1]);
    // 200 draws of 32 bytes give 6400 bytes.
    QCOMPARE(bytes[0].size(), 6400);
}

void TestConstants::randomBytesOfAnySize()
{
    // More than one mbedTLS request's worth, and nothing at all.
    const QByteArray large = hmac_drbg::forCurrentThread().randomBytes(5000);
    QCOMPARE(large.size(), 5000);
    // Uniform random bytes give about 5000 / 256, roughly 20 zeros, so fewer than 100 passes,
    // while a buffer left zeroed would not.
    QVERIFY(large.count('\0') < 100);
    // A size of zero gives an empty array.
    QVERIFY(hmac_drbg::forCurrentThread().randomBytes(0).isEmpty());
    QVERIFY(hmac_drbg::forCurrentThread().randomBytes(16) != hmac_drbg::forCurrentThread().randomBytes(16));
}

void TestConstants::mbedtlsFailureIsEncryptionError()
{
    // The capture spans the throw, so the line that throw_mbedtls_error logs lands in it. The
    // default "%l %v" pattern puts the level first, which gives the "error" prefix matched below.
    DefaultLoggerCapture log;
    try {
        throw_mbedtls_error(MBEDTLS_ERR_HMAC_DRBG_ENTROPY_SOURCE_FAILED, "Failed to initialize RNG");
        // Reached only when nothing was thrown.
        QFAIL("must throw");
    } catch (const Error &error) {
        // The error text stays generic; the mbedTLS name appears only in detail.
        QCOMPARE(error.errorCode(), VaxonError::EncryptionError);
        QCOMPARE(error.text(), QStringLiteral("Encryption error"));
        QVERIFY2(error.detail().contains(QLatin1String("HMAC_DRBG")), qPrintable(error.detail()));
    }
    // A count of exactly one per fragment shows the failure was logged once, with its numeric code
    // and its context text.
    QCOMPARE(log.count(QStringLiteral("error mbedtls error HMAC_DRBG")), 1);
    QCOMPARE(log.count(QStringLiteral("(-9) from Failed to initialize RNG")), 1);
}

QTEST_GUILESS_MAIN(TestConstants)
#include "tst_constants.moc"
