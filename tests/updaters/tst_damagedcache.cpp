// A firmware cache the app cannot use, end to end: 4 KiB of junk where the
// cache file belongs when the process-wide release service client first
// starts, and release records of the installed version that no reader
// understands. The client sets the junk aside, the look-ups go to the local
// release service, and the bundle update runs to success.

#include "bundleworld.h"

#include "logcapture.h"

#include <QStandardPaths>

#include <algorithm>

#include <spdlog/spdlog.h>

using namespace updatertest;

namespace {

QString cacheFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/Vaxon");
}

QByteArray junk()
{
    QByteArray bytes(4096, '\0');
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 131 + 7);
    return bytes;
}

} // namespace

class TestDamagedCache : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void updateRunsFromTheServiceOnAFreshCache();

private:
    std::shared_ptr<LogCapture> m_log = std::make_shared<LogCapture>();
};

void TestDamagedCache::initTestCase()
{
    auto logger = std::make_shared<spdlog::logger>("test", m_log);
    logger->set_level(spdlog::level::trace);
    spdlog::set_default_logger(logger);
    // In place before anything asks for the client.
    QVERIFY(!QSqlDatabase::contains(QString::fromLatin1(FirmwareCache::ConnectionName)));
    QVERIFY(QDir().mkpath(cacheFolder()));
    QFile file(QDir(cacheFolder()).filePath(QStringLiteral("firmware_cache.db")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(junk()), 4096);
}

void TestDamagedCache::updateRunsFromTheServiceOnAFreshCache()
{
    // The ring already has the new bootloader: the update writes the firmware alone.
    BundleWorld w("bootloader-2.2.0.vxi");
    QVERIFY(w.startService());

    auto *client = static_cast<ReleaseRequestersImpl *>(ReleaseRequesters::instance());
    QVERIFY(client);
    QVERIFY(client->cache());
    const QStringList setAside =
        QDir(cacheFolder()).entryList({QStringLiteral("firmware_cache.db.*.damaged")}, QDir::Files);
    QCOMPARE(setAside.size(), 1);
    QFile aside(QDir(cacheFolder()).filePath(setAside.first()));
    QVERIFY(aside.open(QIODevice::ReadOnly));
    QCOMPARE(aside.readAll(), junk());
    const auto logged = [&](const std::string &prefix) {
        const std::vector<std::string> texts = m_log->texts();
        return std::any_of(texts.cbegin(), texts.cend(),
                           [&](const std::string &text) { return text.rfind(prefix, 0) == 0; });
    };
    QVERIFY(logged("Firmware cache firmware_cache.db cannot be used ("));

    // Records of the installed release under both ring models, as another
    // version of the app might have left them: a map without a version.
    QSqlQuery insert(QSqlDatabase::database(QString::fromLatin1(FirmwareCache::ConnectionName)));
    for (const char *key : {"1:6.4.0", "2:6.4.0"}) {
        QVERIFY(insert.prepare(QStringLiteral("INSERT OR REPLACE INTO firmware_metadata VALUES (?, 0, ?)")));
        insert.addBindValue(QString::fromLatin1(key));
        insert.addBindValue(QByteArray::fromHex("a1646d5f696405"));
        QVERIFY(insert.exec());
    }

    w.makeController();
    BundleUpdateController &c = *w.controller;
    // The release model of a ring of this generation.
    const QString model = w.model->xjVersion() == 2 ? QStringLiteral("1") : QStringLiteral("2");
    const QString installedSearch =
        QStringLiteral("/api/v2/releases/search/findByVersionAndModel?version=6.4.0&model=%1").arg(model);
    c.enterFirmwareUpdateCheck();
    QVERIFY2(w.flowReaches(Flow::TimeToUpdate), qPrintable(w.releases.log().join('\n')));
    QVERIFY2(w.releases.log().contains(installedSearch), qPrintable(w.releases.log().join('\n')));
    QVERIFY(logged("Dropping cached release record " + model.toStdString() + ":6.4.0 that cannot be read: "));
    QVERIFY(client->cache()->queryFirmwareMeta(vaxon::SemanticVersion("6.4.0"), model));

    c.startUpdateClick();
    QVERIFY(w.flowReaches(Flow::UpdateSuccess, 240000));
    QCOMPARE(w.responder.state().firmwareRevision, QStringLiteral("6.5.0"));
}

VAXON_ISOLATED_TEST_MAIN(TestDamagedCache, QApplication, "VaxonTest")

#include "tst_damagedcache.moc"
