// What the web clients leave in the application's log files: no e-mail,
// description, password or token of a report or a sign-in, and no more than
// a small trace of an answer of several MiB.

#include "../logfiles/logfilereader.h"
#include "applogger.h"
#include "connectivitymanager.h"
#include "constants.h"
#include "host/manualreachability.h"
#include "loggerinitializer.h"
#include "logging.h"
#include "services/accountservice.h"
#include "services/localwebservices.h"
#include "services/releaseservice.h"
#include "services/supportservice.h"
#include "settings.h"
#include "testaccountstore.h"
#include "webservice/loginwebservice.h"
#include "webservice/releaserequesters.h"
#include "webservice/reportissuewebservice.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUuid>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <QtTest>

using namespace vaxon::sim;

namespace {

// Waits until the logging worker has written everything logged so far.
void drainLogQueue()
{
    const std::string text = "log queue drained " + QUuid::createUuid().toString().toStdString();
    SPDLOG_INFO("{}", text);
    // The line reached the files when a file holds it.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            for (const QString &path : logFilePaths(Constants::logDirectory())) {
                QFile file(path);
                if (file.open(QIODevice::ReadOnly) && file.readAll().contains(QByteArray::fromStdString(text)))
                    return true;
            }
            return false;
        }(),
        30000);
}

enum class Services { Left, Included };

// Every record of every log file, by default but those of the local services:
// they play the outside world, whose own logs are not the application's.
QByteArray allLogFiles(Services services = Services::Left)
{
    static const QStringList localServices{"[localwebservices.cpp:", "[accountservice.cpp:", "[supportservice.cpp:",
                                           "[releaseservice.cpp:", "[multipartform.cpp:"};
    QByteArray all;
    for (const QString &path : logFilePaths(Constants::logDirectory())) {
        QString reason;
        const QList<QJsonObject> records = readLogFile(path, &reason);
        if (!reason.isEmpty())
            qWarning() << path << reason;
        for (const QJsonObject &record : records) {
            const QString message = record.value("message").toString();
            if (services == Services::Included
                || std::none_of(localServices.begin(), localServices.end(),
                                [&](const QString &source) { return message.contains(source); }))
                all += message.toUtf8() + '\n';
        }
    }
    return all;
}

qint64 logFilesSize()
{
    qint64 size = 0;
    for (const QString &path : logFilePaths(Constants::logDirectory()))
        size += QFileInfo(path).size();
    return size;
}

} // namespace

