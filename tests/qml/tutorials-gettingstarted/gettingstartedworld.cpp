// The getting-started tutorials' world: the app core's real objects (device
// registry, the pairing controller and its ring) from the pairing pages'
// world, the local web services as the maker's web site, and a recorder in
// place of the desktop's browser. "gettingStartedWorld" lets a test set the
// device state the tutorials read and see the addresses they open.
#include "pairingpages/pairingpagesworld.h"
#include "qmltestsetup.h"
#include "services/localwebservices.h"
#include "settings.h"

#include <nlohmann/json.hpp>

#include <QCoreApplication>
#include <QDesktopServices>
#include <QQmlContext>
#include <QQmlEngine>
#include <QUrl>

#include <algorithm>
#include <utility>

namespace {

// Messages of the pages (console.log and the like), kept for the tests and
// passed on to the runner's own handler.
QStringList recordedMessages;
QtMessageHandler runnerHandler = nullptr;

void recordMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    recordedMessages.append(message);
    if (runnerHandler)
        runnerHandler(type, context, message);
}

class GettingStartedWorld : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QStringList openedUrls READ openedUrls NOTIFY urlOpened)
    Q_PROPERTY(QString webSite READ webSite CONSTANT)

public:
    explicit GettingStartedWorld(QQmlEngine *engine)
        : QObject(engine)
    {
        m_services.start();
        qputenv(Settings::MakerWebSiteVariable, m_services.baseUrl().toUtf8());
        // Links the pages open land here; no browser is started.
        QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "recordUrl");
        QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "recordUrl");
        setActiveDevice(0);
        setPairingSerial(QString());
    }

    ~GettingStartedWorld() override
    {
        takeMessages();
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        qunsetenv(Settings::MakerWebSiteVariable);
        setActiveDevice(0);
    }

    PairingPagesWorld &core() { return m_devices; }
    QStringList openedUrls() const { return m_openedUrls; }
    QString webSite() const { return m_services.baseUrl(); }

    // 0: no device paired; 3 or 4: one paired device of that type, active.
    Q_INVOKABLE void setActiveDevice(int xjVersion)
    {
        DeviceManager *registry = m_devices.app()->deviceManager();
        while (registry->deviceCount() > 0)
            registry->removeDevice(0);
        if (xjVersion == 0)
            return;
        vaxon::Ring *device = registry->addDevice();
        device->setXjVersion(xjVersion);
        registry->setActiveDeviceIndex(0);
    }

    // The active device's type changes as the device reports it: through
    // the ring's own setter, which has no change signal.
    Q_INVOKABLE void setActiveXjVersion(int xjVersion)
    {
        if (vaxon::Ring *device = m_devices.app()->deviceManager()->activeDevice())
            device->setXjVersion(xjVersion);
    }

    // The serial number of the pairing controller's ring, as a stored record
    // brings it; empty: no serial known.
    Q_INVOKABLE void setPairingSerial(const QString &serial)
    {
        vaxon::Ring *ring = m_devices.controller()->selectedRing();
        nlohmann::json record;
        ring->do_to_json(record);
        record["m_serialNumber"] = serial.toStdString();
        ring->do_from_json(record);
    }

    Q_INVOKABLE void clearOpenedUrls() { m_openedUrls.clear(); }
    // Keeps the messages logged from now on (the test runner installs its
    // own handler per test, so a test starts this itself) ...
    Q_INVOKABLE void recordMessages()
    {
        if (m_recording)
            return;
        recordedMessages.clear();
        runnerHandler = qInstallMessageHandler(recordMessage);
        m_recording = true;
    }
    // ... until it takes them.
    Q_INVOKABLE QStringList takeMessages()
    {
        if (m_recording)
            qInstallMessageHandler(runnerHandler);
        m_recording = false;
        return std::exchange(recordedMessages, {});
    }

public slots:
    void recordUrl(const QUrl &url)
    {
        m_openedUrls.append(url.toString());
        emit urlOpened();
    }

signals:
    void urlOpened();

private:
    PairingPagesWorld m_devices;
    vaxon::sim::LocalWebServices m_services;
    QStringList m_openedUrls;
    bool m_recording = false;
};

void provideGettingStartedWorld(QQmlEngine *engine)
{
    const QStringList arguments = QCoreApplication::arguments();
    if (!std::any_of(arguments.cbegin(), arguments.cend(), [](const QString &argument) {
            return argument.contains(QLatin1String("/tutorials-gettingstarted"));
        }))
        return;
    auto *world = new GettingStartedWorld(engine);
    QQmlContext *context = engine->rootContext();
    context->setContextProperty(QStringLiteral("gettingStartedWorld"), world);
    context->setContextProperty(QStringLiteral("app"), world->core().app());
    context->setContextProperty(QStringLiteral("ring"), world->core().ring());
    context->setContextProperty(QStringLiteral("ringPairController"), world->core().controller());
    context->setContextProperty(QStringLiteral("settings"), Settings::instance());
}

} // namespace

VAXON_QML_TEST_SETUP(provideGettingStartedWorld);

#include "gettingstartedworld.moc"
