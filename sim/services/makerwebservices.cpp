/*
 * Builds one server and attaches each service to it, adds the demo organisation, and hands log
 * uploads' bearer tokens to the account service for checking. exportAddresses reads the bound port
 * through baseUrl, so it needs a successful start first.
 */
#include "services/makerwebservices.h"

#include "settings.h"
#include "webservice/dashboardpropertyprovider.h"
#include "webservice/logtranslator.h"
#include "webservice/reportissuewebservice.h"

namespace vaxon::sim {

MakerWebServices::MakerWebServices(QByteArray popsKey)
    : m_pops(m_server, std::move(popsKey))
{
    m_accounts.addOrganization(AccountService::demoOrganization());
    m_logs.setTokenCheck([this](const QByteArray &token) { return m_accounts.acceptsToken(token); });
}

bool MakerWebServices::start(quint16 port)
{
    return m_server.start(port) != 0;
}

void MakerWebServices::exportAddresses() const
{
    const QByteArray base = m_server.baseUrl().toUtf8();
    qputenv(DashboardPropertyProvider::AccountServiceVariable, base);
    qputenv(Settings::PopsServiceVariable, base);
    qputenv(ReportIssueWebService::SupportServiceVariable, base);
    qputenv(VaxonLogTranslatorInterface::LogServiceVariable, base);
}

} // namespace vaxon::sim
