// The try-it mode's web services: the app's clients find every service on the
// local server the try-it world starts, never on the maker's hosts.

#include "services/popsservice.h"
#include "settings.h"
#include "tryit/tryitworld.h"
#include "webservice/dashboardpropertyprovider.h"
#include "webservice/logtranslator.h"
#include "webservice/protectedoperationsservice.h"
#include "webservice/reportissuewebservice.h"

#include <QtTest>

using namespace vaxon::sim;

class TestTryItServices : public QObject
{
    Q_OBJECT
private slots:
    void everyServiceAddressIsTheLocalServer()
    {
        TryItWorld world(false);
        const QString base = world.services().baseUrl();
        QVERIFY(base.startsWith("http://127.0.0.1:"));
        for (const char *variable :
             {DashboardPropertyProvider::AccountServiceVariable, Settings::PopsServiceVariable,
              ReportIssueWebService::SupportServiceVariable, VaxonLogTranslatorInterface::LogServiceVariable,
              Settings::ReleaseServiceVariable, Settings::MakerWebSiteVariable})
            QCOMPARE(qEnvironmentVariable(variable), base);
        QCOMPARE(ProtectedOperationsService::endpointUrl(ProtectedOperationsService::AuthorizePath).toString(),
                 base + PopsService::AuthorizePath);
    }
};

QTEST_MAIN(TestTryItServices)
#include "tst_tryitservices.moc"