class TestWebLogFiles : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(m_dataHome.isValid());
        qputenv("XDG_DATA_HOME", m_dataHome.path().toLocal8Bit());
        QCoreApplication::setOrganizationName(QStringLiteral("Vaxon"));
        QCoreApplication::setApplicationName(QStringLiteral("WebLogFilesTest"));
        QVERIFY(Constants::logDirectory().startsWith(m_dataHome.path()));
        auto network = std::make_unique<ManualReachability>();
        network->setOnline(true);
        network->setMetered(false);
        ConnectivityManager::instance()->setReachabilitySource(std::move(network));

        QVERIFY(m_server.start() != 0);
        m_support = std::make_unique<SupportService>(m_server);
        m_accounts = std::make_unique<AccountService>(m_server);
        m_accounts->addOrganization(AccountService::demoOrganization());
        m_releases = std::make_unique<ReleaseService>(m_server);
        qputenv(Settings::ReleaseServiceVariable, m_server.baseUrl().toUtf8());

        m_loggerInit = LoggerInitializer::create();
        m_appLogger =
            std::make_shared<AppLogger>(std::make_shared<TestAccountStore>(QStringLiteral("http://127.0.0.1:9")));
        // The files stay where they are: nothing is finished and sent mid-test.
        m_appLogger->findChild<QTimer *>(QStringLiteral("autoUploadTimer"))->stop();
        LoggerInitializer::setLogCallback(AppLogger::logCallback(m_appLogger));
    }
    void cleanupTestCase()
    {
        LoggerInitializer::setLogCallback({});
        m_appLogger.reset();
        m_loggerInit.reset();
    }

    void reportAndSignInLeaveNoPersonalData()
    {
        const QString email = QStringLiteral("ada.lovelace@example.org");
        const QString description = QStringLiteral("My ring hums the tune of 4711 at night");
        auto store = std::make_shared<TestAccountStore>(m_server.baseUrl());

        // A report that arrives, and one that the service refuses with an
        // answer that quotes it back.
        for (const bool refused : {false, true}) {
            if (refused) {
                ServiceFault fault;
                fault.path = QString::fromLatin1(SupportService::RequestsPath);
                fault.status = 400;
                fault.count = 1;
                fault.body = QJsonDocument(QJsonObject{{"Message", "Bad request"},
                                                       {"email", email},
                                                       {"description", description}})
                                 .toJson(QJsonDocument::Compact);
                m_server.injectFault(fault);
            }
            ReportIssueWebService upload(store, createNetworkAccessManager());
            upload.setBaseUrl(m_server.baseUrl());
            upload.setEmail(email);
            upload.setDescription(description);
            upload.addLogs("app log");
            QSignalSpy finished(&upload, &ReportIssueWebService::uploadFinished);
            QSignalSpy failed(&upload, &ReportIssueWebService::uploadFailed);
            upload.upload();
            QTRY_COMPARE(finished.size() + failed.size(), 1);
            QCOMPARE(failed.size(), refused ? 1 : 0);
        }
        QCOMPARE(m_support->requests().last().json.value("description").toString(), description);

        // A sign-in: its login, password and the credential it brings back.
        const AccountService::Organization demo = AccountService::demoOrganization();
        LoginWebService login(store);
        QSignalSpy success(&login, &LoginWebService::organizationLoginSuccess);
        login.loginToOrganization({"demo@example.com", "demo-password", demo.name, demo.uuid});
        QTRY_COMPARE(success.size(), 1);
        const QString credential = success.first().at(0).value<OrgLoginResponseData>().accessCredential;
        QVERIFY(!credential.isEmpty());

        drainLogQueue();
        const QByteArray logs = allLogFiles();
        QVERIFY(logs.contains("JSON = ")); // the lines are there, without their private parts
        QVERIFY(logs.contains("Server error "));
        for (const QString &secret : {email, description, QStringLiteral("demo@example.com"),
                                      QStringLiteral("demo-password"), credential}) {
            const qsizetype at = logs.indexOf(secret.toUtf8());
            QVERIFY2(at < 0,
                     qPrintable(secret + " in " + QString::fromUtf8(logs.mid(std::max<qsizetype>(0, at - 300), 400))));
        }
    }

    // The try-it world runs the local services in the app, and its bug
    // report attaches the same log files: what the user typed (an e-mail as
    // the organisation's name, an e-mail as the login) shows by its length.
    void localServicesLogWhatWasTypedByItsLength()
    {
        const QString email = QStringLiteral("grace.hopper@example.net");
        auto store = std::make_shared<TestAccountStore>(m_server.baseUrl());
        LoginWebService login(store);
        QSignalSpy notFound(&login, &LoginWebService::organizationLookupError);
        login.lookupOrganization(email);
        QTRY_COMPARE(notFound.size(), 1);
        const AccountService::Organization demo = AccountService::demoOrganization();
        QSignalSpy refused(&login, &LoginWebService::organizationLoginError);
        login.loginToOrganization({email, "wrong-password", demo.name, demo.uuid});
        QTRY_COMPARE(refused.size(), 1);
        QVERIFY(m_server.requests().last().body.contains(email.toUtf8()));

        drainLogQueue();
        const QByteArray logs = allLogFiles(Services::Included);
        // "name=" and the address.
        QVERIFY2(logs.contains("Local web services: GET /api/v1/organizations/lookup with a query (29 chars)"),
                 logs.right(4000).constData());
        QVERIFY(logs.contains("Account service: login (24 chars) refused"));
        for (const QByteArray &typed : {email.toUtf8(), QUrl::toPercentEncoding(email), QByteArray("grace.hopper")}) {
            const qsizetype at = logs.indexOf(typed);
            QVERIFY2(at < 0, logs.mid(std::max<qsizetype>(0, at - 300), 400).constData());
        }
    }

    void answerOfSeveralMiBLeavesASmallTrace_data()
    {
        QTest::addColumn<bool>("release");
        QTest::newRow("release look-up") << true;
        QTest::newRow("support answer") << false;
    }
    void answerOfSeveralMiBLeavesASmallTrace()
    {
        QFETCH(bool, release);
        const QString notes(6 * 1024 * 1024, QLatin1Char('n'));
        drainLogQueue();
        const qint64 before = logFilesSize();
        if (release) {
            ReleaseService::Release big;
            big.id = 990;
            big.version = QStringLiteral("9.9.0");
            big.model = QStringLiteral("2");
            big.releaseNotes = notes;
            big.channel = QStringLiteral("Huge");
            m_releases->publish(big);
            QTemporaryDir cache;
            ReleaseRequestersImpl requesters(nullptr, cache.path());
            int answered = 0;
            auto reply = requesters.requestLatestFirmwareMeta(
                QStringLiteral("Huge"), QStringLiteral("2"), [&answered](const auto &) { ++answered; }, 17);
            QTRY_COMPARE_WITH_TIMEOUT(answered, 1, 60000);
        } else {
            ServiceFault fault;
            fault.path = QString::fromLatin1(SupportService::RequestsPath);
            fault.status = 200;
            fault.count = 1;
            fault.body = QJsonDocument(QJsonObject{{"notes", notes}}).toJson(QJsonDocument::Compact);
            m_server.injectFault(fault);
            ReportIssueWebService upload(std::make_shared<TestAccountStore>(m_server.baseUrl()),
                                         createNetworkAccessManager());
            upload.setBaseUrl(m_server.baseUrl());
            QSignalSpy failed(&upload, &ReportIssueWebService::uploadFailed);
            upload.upload();
            QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, 60000); // no request key in the answer
        }
        drainLogQueue();
        const qint64 growth = logFilesSize() - before;
        QVERIFY2(growth < 64 * 1024, qPrintable(QString::number(growth)));
    }

private:
    QTemporaryDir m_dataHome;
    LocalWebServices m_server;
    std::unique_ptr<SupportService> m_support;
    std::unique_ptr<AccountService> m_accounts;
    std::unique_ptr<ReleaseService> m_releases;
    std::shared_ptr<LoggerInitializer> m_loggerInit;
    std::shared_ptr<AppLogger> m_appLogger;
};

QTEST_MAIN(TestWebLogFiles)
#include "tst_weblogfiles.moc"
