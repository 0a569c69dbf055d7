// The world of the security-key tutorial's page tests: the maker's web site
// is the local web services, and every address the pages hand to the desktop
// is recorded instead of opened.
#include "services/makerwebservices.h"
#include "qmltestsetup.h"
#include "settings.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QQmlContext>
#include <QQmlEngine>
#include <QUrl>

namespace {

class RecordedAddresses : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QStringList urls READ urls NOTIFY urlsChanged)
    Q_PROPERTY(QString webSite READ webSite CONSTANT)

public:
    RecordedAddresses(QString webSite, QObject *parent) : QObject(parent), m_webSite(std::move(webSite)) {}

    QStringList urls() const { return m_urls; }
    QString webSite() const { return m_webSite; }

    Q_INVOKABLE void clear()
    {
        m_urls.clear();
        emit urlsChanged();
    }

public slots:
    void open(const QUrl &url)
    {
        m_urls.append(url.toString());
        emit urlsChanged();
    }

signals:
    void urlsChanged();

private:
    QString m_webSite;
    QStringList m_urls;
};

void setUpServiceTutorialsWorld(QQmlEngine *engine)
{
    if (!QCoreApplication::arguments().join(QLatin1Char(' ')).contains(QLatin1String("tutorials-service")))
        return;
    // One server for the whole run; the pages read its address through the
    // web-site setting, as the try-it mode points it there.
    static vaxon::sim::MakerWebServices *services = [] {
        auto *started = new vaxon::sim::MakerWebServices();
        if (started->start())
            qputenv(Settings::MakerWebSiteVariable, started->server().baseUrl().toUtf8());
        return started;
    }();
    Q_UNUSED(services);

    QQmlContext *context = engine->rootContext();
    context->setContextProperty(QStringLiteral("settings"), Settings::instance());
    auto *addresses = new RecordedAddresses(Settings::instance()->makerWebSite(), engine);
    const QStringList schemes{QStringLiteral("https"), QStringLiteral("http")};
    for (const QString &scheme : schemes)
        QDesktopServices::setUrlHandler(scheme, addresses, "open");
    QObject::connect(engine, &QObject::destroyed, [schemes] {
        for (const QString &scheme : schemes)
            QDesktopServices::unsetUrlHandler(scheme);
    });
    context->setContextProperty(QStringLiteral("openedAddresses"), addresses);
}

} // namespace

VAXON_QML_TEST_SETUP(setUpServiceTutorialsWorld);

#include "servicetutorialsworld.moc"
