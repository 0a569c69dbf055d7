// The framepages area's world: the main window's world of the mainwindow
// areas, with the real objects these pages work on in place of stand-ins:
// the login controller over the real account store and the local account
// service (its demo organisation signs in for real), the process-wide dialog
// manager, and a reader of the state database through the sqlite3 shell.
#include <QCoreApplication>
#include <QProcess>
#include <QQmlContext>
#include <QQmlEngine>
#include <QUrl>

#include "app.h"
#include "brain.h"
#include "controllers/logincontroller.h"
#include "dialogmanager.h"
#include "host/appscreensaver.h"
#include "host/recordingkeepawake.h"
#include "idlelinks.h"
#include "mainwindow/mainwindowfakes.h"
#include "persistentappstatestorage.h"
#include "qmltestsetup.h"
#include "ring.h"
#include "services/accountservice.h"
#include "services/localwebservices.h"
#include "status.h"
#include "storedsetting.h"
#include "testaccountstore.h"
#include "watchdog.h"

#include <memory>

namespace {

// Reads the application's state database with the sqlite3 shell, as an
// outside tool sees it.
class StoreShell : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // The rows of a query, one string per row (columns joined by '|').
    Q_INVOKABLE QStringList query(const QString &sql) const
    {
        const QByteArray out = run(sql);
        QStringList rows;
        for (const QByteArray &line : out.split('\n'))
            if (!line.isEmpty())
                rows << QString::fromUtf8(line);
        return rows;
    }

    // A settings value as stored ("" when absent).
    Q_INVOKABLE QString storedValue(const QString &key) const { return storedSettingValue(key); }

    // Runs one test file in a new process of this runner over the same data
    // folder: the program's next start. Returns "" when it passed, else its
    // output.
    Q_INVOKABLE QString runNextStart(const QUrl &testFile) const
    {
        QProcess next;
        next.setProcessChannelMode(QProcess::MergedChannels);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("VAXON_QML_TEST_NEXT_START"), QStringLiteral("1"));
        next.setProcessEnvironment(environment);
        next.start(QCoreApplication::applicationFilePath(), {QStringLiteral("-input"), testFile.toLocalFile()});
        if (!next.waitForFinished(240000))
            return QStringLiteral("the next start did not end");
        if (next.exitStatus() == QProcess::NormalExit && next.exitCode() == 0)
            return QString();
        // What the test log says of the failure, not the whole run.
        QStringList failure;
        for (const QString &line : QString::fromUtf8(next.readAll()).split(QLatin1Char('\n')))
            if (line.startsWith(QLatin1String("FAIL")) || line.contains(QLatin1String("Actual"))
                || line.contains(QLatin1String("Expected")) || line.contains(QLatin1String("Loc:")))
                failure << line.trimmed();
        return failure.isEmpty() ? QStringLiteral("exit code %1").arg(next.exitCode()) : failure.join(QLatin1String(" / "));
    }

private:
    QByteArray run(const QString &sql) const
    {
        QProcess sqlite;
        sqlite.start(QStringLiteral("sqlite3"),
                     {PersistentAppStateStorage::instance()->database.databaseName(), sql});
        if (!sqlite.waitForFinished(30000) || sqlite.exitCode() != 0)
            return QByteArrayLiteral("<sqlite3 failed>");
        return sqlite.readAllStandardOutput();
    }
};

// The core objects a real LoginController needs, with the local account
// service it signs in to. One per engine, gone with it.
class LoginWorld : public QObject
{
    Q_OBJECT

public:
    explicit LoginWorld(QObject *parent) : QObject(parent)
    {
        m_server.start();
        m_accounts = std::make_unique<vaxon::sim::AccountService>(m_server);
        m_accounts->addOrganization(vaxon::sim::AccountService::demoOrganization());
        m_store = std::make_shared<TestAccountStore>(m_server.baseUrl());
        m_store->deauthorizeUser();
        DashboardPropertyProvider::useInstance(m_store);
        m_app = std::make_unique<App>(m_screenSaver);
        m_ring = std::make_unique<vaxon::Ring>(*m_app, m_scanner, m_channel);
        m_brain = std::make_unique<Brain>(m_status, *m_ring, *m_app, m_watchdog);
        m_login = std::make_unique<LoginController>(m_status, *m_ring, *m_app, *m_brain);
        m_login->onControllerInit();
    }
    ~LoginWorld() override
    {
        m_login.reset();
        m_brain.reset();
        m_ring.reset();
        m_app.reset();
    }

    LoginController *login() const { return m_login.get(); }
    Status *status() { return &m_status; }

    // A silent service keeps the controller waiting in its look-up.
    Q_INVOKABLE void setServiceSilent(bool silent)
    {
        m_server.clearFaults();
        if (silent)
            m_server.injectFault({vaxon::sim::ServiceFault::Silence, {}, 0, 0, -1, {}});
    }

private:
    vaxon::sim::LocalWebServices m_server;
    std::unique_ptr<vaxon::sim::AccountService> m_accounts;
    std::shared_ptr<TestAccountStore> m_store;
    Status m_status;
    IdleScanner m_scanner;
    IdleChannel m_channel;
    AppScreenSaver m_screenSaver{std::make_unique<RecordingKeepAwake>()};
    vaxon::Watchdog m_watchdog;
    std::unique_ptr<App> m_app;
    std::unique_ptr<vaxon::Ring> m_ring;
    std::unique_ptr<Brain> m_brain;
    std::unique_ptr<LoginController> m_login;
};

void setUpFramePagesWorld(QQmlEngine *engine)
{
    if (!QCoreApplication::arguments().join(QLatin1Char(' ')).contains(QLatin1String("framepages")))
        return;
    vaxon::test::setUpMainWindowWorld(engine);

    QQmlContext *context = engine->rootContext();
    auto *world = new LoginWorld(engine);
    context->setContextProperty(QStringLiteral("loginController"), world->login());
    context->setContextProperty(QStringLiteral("status"), world->status());
    context->setContextProperty(QStringLiteral("loginService"), world);
    context->setContextProperty(QStringLiteral("dialogManager"), DialogManager::instance());
    context->setContextProperty(QStringLiteral("storeShell"), new StoreShell(engine));
}

} // namespace

VAXON_QML_TEST_SETUP(setUpFramePagesWorld);

#include "framepagesworld.moc"
