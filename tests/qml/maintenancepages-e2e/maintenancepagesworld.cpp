// The maintenance pages' end-to-end world: the real update controller on the
// bundle update's world (a paired virtual ring on bootloader 2.1.9, firmware
// 6.4.0 and secure element 2.8; the local release service offering bundle
// 6.5.0 with bootloader 2.2.0 and secure element 2.9.4), published under the
// root-context names the pages read. One world per test file.
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QQmlContext>
#include <QQmlEngine>
#include <QSqlDatabase>
#include <QSqlQuery>

#include "../../updaters/bundleworld.h"
#include "dialogmanager.h"
#include "qmltestsetup.h"

namespace {

class MaintenancePagesWorld : public QObject
{
    Q_OBJECT

public:
    explicit MaintenancePagesWorld(QObject *parent) : QObject(parent)
    {
        m_started = m_world.startService();
        if (m_started)
            m_world.makeController();
    }
    ~MaintenancePagesWorld() override
    {
        if (m_world.controller)
            m_world.controller->finishFirmwareUpdateCheck();
    }

    QObject *controller() const { return m_world.controller.get(); }
    QObject *app() { return &m_world.app; }
    QObject *ring() const { return m_world.model.get(); }

    Q_INVOKABLE bool started() const { return m_started; }
    Q_INVOKABLE bool ringInUpdateMode() const { return m_world.bootloader->inUpdateMode(); }
    Q_INVOKABLE QString ringFirmware() const { return m_world.responder.state().firmwareRevision; }
    Q_INVOKABLE QString ringBootloader() const { return m_world.responder.state().bootloaderVersion; }
    Q_INVOKABLE QString ringSecureElement() const
    {
        const auto version = m_world.secureElement->appletVersion();
        return QStringLiteral("%1.%2").arg(version.major).arg(version.minor);
    }
    // Image chunks the ring's update bootloader has received so far.
    Q_INVOKABLE int chunksWritten() const { return int(m_world.bootloader->dataWrites().size()); }
    Q_INVOKABLE int keepAwakeLocks() const { return m_world.saver.lockCount(); }
    Q_INVOKABLE int bootloaderCompletions() const { return m_world.bootloaderCompletions; }
    // Secure-element script headers the ring received: one per upload run.
    Q_INVOKABLE int secureElementUploads() const { return m_world.setHeaders(); }
    Q_INVOKABLE void putRingOnCharger(bool on) { m_world.ring->setOnCharger(on); }

    // Cut transfers: until stopCutting(), every answer on the path (without
    // its query) announces its whole length and ends after `bytes` of it (at
    // most all but one byte; negative: half): by closing the connection, or
    // (unnoticed) with a proper end of a chunked body, so that only the
    // announced length tells. Every answer, since other look-ups of the
    // update (a background check) may share the path.
    Q_INVOKABLE void cutTransfers(const QString &path, qint64 bytes, bool unnoticed)
    {
        using Fault = vaxon::sim::ReleaseService::Fault;
        m_world.releases.service->setTruncation(bytes);
        m_world.releases.service->injectFault(path, unnoticed ? Fault::CutUnnoticed : Fault::Truncated, -1);
    }
    Q_INVOKABLE void stopCutting() { m_world.releases.service->clearFaults(); }
    Q_INVOKABLE int requestsTo(const QString &path) const { return int(m_world.releases.requestsTo(path).size()); }
    // Where images go by release id, and the new firmware's blob by its hash.
    Q_INVOKABLE QString imageByIdPath() const
    {
        return QString::fromLatin1(vaxon::sim::ReleaseService::FirmwareImagePath);
    }
    Q_INVOKABLE QString firmwareByHashPath() const
    {
        const QByteArray image = updatertest::catalogueFile("firmware-6.5.0.vxi");
        return QStringLiteral("/api/v2/binaryBlobs/")
            + QString::fromLatin1(QCryptographicHash::hash(image, QCryptographicHash::Md5).toHex());
    }
    // A newer "Stable" bundle whose manifest names the firmware by version
    // only: the update then fetches the firmware by its release id.
    Q_INVOKABLE void offerBundleWithoutHash()
    {
        vaxon::sim::ReleaseService::Bundle bundle;
        bundle.id = 601;
        bundle.applicationVersion = QStringLiteral("6.5.0");
        bundle.hashedApplication = false;
        m_world.releases.service->publishBundle(bundle);
    }
    // Images the firmware cache holds under a release id and type.
    Q_INVOKABLE int cachedImages(int id, int type) const
    {
        QSqlQuery query(QSqlDatabase::database(QString::fromLatin1(FirmwareCache::ConnectionName)));
        query.prepare(QStringLiteral("SELECT COUNT(*) FROM firmware_images WHERE image_id=? AND image_type=?"));
        query.addBindValue(id);
        query.addBindValue(type);
        return query.exec() && query.next() ? query.value(0).toInt() : -1;
    }
    // Drops what a cut download left to continue from, so that each cut
    // starts from the first byte.
    Q_INVOKABLE void forgetPartialDownloads()
    {
        auto *client = qobject_cast<ReleaseRequestersImpl *>(ReleaseRequesters::instance());
        if (!client)
            return;
        QDir folder(client->cacheFolder());
        for (const QString &name : folder.entryList({QStringLiteral("*.part")}, QDir::Files))
            folder.remove(name);
    }

private:
    updatertest::BundleWorld m_world;
    bool m_started = false;
};

void provideMaintenancePagesWorld(QQmlEngine *engine)
{
    if (!QCoreApplication::arguments().join(QLatin1Char(' ')).contains(QLatin1String("/maintenancepages-e2e")))
        return;
    auto *world = new MaintenancePagesWorld(engine);
    QQmlContext *context = engine->rootContext();
    context->setContextProperty(QStringLiteral("maintenanceWorld"), world);
    context->setContextProperty(QStringLiteral("bundleUpdateController"), world->controller());
    context->setContextProperty(QStringLiteral("app"), world->app());
    context->setContextProperty(QStringLiteral("ring"), world->ring());
    context->setContextProperty(QStringLiteral("settings"), Settings::instance());
    context->setContextProperty(QStringLiteral("dialogManager"), DialogManager::instance());
    context->setContextProperty(QStringLiteral("EXTERNAL_RELEASE"), true);
}

} // namespace

VAXON_QML_TEST_SETUP(provideMaintenancePagesWorld);

#include "maintenancepagesworld.moc"
